#pragma once
// The workspace's audio phase: the 30-second recording limit, the recorder window while a
// recording exists and the player window while a clip plays.
#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"

namespace client::ui::audio {

inline constexpr const char* kRecorderTitle = "\U0001F50A Recording Audio";
inline constexpr float kMeterWidth = 300, kMeterHeight = 80;
inline constexpr float kPlayerWidth = 260;

void audio_phase(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& f);

}  // namespace client::ui::audio
