// Page insertion on the application object: both entry points, the completion's moves, files,
// room message and toasts, the add-pages source and the new blank score.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <utility>

#include "../app/fixture.h"
#include "../pdf/fixtures.h"
#include "../pdf/pdfium_helpers.h"
#include "client/pdf_merge/insertion.h"
#include "client/sidecar/sidecar_file.h"

namespace {

using namespace app_test;
namespace pm = client::pdf_merge;
namespace m = shared::model;
using shared::pdf::Rgb;

constexpr Rgb kPaper{250, 246, 238};

// Each case starts with a ten-page score opened from disk, three strokes on it and the view on
// page index 4. Insertions run on a worker, so a case has to call wait_for_splice before it looks
// at the result.
class Insertion : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The cases that go through a file dialog turn this off again.
    app->document.headless = true;
    original = fixtures::pages_pdf(10, 612, 792);
    write_file(score(), original);
    ca::open_file_path(*app, score());
    ASSERT_TRUE(app->pdf_bytes());
    // The "edge" stroke lies far beyond the ten pages on purpose: 65534 is one below the largest
    // uint16_t, so a shift that wrapped around would show.
    for (auto [id, page] : std::vector<std::pair<std::string, uint16_t>>{{"first", 0}, {"last", 9}, {"edge", 65534}})
      app->write_one_step(m::StrokeData{id, "ana", page, {{0.5f, 0.5f}}, {}, 2});
    app->room_sync.current_page = 4;
  }
  fs::path score() const { return doc("score.pdf"); }
  // Reads the strokes from the live document, not from the annotation file, so it shows moves that
  // were not saved.
  std::map<std::string, uint16_t> stroke_pages() {
    std::map<std::string, uint16_t> out;
    for (auto& [id, s] : client::sidecar::SidecarState::from_doc(app->doc()).strokes) out[id] = s.page_index;
    return out;
  }
  // Joins the record as "sequence:pages", so "1:3" is the first shift, by three pages; no record
  // gives nullopt.
  std::optional<std::string> shift_record() {
    auto r = pm::read_page_shift(app->doc());
    if (!r) return std::nullopt;
    return std::to_string(r->first) + ":" + std::to_string(r->second);
  }
  // Counts the pages in the file itself; cases compare this with pdf_bytes(), the copy in memory,
  // because the two can differ after a failure.
  int pages_on_disk() { return fixtures::reopen(read_file(score())).pages; }

  std::vector<uint8_t> original;
};

TEST_F(Insertion, BlankPagesInFrontMoveMarksViewAndRecordAndBackUpOnce) {
  pm::apply_insert_blank(*app, 3, kPaper, false);
  pm::wait_for_splice(*app);
  // Marks move by the three pages put in front: 0 becomes 3 and 9 becomes 12. 65534 + 3 does not
  // fit a uint16_t, so "edge" stops at 65535 instead of wrapping to 1.
  EXPECT_EQ(stroke_pages(), (std::map<std::string, uint16_t>{{"edge", 65535}, {"first", 3}, {"last", 12}}));
  // The view follows the page it was showing: index 4 is now index 7, and a scroll there is
  // requested.
  EXPECT_EQ(app->room_sync.current_page, 7u);
  EXPECT_EQ(app->room_sync.scroll_to_page, 7u);
  EXPECT_EQ(shift_record(), "1:3");
  EXPECT_EQ(app->room_sync.last_page_shift_seq, 1u);
  EXPECT_EQ(status_text(), "Added 3 pages");
  // The move of the marks cannot be undone; undoing it alone would put them on the wrong pages of
  // a score that stays longer.
  EXPECT_FALSE(app->undo());
  EXPECT_EQ(pages_on_disk(), 13);
  EXPECT_EQ(fixtures::reopen(*app->pdf_bytes()).pages, 13);
  EXPECT_EQ(read_file(doc("score.bak.pdf")), original);
  // The annotation file holds the moved marks and embeds the new score.
  auto saved = client::sidecar::read_sidecar_file(doc("score.vemu"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->state.strokes.at("first").page_index, 3);
  ASSERT_TRUE(saved->state.embedded_pdf);
  EXPECT_EQ(*saved->state.embedded_pdf, *app->pdf_bytes());

  pm::apply_insert_blank(*app, 2, kPaper, false);

  pm::wait_for_splice(*app);
  // The sequence goes up by one, while the second number is this insertion's own count, 2, not the
  // total of 5.
  EXPECT_EQ(shift_record(), "2:2");
  EXPECT_EQ(stroke_pages().at("first"), 5);
  EXPECT_EQ(pages_on_disk(), 15);
  // The second insertion leaves the backup alone: it still holds the original ten pages, not the
  // thirteen in between.
  EXPECT_EQ(read_file(doc("score.bak.pdf")), original);
}

TEST_F(Insertion, AppendingMovesNothingButStillReports) {
  pm::apply_insert_blank(*app, 1, kPaper, true);
  pm::wait_for_splice(*app);
  // Pages added at the end leave the existing indices valid, so there is no move, no scroll
  // request and no shift record for others to follow.
  EXPECT_EQ(stroke_pages(), (std::map<std::string, uint16_t>{{"edge", 65534}, {"first", 0}, {"last", 9}}));
  EXPECT_EQ(app->room_sync.current_page, 4u);
  EXPECT_EQ(app->room_sync.scroll_to_page, std::nullopt);
  EXPECT_EQ(shift_record(), std::nullopt);
  EXPECT_EQ(status_text(), "Added 1 page");
  EXPECT_EQ(pages_on_disk(), 11);
}

TEST_F(Insertion, BlankPagesTakeTheFirstPageSizeWhenItHasOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<std::array<float, 2>> sizes;
    std::array<float, 2> want;
  };
  // Only the first page's size counts, and only if both sides are finite and above zero; otherwise
  // 612 by 792 is used. The last row shows that a later page's size is ignored.
  for (const Case& c : std::vector<Case>{{{}, {612, 792}},
                                         {{{0, 0}}, {612, 792}},
                                         {{{nan, 792}}, {612, 792}},
                                         {{{595.28f, -1}}, {612, 792}},
                                         {{{595.28f, 841.89f}, {10, 10}}, {595.28f, 841.89f}}}) {
    // Each round adds a page to the same score, so the count is compared with the round before and
    // not with ten.
    const auto before = *app->pdf_bytes();
    app->document.pages.page_sizes = c.sizes;
    pm::apply_insert_blank(*app, 1, kPaper, true);
    pm::wait_for_splice(*app);
    auto r = fixtures::reopen(*app->pdf_bytes());
    ASSERT_EQ(r.pages, fixtures::reopen(before).pages + 1);
    // The new page is the last one because the insertion appends.
    EXPECT_NEAR(r.sizes.back()[0], c.want[0], 0.01);
    EXPECT_NEAR(r.sizes.back()[1], c.want[1], 0.01);
  }
}

TEST_F(Insertion, RefusedRequestsAndReadOnlyChangeNothing) {
  // The two counts lie just outside the accepted range of 1 to 100.
  for (size_t count : {size_t{0}, size_t{101}}) {
    pm::apply_insert_blank(*app, count, kPaper, false);
    pm::wait_for_splice(*app);
    EXPECT_EQ(pages_on_disk(), 10);
    EXPECT_TRUE(ca::failure_showing(*app));
  }
  // The toast left over is from the loop's last round, the request for 101 pages.
  const shared::pdf::BlankPdfError too_many{shared::pdf::BlankPdfError::Kind::TooManyPages, 101};
  EXPECT_EQ(status_text(), too_many.message());
  app->read_only = true;
  // Clearing the toast first makes the empty text below meaningful: a read-only score refuses
  // without a word.
  app->status.status.reset();
  pm::apply_insert_blank(*app, 2, kPaper, false);
  pm::wait_for_splice(*app);
  EXPECT_EQ(stroke_pages().at("first"), 0);
  EXPECT_EQ(status_text(), "");
  EXPECT_EQ(pages_on_disk(), 10);
  EXPECT_FALSE(fs::exists(doc("score.bak.pdf")));
}

TEST_F(Insertion, InARoomOnlyTheMessageLeaves) {
  app->mode.value = ca::AppMode::Room{"ROOM1", std::nullopt};
  auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
  app->room_sync.outgoing = std::move(tx);
  // The peer stands for another member. It starts with the full state, so the delta sent later is
  // all it needs to catch up.
  ydoc::Doc peer(ydoc::DocOptions{99});
  ASSERT_TRUE(peer.apply_update(app->doc().encode_state_as_update()));
  // Marks the present state as already sent; the delta in the message is then measured from here.
  app->room_sync.last_sent = app->doc().state_vector();

  pm::apply_insert_blank(*app, 2, kPaper, false);

  pm::wait_for_splice(*app);
  // In a room the local files stay untouched: no new score, no backup and no annotation file.
  EXPECT_EQ(read_file(score()), original);
  EXPECT_FALSE(fs::exists(doc("score.bak.pdf")));
  EXPECT_FALSE(fs::exists(doc("score.vemu")));
  shared::messages::MessagePayload msg;
  ASSERT_EQ(rx.try_recv(msg), shared::RecvStatus::Value);
  auto& sent = std::get<shared::messages::ReplaceDocument>(msg);
  EXPECT_EQ(sent.room_code, "ROOM1");
  EXPECT_EQ(sent.pdf_bytes, *app->pdf_bytes());
  // The delta has to carry both the moved marks and the shift record, since a peer that gets only
  // the new pages would show its marks two pages too early.
  ASSERT_TRUE(peer.apply_update(sent.crdt_delta));
  EXPECT_EQ(client::sidecar::SidecarState::from_doc(peer).strokes.at("first").page_index, 2);
  EXPECT_EQ(pm::read_page_shift(peer), (std::pair<uint64_t, uint64_t>{1, 2}));
  // The marks' move travels inside the one message and is not sent a second time on its own.
  EXPECT_EQ(rx.try_recv(msg), shared::RecvStatus::Empty);
  EXPECT_EQ(status_text(), "Added 2 pages");
}

TEST_F(Insertion, WriteFailuresKeepTheirMessages) {
  struct Case {
    bool backup_fails, write_fails, annotation_fails;
    std::vector<std::string> stderr_lines;
    std::string toast;
  };
  const std::vector<Case> cases{
      {false, true, false, {"Failed to write merged PDF: disk full"}, "Could not save the merged PDF: disk full"},
      {true, true, false,
       {"Failed to back up original PDF: no backup", "Failed to write merged PDF: disk full"},
       "Could not save the merged PDF: disk full"},
      {true, false, false, {"Failed to back up original PDF: no backup"}, "Added 1 page"},
      // The annotation file cannot be replaced: its failure is what shows, not "Added" (the seams
      // wrote nothing, so putting the score back "worked").
      {false, false, true, {}, ca::kSaveFailedPrefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    // A failed backup is reported on stderr but does not stop the insertion; the third case still
    // ends in "Added 1 page".
    app->insertion.files.backup = [&](const fs::path&) -> shared::Result<bool> {
      if (c.backup_fails) return shared::fail(std::string("no backup"));
      return true;
    };
    // Neither branch touches the disk, so the score file keeps its original bytes while the copy
    // in memory can grow.
    app->insertion.files.write_pdf = [&](const fs::path&, std::span<const uint8_t>) -> shared::Status<std::string> {
      if (c.write_fails) return shared::fail(std::string("disk full"));
      return {};
    };
    // Clears what an earlier case left, so the file check below speaks for this case alone.
    fs::remove_all(doc("score.vemu"));
    // A directory with something in it at the annotation file's path cannot be replaced by a file,
    // which makes that save fail.
    if (c.annotation_fails) fs::create_directories(doc("score.vemu") / "x");
    app->status.status.reset();
    // The cases share one score and the third one succeeds, so page count and marks are compared
    // with their values before this round.
    const int pages_before = fixtures::reopen(*app->pdf_bytes()).pages;
    const uint16_t first_before = stroke_pages().at("first");
    ::testing::internal::CaptureStderr();
    pm::apply_insert_blank(*app, 1, kPaper, false);
    pm::wait_for_splice(*app);
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const auto& line : c.stderr_lines) EXPECT_NE(err.find(line + "\n"), std::string::npos) << err;
    // Only the start is compared, because the annotation failure adds details after its prefix.
    EXPECT_EQ(status_text().rfind(c.toast, 0), 0u) << status_text();
    // The annotation file is written only after the score was written, so a failed score write
    // leaves none behind.
    EXPECT_EQ(fs::is_regular_file(doc("score.vemu")), !c.write_fails && !c.annotation_fails);
    EXPECT_EQ(read_file(score()), original);  // the seams wrote nothing
    // A failed write leaves the score in memory and its marks as they were.
    const bool failed = c.write_fails || c.annotation_fails;
    EXPECT_EQ(fixtures::reopen(*app->pdf_bytes()).pages, pages_before + (failed ? 0 : 1));
    EXPECT_EQ(stroke_pages().at("first"), first_before + (failed ? 0 : 1));
  }
}

// Without seams: the annotation file cannot be written, so the score file gets its old bytes back
// and nothing in memory moves; the next save still has every mark.
TEST_F(Insertion, AFailedAnnotationFilePutsTheScoreBack) {
  // The non-empty directory blocks the annotation file, while the score itself can be written and
  // put back for real.
  fs::create_directories(doc("score.vemu") / "x");
  ::testing::internal::CaptureStderr();
  pm::apply_insert_blank(*app, 2, kPaper, false);
  pm::wait_for_splice(*app);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(ca::kSaveFailedPrefix), std::string::npos) << err;
  EXPECT_EQ(status_text().rfind(ca::kSaveFailedPrefix, 0), 0u) << status_text();
  EXPECT_TRUE(status_text().ends_with("\u2014 the score is as it was; nothing was added")) << status_text();
  // Disk and memory both have to be back at the original. Longer pages with unmoved marks, or the
  // reverse, would put marks on the wrong pages.
  EXPECT_EQ(read_file(score()), original);
  EXPECT_EQ(*app->pdf_bytes(), original);
  EXPECT_EQ(stroke_pages().at("first"), 0);
  EXPECT_EQ(shift_record(), std::nullopt);
  EXPECT_EQ(app->room_sync.current_page, 4u);
  // With the obstacle gone, closing saves normally and shows that the failed insertion lost none
  // of the three strokes.
  fs::remove_all(doc("score.vemu"));
  ASSERT_TRUE(ca::leave_document(*app, ca::LeaveReason::Close));
  auto saved = client::sidecar::read_sidecar_file(doc("score.vemu"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->state.strokes.size(), 3u);
}

// The annotation file cannot be written and the score cannot be put back either: the pages are in
// the score on disk and in memory, the word says so, and the marks count as unsaved.
TEST_F(Insertion, AScoreThatCannotBePutBackSaysThePagesWereAdded) {
  fs::create_directories(doc("score.vemu") / "x");
  int writes = 0;
  app->insertion.files.write_pdf = [&](const fs::path& p, std::span<const uint8_t> bytes) -> shared::Status<std::string> {
    // The first write, the score with its new pages, goes through; the second is the attempt to
    // put the old bytes back, and it fails.
    if (++writes > 1) return shared::fail(std::string("disk full"));
    write_file(p, {bytes.begin(), bytes.end()});
    return {};
  };
  ::testing::internal::CaptureStderr();
  pm::apply_insert_blank(*app, 2, kPaper, false);
  pm::wait_for_splice(*app);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status_text().rfind(ca::kSaveFailedPrefix, 0), 0u) << status_text();
  EXPECT_TRUE(status_text().ends_with("\u2014 the pages were added, but the marks are not saved yet")) << status_text();
  // Since the file already has 10 + 2 pages, memory and marks must follow it: "first" moves to 2
  // although the marks are not saved.
  EXPECT_EQ(pages_on_disk(), 12);
  EXPECT_EQ(fixtures::reopen(*app->pdf_bytes()).pages, 12);
  EXPECT_EQ(stroke_pages().at("first"), 2);
  // Keeps the marks counted as unsaved, so the failed annotation file is not forgotten.
  EXPECT_TRUE(app->changed_since_saved());
}

// The worker ends without an outcome (here a seam that throws): the score and its marks stay.
TEST_F(Insertion, AWorkerThatStopsSaysTheInsertionStopped) {
  // The exception must not escape the worker thread, which would end the whole program; it has to
  // arrive as an insertion that stopped.
  app->insertion.files.write_pdf = [](const fs::path&, std::span<const uint8_t>) -> shared::Status<std::string> {
    throw std::runtime_error("the disk went away");
  };
  ::testing::internal::CaptureStderr();
  pm::apply_insert_blank(*app, 2, kPaper, false);
  pm::wait_for_splice(*app);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status_text(), "Could not add the pages: the insertion stopped");
  EXPECT_EQ(*app->pdf_bytes(), original);
  EXPECT_EQ(stroke_pages().at("first"), 0);
  EXPECT_EQ(pages_on_disk(), 10);
}

// In a room, while the worker made the pages: the room replaced the score, or made this member
// read-only. Nothing is added, and the word says why.
TEST_F(Insertion, ARoomThatChangedMeanwhileTakesNoPagesAndSaysWhy) {
  app->mode.value = ca::AppMode::Room{"ROOM1", std::nullopt};
  const auto replaced = fixtures::pages_pdf(4);
  struct Case {
    std::function<void()> meanwhile;
    std::string word;
  };
  // The order matters: the first case loads the four-page score, and the second expects to find
  // that same score still there.
  const Case cases[] = {
      {[&] { app->commands.load_pdf(*app, replaced); },
       "The score changed while the pages were being added; nothing was added"},
      {[&] { app->read_only = true; }, "Could not add the pages: the room now lets you only view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    pm::apply_insert_blank(*app, 2, kPaper, false);
    // Runs after the insertion started and before its result is waited for, so the insertion was
    // begun under conditions that no longer hold when it finishes.
    c.meanwhile();
    pm::wait_for_splice(*app);
    EXPECT_EQ(status_text(), c.word);
    EXPECT_EQ(*app->pdf_bytes(), replaced);  // the room's score, without the pages
    // Marks and shift record have to stay put too, since no pages went in front of them.
    EXPECT_EQ(stroke_pages().at("first"), 0);
    EXPECT_EQ(shift_record(), std::nullopt);
  }
}

TEST_F(Insertion, AddPagesDialogFromPickToSplice) {
  // A source that cannot be read, then a picture: a one-page source, the dialog open, the page
  // list reset while the front-or-back choice stays.
  app->document.headless = false;
  // The file does not exist, so the pick succeeds and reading it fails; the dialog must then stay
  // closed.
  dialogs->answer(doc("missing.pdf"));
  pm::handle_add_pages_action(*app);
  EXPECT_EQ(status_text().rfind("Could not read that file: ", 0), 0u);
  EXPECT_FALSE(app->document.add_pages_open);
  ASSERT_EQ(dialogs->requests.size(), 1u);
  EXPECT_EQ(dialogs->requests[0].filters,
            (std::vector<platform::dialogs::FileFilter>{
                {"PDF or picture", {"pdf", "png", "jpg", "jpeg", "webp", "gif", "bmp", "tiff"}}}));

  write_file(doc("photo.bmp"), tiny_bmp());
  // Leftovers from an earlier use: the page list and the error must be reset on opening, while the
  // front-or-back choice survives.
  app->insertion.merge_pages_text = "2-3";
  app->insertion.merge_append = false;
  app->document.pages.merge_error = "old";
  pm::open_merge_source(*app, doc("photo.bmp"));
  EXPECT_TRUE(app->document.add_pages_open);
  EXPECT_EQ(app->insertion.merge_pages_text, "all");
  EXPECT_FALSE(app->insertion.merge_append);
  EXPECT_EQ(app->document.pages.merge_error, std::nullopt);
  ASSERT_TRUE(app->insertion.merge_source_bytes);
  // The picture was turned into a PDF, so from here on it goes the same way as any other source.
  EXPECT_EQ(fixtures::reopen(*app->insertion.merge_source_bytes).pages, 1);
  EXPECT_TRUE(app->document.pages.merge_preview_rx);

  // Until the stream announces the sizes nothing parses to a page.
  auto r = pm::apply_merge(*app);
  // The page count is still zero, so "all" selects an empty list; that is refused with a message
  // of its own.
  ASSERT_FALSE(r);
  EXPECT_EQ(app->document.pages.merge_error, "No pages selected");
  // Sets by hand what the preview stream would announce.
  app->document.pages.merge_page_count = 1;
  app->insertion.merge_pages_text = "3-1";
  EXPECT_FALSE(pm::apply_merge(*app));
  // A list that does not parse shows the parser's own message in the dialog, and the score is left
  // alone.
  EXPECT_EQ(app->document.pages.merge_error, pm::merge_selection(*app).error().message());
  EXPECT_EQ(pages_on_disk(), 10);

  // Repeats are kept, so the single source page goes in twice: the call returns 2 and the score
  // grows from 10 to 12 pages.
  app->insertion.merge_pages_text = "1,1";
  r = pm::apply_merge(*app);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 2u);
  pm::wait_for_splice(*app);
  // Success closes the dialog and drops both the source bytes and the preview stream.
  EXPECT_FALSE(app->document.add_pages_open);
  EXPECT_EQ(app->insertion.merge_source_bytes, std::nullopt);
  EXPECT_FALSE(app->document.pages.merge_preview_rx);
  EXPECT_EQ(status_text(), "Added 2 pages");
  EXPECT_EQ(stroke_pages().at("first"), 2);
  EXPECT_EQ(pages_on_disk(), 12);
}

TEST_F(Insertion, BadSourcesLeaveTheScoreAsItWas) {
  auto damaged = fixtures::pages_pdf(2);
  // Sixty bytes leave only the beginning of the file, so it is damaged; the other source is intact
  // but needs a password.
  damaged.resize(60);
  const auto locked = fixtures::qpdf_encrypt(fixtures::pages_pdf(2), "pw");
  for (const auto& source : {damaged, locked}) {
    write_file(doc("more.pdf"), source);
    pm::open_merge_source(*app, doc("more.pdf"));
    // With a page count set, the page list parses and the failure has to come from reading the
    // source itself.
    app->document.pages.merge_page_count = 2;
    const auto before = *app->pdf_bytes();
    // True here means only that the insertion was started, and true from the wait only that it
    // ended; the failure shows in merge_error.
    ASSERT_TRUE(pm::apply_merge(*app));
    ASSERT_TRUE(pm::wait_for_splice(*app));
    ASSERT_TRUE(app->document.pages.merge_error);
    EXPECT_EQ(app->document.pages.merge_error->rfind("PDF error: ", 0), 0u) << *app->document.pages.merge_error;
    // The dialog stays open with the error in it, so another choice can be made without starting
    // over.
    EXPECT_TRUE(app->document.add_pages_open);
    EXPECT_EQ(*app->pdf_bytes(), before);
    EXPECT_EQ(stroke_pages().at("first"), 0);
    EXPECT_EQ(pages_on_disk(), 10);
  }
  pm::close_merge_modal(*app);
  EXPECT_FALSE(app->document.add_pages_open);
  EXPECT_EQ(app->document.pages.merge_error, std::nullopt);
  // Without a source nothing happens and nothing is said.
  app->document.pages.merge_page_count = 2;
  EXPECT_FALSE(pm::apply_merge(*app));
  EXPECT_EQ(app->document.pages.merge_error, std::nullopt);
}

// A worker that does not end (its backup held): the wait gives up at its limit and says where the
// worker stands; the insertion stays running and completes once the worker ends.
TEST_F(Insertion, WaitForAStuckWorkerEndsAtItsLimit) {
  // Opened at the end, or by the guard when an assertion returns early: the worker never stays held.
  struct Gate {
    // Holds the worker inside its backup step until the value is set.
    std::promise<void> p;
    std::shared_future<void> f = p.get_future().share();
    bool open = false;
    void release() {
      // The exchange makes a second release harmless: the destructor runs after the explicit call,
      // and setting a promise twice throws.
      if (!std::exchange(open, true)) p.set_value();
    }
    ~Gate() { release(); }
  } gate;
  // Captures a copy of the shared future, so the worker does not depend on the local gate object.
  app->insertion.files.backup = [f = gate.f](const fs::path&) -> shared::Result<bool> {
    f.wait();
    return true;
  };
  pm::apply_insert_blank(*app, 1, kPaper, true);
  ASSERT_TRUE(app->insertion.running);
  const auto progress = app->insertion.running->progress;
  // Limits the polling, so a worker that does not reach the backup fails the assertion below
  // instead of hanging the test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (progress->step.load() != pm::SpliceProgress::Backup && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(progress->step.load(), pm::SpliceProgress::Backup);

  ::testing::internal::CaptureStderr();
  // The limit of 50 ms appears as "0.05 s" in the message, with the step the worker is on in
  // brackets.
  EXPECT_FALSE(pm::wait_for_splice(*app, nullptr, std::chrono::milliseconds(50)));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string said = "Could not add the pages: the insertion did not finish within 0.05 s (backing up the score)";
  EXPECT_EQ(err, said + "\n");
  EXPECT_EQ(status_text(), said);
  // Giving up the wait does not abandon the insertion: it stays registered, and the second wait
  // below picks up its result.
  EXPECT_TRUE(app->insertion.running);
  // The backup comes before the score is written, so a worker held there has not changed the file.
  EXPECT_EQ(pages_on_disk(), 10);

  gate.release();
  EXPECT_TRUE(pm::wait_for_splice(*app));
  EXPECT_FALSE(app->insertion.running);
  EXPECT_EQ(status_text(), "Added 1 page");
  EXPECT_EQ(pages_on_disk(), 11);
}

TEST_F(Insertion, BlankDialogColoursAndDecisions) {
  pm::open_insert_blank_modal(*app);
  ASSERT_TRUE(app->insertion.blank_modal);
  // With no paper known for this score, the dialog starts from the default, which is one of its
  // swatches and so not custom.
  EXPECT_EQ(app->insertion.blank_modal->color, shared::pdf::kDefaultPaper);
  EXPECT_FALSE(app->insertion.blank_modal->custom);  // Stage Dark
  EXPECT_TRUE(ca::input_blocked(*app));
  // Marks the score as a blank one with its own paper, which then takes the place of the default.
  app->document.blank_color = {true, client::history::PaperColor{0xFA, 0xF6, 0xEE}};
  pm::open_insert_blank_modal(*app);
  EXPECT_EQ(app->insertion.blank_modal->color, (Rgb{0xFA, 0xF6, 0xEE}));

  namespace bm = client::ui::blank_modal;
  // Cancelling has to lift the input block as well as close the dialog.
  pm::carry_out_blank_choice(*app, {bm::BlankModalChoice::Cancel{}});
  EXPECT_FALSE(app->insertion.blank_modal);
  EXPECT_FALSE(ca::input_blocked(*app));
  EXPECT_EQ(pages_on_disk(), 10);

  // A score made blank keeps its paper through the insertion's reload.
  pm::open_insert_blank_modal(*app);
  pm::carry_out_blank_choice(*app, {bm::BlankModalChoice::Confirm{{1, 2, 3}, bm::InsertPosition::Prepend, 3}});
  pm::wait_for_splice(*app);
  // The confirmed colour is remembered in the history's settings as the last one used.
  EXPECT_EQ(app->history().config.last_blank_page_color, (client::history::PaperColor{1, 2, 3}));
  EXPECT_EQ(pages_on_disk(), 13);
  EXPECT_EQ(stroke_pages().at("first"), 3);
  // The suggestion for further insertions remains the score's own paper, not the colour just
  // confirmed.
  EXPECT_EQ(pm::default_insert_blank_color(*app), (Rgb{0xFA, 0xF6, 0xEE}));
}

TEST_F(Insertion, NewBlankScoreGetsItsExtensionWithoutOverwriting) {
  namespace bm = client::ui::blank_modal;
  app->document.headless = false;
  // A new score starts from the last colour used. This one is not among the swatches, so the
  // dialog opens with its custom field filled in.
  app->history().config.last_blank_page_color = {0x12, 0x34, 0x56};
  pm::open_create_blank_modal(*app);
  EXPECT_TRUE(app->insertion.blank_modal->custom);
  EXPECT_EQ(app->insertion.blank_modal->hex_input, "#123456");

  // "My score.pdf" is taken: the bare name is asked about again with the final name; the user
  // cancels and nothing is written.
  write_file(doc("My score.pdf"), {'x'});
  // Only one answer is given, so the second question, about the name with its extension, ends as a
  // cancel.
  dialogs->answer(doc("My score"));
  // No insert position is given, which is what sets a new score apart from an insertion.
  pm::carry_out_blank_choice(*app, {bm::BlankModalChoice::Confirm{kPaper, std::nullopt, 3}});
  ASSERT_EQ(dialogs->requests.size(), 2u);
  EXPECT_EQ(dialogs->requests[0].title, "Save the new score");
  EXPECT_EQ(dialogs->requests[0].default_name, "Blank Score.pdf");
  EXPECT_EQ(dialogs->requests[1].default_name, "My score.pdf");
  EXPECT_EQ(read_file(doc("My score.pdf")), (std::vector<uint8_t>{'x'}));

  // With the final name free, the chosen bare name gets ".pdf" added and no file is left under the
  // bare name.
  fs::remove(doc("My score.pdf"));
  dialogs->answer(doc("My score"));
  pm::create_blank_score(*app, 3, kPaper);
  EXPECT_EQ(fixtures::reopen(read_file(doc("My score.pdf"))).pages, 3);
  EXPECT_FALSE(fs::exists(doc("My score")));
  EXPECT_EQ(app->current_path, doc("My score.pdf"));
  EXPECT_EQ(status_text(), "New blank score — 3 pages");
  // The paper chosen for the new score becomes the suggestion for pages inserted into it.
  EXPECT_EQ(pm::default_insert_blank_color(*app), kPaper);
}

// The new score was written but does not open: no blank-score notice, and the score still open
// is not taken for a blank one.
TEST_F(Insertion, ANewBlankScoreThatDoesNotOpenIsNotAnnounced) {
  app->document.headless = false;
  // The reported success makes the code go on to open a file that is not there.
  app->insertion.files.write_pdf = [](const fs::path&, std::span<const uint8_t>) -> shared::Status<std::string> {
    return {};  // reports success, writes nothing
  };
  dialogs->answer(doc("Lost.pdf"));
  pm::create_blank_score(*app, 2, kPaper);
  EXPECT_EQ(app->current_path, score());
  EXPECT_NE(status_text(), "New blank score — 2 pages");
  // The paper must be recorded only once the new score is open; otherwise the old score would
  // offer it for its own insertions.
  EXPECT_FALSE(app->document.blank_color.color.has_value());
  EXPECT_EQ(pm::default_insert_blank_color(*app), shared::pdf::kDefaultPaper);
}

TEST(MergeModal, SizesFollowTheWindow) {
  struct Case {
    float w, h;
    pm::MergeModalSizes want;
  };
  // In these rows the preview is 34 less than the list height (220 gives 186) and its width is
  // 0.77 of its height. The field is 320 narrower than the dialog, 680 giving 360, but at a width
  // of 360 that would leave 40, and 180 is expected.
  for (const Case& c : std::vector<Case>{{800, 600, {680, 470, 220, 186 * 0.77f, 186, 360}},
                                         {1920, 1080, {880, 660, 320, 286 * 0.77f, 286, 560}},
                                         {400, 300, {360, 300, 80, 46 * 0.77f, 46, 180}}}) {
    auto s = pm::merge_modal_sizes(c.w, c.h);
    EXPECT_FLOAT_EQ(s.width, c.want.width) << c.w;
    EXPECT_FLOAT_EQ(s.height, c.want.height) << c.w;
    EXPECT_FLOAT_EQ(s.list_height, c.want.list_height) << c.w;
    EXPECT_FLOAT_EQ(s.preview_width, c.want.preview_width) << c.w;
    EXPECT_FLOAT_EQ(s.preview_height, c.want.preview_height) << c.w;
    EXPECT_FLOAT_EQ(s.field_width, c.want.field_width) << c.w;
  }
}

TEST(BlankModalState, CountColourAndLabels) {
  namespace bm = client::ui::blank_modal;
  auto s = bm::BlankModalState::insert({0x1A, 0x16, 0x13});
  EXPECT_EQ(s.hex_input, "#1A1613");
  EXPECT_FALSE(s.custom);
  // Insertion defaults to the end, where existing marks need not move.
  EXPECT_EQ(s.placement, bm::InsertPosition::Append);
  EXPECT_EQ(s.title(), "Insert Blank Pages");
  EXPECT_EQ(s.confirm_label(), "Insert 1 page");
  s.step(-1);
  EXPECT_EQ(s.page_count, 1u);
  s.step(2);
  EXPECT_EQ(s.confirm_label(), "Insert 3 pages");
  // The extreme steps show that the sum does not wrap: 3 plus the largest value stops at 100, and
  // the smallest then takes it down to 1.
  s.step(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(s.page_count, 100u);
  s.step(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s.page_count, 1u);

  struct Count {
    const char* text;
    uint64_t shown;
  };
  // Numbers out of range go to the nearest limit, so 250 gives 100. Text that is no number gives
  // 1, and so does 2^64, which does not fit, while 100000 still clamps to 100.
  for (const Count& c : std::vector<Count>{{"0", 1},
                                           {"250", 100},
                                           {"", 1},
                                           {"100000", 100},
                                           {"-3", 1},
                                           {"+7", 7},
                                           {" 12 ", 12},
                                           {"+", 1},
                                           {"1e3", 1},
                                           {"18446744073709551616", 1}}) {
    s.set_page_count(bm::read_page_count_text(c.text));
    EXPECT_EQ(s.page_count, c.shown) << c.text;
  }

  struct Hex {
    const char* text;
    Rgb color;
    bool error;
  };
  auto c = bm::BlankModalState::create({0x12, 0x34, 0x56});
  EXPECT_TRUE(c.custom);
  EXPECT_EQ(c.title(), "Create Blank Page");
  EXPECT_EQ(c.confirm_label(), "Create");
  // The rows build on each other: bad text sets the error but keeps the colour of the last good
  // row, so "#12" still expects F4ECD8.
  for (const Hex& h : std::vector<Hex>{{"f4ecd8", {0xF4, 0xEC, 0xD8}, false},
                                       {"#12", {0xF4, 0xEC, 0xD8}, true},
                                       {" f4ecd8 ", {0xF4, 0xEC, 0xD8}, false},
                                       {"##F4ECD8", {0xF4, 0xEC, 0xD8}, false},
                                       {"#zzzzzz", {0xF4, 0xEC, 0xD8}, true}}) {
    c.choose_custom(h.text);
    // The field keeps the text just as typed, blanks and doubled "#" included; rewriting it would
    // disturb someone still typing.
    EXPECT_EQ(c.hex_input, h.text);
    EXPECT_TRUE(c.custom);
    EXPECT_EQ(c.color, h.color) << h.text;
    EXPECT_EQ(c.hex_error.has_value(), h.error) << h.text;
    if (h.error) {
      EXPECT_EQ(*c.hex_error, "That is not a colour — try #F4ECD8.");
    }
  }
  // The last row left an error behind. Choosing a swatch clears it, ends custom mode and rewrites
  // the field in its normal form.
  c.choose_swatch({0xF4, 0xEC, 0xD8});
  EXPECT_FALSE(c.custom);
  EXPECT_EQ(c.hex_input, "#F4ECD8");
  EXPECT_EQ(c.hex_error, std::nullopt);
}

}  // namespace
