#pragma once
// The keyboard diagram tool, the armed keyboard style and the floating keyboard editor (its
// geometry, clicks and closing rules; the window itself is drawn elsewhere).
#include <functional>
#include <optional>
#include <string>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/piano/dial.h"
#include "shared/piano/keyboard.h"

namespace client::tools::piano_keyboard {

using app::PdfViewerApp;
using shared::piano::PianoKeyboardData;
using shared::tools::Point;
using shared::tools::Rect;

std::optional<PianoKeyboardData> decode(const ydoc::ValueView& value);
std::optional<PianoKeyboardData> stored_piano_keyboard(const PdfViewerApp& app, std::string_view id);
void write_piano_keyboard(PdfViewerApp& app, const PianoKeyboardData& diagram);
// (x, y): page-normalised press point; drag in screen points; page size in page units.
std::string place_keyboard_from_dial(PdfViewerApp& app, uint16_t page_index, float x, float y, float dx, float dy,
                                     float page_w, float page_h);
// The first diagram of the page under the page-normalised point; w and h are the page's size in
// page units, the tolerance one screen point (1 / scale).
std::optional<PianoKeyboardData> piano_keyboard_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page,
                                                   float x, float y, float w, float h, float scale);
void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoKeyboardData>& snapshot,
             std::string_view id, float dx, float dy);
void edit_piano_keyboard(PdfViewerApp& app, std::string_view id);
bool commit_piano_keyboard_editor(PdfViewerApp& app);
bool apply_piano_keyboard_style(PdfViewerApp& app);
bool arm_piano_keyboard_octaves(PdfViewerApp& app, uint8_t octaves);
bool arm_piano_keyboard_labels(PdfViewerApp& app, shared::piano::KeyLabels labels);
bool arm_piano_keyboard_hand(PdfViewerApp& app, shared::piano::KeyboardHand hand);
void edit_piano_keyboard_target(PdfViewerApp& app);

void save_piano_keyboard_arming(PdfViewerApp& app);
void adopt_piano_keyboard(PdfViewerApp& app, const PianoKeyboardData& diagram);
std::optional<std::string> piano_keyboard_target(PdfViewerApp& app);
bool apply_to_piano_keyboard(PdfViewerApp& app, const std::function<void(PianoKeyboardData&)>& change);

// The editor's row of buttons, left to right.
enum class KeyboardControl : uint8_t { TransposeDown, TransposeUp, Octaves, Labels, Hand };
inline constexpr size_t kKeyboardControlCount = 5;
std::string label(KeyboardControl c, const PianoKeyboardData& working);
void apply(KeyboardControl c, PianoKeyboardData& working);

// Editor geometry, screen points.
struct EditorPanel {
  Rect rect;
  float scale = 1;  // editor_multiplier of the working copy's octaves
  Point diagram_origin() const { return {rect.min.x + 14, rect.min.y + 14}; }
  Rect button_cell(size_t i) const;  // unshrunk cell of control i
  Rect done_row() const;
};
// The panel of a working copy on a page drawn in page_rect: at the diagram's corner, kept
// inside the page's right and bottom edges, then its left and top edges; then, when a visible
// rectangle is given, shifted inside that (the diagram itself does not move).
EditorPanel editor_panel(const PianoKeyboardData& working, Rect page_rect, std::optional<Rect> visible = std::nullopt);

// One frame of input for the open editor.
struct EditorInput {
  std::optional<Point> primary_click;    // a primary-button click on the panel
  std::optional<Point> any_click;        // a click of any button anywhere
  bool escape = false;
  std::optional<Rect> visible;           // the part of the window the board shows
};
// Shows the open editor for one frame on the page drawn in page_rect: handles a click on the
// panel, then the closing rules; returns true when the editor closed (and was committed).
bool piano_keyboard_editor_frame(PdfViewerApp& app, uint16_t page_index, Rect page_rect, const EditorInput& input,
                                 app::FrameCtx& frame);

}  // namespace client::tools::piano_keyboard
