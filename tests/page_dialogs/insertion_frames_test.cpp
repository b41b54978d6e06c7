// Blank pages put in front of a 1,000-page score on a slow disk while whole application frames
// keep running: the window goes on drawing (the "Adding pages…" window over a blocked board), the
// marks move once, and the score, its backup and its annotation file are whole when the toast comes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "client/actions/documents.h"
#include "client/app/status_message.h"
#include "client/pdf_merge/insertion.h"
#include "client/pdf_merge/merge.h"
#include "client/sidecar/sidecar_file.h"
#include "tests/app/fixture.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/pdfium_helpers.h"
#include "shared/sys/atomic_write.h"

namespace {

using namespace std::chrono_literals;
namespace pm = client::pdf_merge;
namespace bm = client::ui::blank_modal;
using Clock = std::chrono::steady_clock;

TEST(InsertionFrames, ThreeBlankPagesIntoAThousandPageScoreKeepTheWindowDrawing) {
  harness::FrameHarness h(1280, 800);
  auto shell = harness::sandboxed_shell(h);
  auto& app = shell->app();
  const auto dir = app.session_folder();
  const auto score = dir / "score.pdf";
  const auto original = fixtures::big_score_pdf(1000);
  app_test::write_file(score, original);
  client::app::open_file_path(app, score);
  ASSERT_TRUE(app.pdf_bytes());
  app.write_one_step(shared::model::StrokeData{"first", "ana", 0, {{0.5f, 0.5f}}, {}, 2});
  app.write_one_step(shared::model::StrokeData{"last", "ana", 999, {{0.5f, 0.5f}}, {}, 2});
  // A slow disk: the score's write takes a quarter of a second.
  app.insertion.files.write_pdf = [](const std::filesystem::path& p, std::span<const uint8_t> bytes) {
    std::this_thread::sleep_for(250ms);
    return shared::sys::atomic_write(p.string(), bytes);
  };
  // Frames on a clock that keeps pace with the real one, so the page stream's watchdog sees time
  // as it passes; each frame's own time is measured.
  double longest = 0;
  auto frame = [&](const std::function<void()>& before = {}) {
    const auto t0 = Clock::now();
    if (before) before();
    h.frame(*shell, 16ms);
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(10ms);
  };
  for (int i = 0; i < 20; ++i) frame();
  longest = 0;
  const size_t reading = app.room_sync.current_page;

  frame([&] {
    pm::open_insert_blank_modal(app);
    pm::carry_out_blank_choice(app, {bm::BlankModalChoice::Confirm{{255, 255, 255}, bm::InsertPosition::Prepend, 3}});
  });
  bool shown = false, blocked = false;
  auto added = [&] {
    auto* s = client::app::visible_status(app);
    return s && s->text == "Added 3 pages";
  };
  for (int i = 0; i < 3000 && !added(); ++i) {
    frame();
    if (!h.texts("Adding pages\u2026").empty() && !h.texts("3 pages").empty()) shown = true;
    if (client::app::input_blocked(app)) blocked = true;
  }
  ASSERT_TRUE(added()) << (client::app::visible_status(app) ? client::app::visible_status(app)->text : "no message");
  for (int i = 0; i < 10; ++i) frame();
  std::printf("the longest frame while the pages went in: %.1f ms\n", longest);
  EXPECT_LT(longest, 100.0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(client::app::input_blocked(app));

  // The marks moved once, with the view and the room's record.
  const auto marks = client::sidecar::SidecarState::from_doc(app.doc()).strokes;
  EXPECT_EQ(marks.at("first").page_index, 3);
  EXPECT_EQ(marks.at("last").page_index, 1002);
  EXPECT_EQ(pm::read_page_shift(app.doc()), (std::pair<uint64_t, uint64_t>{1, 3}));
  EXPECT_EQ(app.room_sync.current_page, reading + 3);
  EXPECT_FALSE(app.changed_since_saved());
  // The files are whole: the new score, the backup of the old one, the annotation file with the
  // moved marks and the new score inside.
  const auto on_disk = app_test::read_file(score);
  EXPECT_EQ(fixtures::reopen(on_disk).pages, 1003);
  EXPECT_EQ(on_disk, *app.pdf_bytes());
  EXPECT_EQ(app_test::read_file(dir / "score.bak.pdf"), original);
  auto saved = client::sidecar::read_sidecar_file(dir / "score.vemu");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->state.strokes.at("first").page_index, 3);
  EXPECT_EQ(saved->state.strokes.at("last").page_index, 1002);
  ASSERT_TRUE(saved->state.embedded_pdf);
  EXPECT_EQ(*saved->state.embedded_pdf, on_disk);
}

// Closing the window while the worker writes the score: the close waits, the window goes on
// drawing, and it closes once the files are whole and the marks moved.
TEST(InsertionFrames, CloseWhileItRunsWaitsForIt) {
  harness::FrameHarness h(800, 600);
  auto shell = harness::sandboxed_shell(h);
  auto& app = shell->app();
  const auto dir = app.session_folder();
  const auto score = dir / "score.pdf";
  app_test::write_file(score, fixtures::big_score_pdf(10));
  client::app::open_file_path(app, score);
  ASSERT_TRUE(app.pdf_bytes());
  app.write_one_step(shared::model::StrokeData{"first", "ana", 0, {{0.5f, 0.5f}}, {}, 2});
  // The score's write waits for the test (2 s at most).
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  app.insertion.files.write_pdf = [released](const std::filesystem::path& p, std::span<const uint8_t> bytes) {
    (void)released.wait_for(std::chrono::seconds(2));
    return shared::sys::atomic_write(p.string(), bytes);
  };
  h.frame(*shell);
  pm::apply_insert_blank(app, 2, {255, 255, 255}, false);
  EXPECT_FALSE(shell->close_requested());
  h.frame(*shell);
  EXPECT_FALSE(h.ctx().requests.close);
  EXPECT_FALSE(h.texts("Adding pages\u2026").empty());
  go.set_value();
  for (int i = 0; i < 6000 && !h.ctx().requests.close; ++i) {
    h.frame(*shell);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(h.ctx().requests.close);
  EXPECT_TRUE(shell->close_requested());
  EXPECT_EQ(fixtures::reopen(app_test::read_file(score)).pages, 12);
  auto saved = client::sidecar::read_sidecar_file(dir / "score.vemu");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->state.strokes.at("first").page_index, 2);
}

}  // namespace
