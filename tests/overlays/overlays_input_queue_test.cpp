// Input that a slow frame gets all at once, on the real frame: every tap reaches the editors, a
// chord's modifier goes with its key, a stroke starts at its press, and the fields paste from and
// copy to the desktop's clipboard.
#include <functional>
#include <string>
#include <vector>

#include "client/ui/toolbars/tool_buttons.h"
#include "rig.h"

namespace overlays_test {
namespace {

// Frames until no event waits for a later frame, and one more.
void drain(Rig& r) {
  for (int i = 0; i < 64 && r.h.input().has_pending(); ++i) r.frame();
  r.frame();
}

// A key as a keyboard sends it: the press, the character it types, the release.
void keystroke(FrameHarness& h, Key k, std::string_view ch, Mods m = {}) {
  h.press(k, m);
  h.type(ch);
  h.release(k, m);
}

// A chord as a keyboard sends it: the modifier down, the key down and up, the modifier up.
void chord(FrameHarness& h, Key modifier, Mods m, Key k) {
  h.press(modifier);
  h.press(k, m);
  h.release(k, m);
  h.release(modifier, m);
}

struct Editor {
  const char* what;
  ToolType tool;
  std::function<void(Rig&)> open;
  std::function<bool(Rig&)> is_open;
  std::function<std::string(Rig&)> buffer;
  // Typed before four BackSpace taps, and what they leave.
  const char* typed = "dolce";
  const char* left = "d";
  bool lines = true;  // takes Shift+Enter as a line break
};

const Editor kEditors[] = {
    {"text mark", ToolType::Text, [](Rig& r) { r.m().text_place = client::app::PagePlace{0, {0.25f, 0.5f}}; },
     [](Rig& r) { return r.m().text_place.has_value(); }, [](Rig& r) { return r.m().text_buffer; }},
    {"comment composer", ToolType::Comment,
     [](Rig& r) { r.m().comment_place = client::app::PagePlace{0, {0.4f, 0.2f}}; },
     [](Rig& r) { return r.m().comment_place.has_value(); }, [](Rig& r) { return r.app().tools.page.comment_buffer; }},
};

// The zoom field, opened for typing by a click: one line of a number.
const Editor kZoomField{
    "zoom field", ToolType::None,
    [](Rig& r) {
      client::ui::toolbars::ItemLog log;
      client::ui::toolbars::set_item_log(&log);
      r.frame();
      client::ui::toolbars::set_item_log(nullptr);
      const auto* field = log.find("zoom percent");
      ASSERT_TRUE(field);
      r.click(field->rect.center());
    },
    [](Rig&) { return ImGui::TempInputIsActive(GImGui->InputTextState.ID); },
    [](Rig&) {
      const ImGuiInputTextState& s = GImGui->InputTextState;
      return GImGui->ActiveId == s.ID ? std::string(s.TextA.Data) : std::string();
    },
    "2509999", "250", false};

// `check` on a fresh frame for each editor, opened empty.
void each_editor(const std::function<void(Rig&, const Editor&)>& check, bool with_zoom_field = false) {
  std::vector<const Editor*> editors;
  for (const Editor& e : kEditors) editors.push_back(&e);
  if (with_zoom_field) editors.push_back(&kZoomField);
  for (const Editor* ep : editors) {
    const Editor& e = *ep;
    SCOPED_TRACE(e.what);
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = e.tool;
    e.open(r);
    r.frames(3);  // the empty editor takes the focus
    check(r, e);
  }
}

// Four BackSpace taps sent together delete four letters, in the editors and the zoom field;
// Shift+Enter sent together is a line break, and the letters typed after it go into the editor,
// not to the tools.
TEST(InputQueue, TapsSentTogetherEachReachTheEditors) {
  each_editor([](Rig& r, const Editor& e) {
    r.h.type(e.typed);
    drain(r);
    ASSERT_EQ(e.buffer(r), e.typed);
    for (int i = 0; i < 4; ++i) r.h.tap(Key::Backspace);
    drain(r);
    EXPECT_EQ(e.buffer(r), e.left);
    if (!e.lines) return;
    chord(r.h, Key::LeftShift, {.shift = true}, Key::Enter);
    keystroke(r.h, Key::P, "p");
    keystroke(r.h, Key::C, "c");
    keystroke(r.h, Key::A, "a");
    drain(r);
    EXPECT_TRUE(e.is_open(r));
    EXPECT_EQ(e.buffer(r), "d\npca");
    EXPECT_EQ(r.app().current_tool, e.tool);
  }, /*with_zoom_field=*/true);
}

// A pen press and its first moves in one frame: the stroke starts where the press was.
TEST(InputQueue, APressAndItsMovesInOneFrameStartTheStrokeAtThePress) {
  for (bool hovered_first : {true, false}) {
    SCOPED_TRACE(hovered_first ? "pointer there a frame before" : "pointer moved there with the press");
    Rig r;
    r.app().current_tool = r.app().last_noted_tool = ToolType::Pencil;
    r.frame();
    const ImVec2 a = r.at(0, 0.3f, 0.2f);
    if (hovered_first) r.move(a);
    else r.h.pointer(a.x, a.y);
    r.h.button(0, true);
    for (int i = 1; i <= 10; ++i) r.h.pointer(a.x + 4.0f * i, a.y);
    drain(r);
    r.h.button(0, false);
    drain(r);
    const auto& strokes = r.app().sidecar().strokes;
    ASSERT_EQ(strokes.size(), 1u);
    const auto& s = strokes.begin()->second;
    ASSERT_GE(s.points.size(), 2u);
    const ImRect p = r.page(0);
    EXPECT_NEAR(s.points.front().x * p.GetWidth() + p.Min.x, a.x, 0.5f);
    EXPECT_NEAR(s.points.front().y * p.GetHeight() + p.Min.y, a.y, 0.5f);
    EXPECT_NEAR(s.points.back().x * p.GetWidth() + p.Min.x, a.x + 40.0f, 0.5f);
  }
}

// Ctrl+V pastes what another program copied, Ctrl+C copies the selection for it.
TEST(Clipboard, EditorsPasteFromAndCopyToTheDesktop) {
  each_editor([](Rig& r, const Editor& e) {
    r.h.put_clipboard("ROOM-42");
    chord(r.h, Key::LeftControl, {.ctrl = true}, Key::V);
    drain(r);
    EXPECT_EQ(e.buffer(r), "ROOM-42");
    r.h.type(" now");
    r.frame();
    chord(r.h, Key::LeftControl, {.ctrl = true}, Key::A);
    chord(r.h, Key::LeftControl, {.ctrl = true}, Key::C);
    drain(r);
    ASSERT_FALSE(r.h.clipboard().empty());
    EXPECT_EQ(r.h.clipboard().back(), "ROOM-42 now");
    EXPECT_TRUE(e.is_open(r));
  });
}

}  // namespace
}  // namespace overlays_test
