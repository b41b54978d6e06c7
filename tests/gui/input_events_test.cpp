#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "tests/harness/frame_harness.h"

namespace {

using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;

constexpr Mods kShift{.shift = true};
constexpr Mods kAlt{.alt = true};
constexpr Mods kCtrl{.ctrl = true};
constexpr Mods kCtrlShift{.ctrl = true, .shift = true};

// Frames of `body` until no event waits for a later frame, and one more.
void drain(FrameHarness& h, const std::function<void()>& body = [] {}) {
  for (int i = 0; i < 64 && h.input().has_pending(); ++i) h.frame(body);
  h.frame(body);
}

// Which pressed modifiers a shortcut accepts: Shift/Alt may be extra, Ctrl must match exactly.
TEST(InputEvents, ShortcutMatching) {
  struct Case {
    Mods named;
    Mods held;
    bool matches;
  };
  const Case cases[] = {
      {kCtrl, kCtrl, true},       {kCtrl, kCtrlShift, true}, {kCtrl, {}, false},
      {{}, kCtrl, false},         {{}, kShift, true},        {{}, kAlt, true},
      {kCtrlShift, kCtrl, false}, {kCtrlShift, kCtrlShift, true},
  };
  FrameHarness h(800, 600, false);
  for (const auto& c : cases) {
    h.tap(Key::S, c.held);
    bool got = false;
    h.frame([&] { got = h.input().consume_shortcut(c.named, Key::S); });
    drain(h);  // the release, then the modifiers' release
    EXPECT_EQ(got, c.matches) << "named ctrl=" << c.named.ctrl << " shift=" << c.named.shift << " held ctrl=" << c.held.ctrl
                              << " shift=" << c.held.shift << " alt=" << c.held.alt;
  }
}

// A consumed press is gone for later tests and for ImGui's widgets; an unconsumed one is seen by both.
TEST(InputEvents, ConsumedPressIsInvisibleLater) {
  FrameHarness h(800, 600, false);
  h.press(Key::Z, kCtrl);
  bool first = false, again = false, pressed = true, imgui_pressed = true;
  h.frame([&] {
    EXPECT_TRUE(ImGui::IsKeyPressed(int(Key::Z)));  // before consumption ImGui sees it
    first = h.input().consume_shortcut(kCtrl, Key::Z);
    again = h.input().consume_shortcut(kCtrl, Key::Z);
    pressed = h.input().key_pressed(Key::Z);
    imgui_pressed = ImGui::IsKeyPressed(int(Key::Z)) || ImGui::IsKeyDown(int(Key::Z));
  });
  EXPECT_TRUE(first);
  EXPECT_FALSE(again);
  EXPECT_FALSE(pressed);
  EXPECT_FALSE(imgui_pressed);
  // Still held next frame: ImGui keeps seeing it up (no late press), until it is released.
  h.frame([&] { EXPECT_FALSE(ImGui::IsKeyDown(int(Key::Z))); });
  h.release(Key::Z, kCtrl);
  h.frame([] {});
  h.press(Key::Z);
  h.frame([&] { EXPECT_TRUE(ImGui::IsKeyPressed(int(Key::Z))); });
}

// Key-pressed does not consume; a tap within one frame is down for ImGui that frame, up the next.
TEST(InputEvents, PressedTestAndShortTaps) {
  FrameHarness h(800, 600, false);
  h.tap(Key::P);
  h.frame([&] {
    EXPECT_TRUE(h.input().key_pressed(Key::P));
    EXPECT_TRUE(h.input().key_pressed(Key::P));
    EXPECT_TRUE(ImGui::IsKeyPressed(int(Key::P)));
  });
  h.frame([&] {
    EXPECT_FALSE(h.input().key_pressed(Key::P));
    EXPECT_FALSE(ImGui::IsKeyDown(int(Key::P)));
  });
}

// Scroll arrives in points (one notch = 50) and reaches ImGui in notches; consuming takes both.
TEST(InputEvents, ScrollInPoints) {
  FrameHarness h(800, 600, false);
  h.scroll(25, kCtrl);
  h.frame([&] {
    EXPECT_FLOAT_EQ(h.input().scroll_y(), 25);
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, 0.5f);
    EXPECT_TRUE(h.input().mods().ctrl);
    h.input().consume_scroll();
    EXPECT_FLOAT_EQ(h.input().scroll_y(), 0);
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, 0);
  });
}

// Text typed reaches an ImGui text field; a press consumed before the field is drawn does not.
TEST(InputEvents, TextReachesWidgets) {
  FrameHarness h(800, 600);
  char buf[32] = "";
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w");
    if (ImGui::GetFrameCount() == 1) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##f", buf, sizeof buf);
    ImGui::End();
  };
  h.frames(3, body);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput);
  h.type("ab\xD9\x85");  // a, b, U+0645
  h.frames(2, body);
  EXPECT_STREQ(buf, "ab\xD9\x85");
  h.tap(Key::Backspace);
  h.frame([&] {
    EXPECT_TRUE(h.input().consume_shortcut({}, Key::Backspace));
    body();
  });
  h.frame(body);
  EXPECT_STREQ(buf, "ab\xD9\x85");
}

}  // namespace

namespace {

// A focused text field holding `text`.
struct Field {
  FrameHarness h{800, 600};
  char buf[64] = "";
  std::function<void()> body = [this] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w");
    if (ImGui::GetFrameCount() == 1) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##f", buf, sizeof buf);
    ImGui::End();
  };
  explicit Field(std::string_view text) {
    h.frames(3, body);
    h.type(text);
    h.frame(body);
  }
  // A chord as a keyboard sends it, all at once: the modifier down, the key down and up, the
  // modifier up.
  void chord(Key modifier, Mods mods, Key k) {
    h.press(modifier);
    h.press(k, mods);
    h.release(k, mods);
    h.release(modifier, mods);
  }
};

// Events that reach the frame list together (a slow frame) each reach the field: every tap
// counts, and a chord's modifier goes with its key.
TEST(InputQueue, EachChangeOfOneFrameReachesAField) {
  {
    Field f("dolce");
    for (int i = 0; i < 4; ++i) f.h.tap(Key::Backspace);
    drain(f.h, f.body);
    EXPECT_STREQ(f.buf, "d");
  }
  {
    Field f("a tempo");
    f.chord(Key::LeftControl, kCtrl, Key::A);
    f.h.tap(Key::Backspace);
    drain(f.h, f.body);
    EXPECT_STREQ(f.buf, "");
  }
}

// A click whose press and release share a frame with the moves around it is one click on the
// button it was on; two such clicks are two.
TEST(InputQueue, AClickInOneFrameIsOneClickOnAButton) {
  struct Case {
    const char* what;
    int clicks;
    bool move_away;
  };
  for (const Case c : {Case{"a click, then away", 1, true}, Case{"two clicks", 2, false}}) {
    SCOPED_TRACE(c.what);
    FrameHarness h(800, 600);
    int pressed = 0;
    ImVec2 centre;
    auto body = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::Begin("w");
      if (ImGui::Button("Mover", ImVec2(100, 40))) ++pressed;
      centre = ImVec2(ImGui::GetItemRectMin().x + 50, ImGui::GetItemRectMin().y + 20);
      ImGui::End();
    };
    h.frames(2, body);
    h.pointer(centre.x, centre.y);
    for (int i = 0; i < c.clicks; ++i) {
      h.button(0, true);
      h.button(0, false);
    }
    if (c.move_away) h.pointer(600, 500);
    drain(h, body);
    EXPECT_EQ(pressed, c.clicks);
  }
}

// Fields paste from the desktop's clipboard and copy to it, through the context's clipboard.
TEST(Clipboard, FieldsPasteFromAndCopyToTheDesktop) {
  Field f("");
  f.h.put_clipboard("ROOM-42");
  f.h.tap(Key::V, kCtrl);
  drain(f.h, f.body);
  EXPECT_STREQ(f.buf, "ROOM-42");
  f.h.tap(Key::Backspace);
  drain(f.h, f.body);
  f.h.tap(Key::A, kCtrl);
  drain(f.h, f.body);
  f.h.tap(Key::C, kCtrl);
  drain(f.h, f.body);
  ASSERT_FALSE(f.h.clipboard().empty());
  EXPECT_EQ(f.h.clipboard().back(), "ROOM-4");
}

// The clipboard a paste reads is held for that paste only: once its frame is over the context
// keeps none of it.
TEST(Clipboard, APasteKeepsNothingAfterItsFrame) {
  Field f("");
  const std::string text = "12" + std::string(50, '5');
  f.h.put_clipboard(text);
  f.h.tap(Key::V, kCtrl);
  drain(f.h, f.body);
  EXPECT_EQ(f.buf, text);  // the paste read it
  EXPECT_EQ(f.h.ctx().clipboard_read.capacity(), std::string().capacity());
}

}  // namespace

namespace {

using platform::gui::InputEvent;

// How a slow frame's share of the queue is cut: what a slow hand could have done in one frame.
TEST(InputQueue, AFrameTakesWhatASlowHandDoesInOne) {
  using K = InputEvent::Kind;
  auto key = [](Key k, bool down, Mods m = {}) {
    InputEvent e;
    e.kind = K::Key, e.key = k, e.down = down, e.mods = m;
    return e;
  };
  auto ch = [](char32_t c) {
    InputEvent e;
    e.kind = K::Text, e.ch = c;
    return e;
  };
  auto move = [](float x) {
    InputEvent e;
    e.kind = K::PointerMove, e.x = x, e.y = 100;
    return e;
  };
  auto button = [](bool down) {
    InputEvent e;
    e.kind = K::PointerButton, e.down = down;
    return e;
  };
  struct Case {
    const char* what;
    bool text_field;
    std::vector<InputEvent> events;
    std::vector<size_t> frames;  // events each frame takes
  };
  const Case cases[] = {
      {"moves, then the press waits, then moves wait for the release", false,
       {move(10), move(20), button(true), move(30), move(40), button(false), move(50)}, {2, 1, 2, 1, 1}},
      {"overlapped keys: the second press waits, its character after it", true,
       {key(Key::Backspace, true), key(Key::X, true), ch('x'), key(Key::Backspace, false), key(Key::X, false)},
       {1, 1, 1, 2}},
      {"a key's press and its character share a frame without a text field", false,
       {key(Key::X, true), ch('x'), key(Key::X, false)}, {2, 1}},
      {"characters run together; a key after them waits", true, {ch('a'), ch('b'), ch('c'), key(Key::Left, true)}, {3, 1}},
      {"a character waits after a move, a key after a button", false,
       {move(10), ch('a'), button(true), key(Key::A, true)}, {1, 2, 1}},
      {"a chord whose Ctrl goes up before its key", false,
       {key(Key::LeftControl, true), key(Key::Z, true, kCtrl), key(Key::LeftControl, false, kCtrl), key(Key::Z, false)},
       {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f("");
    std::function<void()> body = c.text_field ? f.body : [] {};
    if (!c.text_field) f.h.frames(2, body);  // the field gone: no text input
    ASSERT_EQ(ImGui::GetIO().WantTextInput, c.text_field);
    for (const auto& e : c.events) f.h.input().push(e);
    std::vector<size_t> got;
    for (int i = 0; i < 16 && f.h.input().has_pending(); ++i) {
      f.h.frame(body);
      got.push_back(f.h.input().frame_events().size());
    }
    EXPECT_EQ(got, c.frames);
  }
}

// The window's backend sets the buttons from the device before each frame; a release still queued
// behind the frame's moves must not reach the toolkit with those moves.
TEST(InputQueue, AButtonIsDownUntilItsReleaseIsTakenWhateverTheDeviceSays) {
  ImGuiContext* c = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  platform::gui::InputEvents q;
  q.pointer_move(10, 10);
  q.pointer_button(0, true, {});
  q.pointer_move(20, 10);
  q.pointer_move(30, 10);
  q.pointer_button(0, false, {});
  const struct {
    bool device_down;  // what the backend read before the frame
    size_t events;
    bool down;
  } frames[] = {{false, 1, false}, {true, 1, true}, {false, 2, true}, {false, 1, false}};
  for (const auto& f : frames) {
    io.MouseDown[0] = f.device_down;
    q.begin_frame();
    q.feed_imgui(io);
    EXPECT_EQ(q.frame_events().size(), f.events);
    EXPECT_EQ(io.MouseDown[0], f.down) << "after " << f.events << " events, the device " << f.device_down;
  }
  EXPECT_EQ(io.MousePos.x, 30);
  ImGui::DestroyContext(c);
}

}  // namespace
