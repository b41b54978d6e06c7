/*
 * Checks the operations behind the toolbars on a session in a temporary directory: row switches,
 * zoom and page values, and the choice of tips. Tests set the application's fields directly, call
 * an operation and read the fields back; for the switches they also read the saved history file.
 * The rows exclude one another, so showing one hides the others and may disarm a tool. The tip
 * tests put their own source into toolbars.random_below, which makes the rolls repeatable or
 * countable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "client/actions/toolbar_ops.h"
#include "nlohmann/json.hpp"
#include "shared/sys/clock.h"

namespace {

namespace app = client::app;
using T = client::tools::ToolType;
using app::InstrumentRow;

// SetUp and TearDown both delete the directory, so a test starts with no saved history, even after
// a run that was cut short.
class Ops : public ::testing::Test {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("toolbars-ops-" + std::to_string(::getpid()));
  std::unique_ptr<app::PdfViewerApp> a;
  void SetUp() override {
    std::filesystem::remove_all(dir);
    a = app::PdfViewerApp::with_session({dir, "ana", std::make_shared<shared::sys::FakeClock>(), 7});
  }
  void TearDown() override {
    a.reset();
    std::filesystem::remove_all(dir);
  }
  // Flushes first because a changed setting may still be waiting to be written. The file is found
  // by name, at whatever depth the session keeps it; without one the result is null.
  nlohmann::json saved() {
    a->history().flush();
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.path().filename() == "history.json") return nlohmann::json::parse(std::ifstream(e.path()));
    return {};
  }
  // Guitar, music, violin, piano: the order of before and after in the cases.
  std::array<bool, 4> rows() const {
    const auto& s = a->tools.switches;
    return {s.show_guitar_toolbar, s.show_music_toolbar, s.show_violin_toolbar, s.show_piano_toolbar};
  }
};

TEST_F(Ops, RowSwitchesKeepOneRowDisarmTheirToolsAndSave) {
  struct Case {
    std::array<bool, 4> before;
    T armed;
    InstrumentRow row;
    bool on;
    std::array<bool, 4> after;
    T armed_after;
  };
  // Hiding a row disarms a tool that belongs to that instrument alone: PianoPedal goes when the
  // violin row replaces the piano row. Ligado, which has a hub on both instruments, stays armed,
  // and so does Barre even with the guitar row hidden.
  const Case cases[] = {
      {{false, false, false, true}, T::PianoPedal, InstrumentRow::Violin, true, {false, false, true, false}, T::None},
      {{false, false, false, true}, T::Ligado, InstrumentRow::Violin, true, {false, false, true, false}, T::Ligado},
      {{true, false, false, false}, T::Barre, InstrumentRow::Guitar, false, {false, false, false, false}, T::Barre},
      {{false, false, true, false}, T::ViolinBow, InstrumentRow::Violin, false, {false, false, false, false}, T::None},
      {{false, false, false, true}, T::PianoTouch, InstrumentRow::Guitar, true, {true, false, false, false}, T::None},
      {{false, false, true, false}, T::ViolinShift, InstrumentRow::Music, true, {false, true, false, false}, T::None},
      {{false, false, true, false}, T::Accidental, InstrumentRow::Piano, true, {false, false, false, true},
       T::Accidental},
  };
  for (const auto& c : cases) {
    auto& s = a->tools.switches;
    // Set directly, not through the operation, so that preparing a case neither saves nor disarms
    // anything.
    std::tie(s.show_guitar_toolbar, s.show_music_toolbar, s.show_violin_toolbar, s.show_piano_toolbar) =
        std::tuple(c.before[0], c.before[1], c.before[2], c.before[3]);
    a->current_tool = c.armed;
    app::set_secondary_toolbar(*a, c.row, c.on);
    EXPECT_EQ(rows(), c.after);
    EXPECT_EQ(a->current_tool, c.armed_after);
    const auto j = saved();
    EXPECT_EQ((std::array<bool, 4>{j["show_guitar_toolbar"], j["show_music_toolbar"], j["show_violin_toolbar"],
                                   j["show_piano_toolbar"]}),
              c.after);
  }
  // Grouping keeps the armed tool and the hubs; read-only and full screen only hide the rows.
  a->current_tool = T::ViolinHarmonic;
  // The last case left the piano row showing, and a violin tool armed now is still not dropped.
  app::set_violin_toolbar_grouped(*a, true);
  EXPECT_EQ(a->current_tool, T::ViolinHarmonic);
  EXPECT_EQ(saved()["violin_toolbar_grouped"], true);
  app::set_bottom_bar(*a, false);
  app::set_tip_bar(*a, false);
  EXPECT_EQ(saved()["show_bottom_bar"], false);
  EXPECT_EQ(saved()["show_tip_bar"], false);
  a->read_only = true;
  EXPECT_FALSE(app::rows_visible(*a));
  a->read_only = false;
  a->status.windows.full_screen = true;
  EXPECT_FALSE(app::rows_visible(*a));
  EXPECT_TRUE(a->tools.switches.violin_toolbar_grouped);
}

TEST(ToolbarSwitches, SeveralRowsInTheFileKeepTheFirst) {
  client::history::HistoryConfig c;
  c.show_guitar_toolbar = c.show_music_toolbar = c.show_violin_toolbar = c.show_piano_toolbar = true;
  // With all four flags set guitar wins; once guitar is cleared, music is next.
  auto s = app::ToolbarSwitches::from(c);
  EXPECT_TRUE(s.show_guitar_toolbar);
  EXPECT_FALSE(s.show_music_toolbar || s.show_violin_toolbar || s.show_piano_toolbar);
  c.show_guitar_toolbar = false;
  s = app::ToolbarSwitches::from(c);
  EXPECT_TRUE(s.show_music_toolbar);
  EXPECT_FALSE(s.show_violin_toolbar || s.show_piano_toolbar);
}

TEST_F(Ops, ZoomAndPageValues) {
  // 12.5 rounds up to 13, 123.4 down to 123.
  EXPECT_EQ(app::zoom_percent(0.125f), 13);
  EXPECT_EQ(app::zoom_percent(1.234f), 123);
  a->zoom = 5.0f;
  // 5.0 × 1.2 = 6 is past the upper end, so the zoom stays at 5.
  app::zoom_step(*a, 1.2f);
  EXPECT_EQ(a->zoom, 5.0f);
  a->zoom = 0.25f;
  // 0.25 × 0.8 = 0.2 is below where stepping ends, so the zoom stays; set_zoom_percent further
  // down does reach 0.2.
  app::zoom_step(*a, 0.8f);
  EXPECT_EQ(a->zoom, 0.25f);
  EXPECT_FALSE(a->document.last_zoom_change) << "a zoom at its end restarted the re-render";
  app::zoom_step(*a, 1.2f);
  EXPECT_FLOAT_EQ(a->zoom, 0.3f);
  EXPECT_TRUE(a->document.last_zoom_change);
  app::set_zoom_percent(*a, 20);
  EXPECT_FLOAT_EQ(a->zoom, 0.2f);
  app::set_zoom_percent(*a, 600);
  EXPECT_FLOAT_EQ(a->zoom, 5.0f);

  // No pages: nothing moves, nothing is asked of the board.
  EXPECT_FALSE(app::next_page(*a));
  EXPECT_FALSE(a->board.pending_page_scroll);
  a->document.pages.page_sizes.resize(3);
  // Page numbers start at 1 and are held to the document: with three pages, 0 gives index 0 and 9
  // gives index 2.
  app::go_to_page_number(*a, 0);
  EXPECT_EQ(a->board.current_page, 0u);
  EXPECT_EQ(a->board.pending_page_scroll, 0u);
  app::go_to_page_number(*a, 9);
  EXPECT_EQ(a->board.current_page, 2u);
  EXPECT_FALSE(app::next_page(*a));
  EXPECT_TRUE(app::previous_page(*a));
  EXPECT_EQ(a->board.pending_page_scroll, 1u);
}

TEST_F(Ops, TipsRollWithoutRepeatAndStep) {
  std::mt19937_64 gen(42);
  // The fixed seed gives the same rolls on each run. n must be at least 1: with 0, n - 1 wraps to
  // the largest uint64_t.
  a->toolbars.random_below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(gen); };
  const T tools[] = {T::None, T::Eraser, T::Mover, T::PianoHarmony, T::ViolinShift};
  for (int i = 0; i < 10000; ++i) {
    const T t = tools[i % 5];
    const uint64_t before = a->tools.tip_index;
    a->current_tool = t;
    app::roll_tip(*a);
    const auto n = app::tips_for(t).size();
    // The old index may come from a longer list: 5, the last of the six tips for None, is 5 % 3 =
    // 2 among the Eraser's three, so 2 must not be rolled again.
    EXPECT_NE(a->tools.tip_index, before % n);
    ASSERT_LT(a->tools.tip_index, n);
  }
  EXPECT_EQ(app::tips_for(T::None).size(), 6u);
  EXPECT_EQ(app::tips_for(T::PianoFingering)[0],
            "\U0001F4A1 Press beside a note and drag toward a finger on the dial: 1\u20135, R1\u2013R5 or L1\u2013L5. "
            "Release to stamp it.");
  // The step walks the list and wraps; a tool without tips stays at 0 with no text.
  a->current_tool = T::Eraser;
  // 2 is the Eraser's last tip, so the step goes back to 0.
  a->tools.tip_index = 2;
  app::advance_tip(*a);
  EXPECT_EQ(a->tools.tip_index, 0u);
  EXPECT_EQ(&app::current_tip(*a), &app::tips_for(T::Eraser)[0]);  // the stored text, not a copy
  // Pencil has no tips: roll and step must not take a remainder by an empty list's length.
  a->current_tool = T::Pencil;
  app::roll_tip(*a);
  EXPECT_EQ(a->tools.tip_index, 0u);
  app::advance_tip(*a);
  EXPECT_EQ(a->tools.tip_index, 0u);
  EXPECT_EQ(app::current_tip(*a), "");
}

TEST_F(Ops, TipKeyRollsOnceForEachChange) {
  int rolls = 0;
  // Counts the draws and returns 0 each time; a roll that drew again until the tip changed would
  // show up in the count.
  a->toolbars.random_below = [&](uint64_t) {
    ++rolls;
    return 0;
  };
  // The start key (no tool, a selection) never matches the first frame.
  EXPECT_TRUE(app::keep_tip_in_step(*a));
  EXPECT_FALSE(app::keep_tip_in_step(*a));
  a->current_tool = T::Mover;
  EXPECT_TRUE(app::keep_tip_in_step(*a));
  a->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Barre, "b1");
  EXPECT_TRUE(app::keep_tip_in_step(*a));
  // Another item of the same kind leaves the key as it was: the id is not part of it.
  a->selection = shared::tools::SelectedItem(shared::tools::SelectedKind::Barre, "b2");
  EXPECT_FALSE(app::keep_tip_in_step(*a));
  a->selection.reset();
  EXPECT_TRUE(app::keep_tip_in_step(*a));
  // The first frame, the Mover, the new selection and the cleared one: four changes, one draw
  // each.
  EXPECT_EQ(rolls, 4);
}

}  // namespace
