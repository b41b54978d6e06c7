// Right-to-left text for ImGui: the shaped text laid out in rows (wrapped at a width, broken at
// "\n") and painted, and the multi-line editor that shows it. ImGui 1.86's editor has no
// layouter, so the editor draws its own text transparent and the shaped rows are painted over it
// in the same font, colour and wrap (right-aligned on request); the caret, the selection and
// clicks go through the painted rows and the shaper's map back to the text, in both directions.
#pragma once
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/theme/painter.h"
#include "client/theme/palette.h"
#include "client/theme/style.h"

namespace client::ui::bidi {

// What to lay out: the shaped text (or the text itself), one font and colour, the wrap width.
struct LayoutJob {
  std::string text;
  theme::FontId font{platform::gui::Family::Proportional, 14};
  theme::Color color = theme::WHITE;
  float wrap_width = 0;  // 0 or less: no wrapping
};

// The laid-out text: rows as byte ranges of the job's text with their widths.
struct Galley {
  struct Row {
    size_t begin = 0, end = 0;
    float width = 0;
  };
  LayoutJob job;
  std::vector<Row> rows;
  ImVec2 size{0, 0};
  float row_height = 0;
  // Paints the rows with their top-left at pos; right-aligned rows end at pos.x + box_width.
  void paint(ImDrawList* list, ImVec2 pos, bool align_right = false, float box_width = 0) const;
};

LayoutJob bidi_layout_job(theme::FontId font, theme::Color color, std::string_view text, float wrap_width);
// Lays a job out with the current context's fonts.
Galley layout(LayoutJob job);

// Given the editor's text and wrap width, the laid-out display.
using BidiLayouter = std::function<Galley(std::string_view text, float wrap_width)>;
BidiLayouter create_bidi_layouter(theme::FontId font, theme::Color color);

// The rows stand in a box: by default the frame's inside. A caller may stand the box elsewhere on
// screen (where the same text is painted), and the frame then shows the part of it that it
// covers. A focused editor scrolls its rows just far enough to keep the caret inside the frame.
struct TextEditStyle {
  float width = 150;
  int rows = 3;                 // visible rows; 1 gives a one-line-high editor
  float height = 0;             // the frame's height; 0: from `rows`
  float wrap = 0;               // the rows' wrap width; 0: the frame's inner width; below 0: no wrap
  bool align_right = false;     // the shaped rows end at the box's right edge
  std::optional<ImVec2> box;    // the rows' box's top-left on screen; none: the frame's inner top-left
  float box_width = 0;          // 0: the frame's inner width
  std::string_view hint;        // painted while the text is empty
  theme::Color hint_color = theme::rgb(0x968E84);
  theme::Color background = theme::rgb(0x141110);
  theme::Color selection = theme::rgba(200, 170, 120, 90);
};

struct TextEditResponse {
  ImGuiID id = 0;
  bool changed = false;
  bool has_focus = false;     // after this frame
  bool gained_focus = false;  // this frame
  bool lost_focus = false;    // this frame, to whatever took it (drawn before or after the editor)
  bool enter = false;         // lost the focus by Enter without Shift (Shift+Enter adds a line)
  // The field lay wholly outside the window this frame: ImGui skipped it, so it took no key
  // (though it keeps the focus).
  bool out_of_sight = false;
  ImVec2 min{0, 0}, max{0, 0};  // the editor's frame
  // A focused editor's caret where the rows stand in their box, unscrolled: where it is painted.
  std::optional<theme::Rect> caret;
};

// The multi-line editor on `text` with the given id text (combined with the current id stack).
TextEditResponse bidi_text_edit_multiline(const char* id, std::string& text, const BidiLayouter& layouter,
                                          const TextEditStyle& style);

// The editor with this id takes the keyboard focus when it is next drawn.
void request_focus(ImGuiID editor);
// As request_focus, for a new opening: the editor keeps no cursor, selection or undo step of an
// earlier edit under its id, and its cursor goes to the end of the text.
void open_fresh(ImGuiID editor);
// When the editor next takes the focus its cursor goes to the end of the text, whatever cursor it kept.
void cursor_to_end_on_focus(ImGuiID editor);
// The editor gives the focus up now, when it holds it.
void surrender_focus(ImGuiID editor);
bool has_focus(ImGuiID editor);

// True when some character of the text is right-to-left (the editors' alignment rule).
bool text_is_rtl(std::string_view text);

}  // namespace client::ui::bidi
