// Opening, saving and start-up edge cases: zoom of the newest recent item, absolute remembered
// paths, undo history kept when a drop cannot leave, Save As onto the open PDF, picture failures
// reported as crashes.
#include <gmock/gmock.h>

#include <limits>
#include <thread>

#include "client/history/history_manager.h"
#include "fixture.h"

namespace app_test {
namespace {

namespace sc = client::sidecar;
using client::history::ItemType;

// Finite values are pulled to the nearest limit: 40 becomes 5 and 0.01 becomes 0.25. NaN and
// infinity have no usable nearest value, so the zoom keeps what it had.
TEST_F(AppTest, NewestRecentZoomIsClampedAndNonFiniteIgnored) {
  struct Case {
    float stored, want;
  };
  for (const Case c : {Case{40.0f, 5.0f}, Case{0.01f, 0.25f}, Case{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                       Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
    SCOPED_TRACE(c.stored);
    build();
    // Sets the value that the two non-finite cases must leave in place.
    app->zoom = 1.0f;
    app->history().track_item("AB12", ItemType::RemoteRoom, c.stored);
    ca::reopen_newest_recent(*app);
    EXPECT_EQ(app->zoom, c.want);
  }
}

// The working folder belongs to the whole process. It is restored before the first ASSERT, because
// a failing ASSERT returns at once and would leave later code in a folder that TearDown deletes.
TEST_F(AppTest, AFileNamedRelativelyIsRememberedByItsAbsolutePath) {
  write_file(doc("song.pdf"), blank_pdf());
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  ca::open_first_of(*app, {fs::path("docs") / "song.pdf"});
  fs::current_path(cwd);
  ASSERT_TRUE(ca::local_document(*app));
  EXPECT_EQ(app->current_path, doc("song.pdf"));
  ASSERT_FALSE(app->history().config.items.empty());
  EXPECT_EQ(app->history().config.items[0].id, doc("song.pdf").string());
}

TEST_F(AppTest, ADropThatCannotLeaveKeepsTheUndoHistory) {
  write_file(doc("a.pdf"), blank_pdf());
  write_file(doc("b.pdf"), blank_pdf());
  ca::open_file_path(*app, doc("a.pdf"));
  add_comment("c1");
  ASSERT_TRUE(app->undo_mgr().can_undo());
  // A folder now occupies the name the annotation file needs, so no file can be written there.
  // Removing it below lets the same drop succeed.
  fs::create_directories(doc("a.vemu"));  // the save on leaving fails
  ca::open_first_of(*app, {doc("b.pdf")});
  EXPECT_EQ(app->current_path, doc("a.pdf"));
  EXPECT_TRUE(app->undo_mgr().can_undo());
  // Once it can be left, the dropped file is entered with no undo steps.
  fs::remove(doc("a.vemu"));
  ca::open_first_of(*app, {doc("b.pdf")});
  EXPECT_EQ(app->current_path, doc("b.pdf"));
  EXPECT_FALSE(app->undo_mgr().can_undo());
}

// By its path or through a link: the export's rule.
TEST_F(AppTest, SaveAsOntoTheOpenPdfIsRefused) {
  // The link has another name but leads to the same file, so comparing the two paths as text would
  // not be enough to catch the second case.
  write_file(doc("song.pdf"), blank_pdf());
  fs::create_symlink(doc("song.pdf"), doc("link.pdf"));
  ca::open_file_path(*app, doc("song.pdf"));
  add_comment("c1");
  for (const char* chosen : {"song.pdf", "link.pdf"}) {
    SCOPED_TRACE(chosen);
    dialogs->answer(doc(chosen));
    EXPECT_EQ(ca::save_annotations_action(*app, true), ca::SaveOutcome::Failed);
    // The refusal must come before any writing: the PDF is compared byte for byte with a newly
    // generated blank one, which relies on the generator giving equal bytes for equal requests.
    EXPECT_EQ(read_file(doc("song.pdf")), blank_pdf());
    EXPECT_EQ(status_text(), "Failed to save .vemu file: the chosen file is the open PDF");
    EXPECT_TRUE(app->changed_since_saved());
    // The next round expects the very same message, so time moves on between the two attempts.
    clock->advance(5s);
  }
}

// The outcome is collected by polling in real time, up to 3000 waits of 10 ms or about 30 s; the
// fake clock has no part in it. If no result arrives, the loop just ends and the check on the
// number of reports fails.
TEST_F(AppTest, APictureThatFailsToConvertIsReportedAsACrash) {
  std::vector<std::string> reports;
  app->services().report_crash = [&](const std::string& t) { reports.push_back(t); };
  write_text(doc("broken.png"), "not a picture");
  ca::open_file_path(*app, doc("broken.png"));
  for (int i = 0; i < 3000 && !ca::take_picture_result(*app); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], ::testing::StartsWith("Image Conversion Error: "));
  // The report is the on-screen message behind a fixed prefix, so both texts have to change
  // together.
  EXPECT_EQ(reports[0], "Image Conversion Error: " + status_text());
}

TEST_F(AppTest, AMissingDialogProgramIsNamedOnScreen) {
  dialogs->missing = "zenity";
  ca::handle_open_file_action(*app);
  EXPECT_EQ(status_text(), "No file dialog: zenity is not installed");
  clock->advance(5s);
  // Saving is tried with a local document as the mode, so that the attempt gets as far as asking
  // for a file name.
  app->mode.value = ca::AppMode::LocalDocument{};
  EXPECT_EQ(ca::save_annotations_action(*app, true), ca::SaveOutcome::Failed);
  EXPECT_EQ(status_text(), "No file dialog: zenity is not installed");
}

}  // namespace
}  // namespace app_test
