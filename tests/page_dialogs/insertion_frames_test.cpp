// Blank pages put in front of a 1,000-page score on a slow disk while whole application frames
// keep running: the window goes on drawing (the "Adding pages…" window over a blocked board), the
// marks move once, and the score, its backup and its annotation file are whole when the toast comes.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <future>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/leaving.h"
#include "client/actions/update_actions.h"
#include "client/app/status_message.h"
#include "client/comments/panel_actions.h"
#include "client/pdf_merge/insertion.h"
#include "client/pdf_merge/merge.h"
#include "client/sidecar/sidecar_file.h"
#include "client/ui/export/page_dialogs.h"
#include "tests/app/fixture.h"
#include "tests/harness/shell_rig.h"
#include "tests/page_dialogs/refused_keys.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"
#include "tests/pdf/pdfium_helpers.h"
#include "shared/sys/atomic_write.h"

namespace {

using namespace std::chrono_literals;
namespace pm = client::pdf_merge;
namespace bm = client::ui::blank_modal;
using Clock = std::chrono::steady_clock;

// The score's write waits until the returned promise is kept (30 s at most; a promise dropped lets
// the worker go).
[[nodiscard]] std::promise<void> hold_score_write(client::app::PdfViewerApp& app) {
  std::promise<void> go;
  app.insertion.files.write_pdf = [released = go.get_future().share()](const std::filesystem::path& p,
                                                                       std::span<const uint8_t> bytes) {
    (void)released.wait_for(std::chrono::seconds(30));
    return shared::sys::atomic_write(p.string(), bytes);
  };
  return go;
}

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
  // A disk that takes its time: the score's write waits until the test lets it go.
  std::promise<void> go = hold_score_write(app);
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
  // While the write is held, frames go on: the window draws the progress and takes no edit.
  for (int i = 0; i < 3000 && !(shown && blocked); ++i) {
    frame();
    if (!h.texts("Adding pages\u2026").empty() && !h.texts("3 pages").empty()) shown = true;
    if (client::app::input_blocked(app)) blocked = true;
  }
  EXPECT_TRUE(app.insertion.running) << "the insertion ended inside a frame";
  EXPECT_EQ(app_test::read_file(score), original);
  go.set_value();
  for (int i = 0; i < 3000 && !added(); ++i) frame();
  ASSERT_TRUE(added()) << (client::app::visible_status(app) ? client::app::visible_status(app)->text : "no message");
  for (int i = 0; i < 10; ++i) frame();
  std::printf("the longest frame while the pages went in: %.1f ms\n", longest);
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

// Closing the window, or Restart Now, while the worker writes the score: the Quit waits, the
// window goes on drawing, and it closes (the restart starts the new version) once the files are
// whole and the marks moved.
TEST(InsertionFrames, CloseWhileItRunsWaitsForIt) {
  for (const bool restart : {false, true}) {
    harness::FrameHarness h(800, 600);
    auto shell = harness::sandboxed_shell(h);
    auto& app = shell->app();
    const auto dir = app.session_folder();
    const auto score = dir / "score.pdf";
    app_test::write_file(score, fixtures::big_score_pdf(10));
    client::app::open_file_path(app, score);
    ASSERT_TRUE(app.pdf_bytes());
    app.write_one_step(shared::model::StrokeData{"first", "ana", 0, {{0.5f, 0.5f}}, {}, 2});
    std::promise<void> go = hold_score_write(app);
    std::vector<std::string> started;
    app.services().executable_path = "/opt/cantelior/client";
    app.services().start_process = [&](const std::string& p) {
      started.push_back(p);
      return true;
    };
    h.frame(*shell);
    pm::apply_insert_blank(app, 2, {255, 255, 255}, false);
    if (restart) EXPECT_FALSE(client::app::restart_into_new_version(app));
    else EXPECT_FALSE(shell->close_requested());
    EXPECT_TRUE(app.insertion.running) << "the Quit waited inside the frame";
    h.frame(*shell);
    EXPECT_FALSE(h.ctx().requests.close);
    EXPECT_FALSE(h.texts("Adding pages\u2026").empty());
    EXPECT_TRUE(started.empty());
    go.set_value();
    for (int i = 0; i < 6000 && !h.ctx().requests.close; ++i) {
      h.frame(*shell);
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(h.ctx().requests.close);
    EXPECT_TRUE(shell->close_requested());
    EXPECT_EQ(started, restart ? std::vector<std::string>{"/opt/cantelior/client"} : std::vector<std::string>{});
    EXPECT_EQ(fixtures::reopen(app_test::read_file(score)).pages, 12);
    auto saved = client::sidecar::read_sidecar_file(dir / "score.vemu");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state.strokes.at("first").page_index, 2);
  }
}

// While the pages go in, every key the worker refuses says why instead of nothing; keys that still
// work say nothing.
TEST(InsertionFrames, RefusedKeysSayWhy) {
  harness::FrameHarness h(800, 600);
  auto shell = harness::sandboxed_shell(h);
  auto& app = shell->app();
  const auto score = app.session_folder() / "score.pdf";
  app_test::write_file(score, fixtures::big_score_pdf(10));
  client::app::open_file_path(app, score);
  app.write_one_step(shared::model::StrokeData{"first", "ana", 0, {{0.5f, 0.5f}}, {}, 2});
  std::promise<void> go = hold_score_write(app);
  h.frame(*shell);
  pm::apply_insert_blank(app, 2, {255, 255, 255}, false);
  ASSERT_TRUE(app.insertion.running);
  refused_keys::check_refused_keys(
      app, h, [&] { h.frame(*shell); },
      [&] {
        auto* s = client::app::visible_status(app);
        return s ? s->text : std::string();
      },
      "Wait until the pages are added");
  EXPECT_TRUE(client::sidecar::SidecarState::from_doc(app.doc()).strokes.contains("first"));  // not undone
  go.set_value();
  for (int i = 0; i < 6000 && app.insertion.running; ++i) {
    h.frame(*shell);
    std::this_thread::sleep_for(5ms);
  }
}

// A score open in the shell whose insertions write the score file only when the test lets them
// (30 s at most; a hold dropped, by `hold` or at the end, lets its worker go): the worker is held
// while frames run.
struct HeldInsertion {
  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  std::filesystem::path dir, score;
  std::promise<void> go;

  explicit HeldInsertion(float w = 1280, float hgt = 800) : h(w, hgt), shell(harness::sandboxed_shell(h, "ana")) {
    dir = app().session_folder();
    score = dir / "score.pdf";
    app_test::write_file(score, fixtures::big_score_pdf(10));
    client::app::open_file_path(app(), score);
    hold();
  }
  client::app::PdfViewerApp& app() { return shell->app(); }
  void hold() { go = hold_score_write(app()); }
  void release() { go.set_value(); }
  std::string status() {
    auto* s = client::app::visible_status(app());
    return s ? s->text : "";
  }
  // Frames until the toast reads `text` (30 s at most).
  bool frames_until_status(const std::string& text) {
    const auto deadline = Clock::now() + 30s;
    while (status() != text && Clock::now() < deadline) {
      h.frame(*shell);
      std::this_thread::sleep_for(5ms);
    }
    return status() == text;
  }
  void click(ImVec2 at) {
    h.click(at.x, at.y);
    for (int i = 0; i < 4; ++i) h.frame(*shell);
  }
  // Live textures named with `prefix`, the one placeholder every page shares left out.
  size_t live_textures(std::string_view prefix) {
    size_t n = 0;
    for (const auto& [id, e] : h.textures().live()) n += e.name.starts_with(prefix) && !e.name.ends_with("_ph");
    return n;
  }
};

// The comments panel is its own window, above the page dialogs' shield: while the worker writes
// the score, the panel Ctrl+M opens takes no click on its Delete; after the insertion the
// annotation file and the document agree.
TEST(InsertionFrames, TheCommentsPanelTakesNoEditWhileTheWorkerRuns) {
  HeldInsertion t;
  auto& app = t.app();
  shared::model::CommentData mine = app_test::comment("c1", "breathe here");
  app.write_one_step(mine);
  ASSERT_EQ(client::app::save_annotations_action(app, false), client::app::SaveOutcome::Saved);
  app.status.comments.show_comments_panel = true;
  for (int i = 0; i < 3; ++i) t.h.frame(*t.shell);
  ASSERT_FALSE(t.h.texts("Delete").empty());
  const ImVec2 del = t.h.texts("Delete")[0]->rect.center();
  app.status.comments.show_comments_panel = false;
  t.h.frame(*t.shell);

  pm::apply_insert_blank(app, 1, {255, 255, 255}, true);
  t.h.frame(*t.shell);
  ASSERT_TRUE(app.insertion.running);
  t.h.tap(harness::Key::M, {.ctrl = true});
  for (int i = 0; i < 3; ++i) t.h.frame(*t.shell);
  ASSERT_TRUE(app.status.comments.show_comments_panel);
  ASSERT_FALSE(t.h.texts("Delete").empty());
  t.click(del);
  t.click(del);  // "Confirm?" where "Delete" was
  ASSERT_TRUE(app.insertion.running);
  t.release();
  ASSERT_TRUE(t.frames_until_status("Added 1 page")) << t.status();

  ASSERT_TRUE(t.shell->close_requested());
  auto saved = client::sidecar::read_sidecar_file(t.dir / "score.vemu");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->state.comments, client::sidecar::SidecarState::from_doc(app.doc()).comments);
  EXPECT_EQ(saved->state.comments.size(), 1u);
}

// An edit open in the panel when the worker starts: its Enter saves nothing while the worker runs,
// and says why; the editor stays open with the text.
TEST(InsertionFrames, AnEditOpenInThePanelSavesNothingWhileTheWorkerRuns) {
  HeldInsertion t;
  auto& app = t.app();
  app.write_one_step(app_test::comment("c1", "breathe"));
  app.status.comments.show_comments_panel = true;
  t.h.frame(*t.shell);
  client::app::begin_panel_edit(app, app.sidecar().comments.at("c1"));
  for (int i = 0; i < 3; ++i) t.h.frame(*t.shell);
  t.h.type(" here");
  t.h.frame(*t.shell);
  pm::apply_insert_blank(app, 1, {255, 255, 255}, true);
  // The progress window takes the focus as it appears; the editor asks for it back.
  for (int i = 0; i < 10 && (i < 2 || ImGui::GetActiveID() == 0); ++i) t.h.frame(*t.shell);
  ASSERT_NE(ImGui::GetActiveID(), 0u);
  t.h.tap(harness::Key::Enter);
  for (int i = 0; i < 3; ++i) t.h.frame(*t.shell);
  EXPECT_EQ(client::sidecar::SidecarState::from_doc(app.doc()).comments.at("c1").text, "breathe");
  EXPECT_EQ(t.status(), "Wait until the pages are added");
  EXPECT_EQ(app.status.comments.panel_edit_comment_id, "c1");
  t.release();
  ASSERT_TRUE(t.frames_until_status("Added 1 page")) << t.status();
}

// A mark that reaches the document while the worker writes the annotation file is not in that
// file: the document counts as unsaved, and the Quit writes it.
TEST(InsertionFrames, AMarkMadeWhileTheWorkerRunsStaysUnsavedUntilWritten) {
  HeldInsertion t;
  auto& app = t.app();
  pm::apply_insert_blank(app, 2, {255, 255, 255}, false);
  t.h.frame(*t.shell);
  ASSERT_TRUE(app.insertion.running);
  app.write_one_step(shared::model::StrokeData{"late", "ana", 0, {{0.5f, 0.5f}}, {}, 2});
  t.release();
  ASSERT_TRUE(t.frames_until_status("Added 2 pages")) << t.status();
  EXPECT_TRUE(app.changed_since_saved());
  ASSERT_TRUE(t.shell->close_requested());
  auto saved = client::sidecar::read_sidecar_file(t.dir / "score.vemu");
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->state.strokes.contains("late"));
  EXPECT_EQ(saved->state.strokes.at("late").page_index, 2);  // moved with the pages put in front
}

// A file dropped on the window while the worker runs: the frame does not wait for the worker, the
// drop is refused with a word, and when the insertion ends the add-pages previews are released.
TEST(InsertionFrames, ADropWhileTheWorkerRunsIsRefusedAndThePreviewsAreReleased) {
  HeldInsertion t;
  auto& app = t.app();
  const auto source = t.dir / "more.pdf";
  app_test::write_file(source, fixtures::pages_pdf(3));
  const auto other = t.dir / "other.pdf";
  app_test::write_file(other, fixtures::pages_pdf(2));
  const size_t before = t.live_textures("merge_preview_");
  pm::open_merge_source(app, source);
  for (int i = 0; i < 1000 && (app.document.pages.merge_page_count < 3 || t.live_textures("merge_preview_") < 3);
       ++i) {
    t.h.frame(*t.shell);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(t.live_textures("merge_preview_"), before + 3);
  ASSERT_TRUE(pm::apply_merge(app));
  t.h.frame(*t.shell);

  t.h.ctx().dropped_files.push_back(other.string());
  t.h.frame(*t.shell);
  EXPECT_TRUE(app.insertion.running) << "the drop waited for the worker";
  EXPECT_EQ(t.status(), "Wait until the pages are added");
  EXPECT_EQ(app.current_path, t.score);
  t.release();
  ASSERT_TRUE(t.frames_until_status("Added 3 pages")) << t.status();
  EXPECT_FALSE(app.document.add_pages_open);
  EXPECT_EQ(t.live_textures("merge_preview_"), before);
  EXPECT_EQ(app.current_path, t.score);
}

// A Quit while the worker runs closes the window when that insertion ends, whichever way it ends,
// and a later insertion's end closes nothing.
TEST(InsertionFrames, AQuitPutOffClosesWhenItsInsertionEndsAndNeverLater) {
  HeldInsertion t(800, 600);
  auto& app = t.app();
  const auto other = t.dir / "other.pdf";
  app_test::write_file(other, fixtures::pages_pdf(2));
  pm::apply_insert_blank(app, 1, {255, 255, 255}, true);
  t.h.frame(*t.shell);
  EXPECT_FALSE(t.shell->close_requested());
  t.h.ctx().dropped_files.push_back(other.string());
  t.h.frame(*t.shell);
  EXPECT_FALSE(t.h.ctx().requests.close);
  t.release();
  pm::wait_for_splice(app);  // ended outside the frame
  t.h.frame(*t.shell);
  EXPECT_TRUE(t.h.ctx().requests.close);
  EXPECT_EQ(fixtures::reopen(app_test::read_file(t.score)).pages, 11);

  t.h.ctx().requests.close = false;
  t.hold();
  pm::apply_insert_blank(app, 1, {255, 255, 255}, true);
  t.release();
  ASSERT_TRUE(t.frames_until_status("Added 1 page")) << t.status();
  for (int i = 0; i < 3; ++i) t.h.frame(*t.shell);
  EXPECT_FALSE(t.h.ctx().requests.close);
}

// A Quit put off for the worker says so in the progress window; a failed write ends the wait
// without closing and shows its message (the score stays whole), and the next Quit leaves.
TEST(InsertionFrames, AQuitPutOffSaysSoAndAFailureEndsTheWait) {
  HeldInsertion t(800, 600);
  auto& app = t.app();
  std::promise<void> go;
  app.insertion.files.write_pdf = [released = go.get_future().share()](const std::filesystem::path&,
                                                                       std::span<const uint8_t>) {
    (void)released.wait_for(std::chrono::seconds(30));
    return shared::Status<std::string>(shared::unexpected(std::string("No space left on device")));
  };
  pm::apply_insert_blank(app, 1, {255, 255, 255}, true);
  t.h.frame(*t.shell);
  EXPECT_FALSE(t.h.texts("Adding pages\u2026").empty());
  EXPECT_TRUE(t.h.texts(client::ui::kQuitWhenDone).empty()) << "no Quit asked yet";
  EXPECT_FALSE(t.shell->close_requested());
  t.h.frame(*t.shell);
  EXPECT_FALSE(t.h.texts(client::ui::kQuitWhenDone).empty());
  go.set_value();
  ASSERT_TRUE(t.frames_until_status("Could not save the merged PDF: No space left on device")) << t.status();
  for (int i = 0; i < 3; ++i) t.h.frame(*t.shell);
  EXPECT_FALSE(t.h.ctx().requests.close);
  EXPECT_TRUE(client::app::failure_showing(app));
  EXPECT_EQ(fixtures::reopen(app_test::read_file(t.score)).pages, 10);
  EXPECT_TRUE(t.shell->close_requested());
}

}  // namespace
