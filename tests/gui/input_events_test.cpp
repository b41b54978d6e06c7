#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/harness/frame_harness.h"

namespace {

using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;

constexpr Mods kShift{.shift = true};
constexpr Mods kAlt{.alt = true};
constexpr Mods kCtrl{.ctrl = true};
constexpr Mods kCtrlShift{.ctrl = true, .shift = true};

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
