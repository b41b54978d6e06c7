// The in-page editors on the real frame: the fretboard editor's size, placement, taps and closing;
// the text editor's keys, focus and tool rules; the comment composers.
#include <algorithm>
#include <cfloat>
#include <functional>

#include "client/actions/editor_commits.h"
#include "client/app/export_state.h"
#include "client/comments/panel_actions.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"
#include "client/ui/comments/bidi_layout.h"
#include "rig.h"
#include "shared/fretboard/geometry.h"
#include "shared/piano/keyboard.h"
#include "shared/violin/fingerboard.h"

namespace overlays_test {
namespace {

namespace fb = shared::fretboard;

// `n` clicks where the pointer stands, each press and release in a frame of its own.
template <class R>
void clicks(R& r, int n) {
  for (int i = 0; i < n; ++i) {
    r.h.button(0, true);
    r.frame();
    r.h.button(0, false);
    r.frame();
  }
}

std::optional<float> done_text_size(Rig& r) {
  auto t = r.h.texts("Done");
  if (t.empty()) return std::nullopt;
  return t.front()->size;
}

TEST(FretboardEditor, SizeFollowsTheDiagramWithAFloor) {
  struct Case {
    float size;
    float editor_scale;
  };
  for (const Case c : {Case{40, 190}, Case{60, 240}, Case{20, 190}}) {
    SCOPED_TRACE(c.size);
    Rig r;
    r.m().fretboard_style.size = c.size;
    client::app::open_fretboard_editor(r.app(), 0, {0.2f, 0.2f});
    r.frame();
    ASSERT_TRUE(done_text_size(r));
    EXPECT_NEAR(*done_text_size(r), 0.44f * 0.22f * c.editor_scale, 1e-3);
    const auto box = fb::diagram_box(4, 1, {}, c.editor_scale);
    auto a = r.area_rect("fretboard_editor");
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->GetWidth(), box.width + 0.26f * c.editor_scale, 1.0f);
    EXPECT_NEAR(a->GetHeight(), box.height + 0.48f * c.editor_scale, 1.0f);
  }
}

TEST(FretboardEditor, KeptInsideThePage) {
  struct Case {
    const char* what;
    PagePoint pos;
    float page_w;
    bool right_edge;  // the area's right edge meets the page's; else its left edge does
  };
  const Case cases[] = {
      {"near the right edge", {0.95f, 0.1f}, 800, true},
      {"page narrower than the editor", {0.5f, 0.1f}, 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r(1, c.page_w, 1000);
    client::app::open_fretboard_editor(r.app(), 0, c.pos);
    r.frame();
    auto a = r.area_rect("fretboard_editor");
    ASSERT_TRUE(a);
    const ImRect p = r.page(0);
    // ImGui rounds window positions and sizes to whole points.
    if (c.right_edge) EXPECT_NEAR(a->Max.x, p.Max.x, 1.0f);
    else EXPECT_NEAR(a->Min.x, p.Min.x, 1.0f);
    EXPECT_NEAR(a->Min.y, p.Min.y + c.pos.y * p.GetHeight(), 1.0f);
  }
}

// Outside clicks count from the second frame with 2 points of slack; Escape from the first.
TEST(FretboardEditor, ClosingRules) {
  struct Case {
    const char* what;
    float outside;  // click this far right of the area; 0: press Escape instead
    bool on_first_frame;
    bool closes;
  };
  const Case cases[] = {
      {"3 points out", 3.0f, false, true},
      {"1.5 points out", 1.5f, false, false},
      {"3 points out on the opening frame", 3.0f, true, false},
      {"Escape on the opening frame", 0.0f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    client::app::open_fretboard_editor(r.app(), 0, {0.2f, 0.2f});
    r.m().fretboard_editor->diagram.open_mute[0] = 1;  // not blank: a close writes it
    const std::string id = r.m().fretboard_editor->diagram.id;
    if (!c.on_first_frame) r.frame();
    // The area where it will show.
    r.frame();
    auto a = r.area_rect("fretboard_editor");
    ASSERT_TRUE(a);
    if (c.on_first_frame) {
      r.m().fretboard_editor->flag = false;  // as just opened
    }
    if (c.outside > 0) {
      r.h.pointer(a->Max.x + c.outside, a->GetCenter().y);
      r.h.button(0, true);
      r.frame();
      if (c.on_first_frame) r.m().fretboard_editor->flag = false;
      r.h.button(0, false);
      r.frame();
    } else {
      r.key(Key::Escape);
    }
    EXPECT_EQ(!r.m().fretboard_editor, c.closes);
    EXPECT_EQ(r.stored<shared::model::FretboardDiagramData>("fretboard_diagrams_map", id).has_value(), c.closes);
  }
}

// Seven taps on one cell: a dot without a finger, fingers 1 to 5, then no dot; three taps on the
// marker row: open, muted, nothing.
TEST(FretboardEditor, TapsCycleDotsAndMarkers) {
  Rig r;
  client::app::open_fretboard_editor(r.app(), 0, {0.2f, 0.2f});
  r.frame();
  auto a = r.area_rect("fretboard_editor");
  ASSERT_TRUE(a);
  const float s = 190, pad = 0.13f * s;
  const auto g = fb::grid_origin(1, {}, s);
  const ImVec2 o(a->Min.x + pad, a->Min.y + pad);
  const ImVec2 cell(o.x + g.x + fb::string_x(3, s), o.y + g.y + fb::dot_y(1, s));
  const auto want = fb::nearest_cell(4, 1, {}, {cell.x, cell.y}, {o.x, o.y}, s);
  ASSERT_TRUE(want);
  ASSERT_NE(want->row, fb::kMarkerRow);
  auto& dots = r.m().fretboard_editor->diagram.dots;
  for (int tap = 1; tap <= 7; ++tap) {
    r.click(cell);
    ASSERT_TRUE(r.m().fretboard_editor);
    if (tap < 7) {
      ASSERT_EQ(dots.size(), 1u) << tap;
      EXPECT_EQ(dots[0][2], tap - 1) << tap;
    } else {
      EXPECT_TRUE(dots.empty());
    }
  }
  const ImVec2 marker(cell.x, o.y + g.y - 0.05f * s);
  ASSERT_EQ(fb::nearest_cell(4, 1, {}, {marker.x, marker.y}, {o.x, o.y}, s)->row, fb::kMarkerRow);
  const uint8_t string = want->string;
  for (uint8_t v : {1, 2, 0}) {
    r.click(marker);
    EXPECT_EQ(r.m().fretboard_editor->diagram.open_mute[string - 1], v);
  }
  // A click on the "Done" band closes and commits.
  r.m().fretboard_editor->diagram.open_mute[0] = 2;
  r.click(ImVec2(a->GetCenter().x, a->Max.y - 0.11f * s));
  EXPECT_FALSE(r.m().fretboard_editor);
}

// ---------------------------------------------------------------------------------------------
// The violin fingerboard and piano keyboard editors in the host.

// A tooltip window was shown in the last frame.
bool tooltip_shown() {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).starts_with("##Tooltip") && w->Active) return true;
  return false;
}

// A local point of the fingerboard grid (editor zoom, origin 0) whose nearest cell is a dot.
ImVec2 fingerboard_dot_point() {
  const float z = shared::violin::editor_multiplier;
  for (float y = 0; y < 78 * z; y += 2)
    for (float x = 0; x < 51 * z; x += 2)
      if (auto c = shared::violin::nearest_cell({0, 0}, z, {x, y}))
        if (std::holds_alternative<shared::violin::DotCell>(*c)) return ImVec2(x, y);
  return ImVec2(-1, -1);
}

TEST(ViolinFingerboardEditor, TapsDoneAndClosingRules) {
  Rig r;
  auto& s = client::app::strings(r.app());
  const ImRect pg = r.page(0);
  client::app::open_violin_fingerboard_editor(r.app(), {pg.Min.x + 100, pg.Min.y + 100},
                                              {{pg.Min.x, pg.Min.y}, {pg.Max.x, pg.Max.y}}, 1.0f, 0);
  r.frame();
  auto a = r.area_rect("violin_fingerboard_editor");
  ASSERT_TRUE(a);
  // 208 x 333.29 points (ImGui rounds window sizes to whole points).
  EXPECT_NEAR(a->GetWidth(), 208.0f, 1.0f);
  EXPECT_NEAR(a->GetHeight(), 333.29f, 1.0f);
  ASSERT_TRUE(done_text_size(r));
  EXPECT_FLOAT_EQ(*done_text_size(r), 14.0f);
  const ImVec2 local = fingerboard_dot_point();
  ASSERT_GE(local.x, 0.0f);
  const ImVec2 cell(a->Min.x + 14 + local.x, a->Min.y + 14 + local.y);
  r.move(cell);
  EXPECT_TRUE(tooltip_shown());  // the hover text
  // A secondary click on a cell taps nothing; a primary one does.
  const auto before = s.fingerboard_editor->data;
  r.click(cell, 1);
  ASSERT_TRUE(s.fingerboard_editor);
  EXPECT_EQ(s.fingerboard_editor->data, before);
  r.click(cell);
  ASSERT_TRUE(s.fingerboard_editor);
  EXPECT_NE(s.fingerboard_editor->data, before);
  // A secondary click 1.5 points out keeps it; 3 points out closes and commits it, selected.
  r.click(ImVec2(a->Max.x + 1.5f, a->GetCenter().y), 1);
  ASSERT_TRUE(s.fingerboard_editor);
  const auto edited = s.fingerboard_editor->data;
  r.click(ImVec2(a->Max.x + 3.0f, a->GetCenter().y), 1);
  EXPECT_FALSE(s.fingerboard_editor);
  const auto stored = r.stored<shared::violin::ViolinFingerboardData>("violin_fingerboards_map", edited.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, shared::violin::sanitized(edited));
  EXPECT_EQ(r.app().selection, SelectedItem(SelectedKind::ViolinFingerboard, edited.id));
  // Reopened: "Done" just inside the strip's top edge closes it (the harness's pointer moves in
  // whole points); an unchanged diagram writes nothing.
  client::app::edit_violin_fingerboard(r.app(), edited.id);
  r.frame();
  a = r.area_rect("violin_fingerboard_editor");
  ASSERT_TRUE(a);
  const auto sv = r.app().doc().state_vector();
  // The strip from the window's unrounded geometry.
  const auto tl = client::app::fingerboard_editor_position(s.fingerboard_editor->data,
                                                           {{pg.Min.x, pg.Min.y}, {pg.Max.x, pg.Max.y}});
  r.click(ImVec2(a->GetCenter().x, std::ceil(tl.y + client::app::fingerboard_editor_size().y - 30)));
  EXPECT_FALSE(s.fingerboard_editor);
  EXPECT_EQ(r.app().doc().state_vector(), sv);
}

TEST(PianoKeyboardEditor, PanelButtonsKeysAndDone) {
  namespace pk = shared::piano_keyboard;
  Rig r;
  const std::string id = client::tools::piano_keyboard::place_keyboard_from_dial(r.app(), 0, 0.1f, 0.1f, 0, 0, 800, 1000);
  r.app().selection.reset();
  client::tools::piano_keyboard::edit_piano_keyboard(r.app(), id);
  auto& ed = r.m().keyboard_editor;
  ASSERT_TRUE(ed);
  ed->data.keys.clear();
  r.frame();
  auto a = r.area_rect("piano_keyboard_editor");
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->GetWidth(), 348.0f, 1.0f);
  EXPECT_NEAR(a->GetHeight(), 221.05f, 1.0f);
  EXPECT_FLOAT_EQ(*done_text_size(r), 14.0f);
  const auto labels = r.h.texts("2 oct");
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_FLOAT_EQ(labels.front()->size, 12.0f);
  // Three clicks on the lowest white key give it finger 3.
  const float z = pk::editor_multiplier(2);
  ImVec2 key(-1, -1);
  for (float y = 46 * z - 2; y > 0 && key.x < 0; y -= 2)
    for (float x = 0; x < 40; x += 1)
      if (pk::nearest_key(2, 0, 0, z, x, y) == 0) {
        key = ImVec2(a->Min.x + 14 + x, a->Min.y + 14 + y);
        break;
      }
  ASSERT_GE(key.x, 0.0f);
  for (int i = 0; i < 3; ++i) r.click(key);
  ASSERT_TRUE(ed);
  ASSERT_EQ(ed->data.keys.size(), 1u);
  EXPECT_EQ(ed->data.keys[0].key, 0);
  EXPECT_EQ(ed->data.keys[0].finger, 3);
  r.move(key);
  EXPECT_TRUE(tooltip_shown());
  // The third button: two octaves become three.
  const float cell_w = a->GetWidth() / 5;
  r.click(ImVec2(a->Min.x + 2.5f * cell_w, a->Max.y - 44));
  ASSERT_TRUE(ed);
  EXPECT_EQ(ed->data.octaves, 3);
  // "Done": committed, selected, and the armed style follows the diagram.
  r.frame();
  a = r.area_rect("piano_keyboard_editor");
  ASSERT_TRUE(a);
  r.click(ImVec2(a->GetCenter().x, a->Max.y - 10));
  EXPECT_FALSE(ed);
  EXPECT_EQ(r.m().piano.keyboard.octaves, 3);
  const auto stored = r.stored<shared::piano::PianoKeyboardData>("piano_keyboards_map", id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->octaves, 3);
  EXPECT_EQ(stored->keys.size(), 1u);
  EXPECT_EQ(r.app().selection, SelectedItem(SelectedKind::PianoKeyboard, id));
}

// ---------------------------------------------------------------------------------------------
// Editors opened low on a page that runs past the window: each is shifted up inside the board
// (between the bars), takes its clicks where it is drawn, and the mark keeps the point it was
// opened at.

TEST(EditorsLowOnThePage, FretboardEditorShiftsUpAndTheDiagramStays) {
  Rig r;
  const PagePoint pos = r.low_on_page(0.3f, 20);
  client::app::open_fretboard_editor(r.app(), 0, pos);
  r.frame();
  auto a = r.area_rect("fretboard_editor");
  ASSERT_TRUE(a);
  EXPECT_TRUE(inside(r.board(), *a));
  EXPECT_NEAR(a->Min.x, r.at(0, pos.x, pos.y).x, 1.0f);  // moved up only
  // A tap on the grid's last row, then Escape: stored at the opening point with that dot.
  const float s = 190, pad = 0.13f * s;
  const auto g = fb::grid_origin(1, {}, s);
  const ImVec2 o(a->Min.x + pad, a->Min.y + pad);
  const ImVec2 cell(o.x + g.x + fb::string_x(3, s), o.y + g.y + fb::dot_y(3, s));  // rows count from 0
  const auto want = fb::nearest_cell(4, 1, {}, {cell.x, cell.y}, {o.x, o.y}, s);
  ASSERT_TRUE(want);
  r.click(cell);
  ASSERT_TRUE(r.m().fretboard_editor);
  const std::string id = r.m().fretboard_editor->diagram.id;
  r.key(Key::Escape);
  const auto stored = r.stored<shared::model::FretboardDiagramData>("fretboard_diagrams_map", id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pos, pos);
  ASSERT_EQ(stored->dots.size(), 1u);
  EXPECT_EQ(stored->dots[0][0], want->string);
  EXPECT_EQ(stored->dots[0][1], want->row);
  EXPECT_EQ(want->row, 3);
}

TEST(EditorsLowOnThePage, FingerboardAndKeyboardEditorsShiftUpAndTakeTheirClicksThere) {
  {
    SCOPED_TRACE("violin fingerboard");
    Rig r;
    auto& s = client::app::strings(r.app());
    const ImRect pg = r.page(0), b = r.board();
    ASSERT_GT(pg.Max.y, b.Max.y + 300);
    client::app::open_violin_fingerboard_editor(r.app(), {pg.Min.x + 100, b.Max.y - 20},
                                                {{pg.Min.x, pg.Min.y}, {pg.Max.x, pg.Max.y}}, 1.0f, 0);
    const auto pos = s.fingerboard_editor->data.pos;
    r.frame();
    auto a = r.area_rect("violin_fingerboard_editor");
    ASSERT_TRUE(a);
    EXPECT_TRUE(inside(r.board(), *a));
    const auto before = s.fingerboard_editor->data;
    const ImVec2 local = fingerboard_dot_point();
    r.click(ImVec2(a->Min.x + 14 + local.x, a->Min.y + 14 + local.y));
    ASSERT_TRUE(s.fingerboard_editor);
    EXPECT_NE(s.fingerboard_editor->data, before);
    EXPECT_EQ(s.fingerboard_editor->data.pos, pos);
  }
  {
    SCOPED_TRACE("piano keyboard");
    Rig r;
    const PagePoint at = r.low_on_page(0.1f, 20);
    const std::string id =
        client::tools::piano_keyboard::place_keyboard_from_dial(r.app(), 0, at.x, at.y, 0, 0, 800, 1000);
    r.app().selection.reset();
    client::tools::piano_keyboard::edit_piano_keyboard(r.app(), id);
    auto& ed = r.m().keyboard_editor;
    ASSERT_TRUE(ed);
    const auto pos = ed->data.pos;
    r.frame();
    auto a = r.area_rect("piano_keyboard_editor");
    ASSERT_TRUE(a);
    EXPECT_TRUE(inside(r.board(), *a));
    r.click(ImVec2(a->GetCenter().x, a->Max.y - 10));  // "Done"
    EXPECT_FALSE(ed);
    const auto stored = r.stored<shared::piano::PianoKeyboardData>("piano_keyboards_map", id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pos, pos);
  }
}

TEST(EditorsLowOnThePage, CommentComposersShiftUpAndTheCommentStays) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Comment;
  const PagePoint pos = r.low_on_page(0.4f, 20);
  r.m().comment_place = client::app::PagePlace{0, pos};
  r.frames(3);
  auto a = r.area_rect("comment_input_area");
  ASSERT_TRUE(a);
  EXPECT_TRUE(inside(r.board(), *a));
  EXPECT_NEAR(a->Min.x, r.at(0, pos.x, pos.y).x, 1.0f);
  r.h.type("low note");
  r.frame();
  r.key(Key::Enter);
  const auto& cs = r.app().sidecar().comments;
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs.begin()->second.pos, pos);
  // Edited: the edit composer shifts up as well.
  r.app().current_tool = r.app().last_noted_tool = ToolType::None;
  r.app().tools.page.editing_comment_id = cs.begin()->first;
  r.app().tools.page.comment_buffer = "low note";
  r.frames(3);
  a = r.area_rect("comment_edit_area");
  ASSERT_TRUE(a);
  EXPECT_TRUE(inside(r.board(), *a));
}

// ---------------------------------------------------------------------------------------------

struct TextRig : Rig {
  explicit TextRig(bool room = false, ImVec2 window = {1280, 800}) : Rig(2, 800, 1000, window) {
    if (room) join_room();
    app().current_tool = ToolType::Text;
    app().last_noted_tool = ToolType::Text;
    m().text_style = {{1, 2, 3, 255}, 18.0f};
    m().text_place = client::app::PagePlace{0, {0.25f, 0.5f}};
    frames(3);  // the empty editor takes the focus
  }
  // Types `lines` one at a time, Shift+Enter between them; returns what the editor should hold.
  template <class Lines>
  std::string type_lines(const Lines& lines) {
    std::string typed;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) {
        key(Key::Enter, {.shift = true});
        typed += "\n";
      }
      h.type(lines[i]);
      frame();
      typed += lines[i];
    }
    return typed;
  }
  const shared::model::TextData* only_text() {
    const auto& t = app().sidecar().texts;
    return t.size() == 1 ? &t.begin()->second : nullptr;
  }
};

TEST(TextEditor, EnterSubmitsWithLeadingSpaceKept) {
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "room" : "local");
    TextRig r(room);
    ASSERT_TRUE(r.area("text_input_area"));
    r.h.type("  word  ");
    r.frame();
    r.key(Key::Enter);
    EXPECT_FALSE(r.m().text_place);
    // In a room too the snapshot holds the new text, so Save keeps it.
    const auto* t = r.only_text();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, "  word");
    EXPECT_EQ(t->page_index, 0);
    EXPECT_EQ(t->pos, (PagePoint{0.25f, 0.5f}));
    EXPECT_EQ(t->color, (shared::model::Color{1, 2, 3, 255}));
    EXPECT_EQ(t->size, 18.0f);
    EXPECT_EQ(t->author, "ana");
    EXPECT_EQ(r.stored<shared::model::TextData>("texts_map", t->id), *t);
    EXPECT_EQ(r.m().magic_pen_placed, std::nullopt);  // no pen action was pending
  }
}

TEST(TextEditor, KeysAndToolsThatKeepOrCloseIt) {
  struct Case {
    const char* what;
    std::string typed;
    Key key;
    Mods mods;
    ToolType switch_to;  // None: keep the Text tool
    bool open_after;
    std::string stored;  // empty: nothing stored
  };
  const Case cases[] = {
      {"shift+enter adds a line", "a", Key::Enter, {.shift = true}, ToolType::None, true, ""},
      {"escape cancels", "abc", Key::Escape, {}, ToolType::None, false, ""},
      {"only spaces store nothing", "   ", Key::Enter, {}, ToolType::None, false, ""},
      {"switching to the pencil keeps the text", "abc", Key::None, {}, ToolType::Pencil, false, "abc"},
      {"switching to the mover keeps the text", "abc", Key::None, {}, ToolType::Mover, false, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextRig r;
    r.h.type(c.typed);
    r.frame();
    if (c.switch_to != ToolType::None) {
      r.app().current_tool = c.switch_to;
      r.frame();
    }
    if (c.key != Key::None) r.key(c.key, c.mods);
    r.frame();
    EXPECT_EQ(r.m().text_place.has_value(), c.open_after);
    if (c.stored.empty()) {
      EXPECT_TRUE(r.app().sidecar().texts.empty());
    } else {
      const auto* t = r.only_text();
      ASSERT_TRUE(t);
      EXPECT_EQ(t->text, c.stored);
      EXPECT_EQ(r.stored<shared::model::TextData>("texts_map", t->id), *t);
    }
    if (c.open_after) EXPECT_EQ(r.m().text_buffer, c.typed + "\n");
  }
}

// The centre of the toolbox button whose label starts with `label`.
ImVec2 tool_button(Rig& r, std::string_view label) {
  for (const auto* t : r.h.texts(label))
    if (t->text.starts_with(label) && t->rect.max.y <= r.app().toolbars.top_bars_height) return t->rect.center();
  ADD_FAILURE() << "no " << label << " button";
  return {};
}

// A stored text opened by the Mover's double click, and a new text typed with the Text tool,
// close on a click on empty paper, on a tool button and when a scroll takes them wholly out of the
// window (there they would take no key; a short scroll keeps them open): what they hold is stored,
// a stored text left untouched is not written. Afterwards a letter arms its tool (the keys go to
// the app).
TEST(TextEditor, AClickAwayOrAToolButtonClosesItAndKeepsTheText) {
  struct Case {
    const char* what;
    bool stored;  // a stored text opened with the Mover, else a new text with the Text tool
    std::string typed;
    const char* button;  // a tool button, else a click on empty paper
    std::string kept;
    bool scroll = false;  // instead of the click, a scroll that takes the editor out of the window
  };
  const Case cases[] = {
      {"a stored text left untouched, a click on paper", true, "", nullptr, "old"},
      {"a stored text changed, a click on paper", true, " dolce", nullptr, "old dolce"},
      {"a stored text changed, the Pencil's button", true, " dolce", "Pencil", "old dolce"},
      {"a new text, the Mover's button", false, "dolce", "Mover", "dolce"},
      {"a stored text changed, scrolled out of the window", true, " dolce", nullptr, "old dolce", true},
      {"a new text, scrolled out of the window", false, "dolce", nullptr, "dolce", true},
  };
  for (ImVec2 window : {ImVec2(800, 600), ImVec2(1280, 800)})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << window.x << " x " << window.y << ", " << c.what);
      Rig r(2, 800, 1000, window);
      const shared::model::TextData t{"t1", "bo", 0, {0.3f, 0.2f}, "old", {0, 0, 0, 255}, 16};
      r.app().sidecar().texts[t.id] = t;
      client::app::write_record(r.app(), "texts_map", t);
      r.app().undo_mgr().clear();
      const auto before = r.app().doc().encode_state_vector();
      if (c.stored) {
        r.app().current_tool = r.app().last_noted_tool = ToolType::Mover;
        const ImVec2 on = r.at(0, 0.3f, 0.2f);
        r.move(ImVec2(on.x + 10, on.y + 8));
        clicks(r, 2);
        r.frames(3);
        ASSERT_EQ(r.m().editing_text, "t1");
      } else {
        r.app().current_tool = r.app().last_noted_tool = ToolType::Text;
        r.m().text_place = client::app::PagePlace{0, {0.3f, 0.35f}};
        r.frames(3);
      }
      r.h.type(c.typed);
      r.frame();
      ASSERT_TRUE(r.area("text_input_area"));
      if (c.scroll) {
        r.move(r.at(0, 0.7f, 0.3f));
        r.h.scroll(-100);
        r.frames(2);
        ASSERT_TRUE(r.area("text_input_area")) << "closed by a scroll that keeps it in sight";
        for (int i = 0; i < 20; ++i) {
          r.h.scroll(-100);
          r.frame();
        }
        ASSERT_LT(r.at(0, 0.3f, 0.35f).y + 40, 0.0f) << "the editor's place is still in the window";
      } else {
        r.click(c.button ? tool_button(r, c.button) : r.at(0, 0.7f, 0.3f));
      }
      r.frames(2);
      EXPECT_FALSE(r.m().text_place);
      EXPECT_FALSE(r.m().editing_text);
      EXPECT_FALSE(r.area("text_input_area"));
      std::vector<std::string> texts;
      for (const auto& [id, x] : r.app().sidecar().texts) texts.push_back(x.text);
      std::sort(texts.begin(), texts.end());
      EXPECT_EQ(texts, (c.stored ? std::vector<std::string>{c.kept} : std::vector<std::string>{c.kept, "old"}));
      if (c.typed.empty()) {
        EXPECT_EQ(r.app().doc().encode_state_vector(), before);
        EXPECT_FALSE(r.app().undo_mgr().can_undo());
      }
      r.key(Key::H);
      EXPECT_EQ(r.app().current_tool, ToolType::Highlighter);
    }
}

// A stored text opened with the Text tool's click or the Mover's double click, closed by a click
// on empty paper (with the Text tool that opens an empty editor there, put away by Escape) and
// opened again either way: every opening puts the caret at the text's end, whatever caret the
// editor before left, so what is typed goes after the text.
TEST(TextEditor, EveryOpeningOfAStoredTextPutsTheCaretAtItsEnd) {
  enum Way { TextClick, MoverDoubleClick };
  struct Case {
    Way first, second;
    bool caret_moved;  // in the first editor the caret put at the text's start
  };
  const Case cases[] = {
      {TextClick, MoverDoubleClick, false}, {MoverDoubleClick, TextClick, false},
      {TextClick, TextClick, false},        {MoverDoubleClick, MoverDoubleClick, false},
      {TextClick, MoverDoubleClick, true},  {MoverDoubleClick, TextClick, true},
      {TextClick, TextClick, true},         {MoverDoubleClick, MoverDoubleClick, true},
  };
  const auto name = [](Way w) { return w == TextClick ? "the Text tool's click" : "the Mover's double click"; };
  for (ImVec2 window : {ImVec2(800, 600), ImVec2(1280, 800)})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << window.x << " x " << window.y << ", " << name(c.first) << " then "
                                      << name(c.second) << (c.caret_moved ? ", the caret moved first" : ""));
      Rig r(2, 800, 1000, window);
      const shared::model::TextData t{"t1", "bo", 0, {0.3f, 0.2f}, "a tempo\ncresc.", {0, 0, 0, 255}, 16};
      r.app().sidecar().texts[t.id] = t;
      client::app::write_record(r.app(), "texts_map", t);
      r.frames(2);
      const auto open = [&](Way w) {
        const ToolType tool = w == TextClick ? ToolType::Text : ToolType::Mover;
        if (r.app().current_tool != tool) r.click(tool_button(r, w == TextClick ? "Text" : "Mover"));
        ASSERT_EQ(r.app().current_tool, tool);
        const ImVec2 on = r.at(0, 0.3f, 0.2f);
        r.move(ImVec2(on.x + 10, on.y + 8));
        clicks(r, w == TextClick ? 1 : 2);
        r.frames(3);
        ASSERT_EQ(r.m().editing_text, "t1");
        ASSERT_NE(GImGui->ActiveId, 0u);  // the editor holds the focus
        ASSERT_EQ(GImGui->InputTextState.ID, GImGui->ActiveId);
      };
      open(c.first);
      if (c.caret_moved) r.key(Key::Home, {.ctrl = true});
      r.click(r.at(0, 0.7f, 0.3f));
      r.frames(2);
      ASSERT_FALSE(r.m().editing_text);
      if (r.m().text_place) r.key(Key::Escape);  // the empty editor the Text tool's click opened
      ASSERT_FALSE(r.m().text_place);
      open(c.second);
      r.h.type(" dolce");
      r.frame();
      r.key(Key::Enter);
      r.frames(2);
      EXPECT_FALSE(r.m().text_place);
      std::vector<std::string> texts;
      for (const auto& [id, x] : r.app().sidecar().texts) texts.push_back(x.text);
      EXPECT_EQ(texts, std::vector<std::string>{"a tempo\ncresc. dolce"});
    }
}

// The text editor's frame: the child window that ImGui's multi-line field draws in.
std::optional<ImRect> text_editor_frame() {
  for (ImGuiWindow* w : GImGui->Windows) {
    const std::string_view n = w->Name;
    if (w->Active && n.find("text_input_area") != std::string_view::npos && n.find("/text_input_") != std::string_view::npos)
      return ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
  }
  return std::nullopt;
}

// What is typed stays in view while typing: the editor grows with its text (wider, then one row
// per line), every painted row and the caret lie inside its frame, and the frame stays inside the
// page. After Enter the text is painted where the editor showed it, at the page's edges too.
TEST(TextEditor, GrowsWithItsTextAndThePaintedTextStandsWhereItWasTyped) {
  const uint32_t ink = client::theme::Color{1, 2, 3, 255}.packed();
  struct Case {
    const char* what;
    PagePoint at;
    std::vector<std::string> lines;  // typed with Shift+Enter between them
    float zoom = 1;                  // 0.5: the whole first page in the window
  };
  const Case cases[] = {
      {"a sentence wider than the empty editor", {0.25f, 0.5f}, {"the quick brown fox jumps over the lazy dog"}},
      {"three lines", {0.25f, 0.5f}, {"first line", "second", "and the third line"}},
      {"right to left", {0.25f, 0.5f}, {"\u05D0\u05D1\u05D2\u05D3 \u05D4\u05D5"}},
      {"beside the page's right edge: the text stands left of the anchor", {0.8f, 0.5f},
       {"a line far too long for the room left beside the edge"}},
      {"at the page's bottom: the frame moves up", {0.25f, 0.99f}, {"one", "two", "three"}, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextRig r;
    r.app().zoom = c.zoom;
    r.m().text_place = client::app::PagePlace{0, c.at};
    r.frames(2);
    const std::string typed = r.type_lines(c.lines);
    r.frames(2);
    ASSERT_EQ(r.m().text_buffer, typed);
    const auto frame = text_editor_frame();
    ASSERT_TRUE(frame);
    const ImRect page = r.page(0);
    EXPECT_GE(frame->Min.x, page.Min.x - 0.5f);
    EXPECT_GE(frame->Min.y, page.Min.y - 0.5f);
    EXPECT_LE(frame->Max.x, page.Max.x + 0.5f);
    EXPECT_LE(frame->Max.y, page.Max.y + 0.5f);
    // The painted rows: all of the text, each inside the frame.
    std::vector<client::theme::RecordedShape> rows;
    for (const auto& sh : r.h.shapes())
      if (sh.kind == client::theme::RecordedShape::Kind::Text && sh.color.packed() == ink) rows.push_back(sh);
    ASSERT_FALSE(rows.empty());
    size_t chars = 0;
    for (const auto& row : rows) {
      EXPECT_TRUE(inside(*frame, ImRect(row.rect.min, row.rect.max))) << row.text;
      for (char ch : row.text) chars += ch != ' ';
    }
    size_t typed_chars = 0;
    for (char ch : typed) typed_chars += ch != ' ' && ch != '\n';
    EXPECT_EQ(chars, typed_chars);
    // The caret after the last character, on the last row.
    if (!client::ui::bidi::text_is_rtl(typed)) {
      const auto& last = rows.back();
      EXPECT_EQ(r.h.color_at(ImVec2(last.rect.max.x + 0.5f, last.rect.center().y)), ink);
    }
    const ImVec2 first_row = rows.front().rect.min;
    r.key(Key::Enter);
    r.frame();
    ASSERT_FALSE(r.m().text_place);
    std::vector<const client::theme::RecordedShape*> painted;
    for (const auto& sh : r.h.shapes())
      if (sh.kind == client::theme::RecordedShape::Kind::Text && sh.color.packed() == ink) painted.push_back(&sh);
    ASSERT_EQ(painted.size(), 1u);  // the stored text, as one run
    EXPECT_NEAR(painted.front()->rect.min.x, first_row.x, 0.5f);
    EXPECT_NEAR(painted.front()->rect.min.y, first_row.y, 0.5f);
  }
}

std::vector<client::theme::RecordedShape> ink_runs(Rig& r, uint32_t ink) {
  std::vector<client::theme::RecordedShape> runs;
  for (const auto& sh : r.h.shapes())
    if (sh.kind == client::theme::RecordedShape::Kind::Text && sh.color.packed() == ink) runs.push_back(sh);
  return runs;
}

ImRect rect_of(const client::theme::RecordedShape& sh) { return ImRect(sh.rect.min, sh.rect.max); }

// Scrolls the board sideways so that page 0's right edge stands `margin` points inside the
// board's visible right edge.
void show_page_right_edge(Rig& r, float margin) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find("board_scroll") != std::string_view::npos)
      ImGui::SetScrollX(w, w->Scroll.x + r.page(0).Max.x - (r.visible().Max.x - margin));
  r.frames(3);
}

// Typed by the page's right edge, by the window's edge with the page wider than the window, low
// on the board, right to left, and taller than the board: the text is stored as typed (only the
// typed line breaks) and painted where the editor showed it. While typing the board scrolls so the
// caret and the typed rows are in view where they are painted, and the editor stays inside the
// visible part of the page.
TEST(TextEditor, StoredAsTypedAndPaintedWhereTheEditorShowedIt) {
  const uint32_t ink = client::theme::Color{1, 2, 3, 255}.packed();
  struct Case {
    const char* what;
    ImVec2 window;
    float zoom;
    std::function<ImVec2(Rig&)> click;
    std::vector<std::string> lines;  // typed with Shift+Enter between them
    float size = 18;
    bool right_edge = false;  // the page's right edge is brought into view first
    bool larger = false;      // the rows are wider or taller than the visible board
  };
  const auto by_right_edge = [](Rig& r) { return ImVec2(r.page(0).Max.x - 30, r.visible().Min.y + 120); };
  const auto by_window_edge = [](Rig& r) { return ImVec2(r.visible().Max.x - 28, r.visible().Min.y + 60); };
  const std::vector<std::string> rit{"rit. molto e diminuendo"};
  const std::vector<Case> cases = {
      {"130 points from the page's right edge", {1280, 800}, 1,
       [](Rig& r) { return ImVec2(r.page(0).Max.x - 130, r.page(0).Min.y + 300); }, rit},
      {"by the page's right edge at 131 %, 800 x 600", {800, 600}, 1.31f, by_right_edge, rit, 18, true},
      {"by the page's right edge at 249 %, 800 x 600", {800, 600}, 2.49f, by_right_edge, rit, 18, true},
      {"by the page's right edge at 131 %, 1280 x 800", {1280, 800}, 1.31f, by_right_edge, rit, 18, true},
      {"by the page's right edge at 249 %, 1280 x 800", {1280, 800}, 2.49f, by_right_edge, rit, 18, true},
      {"two typed rows by the page's right edge", {800, 600}, 2.49f, by_right_edge, {"rit.", "molto e diminuendo"}, 18,
       true},
      {"right to left by the page's right edge", {800, 600}, 1.31f, by_right_edge,
       {"\u05D0\u05D1\u05D2\u05D3 \u05D4\u05D5 \u05D6\u05D7\u05D8"}, 18, true},
      {"at 249 % by the window's right edge", {1280, 800}, 2.49f, by_window_edge, {"a tempo, dolce"}},
      {"at 249 % by the window's right edge at 800 x 600", {800, 600}, 2.49f, by_window_edge, {"a tempo, dolce"}},
      {"two rows at 249 % by the window's right edge", {800, 600}, 2.49f, by_window_edge, {"a tempo,", "dolce"}},
      {"at 468 % by the window's right edge at 800 x 600", {800, 600}, 4.68f, by_window_edge, rit, 18, false, true},
      {"low on the board at 800 x 600", {800, 600}, 1,
       [](Rig& r) { return ImVec2(r.page(0).Min.x + 200, r.visible().Max.y - 10); }, {"poco a poco", "cresc."}},
      {"48 points at 300 %, taller than the board", {800, 600}, 3,
       [](Rig& r) { return ImVec2(r.visible().Min.x + 100, r.visible().Min.y + 150); },
       {"un", "poco", "piu", "mosso", "e", "cresc."}, 48, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextRig r(false, c.window);
    r.m().text_place.reset();
    r.m().text_style.size = c.size;
    r.app().zoom = c.zoom;
    r.frames(3);
    if (c.right_edge) show_page_right_edge(r, 20);
    const ImVec2 click = c.click(r);
    const ImRect pg = r.page(0);
    const PagePoint at{(click.x - pg.Min.x) / pg.GetWidth(), (click.y - pg.Min.y) / pg.GetHeight()};
    r.m().text_place = client::app::PagePlace{0, at};
    r.frames(2);
    const std::string typed = r.type_lines(c.lines);
    r.frames(2);
    ASSERT_EQ(r.m().text_buffer, typed);
    const ImRect vis = r.visible();
    const ImRect now = r.page(0);  // the board may have scrolled
    const ImRect shown(ImMax(vis.Min, now.Min), ImMin(vis.Max, now.Max));
    const auto frame = text_editor_frame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(inside(shown, *frame));
    // One row per typed line, each as typed.
    const auto rows = ink_runs(r, ink);
    ASSERT_EQ(rows.size(), c.lines.size());
    const bool rtl = client::ui::bidi::text_is_rtl(typed);
    for (size_t i = 0; i < rows.size() && !rtl; ++i) EXPECT_EQ(rows[i].text, c.lines[i]);
    // The caret after the last character, inside the frame and the visible board.
    if (!rtl) {
      const ImVec2 caret(rows.back().rect.max.x + 0.5f, rows.back().rect.center().y);
      EXPECT_TRUE(frame->Contains(caret));
      EXPECT_TRUE(vis.Contains(caret));
      EXPECT_EQ(r.h.color_at(caret), ink);
    }
    if (!c.larger)
      for (const auto& row : rows) EXPECT_TRUE(inside(*frame, rect_of(row))) << row.text;

    r.key(Key::Enter);
    r.frame();
    ASSERT_FALSE(r.m().text_place);
    const auto* t = r.only_text();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text, typed);
    const auto painted = ink_runs(r, ink);
    ASSERT_EQ(painted.size(), 1u);
    const ImRect p = rect_of(painted.front());
    // What the editor showed is what is painted.
    EXPECT_NEAR(p.Min.y, rows.front().rect.min.y, 0.5f);
    EXPECT_NEAR(p.Max.y, rows.back().rect.max.y, 1.0f);
    float left = FLT_MAX, right = 0;
    for (const auto& row : rows) left = std::min(left, row.rect.min.x), right = std::max(right, row.rect.max.x);
    EXPECT_NEAR(p.Min.x, rtl ? left : rows.front().rect.min.x, 0.5f);
    EXPECT_NEAR(p.Max.x, right, 1.0f);
    if (!c.larger) EXPECT_TRUE(inside(shown, p));
    if (c.right_edge) {  // stood left of the click, inside the page
      EXPECT_LT(t->pos.x, at.x);
      EXPECT_LE(p.Max.x, now.Max.x + 1.0f);
    } else if (c.larger) {  // where the text was clicked
      EXPECT_EQ(t->pos, at);
    }
  }
}

// Typed by the page's right edge, the text stands where it keeps inside the page, and that
// place, in page coordinates, is the same at every zoom and window size.
TEST(TextEditor, APlaceByThePageEdgeIsTheSameAtEveryZoom) {
  std::vector<float> xs;
  for (ImVec2 window : {ImVec2(800, 600), ImVec2(1280, 800)})
    for (float zoom : {1.0f, 1.31f, 2.49f}) {
      SCOPED_TRACE(testing::Message() << window.x << " x " << window.y << " at " << zoom);
      TextRig r(false, window);
      r.m().text_place.reset();
      r.app().zoom = zoom;
      r.frames(3);
      show_page_right_edge(r, 20);
      const ImRect pg = r.page(0);
      r.m().text_place = client::app::PagePlace{0, {(pg.Max.x - 10 - pg.Min.x) / pg.GetWidth(), 0.1f}};
      r.frames(2);
      r.h.type("rit. molto e diminuendo");
      r.frames(2);
      r.key(Key::Enter);
      const auto* t = r.only_text();
      ASSERT_TRUE(t);
      EXPECT_EQ(t->text, "rit. molto e diminuendo");
      xs.push_back(t->pos.x);
    }
  ASSERT_EQ(xs.size(), 6u);
  EXPECT_LT(xs.front(), 0.9f);
  for (float x : xs) EXPECT_EQ(x, xs.front());
}

// A stored text opened with the Text tool and confirmed without a keystroke, by Enter or by a
// click elsewhere on the page, is not written: the document and the undo history stay as they
// were, at either window size and at every zoom. A stored line break stays where it was.
TEST(TextEditor, AStoredTextConfirmedUntouchedIsNotWritten) {
  struct Mark {
    const char* text;
    PagePoint pos;
  };
  const Mark marks[] = {{"rit. molto e diminuendo", {0.84f, 0.3f}},
                        {"a tempo", {0.5f, 0.3f}},
                        {"rit. molto e\ndiminuendo", {0.84f, 0.3f}},
                        {"dolce  ", {0.2f, 0.3f}}};
  for (ImVec2 window : {ImVec2(800, 600), ImVec2(1280, 800)})
    for (float zoom : {1.0f, 1.31f, 2.49f, 3.0f})
      for (const Mark& mk : marks)
        for (bool click_away : {false, true}) {
          SCOPED_TRACE(testing::Message() << window.x << " x " << window.y << " at " << zoom << ", \"" << mk.text
                                          << (click_away ? "\", a click away" : "\", Enter"));
          TextRig r(true, window);
          r.m().text_place.reset();
          r.app().zoom = zoom;
          const shared::model::TextData t{"t1", "bo", 0, mk.pos, mk.text, {1, 2, 3, 255}, 18};
          r.app().sidecar().texts[t.id] = t;
          client::app::write_record(r.app(), "texts_map", t);
          r.frames(3);
          r.app().undo_mgr().clear();
          const auto before = r.app().doc().encode_state_vector();
          ASSERT_TRUE(client::app::begin_text_edit(r.app(), "t1"));
          r.frames(3);
          ASSERT_TRUE(r.m().text_place);
          if (click_away) {
            r.click(ImVec2(r.visible().Min.x + 30, r.visible().Max.y - 30));
          } else {
            r.key(Key::Enter);
          }
          r.frames(2);
          EXPECT_FALSE(r.m().editing_text);
          EXPECT_EQ(r.app().doc().encode_state_vector(), before);
          EXPECT_FALSE(r.app().undo_mgr().can_undo());
          EXPECT_EQ(r.stored<shared::model::TextData>("texts_map", "t1"), t);
          EXPECT_EQ(r.app().sidecar().texts.at("t1"), t);
        }
}

TEST(TextEditor, AStoredTextEditedUnderTheMover) {
  Rig r;
  shared::model::TextData t{"t1", "ana", 0, {0.3f, 0.3f}, "old", {0, 0, 0, 255}, 16};
  r.app().sidecar().texts[t.id] = t;
  client::app::write_record(r.app(), "texts_map", t);
  r.app().current_tool = r.app().last_noted_tool = ToolType::Mover;
  ASSERT_TRUE(client::app::begin_text_edit(r.app(), "t1"));
  r.frames(3);
  EXPECT_TRUE(r.m().text_place);  // stays open under the mover
  // Emptied and submitted: the stored text goes.
  r.clear_field();
  r.h.type("   ");
  r.frame();
  r.key(Key::Enter);
  EXPECT_FALSE(r.m().text_place);
  EXPECT_FALSE(r.stored<shared::model::TextData>("texts_map", "t1"));
}

// ---------------------------------------------------------------------------------------------

TEST(CommentEditors, NewCommentTrimmedWithItsCreationTime) {
  for (bool room : {false, true}) {
    SCOPED_TRACE(room ? "room" : "local");
    Rig r;
    if (room) r.join_room();
    r.app().current_tool = r.app().last_noted_tool = ToolType::Comment;
    r.m().comment_color = {9, 9, 9, 255};
    r.m().comment_place = client::app::PagePlace{0, {0.4f, 0.2f}};
    r.frames(3);
    ASSERT_TRUE(r.area("comment_input_area"));
    r.h.type("  hi there ");
    r.frame();
    r.h.clock().set_wall_millis(1'700'000'123'456ULL);
    r.key(Key::Enter);
    EXPECT_FALSE(r.m().comment_place);
    const auto& cs = r.app().sidecar().comments;
    ASSERT_EQ(cs.size(), 1u);
    const auto& c = cs.begin()->second;
    EXPECT_EQ(c.text, "hi there");
    EXPECT_EQ(c.pos, (PagePoint{0.4f, 0.2f}));
    EXPECT_EQ(c.color, (shared::model::Color{9, 9, 9, 255}));
    ASSERT_TRUE(c.timestamp);
    EXPECT_GE(*c.timestamp, 1'700'000'123'456ULL);
    EXPECT_LE(*c.timestamp, 1'700'000'123'456ULL + 100);
    EXPECT_TRUE(r.stored<shared::model::CommentData>("comments_map", c.id));
  }
}

TEST(CommentEditors, AFormattingButtonDoesNotSubmitAndBlankCloses) {
  Rig r;
  r.app().current_tool = r.app().last_noted_tool = ToolType::Comment;
  r.m().comment_place = client::app::PagePlace{0, {0.4f, 0.2f}};
  r.frames(3);
  r.h.type("word");
  r.frame();
  auto a = r.area_rect("comment_input_area");
  ASSERT_TRUE(a);
  const client::theme::RecordedShape* bold = nullptr;
  for (const auto* t : r.h.texts("B"))
    if (t->text == "B" && a->Contains(t->rect.center())) bold = t;
  ASSERT_TRUE(bold);
  r.click(bold->rect.center());
  r.frames(2);
  EXPECT_TRUE(r.m().comment_place);
  EXPECT_TRUE(r.app().sidecar().comments.empty());
  EXPECT_NE(r.app().tools.page.comment_buffer, "word");  // the button changed the text
  // Emptied and submitted: nothing stored, the editor closes.
  r.clear_field();
  r.h.type("  ");
  r.frame();
  r.key(Key::Enter);
  EXPECT_FALSE(r.m().comment_place);
  EXPECT_TRUE(r.app().sidecar().comments.empty());
}

// A stored comment "c1" ("old") opened in the page's edit area with `buffer` in it.
void edit_stored_comment(Rig& r, uint16_t page, PagePoint pos, const std::string& buffer) {
  const shared::model::CommentData c{"c1", "ana", page, pos, "old", {0, 0, 0, 255}, 5};
  r.app().sidecar().comments[c.id] = c;
  client::app::write_record(r.app(), "comments_map", c);
  r.app().tools.page.editing_comment_id = "c1";
  r.app().tools.page.comment_buffer = buffer;
  r.frames(3);
}

// A composer left open while a tool button is clicked closes as on a click away: the new comment
// or the edit is kept, an empty composer closes with nothing stored.
TEST(CommentEditors, AToolButtonClosesTheComposerAndKeepsWhatItHolds) {
  for (ImVec2 window : {ImVec2(800, 600), ImVec2(1280, 800)}) {
    for (std::string typed : {"hi there", ""}) {
      SCOPED_TRACE(testing::Message() << window.x << " x " << window.y << ", a new comment \"" << typed << "\"");
      Rig r(2, 800, 1000, window);
      r.app().current_tool = r.app().last_noted_tool = ToolType::Comment;
      r.m().comment_place = client::app::PagePlace{0, {0.4f, 0.2f}};
      r.frames(3);
      r.h.type(typed);
      r.frame();
      r.click(tool_button(r, "Mover"));
      r.frames(2);
      EXPECT_FALSE(r.m().comment_place);
      EXPECT_FALSE(r.area("comment_input_area"));
      const auto& cs = r.app().sidecar().comments;
      ASSERT_EQ(cs.size(), typed.empty() ? 0u : 1u);
      if (!typed.empty()) EXPECT_EQ(cs.begin()->second.text, typed);
      EXPECT_EQ(r.app().current_tool, ToolType::Mover);
    }
    SCOPED_TRACE(testing::Message() << window.x << " x " << window.y << ", an edit");
    Rig r(2, 800, 1000, window);
    edit_stored_comment(r, 0, {0.5f, 0.3f}, "old");
    r.h.type(" more");
    r.frame();
    r.click(tool_button(r, "Pencil"));
    r.frames(2);
    EXPECT_FALSE(r.app().tools.page.editing_comment_id);
    EXPECT_EQ(r.stored<shared::model::CommentData>("comments_map", "c1")->text, "old more");
  }
}

TEST(CommentEditors, EditFollowsTheCommentAndSavesSpacesAsEmpty) {
  Rig r;
  edit_stored_comment(r, 1, {0.5f, 0.6f}, "old");
  auto a = r.area_rect("comment_edit_area");
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->Min.x, r.at(1, 0.5f, 0.6f).x, 0.5f);
  EXPECT_NEAR(a->Min.y, r.at(1, 0.5f, 0.6f).y, 0.5f);
  r.app().tools.page.comment_buffer = "   ";
  r.key(Key::Enter);
  EXPECT_FALSE(r.app().tools.page.editing_comment_id);
  EXPECT_EQ(r.stored<shared::model::CommentData>("comments_map", "c1")->text, "");
  EXPECT_EQ(r.app().sidecar().comments.at("c1").text, "");
}

// ---------------------------------------------------------------------------------------------

// While an export runs the open editors take no key: nothing is typed or deleted, Enter and
// Escape end nothing and nothing is written. Once it is done, Enter commits what they held. The
// comments panel's edit is left open by the commit that comes before an export, with its text.
TEST(EditorsWhileAnExportRuns, TakeNoKeyAndWriteNothing) {
  namespace pe = client::pdf_export;
  enum class Ed { Text, Comment, CommentEdit, PanelEdit };
  for (Ed e : {Ed::Text, Ed::Comment, Ed::CommentEdit, Ed::PanelEdit}) {
    SCOPED_TRACE(e == Ed::Text          ? "text"
                 : e == Ed::Comment     ? "new comment"
                 : e == Ed::CommentEdit ? "comment edit"
                                        : "comments panel edit");
    Rig r;
    auto& a = r.app();
    auto& panel = a.status.comments;
    std::string want = "dolce";
    switch (e) {
      case Ed::Text:
        a.current_tool = a.last_noted_tool = ToolType::Text;
        r.m().text_place = client::app::PagePlace{0, {0.3f, 0.5f}};
        break;
      case Ed::Comment:
        a.current_tool = a.last_noted_tool = ToolType::Comment;
        r.m().comment_place = client::app::PagePlace{0, {0.3f, 0.5f}};
        break;
      case Ed::CommentEdit:
        edit_stored_comment(r, 0, {0.3f, 0.5f}, "old ");
        want = "old dolce";
        break;
      case Ed::PanelEdit: {
        const shared::model::CommentData c{"c1", "ana", 0, {0.3f, 0.5f}, "old ", {0, 0, 0, 255}, 5};
        a.sidecar().comments[c.id] = c;
        client::app::write_record(a, "comments_map", c);
        panel.show_comments_panel = true;
        r.frame();
        client::app::begin_panel_edit(a, c);
        want = "old dolce";
        break;
      }
    }
    r.frames(3);
    r.h.type("dolce");
    r.frame();
    const auto open = [&] {
      return e == Ed::Text        ? r.m().text_place.has_value()
             : e == Ed::Comment   ? r.m().comment_place.has_value()
             : e == Ed::PanelEdit ? panel.panel_edit_comment_id.has_value()
                                  : a.tools.page.editing_comment_id.has_value();
    };
    const auto held = [&] {
      if (e == Ed::Text) return r.m().text_buffer;
      return e == Ed::PanelEdit ? panel.panel_edit_buffer : a.tools.page.comment_buffer;
    };
    const auto written = [&]() -> std::string {
      if (e == Ed::Text) return a.sidecar().texts.empty() ? "" : a.sidecar().texts.begin()->second.text;
      if (e == Ed::CommentEdit || e == Ed::PanelEdit)
        return r.stored<shared::model::CommentData>("comments_map", "c1")->text;
      return a.sidecar().comments.empty() ? "" : a.sidecar().comments.begin()->second.text;
    };
    ASSERT_EQ(held(), want);
    const std::string before = written();
    if (e == Ed::PanelEdit) {
      client::app::commit_open_editors(a);
      EXPECT_TRUE(open());
      EXPECT_EQ(held(), want);
    }

    auto [tx, rx] = shared::channel<pe::ExportOutcome>();
    pe::RunningExport run;
    run.page_count = 2;
    run.progress = std::make_shared<pe::ExportProgress>();
    run.rx = std::move(rx);
    run.finish = [](const pe::ExportOutcome&) {};
    a.exporting.running = std::move(run);
    r.frames(2);
    ASSERT_FALSE(r.h.texts("Exporting").empty());
    // The progress window takes the focus as it opens; the editor takes it back.
    for (int i = 0; i < 10 && ImGui::GetActiveID() == 0; ++i) r.frame();
    ASSERT_NE(ImGui::GetActiveID(), 0u);
    r.h.type("x");
    r.frame();
    EXPECT_EQ(held(), want) << "took a typed character";
    for (Key k : {Key::Backspace, Key::Enter, Key::KpEnter, Key::Escape}) r.key(k);
    r.frames(2);
    EXPECT_TRUE(open());
    EXPECT_EQ(held(), want);
    EXPECT_EQ(written(), before);

    a.exporting.running.reset();
    r.frames(3);
    r.key(Key::Enter);
    r.frame();
    EXPECT_FALSE(open());
    EXPECT_EQ(written(), want);
  }
}

}  // namespace
}  // namespace overlays_test
