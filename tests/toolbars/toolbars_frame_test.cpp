#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "client/actions/documents.h"
#include "client/actions/toolbar_ops.h"
#include "client/app/status_message.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "client/ui/toolbars/toolbars.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

namespace app = client::app;
namespace tb = client::ui::toolbars;
using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;
using T = client::tools::ToolType;

struct Rig {
  FrameHarness h{1920, 1000};
  std::unique_ptr<client::ui::AppShell> shell;
  tb::ItemLog log;
  std::map<std::string, int> calls;
  Rig() {
    shell = harness::sandboxed_shell(h);
    app().mode.value = app::AppMode::LocalDocument{};
    // Every hook a recorder.
    auto& c = app().commands;
    for (auto [hook, name] : {std::pair{&c.save, "save"}, {&c.save_as, "save_as"}, {&c.export_pdf, "export"},
                              {&c.add_pages, "add_pages"}, {&c.insert_blank_page, "insert_blank"},
                              {&c.share_room, "share_room"}, {&c.open_room_window, "open_room_window"},
                              {&c.request_present, "request"}, {&c.start_presenting, "start"},
                              {&c.stop_presenting, "stop"}, {&c.about, "about"}})
      *hook = [this, n = std::string(name)](app::PdfViewerApp&) { ++calls[n]; };
    tb::set_item_log(&log);
  }
  ~Rig() { tb::set_item_log(nullptr); }
  app::PdfViewerApp& app() { return shell->app(); }
  void frame() { h.frame(*shell); }
  const tb::ItemRecord* item(std::string_view label) { return log.find(label); }
  // Clicks an item drawn in the last frame and draws one frame after it; false when it was not drawn.
  bool click(std::string_view label) {
    const auto* i = item(label);
    if (!i) return false;
    const auto c = i->rect.center();
    h.click(c.x, c.y);
    for (int n = 0; n < 4; ++n) frame();
    return true;
  }
  // Opens a menu and returns after the frame that drew its items.
  bool open_menu(std::string_view title) {
    frame();
    if (!click(title)) return false;
    return true;
  }
};

TEST(ToolbarsFrame, ArmingTableThroughButtonsMenusAndLetters) {
  Rig r;
  r.app().tools.switches.show_guitar_toolbar = true;
  r.frame();
  // Toolbox and guitar row buttons: a click arms, a second disarms.
  for (T t : {T::Pencil, T::MagicPen, T::Highlighter, T::Eraser, T::Text, T::Comment, T::Audio, T::Mover, T::Barre,
              T::Ligado, T::VoiceHighlighter, T::VemuStamp, T::LhFingering, T::StringNumber, T::Accidental,
              T::Notation, T::MetricRuler, T::Fretboard}) {
    const std::string label(client::tools::tool_label(t));
    ASSERT_TRUE(r.click(label)) << label;
    EXPECT_EQ(r.app().current_tool, t) << label;
    ASSERT_TRUE(r.click(label)) << label;
    EXPECT_EQ(r.app().current_tool, T::None) << label;
  }
  // Accidental from the guitar row: violin hub 1 and piano hub 2 remember it.
  ASSERT_TRUE(r.click("Accidental (K)"));
  EXPECT_EQ(r.app().toolbars.hubs.violin[1], T::Accidental);
  EXPECT_EQ(r.app().toolbars.hubs.piano[2], T::Accidental);
  // The Tools menu: "String Stamp (N)" there.
  ASSERT_TRUE(r.open_menu("Tools"));
  ASSERT_TRUE(r.item("String Stamp (N)"));
  ASSERT_TRUE(r.click("String Stamp (N)"));
  EXPECT_EQ(r.app().current_tool, T::StringNumber);
  // Grouped violin row: the hub shows the remembered tool and arms it.
  app::set_violin_toolbar(r.app(), true);
  app::set_violin_toolbar_grouped(r.app(), true);
  r.app().current_tool = T::Notation;
  r.frame();
  r.frame();
  const auto* hub = r.item("Expression & Pulse");
  ASSERT_TRUE(hub);
  EXPECT_TRUE(hub->selected);
  ASSERT_TRUE(r.click("Expression & Pulse"));
  EXPECT_EQ(r.app().current_tool, T::None);
  ASSERT_TRUE(r.click("Expression & Pulse"));
  EXPECT_EQ(r.app().current_tool, T::Notation);
  ASSERT_TRUE(r.click("Left Hand & Intonation \u23F7"));
  ASSERT_TRUE(r.click("Shift"));
  EXPECT_EQ(r.app().current_tool, T::ViolinShift);
  // "×" hides the row and disarms its tool.
  ASSERT_TRUE(r.click("\u00D7"));
  EXPECT_FALSE(r.app().tools.switches.show_violin_toolbar);
  EXPECT_EQ(r.app().current_tool, T::None);
}

// Painted-icon and glyph buttons of one row share one centre line (ImGui tops items; the rows
// centre them).
TEST(ToolbarsFrame, RowButtonsShareOneCentreLine) {
  using client::tools::ToolType;
  struct Case {
    app::InstrumentRow row;
    std::span<const ToolType> tools;
  };
  const Case cases[] = {{app::InstrumentRow::Guitar, client::tools::kGuitarRowTools},
                        {app::InstrumentRow::Music, client::tools::kMusicRowTools},
                        {app::InstrumentRow::Violin, client::tools::violin::kRowTools},
                        {app::InstrumentRow::Piano, client::tools::piano::kRowTools},
                        {app::InstrumentRow::Guitar, client::tools::kToolboxTools}};
  Rig r;
  for (const auto& c : cases) {
    app::set_secondary_toolbar(r.app(), c.row, true);
    r.frame();
    r.frame();
    const auto* first = r.item(client::tools::tool_label(c.tools[0]));
    ASSERT_TRUE(first);
    for (ToolType t : c.tools) {
      const auto* i = r.item(client::tools::tool_label(t));
      ASSERT_TRUE(i) << client::tools::tool_label(t);
      EXPECT_NEAR(i->rect.center().y, first->rect.center().y, 1.0f) << client::tools::tool_label(t);
    }
  }
  // The toolbox's buttons sit on its tools' line.
  const auto* pencil = r.item("Pencil (P)");
  for (const char* label : {"Undo", "Redo", "- Zoom Out", "+ Zoom In", "Close"}) {
    const auto* i = r.item(label);
    ASSERT_TRUE(i) << label;
    EXPECT_NEAR(i->rect.center().y, pencil->rect.center().y, 1.0f) << label;
  }
}

TEST(ToolbarsFrame, RowsHideInReadOnlyAndFullScreenWithFlagsKept) {
  Rig r;
  app::set_piano_toolbar(r.app(), true);
  r.frame();
  EXPECT_TRUE(r.item("Fingering"));
  r.app().read_only = true;
  r.frame();
  EXPECT_FALSE(r.item("Fingering"));
  EXPECT_FALSE(r.item("Pencil (P)"));
  EXPECT_TRUE(r.item("- Zoom Out"));
  r.app().read_only = false;
  r.app().status.windows.full_screen = true;
  r.frame();
  EXPECT_FALSE(r.item("Fingering"));
  EXPECT_FALSE(r.item("- Zoom Out"));
  EXPECT_TRUE(r.app().tools.switches.show_piano_toolbar);
}

struct MenuCase {
  const char* name;
  std::function<void(Rig&)> setup;
  const char* menu;
  std::vector<std::pair<std::string, int>> want;  // label → 1 enabled, 0 disabled, -1 not drawn
};

TEST(ToolbarsFrame, MenusByMode) {
  auto room = [](bool host) {
    return [host](Rig& r) { r.app().mode.value = app::AppMode::Room{"AB12", std::nullopt, host}; };
  };
  const MenuCase cases[] = {
      {"local", [](Rig&) {}, "Collaboration",
       {{"Share Room (Ctrl+Shift+H)", 1}, {"Request to Present (Ctrl+Shift+R)", 0},
        {"Start Presenting (Ctrl+Shift+P)", 0}, {"Stop Presenting (Ctrl+Shift+D)", 0}}},
      {"host", room(true), "Collaboration",
       {{"Share Room (Ctrl+Shift+H)", 1}, {"Request to Present (Ctrl+Shift+R)", 0},
        {"Start Presenting (Ctrl+Shift+P)", 1}, {"Stop Presenting (Ctrl+Shift+D)", 0}}},
      {"guest", room(false), "Collaboration",
       {{"Share Room (Ctrl+Shift+H)", 0}, {"Request to Present (Ctrl+Shift+R)", 1},
        {"Start Presenting (Ctrl+Shift+P)", 0}, {"Stop Presenting (Ctrl+Shift+D)", 0}}},
      {"no pdf", [](Rig&) {}, "File",
       {{"Open File... (Ctrl+O)", 1}, {"Add Pages...", 0}, {"Insert Blank Page...", 0}, {"Save (Ctrl+S)", 1}}},
      {"read-only", [](Rig& r) { r.app().read_only = true; }, "File",
       {{"Add Pages...", -1}, {"Insert Blank Page...", -1}, {"Save (Ctrl+S)", 1}}},
      {"read-only edit", [](Rig& r) { r.app().read_only = true; }, "Edit",
       {{"Undo (Ctrl+Z)", -1}, {"Delete Selection (Del)", -1}, {"Search PDF... (Ctrl+F)", 1},
        {"Preferences\u2026 (Ctrl+,)", 1}}},
      {"no selection", [](Rig&) {}, "Edit", {{"Undo (Ctrl+Z)", 1}, {"Delete Selection (Del)", 0}}},
      {"room view", room(false), "View", {{"Connected Users", 1}, {"Comments Panel\tCtrl+M", 1}}},
      {"local view", [](Rig&) {}, "View", {{"Connected Users", -1}, {"Fullscreen\tF11", 1}}},
      {"empty hook", [](Rig& r) { r.app().commands.export_pdf = {}; }, "File", {{"Export to PDF", 0}}},
  };
  for (const auto& c : cases) {
    Rig r;
    c.setup(r);
    ASSERT_TRUE(r.open_menu(c.menu)) << c.name;
    for (const auto& [label, want] : c.want) {
      const auto* i = r.item(label);
      if (want < 0) {
        EXPECT_FALSE(i) << c.name << ": " << label;
      } else {
        ASSERT_TRUE(i) << c.name << ": " << label;
        EXPECT_EQ(i->enabled, want == 1) << c.name << ": " << label;
      }
    }
  }
  // Read-only leaves the Tools menu out.
  Rig r;
  r.app().read_only = true;
  r.frame();
  EXPECT_FALSE(r.item("Tools"));
  EXPECT_TRUE(r.item("Help"));
}

TEST(ToolbarsFrame, StayOpenEntriesAndSavedSwitches) {
  Rig r;
  ASSERT_TRUE(r.open_menu("View"));
  ASSERT_TRUE(r.click("Violin Toolbar"));
  EXPECT_TRUE(r.app().tools.switches.show_violin_toolbar);
  EXPECT_FALSE(r.app().tools.switches.show_guitar_toolbar);
  r.frame();
  EXPECT_TRUE(r.item("Bottom Bar"));  // still open
  ASSERT_TRUE(r.click("Bottom Bar"));
  EXPECT_FALSE(r.app().tools.switches.show_bottom_bar);
  EXPECT_FALSE(r.app().history().config.show_bottom_bar);
  ASSERT_TRUE(r.click("+ Zoom In (Ctrl++)"));
  EXPECT_FLOAT_EQ(r.app().zoom, 1.2f);
  r.frame();
  EXPECT_FALSE(r.item("Bottom Bar"));  // closed
  ASSERT_TRUE(r.open_menu("Edit"));
  ASSERT_TRUE(r.click("Undo (Ctrl+Z)"));
  r.frame();
  EXPECT_TRUE(r.item("Redo (Ctrl+Y)"));
}

TEST(ToolbarsFrame, ShortcutsTable) {
  struct Case {
    const char* name;
    Key key;
    Mods mods;
    std::map<std::string, int> calls;
  };
  const Mods ctrl{.ctrl = true}, ctrl_shift{.ctrl = true, .shift = true};
  const Case cases[] = {
      {"save as", Key::S, ctrl_shift, {{"save_as", 1}}},
      {"save", Key::S, ctrl, {{"save", 1}}},
      {"share", Key::H, ctrl_shift, {{"share_room", 1}}},
      {"request refused locally", Key::R, ctrl_shift, {}},
      {"start refused locally", Key::P, ctrl_shift, {}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.frame();
    r.h.tap(c.key, c.mods);
    r.frame();
    std::map<std::string, int> got = r.calls;
    EXPECT_EQ(got, c.calls) << c.name;
  }
}

TEST(ToolbarsFrame, UndoRedoFullScreenEscapeAndPages) {
  Rig r;
  r.frame();
  auto stroke = [&](const char* id) {
    shared::model::StrokeData s;
    s.id = id;
    s.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
    r.app().write_one_step(s);
  };
  stroke("a");
  r.app().undo_mgr().stop_capturing();
  stroke("b");
  r.h.tap(Key::Z, {.ctrl = true});
  r.frame();
  EXPECT_EQ(r.app().sidecar().strokes.size(), 1u);
  r.h.tap(Key::Z, {.ctrl = true, .shift = true});
  r.frame();
  EXPECT_EQ(r.app().sidecar().strokes.size(), 2u);
  r.h.tap(Key::Z, {.ctrl = true});
  r.frame();
  r.h.tap(Key::Y, {.ctrl = true});
  r.frame();
  EXPECT_EQ(r.app().sidecar().strokes.size(), 2u);
  // Read-only: consumed, nothing undone.
  r.app().read_only = true;
  r.h.tap(Key::Z, {.ctrl = true});
  r.frame();
  EXPECT_EQ(r.app().sidecar().strokes.size(), 2u);
  r.app().read_only = false;

  r.h.tap(Key::F11, {.ctrl = true});
  r.frame();
  EXPECT_FALSE(r.app().status.windows.full_screen);
  r.h.tap(Key::F11, {.shift = true});
  r.frame();
  EXPECT_TRUE(r.app().status.windows.full_screen);
  // Escape with the share window open closes only the window.
  r.app().share.room_window_open = true;
  r.app().current_tool = T::Pencil;
  r.h.tap(Key::Escape);
  r.frame();
  EXPECT_FALSE(r.app().share.room_window_open);
  EXPECT_EQ(r.app().current_tool, T::Pencil);
  EXPECT_TRUE(r.app().status.windows.full_screen);
  r.h.tap(Key::Escape);
  r.frame();
  EXPECT_EQ(r.app().current_tool, T::None);
  EXPECT_FALSE(r.app().status.windows.full_screen);

  r.app().document.pages.page_sizes.resize(3);
  r.h.tap(Key::Right, {.ctrl = true, .shift = true});
  r.frame();
  EXPECT_EQ(r.app().board.current_page, 1u);
  // Blocked input consumes nothing.
  r.app().status.windows.preferences_open = true;
  r.h.tap(Key::S, {.ctrl = true});
  r.frame();
  EXPECT_EQ(r.calls["save"], 0);
}

TEST(ToolbarsFrame, PresenterKeysUseConditionsFixedBeforeAnyGroup) {
  Rig r;
  r.app().mode.value = app::AppMode::Room{"AB12", std::nullopt, true};
  r.frame();
  r.h.tap(Key::P, {.ctrl = true, .shift = true});
  r.h.tap(Key::D, {.ctrl = true, .shift = true});
  r.frame();
  EXPECT_EQ(r.calls["start"], 1);
  EXPECT_EQ(r.calls["stop"], 0);
}

// A member who may only view but presents is offered Stop Presenting everywhere.
TEST(ToolbarsFrame, AReadOnlyPresenterCanStop) {
  Rig r;
  r.app().mode.value = app::AppMode::Room{"AB12", std::nullopt, false};
  r.app().history().config.username = "ben";
  {
    auto meta = r.app().doc().get_or_insert_map("room_metadata");
    auto txn = r.app().doc().transact_mut();
    txn.insert_text(meta, "active_presenter_id", "ben");
  }
  r.app().read_only = true;
  for (int n = 0; n < 3; ++n) r.frame();
  ASSERT_TRUE(r.click("\u23F9 Stop Presenting"));
  EXPECT_EQ(r.calls["stop"], 1);
  r.h.tap(Key::D, {.ctrl = true, .shift = true});
  r.frame();
  EXPECT_EQ(r.calls["stop"], 2);
  ASSERT_TRUE(r.open_menu("Collaboration"));
  const auto* entry = r.item("Stop Presenting (Ctrl+Shift+D)");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->enabled);
}

TEST(ToolbarsFrame, BottomBarPagesAndRoomNamesAsText) {
  Rig r;
  r.app().document.pages.page_sizes.resize(1);
  r.frame();
  ASSERT_TRUE(r.click("\u25B6"));
  EXPECT_EQ(r.app().board.current_page, 0u);
  EXPECT_FALSE(r.app().board.pending_page_scroll);
  EXPECT_TRUE(r.item("Share \U0001F517"));
  for (std::string name : {std::string("%s%s%n"), std::string("a##b"), std::string(10000, 'x')}) {
    r.app().mode.value = app::AppMode::Room{"AB12", name, false};
    r.frame();
    const std::string label = "Room: " + name + " (AB12)";
    ASSERT_TRUE(r.item(label)) << name.substr(0, 20);
    EXPECT_FALSE(r.h.texts(label).empty());
    EXPECT_TRUE(r.app().toolbars.room_button_rect);
  }
  r.app().mode.value = app::AppMode::Room{"AB12", std::nullopt, false};
  r.frame();
  ASSERT_TRUE(r.click("Room: AB12"));
  EXPECT_EQ(r.calls["open_room_window"], 1);
}

TEST(ToolbarsFrame, PresenterZoomMarkAndHandsFreeButton) {
  Rig r;
  auto& p = r.app().presence;
  // Not following, or following without an own span: no mark.
  for (bool follow : {false, true}) {
    p.follow_presenter = follow;
    r.frame();
    EXPECT_FALSE(r.item("Your zoom"));
    EXPECT_FALSE(r.item("Your zoom \u00B7 Match"));
  }
  p.followed_span = std::pair{1.0f, 0.5f};
  struct Case {
    float own;
    const char* label;
    bool enabled;
  };
  for (const Case c : {Case{1.005f, "Your zoom", false}, Case{1.02f, "Your zoom \u00B7 Match", true}}) {
    p.own_zoom_span = c.own;
    r.frame();
    const auto* i = r.item(c.label);
    ASSERT_TRUE(i) << c.label;
    EXPECT_EQ(i->enabled, c.enabled) << c.label;
  }
  // The right end: Close rightmost, then the gear; the eye only with hands-free on.
  r.frame();
  const auto* close = r.item("Close");
  const auto* gear = r.item("\u2699");
  ASSERT_TRUE(close && gear);
  EXPECT_LT(gear->rect.max.x, close->rect.min.x);
  EXPECT_FALSE(r.item("\U0001F441"));
  r.app().history().config.hands_free.enabled = true;
  r.frame();
  const auto* eye = r.item("\U0001F441");
  ASSERT_TRUE(eye);
  EXPECT_LT(eye->rect.max.x, r.item("\u2699")->rect.min.x);
  auto eye_color = [&] {
    r.frame();
    // The toolbox's eye alone (the options bar's pill also shows one).
    for (const auto* t : r.h.texts("\U0001F441"))
      if (t->text == "\U0001F441") return t->color;
    return client::theme::TRANSPARENT;
  };
  EXPECT_EQ(eye_color(), client::theme::rgb(0xA7C878));
  app::toggle_hands_free_pause(r.app(), 1.0);
  EXPECT_TRUE(app::hands_free_paused(r.app()));
  EXPECT_EQ(eye_color(), client::theme::rgb(0x968E84));
  app::toggle_hands_free_pause(r.app(), 2.0);
  EXPECT_EQ(eye_color(), client::theme::rgb(0xA7C878));
}

// At 800 and 1280 points wide the toolbox's right end stays inside the window, and Close there
// closes the document.
TEST(ToolbarsFrame, TheRightEndIsPinnedInsideTheWindow) {
  for (float width : {800.0f, 1280.0f}) {
    SCOPED_TRACE(width);
    Rig r;
    r.h.set_display(width, 600);
    for (int n = 0; n < 3; ++n) r.frame();
    for (const char* label : {"Close", "\u2699"}) {
      const auto* i = r.item(label);
      ASSERT_TRUE(i) << label;
      EXPECT_LE(i->rect.max.x, width - 14 + 0.5f) << label;
      EXPECT_GT(i->rect.min.x, width / 2) << label;
    }
    ASSERT_TRUE(r.click("Close"));
    EXPECT_TRUE(r.app().mode.is_home());
  }
}

// A toast stays inside an 800-point window: a short one keeps its corner at the centre, a long
// one moves left, and one wider than the window wraps (a long path breaks inside the word).
TEST(ToolbarsFrame, AToastFitsTheWindow) {
  const std::string path = "/home/someone/" + std::string(120, 'x') + ".pdf";
  const struct {
    std::string text;
    bool at_centre;
  } cases[] = {{"Saved annotations (.vemu)", true},
               {"Failed to save annotations: permission denied for the folder of this score", false},
               {"Failed to load PDF: the file " + path + " is not a PDF or is damaged", false},
               {path, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig r;
    r.h.set_display(800, 600);
    r.frame();
    app::toast(r.app(), c.text);
    r.frame();
    const auto runs = r.h.texts(c.text);
    ASSERT_EQ(runs.size(), 1u);
    const auto& box = runs.front()->rect;
    EXPECT_GE(box.min.x, 8.0f);
    EXPECT_LE(box.max.x, 800 - 8.0f);
    if (c.at_centre) EXPECT_NEAR(box.min.x, 400 + client::theme::spacing().menu_margin, 0.5f);
    else EXPECT_LT(box.min.x, 400.0f);
  }
}

// The zoom controls take the row's 10.5-point text and sit on the same centre line as the tool
// buttons, Undo and Close; following a presenter, so does the zoom mark.
TEST(ToolbarsFrame, TheZoomControlsShareTheRowsCentreLine) {
  Rig r;
  r.app().presence.follow_presenter = true;
  r.app().presence.own_zoom_span = 0.5f;
  for (int n = 0; n < 3; ++n) r.frame();
  const auto* pencil = r.item(client::tools::tool_label(T::Pencil));
  ASSERT_TRUE(pencil);
  const float line = pencil->rect.center().y;
  for (const char* label : {"Undo", "- Zoom Out", "zoom percent", "+ Zoom In", "Your zoom", "Close"}) {
    SCOPED_TRACE(label);
    const auto* i = r.item(label);
    ASSERT_TRUE(i);
    EXPECT_NEAR(i->rect.center().y, line, 1.0f);
  }
  for (const char* label : {"- Zoom Out", "zoom percent", "+ Zoom In", "Your zoom"}) {
    SCOPED_TRACE(label);
    EXPECT_NEAR(r.item(label)->rect.max.y - r.item(label)->rect.min.y, 10.5f + 2 * 4, 0.6f);  // 10.5-point text
  }
  ASSERT_TRUE(r.click("+ Zoom In"));
  EXPECT_FLOAT_EQ(r.app().zoom, 1.2f);
}

// One click on a field of the bar, the digits typed, Enter.
void type_into(Rig& r, const char* field, std::string_view digits) {
  ASSERT_TRUE(r.click(field));
  r.h.type(digits);
  r.frame();
  r.h.tap(Key::Enter);
  for (int n = 0; n < 3; ++n) r.frame();
}

// A press on a field of the bar dragged 40 points left.
void drag_left(Rig& r, const char* field) {
  const auto c = r.item(field)->rect.center();
  r.h.pointer(c.x, c.y);
  r.frame();
  r.h.button(0, true);
  r.frame();
  for (int step = 1; step <= 4; ++step) {
    r.h.pointer(c.x - 10 * step, c.y);
    r.frame();
  }
  r.h.button(0, false);
  for (int n = 0; n < 3; ++n) r.frame();
}

// A click on the page field takes typed digits at once; the tool letters never see them. A drag
// still turns pages.
TEST(ToolbarsFrame, ThePageFieldTakesTypingOnOneClick) {
  Rig r;
  r.app().document.pages.page_sizes.resize(600);
  for (int n = 0; n < 3; ++n) r.frame();  // the bar has its size
  type_into(r, "page number", "500");
  EXPECT_EQ(r.app().current_tool, T::None);
  EXPECT_EQ(r.app().board.current_page, 499u);
  type_into(r, "page number", "9999");
  EXPECT_EQ(r.app().board.current_page, 599u);
  drag_left(r, "page number");
  EXPECT_LT(r.app().board.current_page, 599u);
  EXPECT_EQ(r.app().current_tool, T::None);
}

// Typed digits in the page field turn no page until Enter, or until a click elsewhere takes its
// focus; both take what the field shows: an emptied field, or the page's own number, turns
// nothing. Escape leaves the page where it was. Every key goes in a frame of its own ('<' is
// BackSpace), and afterwards the field shows the page the score stands at.
TEST(ToolbarsFrame, ThePageFieldTurnsOnceATypedNumberIsDone) {
  Rig r;
  r.app().document.pages.page_sizes.resize(600);
  for (int n = 0; n < 3; ++n) r.frame();
  // The field's text once a click opens it for typing; Escape closes it again.
  const auto shown = [&] {
    std::string text;
    if (!r.click("page number")) return text;
    const ImGuiInputTextState* st = ImGui::GetInputTextState(GImGui->ActiveId);
    for (int i = 0; st && i < st->CurLenW; ++i) text += char(st->TextW[i]);
    r.h.tap(Key::Escape);
    for (int n = 0; n < 3; ++n) r.frame();
    return text;
  };
  struct Case {
    std::string_view keys;
    std::optional<Key> end;  // none: a click on the bar beside the field
    std::optional<size_t> turned_to;
  } cases[] = {
      {"500", Key::Enter, 499},           {"42", Key::Escape, std::nullopt},  {"37", std::nullopt, 36},
      {"7<", Key::Enter, std::nullopt},   {"18<<", Key::Enter, std::nullopt}, {"18<", Key::Enter, 0},
      {"5", Key::Enter, std::nullopt},    {"7<5", Key::Enter, std::nullopt},  {"7<9", Key::Enter, 8},
      {"7<", std::nullopt, std::nullopt}, {"<", std::nullopt, std::nullopt},  {"7<", Key::Escape, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << (c.end == Key::Enter ? " Enter" : c.end ? " Escape" : " click away"));
    r.app().board.current_page = 4;
    r.app().board.pending_page_scroll.reset();
    r.frame();
    ASSERT_TRUE(r.click("page number"));
    for (char k : c.keys) {
      if (k == '<') r.h.tap(Key::Backspace);
      else r.h.type(std::string_view(&k, 1));
      r.frame();
      r.frame();  // the key's release, before the next key
      EXPECT_EQ(r.app().board.current_page, 4u) << "turned on " << k;
    }
    if (c.end) {
      r.h.tap(*c.end);
    } else {
      const auto at = r.item("page number")->rect;
      r.h.click(at.max.x + 300, at.center().y);
    }
    for (int n = 0; n < 3; ++n) r.frame();
    EXPECT_EQ(r.app().board.pending_page_scroll, c.turned_to);
    EXPECT_EQ(r.app().board.current_page, c.turned_to.value_or(4));
    EXPECT_EQ(r.app().current_tool, T::None);
    EXPECT_EQ(shown(), std::to_string(r.app().board.current_page + 1));
  }
}

// A click on the zoom field takes typed digits as the page field does: the percent becomes the
// zoom, held to 500. A drag still zooms.
TEST(ToolbarsFrame, TheZoomFieldTakesTypingOnOneClick) {
  Rig r;
  for (int n = 0; n < 3; ++n) r.frame();
  type_into(r, "zoom percent", "250");
  EXPECT_EQ(r.app().current_tool, T::None);
  EXPECT_FLOAT_EQ(r.app().zoom, 2.5f);
  type_into(r, "zoom percent", "9999");
  EXPECT_FLOAT_EQ(r.app().zoom, 5.0f);
  drag_left(r, "zoom percent");
  EXPECT_LT(r.app().zoom, 5.0f);
}

// The zoom field zooms once a typed number is done, one key a frame: Enter or a click away takes
// what the field shows; Escape, an erased field, the number it showed or one held to it at the ends
// of the range keep the zoom.
TEST(ToolbarsFrame, TheZoomFieldZoomsOnceATypedNumberIsDone) {
  Rig r;
  for (int n = 0; n < 3; ++n) r.frame();
  struct Case {
    std::vector<std::variant<char, Key>> keys;
    std::optional<Key> end;  // none: a click away, on the board
    float zoom;
    float from = 1.0f;
  } cases[] = {
      {{'3', '0', '0'}, Key::Enter, 3.0f},
      {{'4', '2'}, Key::Escape, 1.0f},
      {{'3', '7'}, std::nullopt, 0.37f},
      {{'7', Key::Backspace}, Key::Enter, 1.0f},
      {{'1', '8', Key::Backspace, Key::Backspace}, std::nullopt, 1.0f},
      {{'1', '0', '0'}, Key::Enter, 1.0f},
      {{'6', '0', '0'}, Key::Enter, 5.0f, 5.0f},
      {{'5'}, std::nullopt, 0.2f, 0.2f},
      {{'6', '0', '0'}, Key::Enter, 5.0f, 4.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.keys.size()) + " keys at " + std::to_string(std::lround(c.from * 100)) + " %, then " +
                 (!c.end ? "a click away" : *c.end == Key::Enter ? "Enter" : "Escape"));
    r.app().zoom = c.from;
    r.app().document.last_zoom_change.reset();
    r.frame();
    ASSERT_TRUE(r.click("zoom percent"));
    for (const auto& k : c.keys) {
      if (const char* d = std::get_if<char>(&k)) r.h.type(std::string_view(d, 1));
      else r.h.tap(std::get<Key>(k));
      r.frame();
      r.frame();  // the key's release
      EXPECT_EQ(r.app().zoom, c.from) << "zoomed while typing";
    }
    if (c.end) {
      r.h.tap(*c.end);
    } else {
      r.h.click(r.h.width() / 2, r.h.height() * 0.6f);
    }
    for (int n = 0; n < 4; ++n) r.frame();
    EXPECT_FLOAT_EQ(r.app().zoom, c.zoom);
    EXPECT_EQ(r.app().document.last_zoom_change.has_value(), c.zoom != c.from);
  }
}

// Where the window is too narrow for one line, the toolbox goes on in a further line: every tool
// and command is drawn whole inside the window, clear of the others and of the pinned right end,
// in the row's order (left to right, line after line); the board starts below it. Where one line
// holds them all, they share the Pencil's centre line.
TEST(ToolbarsFrame, TheToolboxWrapsOntoAFurtherLineWhereItDoesNotFit) {
  struct Case {
    const char* what;
    float width;
    bool read_only, following;
    bool one_line;
  };
  const Case cases[] = {{"800", 800, false, false, false},
                        {"800 following a presenter", 800, false, true, false},
                        {"800 read-only", 800, true, false, true},
                        {"1280", 1280, false, false, true},
                        {"1280 following a presenter", 1280, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.h.set_display(c.width, 600);
    r.app().read_only = c.read_only;
    r.app().presence.follow_presenter = c.following;
    r.app().presence.own_zoom_span = 0.5f;
    for (int n = 0; n < 4; ++n) r.frame();
    std::vector<std::string> order;
    if (!c.read_only) {
      for (T t : client::tools::kToolboxTools) order.emplace_back(client::tools::tool_label(t));
      order.insert(order.end(), {"Undo", "Redo"});
    }
    order.insert(order.end(), {"- Zoom Out", "zoom percent", "+ Zoom In"});
    if (c.following) order.emplace_back("Your zoom");
    std::vector<const tb::ItemRecord*> items;
    for (const auto& label : order) {
      const auto* i = r.item(label);
      ASSERT_TRUE(i) << label;
      items.push_back(i);
    }
    const auto* gear = r.item("\u2699");
    const auto* close = r.item("Close");
    ASSERT_TRUE(gear && close);
    auto overlap = [](const client::theme::Rect& a, const client::theme::Rect& b) {
      return a.min.x < b.max.x - 0.5f && b.min.x < a.max.x - 0.5f && a.min.y < b.max.y - 0.5f &&
             b.min.y < a.max.y - 0.5f;
    };
    const float line = items.front()->rect.center().y;
    for (size_t k = 0; k < items.size(); ++k) {
      const auto& a = items[k]->rect;
      SCOPED_TRACE(order[k]);
      EXPECT_GE(a.min.x, 0.0f);
      EXPECT_LE(a.max.x, c.width - 14 + 0.5f);
      EXPECT_LE(a.max.y, r.app().toolbars.top_bars_height);
      EXPECT_FALSE(overlap(a, gear->rect));
      EXPECT_FALSE(overlap(a, close->rect));
      if (c.one_line) EXPECT_NEAR(a.center().y, line, 1.0f);
      if (k == 0) continue;
      const auto& before = items[k - 1]->rect;
      const bool same_line = std::fabs(a.center().y - before.center().y) < 1.0f;
      if (same_line) EXPECT_GE(a.min.x, before.max.x - 0.5f);
      else EXPECT_GT(a.min.y, before.max.y - 0.5f);
    }
    if (!c.one_line) EXPECT_GT(items.back()->rect.center().y, line + 10);
    // The right end keeps the first line, at the window's right edge.
    EXPECT_NEAR(close->rect.max.x, c.width - 14, 6.0f);
    EXPECT_NEAR(close->rect.center().y, line, 1.0f);
  }
  // At 800 the wrapped tools and commands take their clicks.
  Rig r;
  r.h.set_display(800, 600);
  for (int n = 0; n < 4; ++n) r.frame();
  ASSERT_TRUE(r.click("Comment (C)"));
  EXPECT_EQ(r.app().current_tool, T::Comment);
  ASSERT_TRUE(r.click("+ Zoom In"));
  EXPECT_FLOAT_EQ(r.app().zoom, 1.2f);
  shared::model::StrokeData s;
  s.id = "a";
  s.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
  r.app().write_one_step(s);
  ASSERT_EQ(r.app().sidecar().strokes.size(), 1u);
  ASSERT_TRUE(r.click("Undo"));
  EXPECT_TRUE(r.app().sidecar().strokes.empty());
}

// Escape closes an open menu and does not also reach the page.
TEST(ToolbarsFrame, EscapeClosesAnOpenMenuOnly) {
  Rig r;
  ASSERT_TRUE(r.open_menu("Tools"));
  ASSERT_TRUE(r.item("String Stamp (N)"));
  r.app().current_tool = T::Pencil;
  r.h.tap(Key::Escape);
  r.log.items.clear();
  r.frame();
  r.frame();
  EXPECT_FALSE(r.item("String Stamp (N)"));
  EXPECT_EQ(r.app().current_tool, T::Pencil);
}

}  // namespace

// A narrower window wraps the toolbox onto more lines; the rows take their new height without
// waiting for input, and then the board stays idle.
TEST(ToolbarsFrame, ResizedWindowSettlesItsRowsWithoutInput) {
  Rig r;
  r.app().tools.switches.show_guitar_toolbar = true;
  for (int n = 0; n < 6; ++n) r.frame();
  ASSERT_FALSE(r.h.repaint_requested());
  const float wide = r.app().toolbars.top_bars_height;
  r.h.set_display(700, 1000);
  int frames = 0;
  do {
    r.frame();
  } while (r.h.repaint_requested() && ++frames < 10);
  EXPECT_LT(frames, 10);
  const float settled = r.app().toolbars.top_bars_height;
  EXPECT_GT(settled, wide);
  r.frame();
  EXPECT_EQ(r.app().toolbars.top_bars_height, settled);
}
