#pragma once
// Operations of the string and rhythm tools on the application object: violin guides, metric
// rulers, fingerboard diagrams and their editor, harmonics, violin stamps, the notation dial, the
// barre dial and the magic pen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/app/frame_ctx.h"
#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"
#include "shared/violin/stamp.h"

namespace client::app {

namespace vn = shared::violin;
namespace mr = shared::metric_ruler;
using shared::tools::SelectedKind;
using ScreenPoint = shared::tools::Point;
using ScreenRect = shared::tools::Rect;

// The tools' state; on first use the armed styles are read from the user state.
StringToolsState& strings(PdfViewerApp& app);

// Violin guides
std::optional<std::string> place_violin_guide(PdfViewerApp& app, vn::ViolinGuideKind kind, uint16_t page,
                                              vn::Point start, std::optional<vn::Point> end, float page_width,
                                              float page_height);
void write_violin_guide(PdfViewerApp& app, const vn::ViolinGuideData& guide);
void move_violin_guide_in(ydoc::TransactionMut& txn, ydoc::Doc& doc, sidecar::RecordMap<vn::ViolinGuideData>& mirror,
                          std::string_view id, vn::GuidePart part, float dx, float dy);
std::optional<SelectedItem> violin_guide_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page, float x,
                                            float y, float screen_w, float screen_h, float scale);
std::optional<vn::GuidePart> hit_violin_guide(const vn::ViolinGuideData& guide, float page_w, float page_h, float px,
                                              float py, float unit);
SelectedItem selection_for(std::string id, vn::GuidePart part);
std::optional<std::pair<std::string, vn::GuidePart>> selected_guide(const SelectedItem& item);
void adopt_violin_guide_style(PdfViewerApp& app, const std::optional<std::string>& id);
std::optional<std::string> violin_guide_target(PdfViewerApp& app);
bool apply_violin_guide_arming(PdfViewerApp& app);

// Metric rulers
enum class RulerPart : uint8_t { Start, End, Body };
std::string place_metric_ruler(PdfViewerApp& app, uint16_t page, std::optional<mr::Point> drag, mr::Point start,
                               float scale);
void write_metric_ruler(PdfViewerApp& app, const mr::MetricRulerData& ruler);
std::optional<std::string> metric_ruler_target(PdfViewerApp& app);
bool apply_metric_ruler_arming(PdfViewerApp& app);
std::optional<std::pair<std::string, RulerPart>> selected_ruler(const SelectedItem& item);
std::optional<SelectedItem> hit_ruler(const mr::MetricRulerData& ruler, float px, float py, float screen_w,
                                      float screen_h, float scale);
// The rail's height crosses pages stacked 1.0 high with a 0.05 gap.
void move_ruler(mr::MetricRulerData& ruler, RulerPart part, float dx, float dy, size_t page_count);

// Fingerboard diagrams
std::optional<vn::ViolinFingerboardData> decode_fingerboard(const ydoc::ValueView& value);
std::optional<vn::ViolinFingerboardData> stored_violin_fingerboard(PdfViewerApp& app, std::string_view id);
void write_violin_fingerboard(PdfViewerApp& app, vn::ViolinFingerboardData record);
void move_violin_fingerboard_in(ydoc::TransactionMut& txn, ydoc::Doc& doc,
                                sidecar::RecordMap<vn::ViolinFingerboardData>& mirror, std::string_view id, float dx,
                                float dy);
void open_violin_fingerboard_editor(PdfViewerApp& app, ScreenPoint pointer, ScreenRect page_rect, float page_scale,
                                    uint16_t page);
void edit_violin_fingerboard(PdfViewerApp& app, std::string_view id);
bool commit_violin_fingerboard_editor(PdfViewerApp& app);
void tap(ViolinFingerboardEditor& editor, const vn::FingerboardCell& cell);
bool is_blank(const ViolinFingerboardEditor& editor);

inline constexpr float kFingerboardEditorZoom = vn::editor_multiplier;
inline constexpr float kFingerboardEditorMargin = 14.0f;
inline constexpr float kFingerboardDoneStrip = 30.0f;
ScreenPoint fingerboard_editor_size();
// Top-left of the editor window for a diagram on the page rectangle, kept inside the page, then
// shifted inside the visible rectangle when one is given (the diagram itself does not move).
ScreenPoint fingerboard_editor_position(const vn::ViolinFingerboardData& data, ScreenRect page_rect,
                                        std::optional<ScreenRect> visible = std::nullopt);

// One frame of pointer input over the editor window.
struct EditorInput {
  std::optional<ScreenPoint> primary_click;  // position of a primary click on the window this frame
  std::optional<ScreenPoint> any_click;      // position of a click of any button anywhere
  bool escape = false;
  std::optional<ScreenRect> visible;         // the part of the window the board shows
};
// The editor window's rules for one frame on one page, without drawing: applies a tap, settles the
// window, and tells whether the editor is done (the caller then commits it).
bool step_violin_fingerboard_editor(PdfViewerApp& app, uint16_t page, ScreenRect page_rect, const EditorInput& input);
// After a done editor was committed: the remembered diagram becomes the selection.
void finish_violin_fingerboard_editor(PdfViewerApp& app, FrameCtx& ctx);

void adopt_violin_fingerboard_style(PdfViewerApp& app, const std::optional<std::string>& id);
std::optional<std::string> violin_fingerboard_target(PdfViewerApp& app);
void save_violin_fingerboard_arming(PdfViewerApp& app);
bool arm_violin_fingerboard_preset(PdfViewerApp& app, vn::FingerboardPreset preset);
bool apply_violin_fingerboard_arming(PdfViewerApp& app);
void edit_violin_fingerboard_target(PdfViewerApp& app);

// Harmonics
std::optional<vn::ViolinHarmonicData> decode_harmonic(const ydoc::ValueView& value);
std::optional<SelectedItem> violin_harmonic_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page, float x,
                                               float y, float screen_w, float screen_h, float scale);
void move_violin_harmonic_in(ydoc::TransactionMut& txn, ydoc::Doc& doc,
                             sidecar::RecordMap<vn::ViolinHarmonicData>& mirror, std::string_view id, float dx,
                             float dy);
void write_violin_harmonic(PdfViewerApp& app, const vn::ViolinHarmonicData& record);
std::optional<vn::ViolinHarmonicData> stored_violin_harmonic(PdfViewerApp& app, std::string_view id);
// Returns the new mark's id; none when a mark lay under the pointer.
std::optional<std::string> violin_harmonic_click(PdfViewerApp& app, uint16_t page, ScreenPoint pointer,
                                                 ScreenRect page_rect, float scale, FrameCtx& ctx);
void adopt_violin_harmonic_style(PdfViewerApp& app, std::string_view id);
std::optional<std::string> violin_harmonic_target(PdfViewerApp& app);
bool apply_violin_harmonic_arming(PdfViewerApp& app);

// Violin stamps
std::optional<vn::ViolinStampData> violin_stamp_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page,
                                                   std::optional<vn::ViolinStampFamily> filter, float x, float y,
                                                   float screen_w, float screen_h, float scale);
void move_violin_stamp_in(ydoc::TransactionMut& txn, ydoc::Doc& doc, sidecar::RecordMap<vn::ViolinStampData>& mirror,
                          std::string_view id, size_t page_count, float dx, float dy);
void write_violin_stamp(PdfViewerApp& app, const vn::ViolinStampData& record);
vn::ViolinSymbol armed_violin_symbol(PdfViewerApp& app, vn::ViolinStampFamily family);
void violin_stamp_click(PdfViewerApp& app, vn::ViolinStampFamily family, uint16_t page, ScreenPoint pointer,
                        ScreenRect page_rect, float scale, FrameCtx& ctx);
bool arm_violin_symbol(PdfViewerApp& app, vn::ViolinSymbol symbol);
bool set_violin_stamp_symbol(PdfViewerApp& app, std::string_view id, vn::ViolinSymbol symbol);
// After the options changed the armed stamp colour or size: remembers them and restyles the
// selected violin stamp, else the last placed one when nothing is selected.
bool apply_violin_stamp_style(PdfViewerApp& app);

// Notation dial
void open_notation_dial(PdfViewerApp& app, uint16_t page, PagePoint point);
void open_notation_dial_on(PdfViewerApp& app, std::string id, uint16_t page, PagePoint point);
std::optional<std::string> commit_notation_symbol(PdfViewerApp& app, shared::model::NotationSymbol symbol);
void close_notation_dial(PdfViewerApp& app);

// Barre dial
void close_barre_dial(PdfViewerApp& app);

// Magic pen
void set_magic_pen_tools(PdfViewerApp& app, magic_pen::ToolList tools);
magic_pen::ToolList active_magic_pen_tools(PdfViewerApp& app, bool guitar_row_on);
// Ends the pen's stamp ring or delegated action when it belongs to `tool`: back to idle with the
// pen re-armed quietly and the latch set; `placed` becomes the pen's mark. False otherwise.
bool finish_magic_pen(PdfViewerApp& app, tools::ToolType tool, std::optional<SelectedItem> placed);
// Closes the tool dial without a pick; the latch is set.
void cancel_magic_pen_dial(PdfViewerApp& app);
// Arms a tool without the toolbar's tool-change hook seeing a change.
void set_tool_quietly(PdfViewerApp& app, tools::ToolType tool);
struct PenPointer {
  bool any_down = false;
  bool pressed = false;
  bool released = false;
  bool dragging = false;
  bool escape = false;
};
// The pen's per-frame upkeep before the pages are drawn: an outside tool change, Escape, the
// delegated eraser's and mover's gestures, a delegated barre's anchor handed to the barre dial,
// and the latch cleared once no button is down and none was released.
void magic_pen_upkeep(PdfViewerApp& app, const PenPointer& pointer);

}  // namespace client::app
