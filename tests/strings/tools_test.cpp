/*
 * Drives the music-marking tools through a real app session: violin guides, metric rulers,
 * fingerboard diagrams, harmonics and stamps, then the notation dial, the magic pen and the barre
 * dial. A test changes the armed settings or simulates clicks and frames, then compares the
 * sidecar, the selection, the remembered config and the undo depth. Restyling goes to the selected
 * mark or, with nothing selected, to the last placed one. Some edits close together in time share
 * an undo step, so the fake clock is advanced wherever a separate step is wanted. Positions on a
 * page are fractions of its width and height.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "client/tools/string_tools.h"
#include "client/tools/tool_change.h"
#include "shared/sys/clock.h"

namespace app = client::app;
namespace vn = shared::violin;
namespace mr = shared::metric_ruler;
using app::SelectedItem;
using shared::tools::SelectedKind;
using T = client::tools::ToolType;
using namespace std::chrono_literals;

namespace {

// Gives each test a fresh session on its own folder and a clock that moves only when the test
// advances it.
class StringTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so tests do not share session data. Leftovers
    // of an aborted run are removed before the session opens.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("strings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    clock_ = std::make_shared<shared::sys::FakeClock>();
    a_ = app::PdfViewerApp::with_session({.folder = folder_, .user_name = "ana", .clock = clock_, .client_id = 3});
  }
  void TearDown() override {
    // The session has to be gone before its folder is deleted.
    a_.reset();
    std::filesystem::remove_all(folder_);
  }
  app::PdfViewerApp& A() { return *a_; }
  // Counts the steps that can be undone, so an undo lowers it again.
  size_t steps() { return A().undo_mgr().undo_depth(); }
  // The default of 1000 ms is well past the 500 ms within which edits can join, so the next edit
  // starts its own step.
  void later(std::chrono::milliseconds d = 1000ms) { clock_->advance(d); }

  // Dereferences the result unchecked. That works because both points are given; a shift guide
  // without an end point yields no id.
  std::string place_guide(vn::Point a, vn::Point b) {
    return *app::place_violin_guide(A(), vn::ViolinGuideKind::Shift, 0, a, b, 600, 800);
  }

  std::filesystem::path folder_;
  // Shared with the session, so advancing it here moves the app's time as well.
  std::shared_ptr<shared::sys::FakeClock> clock_;
  std::unique_ptr<app::PdfViewerApp> a_;
  // Handed to the click and finish functions, which report a modification through its changed
  // flag.
  app::FrameCtx ctx_;
};

// ---------------------------------------------------------------------------------------------
// Violin guides

TEST_F(StringTools, GuidePlaceWritesOneStepAndRestylesTheLastPlaced) {
  const auto first = place_guide({0.1f, 0.1f}, {0.3f, 0.1f});
  later();
  const auto second = place_guide({0.1f, 0.5f}, {0.3f, 0.5f});
  EXPECT_EQ(steps(), 2u);
  EXPECT_EQ(A().sidecar().violin_guides.at(first).author, "ana");
  EXPECT_FALSE(A().selection);  // a new guide is not selected

  later();
  // Setting the armed colour writes nothing by itself; the apply call carries it to the target,
  // here the guide placed last.
  app::strings(A()).guide_color = {255, 0, 0, 255};
  EXPECT_TRUE(app::apply_violin_guide_arming(A()));
  EXPECT_EQ(A().sidecar().violin_guides.at(second).color, (shared::model::Color{255, 0, 0, 255}));
  EXPECT_EQ(steps(), 3u);
  EXPECT_EQ(A().history().config.last_violin_guide_color, (shared::model::Color{255, 0, 0, 255}));

  later();
  EXPECT_FALSE(app::apply_violin_guide_arming(A()));  // nothing differs: no step
  EXPECT_EQ(steps(), 3u);

  // A selected handle identifies its guide, and the selection takes precedence over the last
  // placed guide. The width of 40 is cut to 6.
  A().selection = SelectedItem(SelectedKind::ViolinGuideEnd, first);
  app::strings(A()).guide_width = 40;
  EXPECT_TRUE(app::apply_violin_guide_arming(A()));
  EXPECT_EQ(A().sidecar().violin_guides.at(first).width, 6);

  A().current_tool = T::ViolinBowRuler;
  // After the tool change is noted, a new armed colour no longer reaches any guide.
  app::note_tool_change(A());
  app::strings(A()).guide_color = {0, 0, 255, 255};
  EXPECT_FALSE(app::apply_violin_guide_arming(A()));

  // Four steps exist by now: two placements, the recolouring of the second guide and the restyling
  // of the first. Two undos take back both restyles, which leaves the second guide in its original
  // colour.
  EXPECT_TRUE(A().undo());
  EXPECT_TRUE(A().undo());
  EXPECT_EQ(A().sidecar().violin_guides.at(second).color, (shared::model::Color{58, 58, 60, 255}));
  EXPECT_TRUE(A().undo());
  EXPECT_EQ(A().sidecar().violin_guides.count(second), 0u);  // one undo removes only the second guide
  EXPECT_EQ(A().sidecar().violin_guides.count(first), 1u);
}

TEST_F(StringTools, GuidePlacementRules) {
  EXPECT_EQ(app::place_violin_guide(A(), vn::ViolinGuideKind::Shift, 0, {0.5f, 0.5f}, std::nullopt, 600, 800),
            std::nullopt);
  // Unlike a shift guide, a bow ruler can be placed with one click: its end is filled in and kept
  // on the page, here at x 1.0. It also becomes the target for restyling.
  auto id = app::place_violin_guide(A(), vn::ViolinGuideKind::BowRuler, 0, {0.95f, 0.5f}, std::nullopt, 600, 800);
  ASSERT_TRUE(id);
  EXPECT_EQ(A().sidecar().violin_guides.at(*id).end.x, 1.0f);
  EXPECT_EQ(app::markup(A()).targets.violin_guide, id);
}

TEST_F(StringTools, GuideHitAndMove) {
  // Two guides over each other: the first in the map's order wins; the end handle beats the start.
  const auto a = place_guide({0.5f, 0.5f}, {0.52f, 0.5f});
  const auto b = place_guide({0.5f, 0.5f}, {0.52f, 0.5f});
  // The ids are generated, so which guide sorts first is not known in advance; the smaller id is
  // the one an ordered map reaches first.
  const auto first = std::min(a, b);
  {
    auto txn = A().doc().transact();
    // On a 1200 px wide page the point is 6 px from the end handle at 624 and 18 px from the start
    // at 600. The scale of 2 turns that into 3 and 9 points.
    auto hit = app::violin_guide_at(A().doc(), txn, 0, 0.515f, 0.5f, 1200, 1600, 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, SelectedItem(SelectedKind::ViolinGuideEnd, first));
    EXPECT_FALSE(app::violin_guide_at(A().doc(), txn, 1, 0.515f, 0.5f, 1200, 1600, 2));
    EXPECT_FALSE(app::violin_guide_at(A().doc(), txn, 0, 0.9f, 0.9f, 1200, 1600, 2));
  }
  EXPECT_EQ(app::selected_guide(SelectedItem(SelectedKind::ViolinGuideStart, a)), (std::pair{a, vn::GuidePart::Start}));
  EXPECT_EQ(app::selected_guide(SelectedItem(SelectedKind::MetricRuler, a)), std::nullopt);
  {
    // The write transaction opens only after the block holding the read transaction has ended.
    auto txn = A().doc().transact_mut();
    // Moving the body shifts both ends, and 0.52 + 0.7 = 1.22 is held at 1.0. The unknown id in
    // the next call must be ignored without failing.
    app::move_violin_guide_in(txn, A().doc(), A().sidecar().violin_guides, a, vn::GuidePart::Body, 0.7f, 0);
    app::move_violin_guide_in(txn, A().doc(), A().sidecar().violin_guides, "guide-missing", vn::GuidePart::Body, 0.1f, 0);
  }
  EXPECT_FLOAT_EQ(A().sidecar().violin_guides.at(a).end.x, 1.0f);
  EXPECT_EQ(app::stored_violin_fingerboard(A(), a), std::nullopt);
}

// Entries that do not decode as a record, raw bytes or text, have to be skipped by lookups and
// left untouched by moves.
TEST_F(StringTools, UndecodableValuesArePassedOver) {
  const std::vector<uint8_t> junk = {1, 2, 3};
  {
    // Both kinds of bad entry go into all four maps, so the hit tests below meet them while
    // scanning.
    auto txn = A().doc().transact_mut();
    for (auto name : {"violin_guides_map", "violin_harmonics_map", "violin_stamps_map", "violin_fingerboards_map"}) {
      auto map = A().doc().get_or_insert_map(name);
      txn.insert(map, "a-junk", junk);
      txn.insert_text(map, "b-text", "not a record");
    }
  }
  {
    auto txn = A().doc().transact();
    EXPECT_FALSE(app::violin_guide_at(A().doc(), txn, 0, 0.5f, 0.5f, 600, 800, 1));
    EXPECT_FALSE(app::violin_harmonic_at(A().doc(), txn, 0, 0.5f, 0.5f, 600, 800, 1));
    EXPECT_FALSE(app::violin_stamp_at(A().doc(), txn, 0, std::nullopt, 0.5f, 0.5f, 600, 800, 1));
  }
  {
    // A move reads the record, changes it and writes it back. With nothing decodable to read it
    // must neither write nor add a sidecar entry.
    auto txn = A().doc().transact_mut();
    app::move_violin_guide_in(txn, A().doc(), A().sidecar().violin_guides, "a-junk", vn::GuidePart::Body, 0.1f, 0);
    app::move_violin_harmonic_in(txn, A().doc(), A().sidecar().violin_harmonics, "b-text", 0.1f, 0);
    app::move_violin_stamp_in(txn, A().doc(), A().sidecar().violin_stamps, "a-junk", 1, 0.1f, 0);
    app::move_violin_fingerboard_in(txn, A().doc(), A().sidecar().violin_fingerboards, "a-junk", 0.1f, 0);
  }
  EXPECT_TRUE(A().sidecar().violin_guides.empty());
  EXPECT_TRUE(A().sidecar().violin_fingerboards.empty());
  EXPECT_EQ(app::stored_violin_harmonic(A(), "b-text"), std::nullopt);
  EXPECT_EQ(app::stored_violin_fingerboard(A(), "a-junk"), std::nullopt);
  app::edit_violin_fingerboard(A(), "a-junk");
  EXPECT_FALSE(app::strings(A()).fingerboard_editor);
  auto txn = A().doc().transact();
  // The stored bytes must still be 1, 2, 3: a skipped entry is neither rewritten nor deleted.
  auto v = txn.get(*A().doc().get_map("violin_guides_map"), "a-junk");
  ASSERT_TRUE(v);
  EXPECT_EQ(std::vector<uint8_t>(v->bytes.begin(), v->bytes.end()), junk);
}

TEST_F(StringTools, GuideStyleAdoptedFromTheSelectedGuide) {
  const auto id = place_guide({0.1f, 0.1f}, {0.3f, 0.1f});
  auto g = A().sidecar().violin_guides.at(id);
  g.color = {1, 2, 3, 4};
  g.width = 5;
  g.style.line_style = vn::ShiftLineStyle::Portamento;
  // The guide gets a style that differs from the armed one, so the checks below can pass only if
  // adopting copies it over.
  app::write_violin_guide(A(), g);
  app::adopt_violin_guide_style(A(), id);
  auto& s = app::strings(A());
  EXPECT_EQ(s.guide_color, (shared::model::Color{1, 2, 3, 4}));
  EXPECT_EQ(s.guide_width, 5);
  EXPECT_EQ(s.guide_style.line_style, vn::ShiftLineStyle::Portamento);
  // An unknown id leaves the armed style as it was.
  app::adopt_violin_guide_style(A(), std::string("guide-none"));
  EXPECT_EQ(s.guide_width, 5);
}

// ---------------------------------------------------------------------------------------------
// Metric rulers

TEST_F(StringTools, RulersPlacedWithin500msUndoTogetherButNotWithAGuide) {
  later();
  place_guide({0.1f, 0.1f}, {0.3f, 0.1f});
  // Only 100 ms after the guide, inside the joining window, yet the ruler starts its own step
  // because a ruler does not join a guide.
  clock_->advance(100ms);
  // The optional drag end comes before the start point in the argument list. Without it the ruler
  // gets the default length of 0.2, so 0.3 leads to an end at 0.5.
  const auto r1 = app::place_metric_ruler(A(), 0, std::nullopt, {0.3f, 0.4f}, 612);
  clock_->advance(300ms);
  // The second ruler follows within 300 ms and joins the first one's step. Its end keeps the
  // dragged x of 0.6 but takes the start's height of 0.4.
  const auto r2 = app::place_metric_ruler(A(), 0, mr::Point{0.6f, 0.55f}, {0.2f, 0.4f}, 612);
  EXPECT_EQ(steps(), 2u);
  EXPECT_EQ(A().sidecar().metric_rulers.at(r1).end, (mr::Point{0.5f, 0.4f}));
  EXPECT_EQ(A().sidecar().metric_rulers.at(r2).end, (mr::Point{0.6f, 0.4f}));
  EXPECT_FALSE(A().selection);
  // One undo removes both rulers and leaves the guide.
  EXPECT_TRUE(A().undo());
  EXPECT_TRUE(A().sidecar().metric_rulers.empty());
  EXPECT_EQ(A().sidecar().violin_guides.size(), 1u);
}

TEST_F(StringTools, RulerRestyleRewritesTheTargetEveryTime) {
  const auto id = app::place_metric_ruler(A(), 0, std::nullopt, {0.3f, 0.4f}, 612);
  later();
  auto& s = app::strings(A());
  // Forty beats are limited to 12 both in the stored ruler and in the remembered config.
  s.ruler_config.num_beats = 40;
  EXPECT_TRUE(app::apply_metric_ruler_arming(A()));
  EXPECT_EQ(A().sidecar().metric_rulers.at(id).config.num_beats, 12);
  EXPECT_EQ(A().history().config.last_metric_ruler_config.num_beats, 12);
  later();
  // Rulers differ from guides here: applying an identical config still writes and adds a step,
  // giving 3 with the placement.
  EXPECT_TRUE(app::apply_metric_ruler_arming(A()));  // unchanged, still written
  EXPECT_EQ(steps(), 3u);
  A().current_tool = T::MetricRuler;
  app::note_tool_change(A());
  EXPECT_FALSE(app::apply_metric_ruler_arming(A()));
}

TEST_F(StringTools, RulerHandlesAndBody) {
  mr::MetricRulerData r;
  r.id = "r";
  r.start = {0.2f, 0.5f};
  r.end = {0.6f, 0.9f};  // the end handle sits at the start's height
  // A 1000 x 1000 screen page at scale 2 (page 500 x 500 points).
  EXPECT_EQ(app::hit_ruler(r, 0.224f, 0.5f, 1000, 1000, 2), SelectedItem(SelectedKind::MetricRulerStart, "r"));
  // At x 0.224 the click is 24 px, or 12 points, from the start and still takes the handle. At
  // 0.225 it is 12.5 points away and falls through to the body.
  EXPECT_EQ(app::hit_ruler(r, 0.225f, 0.5f, 1000, 1000, 2), SelectedItem(SelectedKind::MetricRuler, "r"));
  // The end handle is looked for at (0.6, 0.5), not at the stored height of 0.9, so a click 10 px
  // below the rail finds it.
  EXPECT_EQ(app::hit_ruler(r, 0.6f, 0.51f, 1000, 1000, 2), SelectedItem(SelectedKind::MetricRulerEnd, "r"));
  EXPECT_EQ(app::hit_ruler(r, 0.4f, 0.6f, 1000, 1000, 2), std::nullopt);

  // Dragging one end changes the height of both, which keeps the ruler level, but only that end's
  // x: 0.6 + 0.1 = 0.7.
  app::move_ruler(r, app::RulerPart::End, 0.1f, -0.1f, 3);
  EXPECT_FLOAT_EQ(r.start.y, 0.4f);
  EXPECT_FLOAT_EQ(r.end.y, 0.4f);
  EXPECT_FLOAT_EQ(r.start.x, 0.2f);
  EXPECT_FLOAT_EQ(r.end.x, 0.7f);
  // The height becomes 0.4 + 0.8 = 1.2, past the bottom of page 0. Moving to the next of the 3
  // pages subtracts the page plus a gap of 0.05, so 1.2 - 1.05 = 0.15.
  app::move_ruler(r, app::RulerPart::Body, 0.5f, 0.8f, 3);
  EXPECT_EQ(r.page_index, 1);
  EXPECT_NEAR(r.start.y, 0.15f, 1e-6);
  EXPECT_FLOAT_EQ(r.end.x, 1.2f);  // no limit on x
}

// ---------------------------------------------------------------------------------------------
// Fingerboard editor

TEST_F(StringTools, FingerboardNewDiagramDoneStoresAndSelects) {
  const app::ScreenRect page{{100, 50}, {100 + 1224, 50 + 1584}};  // scale 2
  // Opened at the page's bottom-right corner. The new diagram is pulled back by its width of 51
  // points on a 612-point page, which gives 1 - 51 / 612.
  app::open_violin_fingerboard_editor(A(), {100 + 1224, 50 + 1584}, page, 2, 0);
  auto& s = app::strings(A());
  ASSERT_TRUE(s.fingerboard_editor);
  EXPECT_FLOAT_EQ(s.fingerboard_editor->data.pos.x, 1 - 51.0f / 612);
  // Without an id the editor holds a new diagram; nothing is stored until the commit.
  EXPECT_FALSE(s.fingerboard_editor->id);

  // The click that opened it does not close it; a click in the window off the grid changes nothing.
  const auto top_left = app::fingerboard_editor_position(s.fingerboard_editor->data, page);
  // The window is moved back from the corner as well, with its left edge 208 px from the page's
  // right side.
  EXPECT_FLOAT_EQ(top_left.x, page.max.x - 208);
  EXPECT_NEAR(top_left.y, page.max.y - 333.29412f, 1e-3);
  // The first step after opening ignores a click outside and marks the window as settled. Later
  // clicks are judged by where they land.
  EXPECT_FALSE(app::step_violin_fingerboard_editor(A(), 0, page, {.primary_click = app::ScreenPoint{0, 0}}));
  const auto before = s.fingerboard_editor->data;
  EXPECT_FALSE(app::step_violin_fingerboard_editor(A(), 0, page, {.primary_click = app::ScreenPoint{top_left.x + 200, top_left.y + 5}}));
  EXPECT_EQ(s.fingerboard_editor->data, before);
  // The top edge of the Done strip counts as Done.
  const float done_y = top_left.y + app::fingerboard_editor_size().y - 30;
  // A true result only says that the editor should close; storing happens in the finish call that
  // follows.
  ASSERT_TRUE(app::step_violin_fingerboard_editor(A(), 0, page, {.primary_click = app::ScreenPoint{top_left.x + 50, done_y}}));
  // Finishing commits the diagram, reports the change through the context and selects the new
  // record.
  app::finish_violin_fingerboard_editor(A(), ctx_);
  EXPECT_TRUE(ctx_.changed);
  ASSERT_EQ(A().sidecar().violin_fingerboards.size(), 1u);
  const auto id = A().sidecar().violin_fingerboards.begin()->first;
  EXPECT_EQ(A().selection, SelectedItem(SelectedKind::ViolinFingerboard, id));
  EXPECT_EQ(steps(), 1u);

  // Reopened and closed unchanged: nothing written, still selected.
  app::edit_violin_fingerboard(A(), id);
  ASSERT_TRUE(s.fingerboard_editor);
  // The commit compares with the stored record and returns false when nothing differs, so no step
  // is added.
  EXPECT_FALSE(app::commit_violin_fingerboard_editor(A()));
  EXPECT_EQ(steps(), 1u);
}

TEST_F(StringTools, FingerboardBlankNewDiagramIsNotStored) {
  const app::ScreenRect page{{0, 0}, {612, 792}};
  app::open_violin_fingerboard_editor(A(), {100, 100}, page, 1, 0);
  // A reference into the optional editor state; the commit empties that optional, so it must not
  // be used afterwards.
  auto& ed = *app::strings(A()).fingerboard_editor;
  for (auto& d : ed.data.string_dots) d.clear();
  // A new diagram without dots is discarded: the commit reports no change, but the editor still
  // closes.
  EXPECT_FALSE(app::commit_violin_fingerboard_editor(A()));
  EXPECT_TRUE(A().sidecar().violin_fingerboards.empty());
  EXPECT_FALSE(app::strings(A()).fingerboard_editor);
}

TEST_F(StringTools, FingerboardEmptiedStoredDiagramIsRemovedAsOneStep) {
  auto rec = vn::from_preset("fingerboard-x", "ana", 0, {0.2f, 0.2f}, vn::FingerboardPreset::Third, {}, 1);
  app::write_violin_fingerboard(A(), rec);
  // Separates the initial write from the removal, so that undoing the removal brings the diagram
  // back.
  later();
  A().selection = SelectedItem(SelectedKind::ViolinFingerboard, "fingerboard-x");
  app::edit_violin_fingerboard(A(), "fingerboard-x");
  for (auto& d : app::strings(A()).fingerboard_editor->data.string_dots) d.clear();
  const app::ScreenRect page{{0, 0}, {612, 792}};
  // Escape ends the editing but does not discard it: the commit that follows applies the emptied
  // diagram.
  ASSERT_TRUE(app::step_violin_fingerboard_editor(A(), 0, page, {.escape = true}));
  // Emptying a stored diagram deletes it from both the sidecar and the document, and clears the
  // selection that pointed at it.
  EXPECT_TRUE(app::commit_violin_fingerboard_editor(A()));
  EXPECT_TRUE(A().sidecar().violin_fingerboards.empty());
  EXPECT_EQ(app::stored_violin_fingerboard(A(), "fingerboard-x"), std::nullopt);
  EXPECT_FALSE(A().selection);
  EXPECT_EQ(steps(), 2u);
  EXPECT_TRUE(A().undo());
  EXPECT_EQ(A().sidecar().violin_fingerboards.size(), 1u);
}

TEST_F(StringTools, FingerboardSettledWindowClosesOnAClickOutside) {
  const app::ScreenRect page{{0, 0}, {612, 792}};
  app::open_violin_fingerboard_editor(A(), {10, 10}, page, 1, 0);
  // The editor belongs to page 0, so a step for page 1 neither closes nor settles it.
  EXPECT_FALSE(app::step_violin_fingerboard_editor(A(), 1, page, {.primary_click = app::ScreenPoint{600, 700}}));
  EXPECT_FALSE(app::strings(A()).fingerboard_editor->settled);  // another page: not drawn
  // The first step on its own page only settles the window; the same click closes it on the next
  // step.
  EXPECT_FALSE(app::step_violin_fingerboard_editor(A(), 0, page, {.primary_click = app::ScreenPoint{600, 700}}));
  EXPECT_TRUE(app::step_violin_fingerboard_editor(A(), 0, page, {.primary_click = app::ScreenPoint{600, 700}}));
}

TEST_F(StringTools, FingerboardTapThroughTheWindowAndWriteSanitises) {
  const app::ScreenRect page{{0, 0}, {612, 792}};
  app::open_violin_fingerboard_editor(A(), {0, 0}, page, 1, 0);
  const float z = app::kFingerboardEditorZoom;
  // The open-string dot of G at (6, 19 - 4.5) diagram units.
  const app::ScreenPoint open_g{14 + 6 * z, 14 + 14.5f * z};
  app::step_violin_fingerboard_editor(A(), 0, page, {.primary_click = open_g});
  // After the tap, slot 2 comes first on this string: the tap took the open-string dot away.
  EXPECT_EQ(app::strings(A()).fingerboard_editor->data.string_dots[0].front().slot, 2);

  auto dup = vn::from_preset("fingerboard-d", "ana", 0, {0.5f, 0.5f}, vn::FingerboardPreset::FirstLow2, {}, 1);
  // Gives the string one more dot before writing. The write has to store the sanitised form, and
  // the sidecar and the document must both hold that same form.
  dup.string_dots[0].push_back({2, 3});
  app::write_violin_fingerboard(A(), dup);
  const auto stored = app::stored_violin_fingerboard(A(), "fingerboard-d");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, vn::sanitized(dup));
  EXPECT_EQ(A().sidecar().violin_fingerboards.at("fingerboard-d"), *stored);

  {
    auto txn = A().doc().transact_mut();
    // 0.5 + 0.5 puts the diagram exactly on the corner. A move does not keep room for the
    // diagram's width as opening the editor does.
    app::move_violin_fingerboard_in(txn, A().doc(), A().sidecar().violin_fingerboards, "fingerboard-d", 0.5f, 0.5f);
  }
  EXPECT_EQ(A().sidecar().violin_fingerboards.at("fingerboard-d").pos, (vn::Point{1, 1}));
}

TEST_F(StringTools, FingerboardOptionHooks) {
  app::write_violin_fingerboard(A(), vn::from_preset("fingerboard-p", "ana", 0, {}, vn::FingerboardPreset::FirstHigh2, {}, 1));
  A().selection = SelectedItem(SelectedKind::ViolinFingerboard, "fingerboard-p");
  later();
  // Choosing the preset the diagram already has writes nothing and adds no step.
  EXPECT_FALSE(app::arm_violin_fingerboard_preset(A(), vn::FingerboardPreset::FirstHigh2));
  // Another preset rewrites the selected diagram, including its position window, and is remembered
  // in the config.
  EXPECT_TRUE(app::arm_violin_fingerboard_preset(A(), vn::FingerboardPreset::Fifth));
  EXPECT_EQ(A().sidecar().violin_fingerboards.at("fingerboard-p").position_window, 5);
  EXPECT_EQ(A().history().config.last_violin_fingerboard_preset, vn::FingerboardPreset::Fifth);
  later();
  // The scale of 9 is limited to 1.5 before it is compared with the stored diagram; otherwise the
  // repeated apply would see a difference and write again.
  app::strings(A()).fingerboard_scale = 9;
  EXPECT_TRUE(app::apply_violin_fingerboard_arming(A()));
  EXPECT_EQ(A().sidecar().violin_fingerboards.at("fingerboard-p").scale, 1.5f);
  EXPECT_FALSE(app::apply_violin_fingerboard_arming(A()));
  EXPECT_EQ(steps(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Harmonics

TEST_F(StringTools, HarmonicClickPlacesOnceAndRestyles) {
  const app::ScreenRect page{{0, 0}, {600, 800}};
  // A click on a free spot places a harmonic and selects it. On an existing one it returns nothing
  // and places no second mark.
  auto id = app::violin_harmonic_click(A(), 0, {300, 400}, page, 1, ctx_);
  ASSERT_TRUE(id);
  EXPECT_TRUE(ctx_.changed);
  EXPECT_EQ(A().selection, SelectedItem(SelectedKind::ViolinHarmonic, *id));
  const auto rec = A().sidecar().violin_harmonics.at(*id);
  EXPECT_EQ(rec.stopped_pitch, 69);
  // Label "(A6)" is the widest part: its box is 4 x 7 x 0.6 = 16.8 wide, centred on x 300.
  EXPECT_EQ(app::violin_harmonic_click(A(), 0, {300 + 8.4f + 5, 400}, page, 1, ctx_), std::nullopt);
  // 5 px beyond the half width of 8.4 still hits the existing mark, while 7 px beyond it misses
  // and places a second one. The clock has not moved, yet each placement has its own step.
  EXPECT_TRUE(app::violin_harmonic_click(A(), 0, {300 + 8.4f + 7, 400}, page, 1, ctx_));
  EXPECT_EQ(steps(), 2u);

  // The second click placed another harmonic, so the first is selected again to make it the
  // target.
  A().selection = SelectedItem(SelectedKind::ViolinHarmonic, *id);
  later();
  EXPECT_FALSE(app::apply_violin_harmonic_arming(A()));  // no change: no step
  app::strings(A()).harmonic_style.touch_interval = vn::TouchInterval::Octave;
  EXPECT_TRUE(app::apply_violin_harmonic_arming(A()));
  EXPECT_EQ(steps(), 3u);
  // Pitch 69 is A4 in MIDI numbering. Touching the octave sounds one octave higher, A5, where the
  // earlier style gave A6, two octaves up.
  EXPECT_EQ(vn::sounding_label(*app::stored_violin_harmonic(A(), *id)), "(A5)");

  // Puts the armed style back to its default first, so the octave found afterwards must come from
  // the adopted mark.
  app::strings(A()).harmonic_style = {};
  app::adopt_violin_harmonic_style(A(), *id);
  EXPECT_EQ(app::strings(A()).harmonic_style.touch_interval, vn::TouchInterval::Octave);

  {
    auto txn = A().doc().transact_mut();
    // The offsets overshoot in both directions, and the position is held at x 1 and y 0.
    app::move_violin_harmonic_in(txn, A().doc(), A().sidecar().violin_harmonics, *id, 2, -2);
  }
  EXPECT_EQ(A().sidecar().violin_harmonics.at(*id).pos, (vn::Point{1, 0}));
}

// ---------------------------------------------------------------------------------------------
// Violin stamps

TEST_F(StringTools, BowStampFlipsAsOneStepEach) {
  const app::ScreenRect page{{0, 0}, {600, 800}};
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Bow, 0, {300, 400}, page, 1, ctx_);
  ASSERT_EQ(A().sidecar().violin_stamps.size(), 1u);
  const auto id = A().sidecar().violin_stamps.begin()->first;
  EXPECT_EQ(A().last_placed, SelectedItem(SelectedKind::ViolinStamp, id));
  // Cleared so that the later check shows a flip does not select the stamp again.
  A().selection.reset();
  later();
  // Only 2 px right and 1 px down from the stamp, so the click hits it and flips down-bow to
  // up-bow instead of placing another.
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Bow, 0, {302, 401}, page, 1, ctx_);
  EXPECT_EQ(A().sidecar().violin_stamps.at(id).symbol, vn::ViolinSymbol::UpBow);
  EXPECT_FALSE(A().selection);
  later();
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Bow, 0, {302, 401}, page, 1, ctx_);
  EXPECT_EQ(A().sidecar().violin_stamps.at(id).symbol, vn::ViolinSymbol::DownBow);
  EXPECT_EQ(steps(), 3u);
  // Each flip was its own step, so one undo goes back to the up-bow and does not remove the stamp.
  EXPECT_TRUE(A().undo());
  EXPECT_EQ(A().sidecar().violin_stamps.at(id).symbol, vn::ViolinSymbol::UpBow);
}

TEST_F(StringTools, StampsOfOtherFamiliesDoNotCount) {
  const app::ScreenRect page{{0, 0}, {600, 800}};
  // Index 0 holds the armed symbol of the bow family. With the frog armed, a second click on the
  // same spot still adds no stamp.
  app::strings(A()).violin_symbols[0] = vn::ViolinSymbol::Frog;
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Bow, 0, {300, 400}, page, 1, ctx_);
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Bow, 0, {300, 400}, page, 1, ctx_);
  EXPECT_EQ(A().sidecar().violin_stamps.size(), 1u);
  // The hit test looks only at stamps of the clicked family, so a position stamp can land exactly
  // on the bow stamp.
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Position, 0, {300, 400}, page, 1, ctx_);
  EXPECT_EQ(A().sidecar().violin_stamps.size(), 2u);
  {
    auto txn = A().doc().transact();
    // Without a family the lookup accepts a stamp of any kind.
    auto any = app::violin_stamp_at(A().doc(), txn, 0, std::nullopt, 0.5f, 0.5f, 600, 800, 1);
    ASSERT_TRUE(any);
  }

  // A chip of the selected stamp's family rewrites it; another family's chip only arms.
  EXPECT_TRUE(app::arm_violin_symbol(A(), vn::ViolinSymbol::Pos4));
  // The selected stamp belongs to the position family, so a string symbol is armed without
  // rewriting it.
  EXPECT_FALSE(app::arm_violin_symbol(A(), vn::ViolinSymbol::SulA));
  EXPECT_EQ(app::armed_violin_symbol(A(), vn::ViolinStampFamily::Position), vn::ViolinSymbol::Pos4);
  // Each family keeps its own armed symbol, so switching to the string tool and back still finds
  // Pos4.
  A().current_tool = T::ViolinString;
  app::note_tool_change(A());
  A().current_tool = T::ViolinPosition;
  app::note_tool_change(A());
  EXPECT_EQ(app::armed_violin_symbol(A(), vn::ViolinStampFamily::Position), vn::ViolinSymbol::Pos4);
}

TEST_F(StringTools, StampRestyleOfTheLastPlaced) {
  const app::ScreenRect page{{0, 0}, {600, 800}};
  app::violin_stamp_click(A(), vn::ViolinStampFamily::Articulation, 0, {300, 400}, page, 1, ctx_);
  const auto id = A().sidecar().violin_stamps.begin()->first;
  // With no selection, the restyle falls back to the stamp placed last.
  A().selection.reset();
  later();
  EXPECT_FALSE(app::apply_violin_stamp_style(A()));  // same colour and size: no write, no step
  EXPECT_EQ(steps(), 1u);
  app::markup(A()).stamp_size = 32;
  EXPECT_TRUE(app::apply_violin_stamp_style(A()));
  EXPECT_EQ(A().sidecar().violin_stamps.at(id).size, 32);
  EXPECT_EQ(A().history().config.last_vemu_size, 32);
  EXPECT_EQ(steps(), 2u);
  // A selection of another kind blocks that fallback: the restyle must not reach a stamp while a
  // stroke is selected.
  A().selection = SelectedItem(SelectedKind::Stroke, "s");
  app::markup(A()).stamp_size = 40;
  EXPECT_FALSE(app::apply_violin_stamp_style(A()));
}

TEST_F(StringTools, StampMovedBelowItsPageLandsOnTheNext) {
  const app::ScreenRect page{{0, 0}, {600, 800}};
  app::violin_stamp_click(A(), vn::ViolinStampFamily::String, 0, {300, 400}, page, 1, ctx_);
  app::violin_stamp_click(A(), vn::ViolinStampFamily::String, 2, {300, 400}, page, 1, ctx_);
  std::string on0, on2;
  // The ids are generated, so the two stamps are told apart by their page.
  for (const auto& [id, s] : A().sidecar().violin_stamps) (s.page_index == 0 ? on0 : on2) = id;
  {
    auto txn = A().doc().transact_mut();
    // From the middle of page 0 the height becomes 0.5 + 1.2 = 1.7. Page 1 takes over after
    // subtracting 1 plus the 0.05 gap, which leaves 0.65; x may pass the page's edge.
    app::move_violin_stamp_in(txn, A().doc(), A().sidecar().violin_stamps, on0, 3, 0.7f, 1.2f);
    // Page 2 is the last of the 3, so this stamp stays on it and keeps its height of 1.7.
    app::move_violin_stamp_in(txn, A().doc(), A().sidecar().violin_stamps, on2, 3, 0, 1.2f);
  }
  const auto& moved = A().sidecar().violin_stamps.at(on0);
  EXPECT_EQ(moved.page_index, 1);
  EXPECT_FLOAT_EQ(moved.pos.y, 0.65f);
  EXPECT_FLOAT_EQ(moved.pos.x, 1.2f);
  EXPECT_EQ(A().sidecar().violin_stamps.at(on2).page_index, 2);
  EXPECT_FLOAT_EQ(A().sidecar().violin_stamps.at(on2).pos.y, 1.7f);
  auto txn = A().doc().transact();
  // Reads the record back from the document, because a move has to update it and the sidecar
  // alike.
  auto stored = client::model::read_record<vn::ViolinStampData>(A().doc(), txn, "violin_stamps_map", on0);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, moved);
}

// ---------------------------------------------------------------------------------------------
// Notation dial and magic pen

TEST_F(StringTools, NotationCommitsJoinWithin500msAndKeepTheStamp) {
  // With no dial open there is no position to place at, so the commit returns nothing.
  EXPECT_EQ(app::commit_notation_symbol(A(), shared::model::NotationSymbol::Coda), std::nullopt);
  later();
  app::open_notation_dial(A(), 1, {0.2f, 0.3f});
  const auto a = app::commit_notation_symbol(A(), shared::model::NotationSymbol::Fermata);
  ASSERT_TRUE(a);
  EXPECT_FALSE(app::strings(A()).notation.is_open());
  EXPECT_EQ(A().selection, SelectedItem(SelectedKind::NotationStamp, *a));
  // 300 ms after the first commit, so the second symbol joins its step and the undo depth stays at
  // 1.
  clock_->advance(300ms);
  app::open_notation_dial(A(), 1, {0.6f, 0.3f});
  ASSERT_TRUE(app::commit_notation_symbol(A(), shared::model::NotationSymbol::Segno));
  EXPECT_EQ(steps(), 1u);

  later();
  // Opened on an existing stamp, the dial replaces the symbol and returns the same id; the page is
  // kept.
  app::open_notation_dial_on(A(), *a, 1, {0.2f, 0.3f});
  EXPECT_EQ(app::commit_notation_symbol(A(), shared::model::NotationSymbol::Trill), a);
  const auto& st = A().sidecar().notation_stamps.at(*a);
  EXPECT_EQ(st.symbol, shared::model::NotationSymbol::Trill);
  EXPECT_EQ(st.page_index, 1);

  // The stamp to edit does not exist, so the commit places a new one under a new id.
  app::open_notation_dial_on(A(), "notation-gone", 0, {0.5f, 0.5f});
  const auto fresh = app::commit_notation_symbol(A(), shared::model::NotationSymbol::Coda);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, "notation-gone");
}

TEST_F(StringTools, MagicPenHandBackAndEraserDelegation) {
  auto& s = app::strings(A());
  // The pen is idle and has delegated nothing, so there is no action to finish.
  EXPECT_FALSE(app::finish_magic_pen(A(), T::Notation, std::nullopt));
  s.magic_pen.phase = app::MagicPenSession::Delegating{.tool = T::Eraser};
  A().current_tool = T::Eraser;
  // Each call stands for one frame: the press, the release, then a quiet frame in which the pen
  // takes the tool back.
  app::magic_pen_upkeep(A(), {.any_down = true, .pressed = true});
  app::magic_pen_upkeep(A(), {.released = true});
  EXPECT_EQ(A().current_tool, T::Eraser);  // finishes on the frame after the release
  app::magic_pen_upkeep(A(), {});
  EXPECT_TRUE(s.magic_pen.idle());
  EXPECT_EQ(A().current_tool, T::MagicPen);
  // The pen's own switch back is noted as well, so it does not look like a tool change made by the
  // user.
  EXPECT_EQ(A().last_noted_tool, T::MagicPen);

  s.magic_pen.phase = app::MagicPenSession::Delegating{.tool = T::Notation};
  A().selection = SelectedItem(SelectedKind::Stroke, "x");
  // Finishing with a mark remembers it as the pen's placed mark, clears the selection and holds
  // the pointer.
  EXPECT_TRUE(app::finish_magic_pen(A(), T::Notation, SelectedItem(SelectedKind::NotationStamp, "n")));
  EXPECT_EQ(app::markup(A()).magic_pen_placed, SelectedItem(SelectedKind::NotationStamp, "n"));
  EXPECT_FALSE(A().selection);
  EXPECT_TRUE(s.magic_pen.hold);

  app::set_magic_pen_tools(A(), {T::Notation, T::Barre});
  EXPECT_EQ(A().history().config.magic_pen_tools, (std::vector<std::string>{"notation", "barre"}));
  // The stored list keeps both tools as names, but with false the barre is left out of the active
  // ones.
  EXPECT_EQ(app::active_magic_pen_tools(A(), false), (client::magic_pen::ToolList{T::Notation}));
}

TEST_F(StringTools, MagicPenMoverAndToolChanges) {
  auto& s = app::strings(A());
  // A click without a drag that selected something keeps the mover delegated.
  s.magic_pen.phase = app::MagicPenSession::Delegating{.tool = T::Mover};
  A().current_tool = T::Mover;
  app::magic_pen_upkeep(A(), {.any_down = true, .pressed = true});
  app::magic_pen_upkeep(A(), {.released = true});
  // The selection appears after the release and before the next upkeep, which is the moment the
  // pen decides whether the mover is done.
  A().selection = SelectedItem(SelectedKind::Stroke, "x");
  app::magic_pen_upkeep(A(), {});
  auto* d = std::get_if<app::MagicPenSession::Delegating>(&s.magic_pen.phase);
  ASSERT_TRUE(d);
  // The gesture flags are reset, so the next press starts afresh instead of counting as part of
  // the finished click.
  EXPECT_FALSE(d->pressed || d->dragged || d->done);
  // Then a drag: finished once released.
  app::magic_pen_upkeep(A(), {.any_down = true, .pressed = true});
  app::magic_pen_upkeep(A(), {.any_down = true, .dragging = true});
  app::magic_pen_upkeep(A(), {.released = true});
  app::magic_pen_upkeep(A(), {});
  EXPECT_TRUE(s.magic_pen.idle());
  EXPECT_EQ(A().current_tool, T::MagicPen);

  // The user arms another tool: the pen resets and forgets what it placed.
  app::markup(A()).magic_pen_placed = SelectedItem(SelectedKind::NotationStamp, "n");
  s.magic_pen.phase = app::MagicPenSession::Dial{};
  // The pen is in its dial phase but the current tool is no longer the pen, which the upkeep
  // treats as the user leaving it.
  A().current_tool = T::Text;
  app::magic_pen_upkeep(A(), {});
  EXPECT_TRUE(s.magic_pen.idle());
  EXPECT_FALSE(app::markup(A()).magic_pen_placed);

  // Escape on the open dial resets it and holds the pointer.
  A().current_tool = T::MagicPen;
  s.magic_pen.phase = app::MagicPenSession::Dial{};
  // The button is still down when Escape arrives, so the hold stays set until a frame with nothing
  // pressed clears it.
  app::magic_pen_upkeep(A(), {.any_down = true, .escape = true});
  EXPECT_TRUE(s.magic_pen.idle());
  EXPECT_TRUE(s.magic_pen.hold);
  app::magic_pen_upkeep(A(), {});
  EXPECT_FALSE(s.magic_pen.hold);
}

// The pen's page code leaves the barre's second point; the next upkeep hands the dial the barre
// from the press point to it (not a dial centre), with no stored barre to edit.
TEST_F(StringTools, MagicPenHandsItsBarreToTheDial) {
  auto& s = app::strings(A());
  auto& dial = s.barre_dial;
  // A leftover id from an earlier edit. It has to survive the first upkeep and be cleared once the
  // dial receives the new barre.
  dial.edited_id = "barre-old";
  A().current_tool = T::Barre;
  s.magic_pen.phase = app::MagicPenSession::Delegating{.center = {0.25f, 0.5f}, .page = 2, .tool = T::Barre};
  app::magic_pen_upkeep(A(), {});
  EXPECT_FALSE(dial.pending);  // no anchor yet: nothing to label
  EXPECT_EQ(dial.edited_id, "barre-old");

  std::get<app::MagicPenSession::Delegating>(s.magic_pen.phase).anchor = shared::model::PagePoint{0.6f, 0.5f};
  // Cleared first, so the check below proves that this upkeep asked for the repaint.
  app::markup(A()).repaint_requested = false;
  app::magic_pen_upkeep(A(), {});
  ASSERT_TRUE(dial.pending);
  // The barre runs from the press point stored as the delegation's center to the anchor, on the
  // delegation's page 2.
  EXPECT_EQ(*dial.pending, (client::barre_label::PendingBarre{2, {0.25f, 0.5f}, {0.6f, 0.5f}}));
  EXPECT_FALSE(dial.edited_id);
  EXPECT_TRUE(app::markup(A()).repaint_requested);
  auto* d = std::get_if<app::MagicPenSession::Delegating>(&s.magic_pen.phase);
  ASSERT_TRUE(d);  // still the barre's action until the dial ends it
  EXPECT_FALSE(d->anchor);
  EXPECT_EQ(A().current_tool, T::Barre);

  // The anchor is used once: the next frames leave the dial as it is.
  dial.pending->end = {0.7f, 0.5f};
  // The end was just changed to 0.7 by hand; an anchor used a second time would put it back to
  // 0.6.
  app::magic_pen_upkeep(A(), {});
  EXPECT_EQ(dial.pending->end, (shared::model::PagePoint{0.7f, 0.5f}));

  // The dial's pick ends the action and the pen takes the barre as its placed mark.
  app::close_barre_dial(A());
  // The dial is closed before the pen finishes. Finishing restores the pen as the current tool and
  // records the new barre.
  EXPECT_TRUE(app::finish_magic_pen(A(), T::Barre, SelectedItem(SelectedKind::Barre, "barre-new")));
  EXPECT_TRUE(s.magic_pen.idle());
  EXPECT_EQ(A().current_tool, T::MagicPen);
  EXPECT_EQ(app::markup(A()).magic_pen_placed, SelectedItem(SelectedKind::Barre, "barre-new"));
}

TEST_F(StringTools, BarreDialCloses) {
  auto& d = app::strings(A()).barre_dial;
  d.edited_id = "barre-1";
  d.center = client::barre_label::ScreenPoint{1, 2};
  app::close_barre_dial(A());
  // Compares with a default state, so closing must reset all of the dial's compared fields, not
  // only the two set here.
  EXPECT_EQ(d, client::barre_label::BarreDialState{});
}

}  // namespace
