#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/actions/toolbar_ops.h"
#include "client/theme/controls.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "nlohmann/json.hpp"
#include "tests/harness/frame_harness.h"

namespace {

namespace app = client::app;
using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::kCommand;
using T = client::tools::ToolType;
using Tab = app::SettingsTab;
using Kind = client::theme::RecordedShape::Kind;

constexpr float kW = 1280, kH = 800;

struct Rig {
  FrameHarness h{kW, kH};
  std::filesystem::path folder;
  std::unique_ptr<client::ui::AppShell> shell;
  explicit Rig(std::filesystem::path dir = {}) : folder(std::move(dir)) {
    auto session = app::AppSession::fresh();
    session.remove_folder = folder.empty();
    if (!folder.empty()) session.folder = folder;
    session.clock = h.clock_ptr();
    auto a = app::PdfViewerApp::with_session(std::move(session));
    a->document.headless = true;
    client::ui::attach_gui_services(a->services(), h.ctx());
    shell = std::make_unique<client::ui::AppShell>(std::move(a), h.ctx());
    app().mode.value = app::AppMode::LocalDocument{};
  }
  app::PdfViewerApp& app() { return shell->app(); }
  void frame() { h.frame(*shell); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  bool shows(std::string_view text) const { return !h.texts(text).empty(); }
  // Clicks the first text run equal to `text` drawn in the last frame; false when none was drawn.
  bool click(std::string_view text) {
    for (const auto* s : h.texts(text)) {
      if (s->text != text) continue;
      const ImVec2 c = s->rect.center();
      h.click(c.x, c.y);
      frames(4);
      return true;
    }
    return false;
  }
  void ctrl_comma() {
    h.tap(Key::Comma, kCommand);
    frames(2);
  }
  nlohmann::json saved() {
    app().history().flush();
    return nlohmann::json::parse(std::ifstream(app().history().path()));
  }
  bool open() { return app().status.windows.preferences_open; }
};

// The window's own state: start tab, tab kept across reopening, Ctrl+Comma while open, the peak
// readings, Escape and the close icon, and the armed tool untouched by Escape.
TEST(Preferences, OpeningTabsAndClosing) {
  Rig r;
  r.frame();
  EXPECT_FALSE(r.shows("Auto Page Turn"));  // closed at start
  r.app().current_tool = T::Pencil;
  r.app().status.windows.preference_peaks = {0.5f, 0.25f, 0.75f};
  r.ctrl_comma();
  ASSERT_TRUE(r.open());
  EXPECT_EQ(r.app().status.windows.preferences_tab, Tab::AutoPageTurn);
  EXPECT_EQ(r.app().status.windows.preference_peaks, (std::array<float, 3>{0, 0, 0}));
  for (const char* t : {"Preferences", "General", "Display & Board", "Auto Page Turn", "Tools & Markups",
                        "Account & Rooms"})
    EXPECT_TRUE(r.shows(t)) << t;
  EXPECT_FALSE(r.shows(client::theme::tracked("BOARD")));  // the Auto Page Turn page draws nothing yet

  ASSERT_TRUE(r.click("Display & Board"));
  EXPECT_EQ(r.app().status.windows.preferences_tab, Tab::DisplayBoard);
  EXPECT_TRUE(r.shows("Tip Bar"));

  // Ctrl+Comma while open changes nothing, not even the peaks.
  r.app().status.windows.preference_peaks = {0.5f, 0, 0};
  r.ctrl_comma();
  EXPECT_TRUE(r.open());
  EXPECT_EQ(r.app().status.windows.preference_peaks[0], 0.5f);

  r.h.tap(Key::Escape);
  r.frames(2);
  EXPECT_FALSE(r.open());
  EXPECT_EQ(r.app().current_tool, T::Pencil);  // Escape went to the window only
  EXPECT_FALSE(r.shows("Tip Bar"));

  // Reopened by the gear's operation: the tab that was showing.
  app::open_preferences(r.app());
  r.frame();
  EXPECT_TRUE(r.shows("Tip Bar"));
  EXPECT_EQ(r.app().status.windows.preference_peaks[0], 0.0f);

  // The close icon at the header's right end.
  const float x = (kW - 660) / 2 + 660 - 24 - 17, y = (kH - 500) / 2 + 20 + 17;
  r.h.click(x, y);
  r.frames(4);
  EXPECT_FALSE(r.open());
  EXPECT_EQ(r.app().current_tool, T::Pencil);
  EXPECT_EQ(r.app().status.windows.preferences_tab, Tab::DisplayBoard);

  // General and Account pages.
  app::open_preferences(r.app());
  r.frame();
  ASSERT_TRUE(r.click("General"));
  EXPECT_TRUE(r.shows(client::theme::tracked("KEYBOARD")));
  for (const char* t : {"Ctrl+,", "Ctrl+Shift+A", "Page Up / Page Down", "F11", "Open Preferences",
                        "Fullscreen"})
    EXPECT_TRUE(r.shows(t)) << t;
  ASSERT_TRUE(r.click("Account & Rooms"));
  EXPECT_TRUE(r.shows("Who can edit a room is set when you share it, from Collaboration \u25B8 Share Room."));
}

// Tip Bar and Bottom Bar are saved and come back in a new application object on the same
// session folder; Mine Only is not saved.
TEST(Preferences, DisplaySwitchesPersistButMineOnly) {
  const auto dir = std::filesystem::temp_directory_path() / ("prefs-display-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    Rig r(dir);
    app::open_preferences(r.app());
    r.app().status.windows.preferences_tab = Tab::DisplayBoard;
    r.frame();
    ASSERT_TRUE(r.click("Tip Bar"));
    ASSERT_TRUE(r.click("Bottom Bar"));
    ASSERT_TRUE(r.click("Mine Only"));
    EXPECT_FALSE(r.app().tools.switches.show_tip_bar);
    EXPECT_FALSE(r.app().tools.switches.show_bottom_bar);
    EXPECT_TRUE(r.app().view.mine_only);
    const auto j = r.saved();
    EXPECT_EQ(j["show_tip_bar"], false);
    EXPECT_EQ(j["show_bottom_bar"], false);
    EXPECT_EQ(r.app().toolbars.bottom_bar_height, 0.0f);  // no bottom bar drawn
  }
  {
    Rig r(dir);
    EXPECT_FALSE(r.app().tools.switches.show_tip_bar);
    EXPECT_FALSE(r.app().tools.switches.show_bottom_bar);
    EXPECT_FALSE(r.app().view.mine_only);
  }
  std::filesystem::remove_all(dir);
}

// The secondary rows: one at a time in the window and the file, a hidden violin row disarms its
// tool, the grouping switches show only while their row is on.
TEST(Preferences, ToolsPageRows) {
  Rig r;
  auto& sw = r.app().tools.switches;
  ASSERT_TRUE(sw.show_guitar_toolbar);
  app::open_preferences(r.app());
  r.app().status.windows.preferences_tab = Tab::ToolsMarkups;
  r.frame();
  EXPECT_TRUE(r.shows("One at a time: turning one on puts the others away."));
  EXPECT_FALSE(r.shows("Group the violin tools into three hubs"));
  EXPECT_FALSE(r.shows("Group the piano tools into three hubs"));

  ASSERT_TRUE(r.click("Piano toolbar"));
  EXPECT_TRUE(sw.show_piano_toolbar);
  EXPECT_FALSE(sw.show_guitar_toolbar);
  auto j = r.saved();
  EXPECT_EQ(j["show_piano_toolbar"], true);
  EXPECT_EQ(j["show_guitar_toolbar"], false);
  EXPECT_TRUE(r.shows("Group the piano tools into three hubs"));
  EXPECT_FALSE(r.shows("Group the violin tools into three hubs"));
  ASSERT_TRUE(r.click("Group the piano tools into three hubs"));
  EXPECT_TRUE(sw.piano_toolbar_grouped);
  EXPECT_EQ(r.saved()["piano_toolbar_grouped"], true);

  ASSERT_TRUE(r.click("Violin toolbar"));
  EXPECT_TRUE(sw.show_violin_toolbar);
  EXPECT_FALSE(sw.show_piano_toolbar);
  EXPECT_FALSE(r.shows("Group the piano tools into three hubs"));
  EXPECT_TRUE(sw.piano_toolbar_grouped);  // unchanged while hidden
  r.app().current_tool = T::ViolinBow;
  ASSERT_TRUE(r.click("Violin toolbar"));
  EXPECT_FALSE(sw.show_violin_toolbar);
  EXPECT_EQ(r.app().current_tool, T::None);
}

// The switch's knob moves over a few frames from the off place (10) to the on place (26).
TEST(Preferences, SwitchKnobAnimates) {
  Rig r;
  r.app().tools.switches.show_tip_bar = false;
  app::open_preferences(r.app());
  r.app().status.windows.preferences_tab = Tab::DisplayBoard;
  r.frame();
  auto knob_offset = [&] {
    const auto label = r.h.texts("Tip Bar");
    if (label.empty()) return -1.0f;
    const float track_left = label[0]->rect.min.x - 46;
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::Circle && s.radius == 7 && std::abs(s.center.y - label[0]->rect.center().y) < 3 &&
          s.center.x > track_left - 1 && s.center.x < track_left + 37)
        return s.center.x - track_left;
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(knob_offset(), 10);
  const auto label = r.h.texts("Tip Bar");
  ASSERT_FALSE(label.empty());
  r.h.click(label[0]->rect.min.x - 20, label[0]->rect.center().y);
  r.frames(3);  // pressed and released: the value flips in the third frame
  ASSERT_TRUE(r.app().tools.switches.show_tip_bar);
  r.frame();
  const float mid = knob_offset();
  EXPECT_GT(mid, 10);
  EXPECT_LT(mid, 26);
  r.frames(8);
  EXPECT_FLOAT_EQ(knob_offset(), 26);
}

}  // namespace
