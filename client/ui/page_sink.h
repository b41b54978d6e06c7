// The page consumer's sink in the GUI: page images become named GL (or harness) textures, toasts
// go to the status message, crash reports to the crash-report path.
#pragma once
#include <unordered_map>

#include "client/app/pdf_viewer_app.h"
#include "client/pdf/consumer.h"
#include "platform/gui/textures.h"

namespace client::ui {

class GuiPageSink final : public pdf::PageSink {
 public:
  GuiPageSink(app::PdfViewerApp& app, platform::gui::Textures& textures) : app_(app), textures_(textures) {}
  pdf::TextureId upload_texture(const std::string& name, pdf::RgbaImage image) override;
  void release_texture(pdf::TextureId id) override;
  void set_toast(const std::string& text, std::chrono::steady_clock::time_point at) override;
  void report_crash(const std::string& text) override;

 private:
  app::PdfViewerApp& app_;
  platform::gui::Textures& textures_;
};

}  // namespace client::ui
