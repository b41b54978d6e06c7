/*
 * Gives each test a PdfViewerApp whose surroundings the test controls. SetUp makes an empty folder
 * and the fakes, then build() wires them into a session and creates the object. The fakes are
 * shared pointers held by both sides, so a test scripts a dialog answer or advances the clock and
 * the object sees it. Callbacks write their traces into the fixture's own fields, which therefore
 * have to outlive the object. Calling build() again imitates a restart on the same folder.
 */
#pragma once
// A sandboxed application object on a fake clock with scripted dialogs, a recording notifier, a
// 1224-point window and a poller that only counts, plus small file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/actions/documents.h"
#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/app/markup_ops.h"
#include "client/sidecar/sidecar_file.h"
#include "shared/pdf/blank_pdf.h"
#include "shared/sys/clock.h"

namespace app_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace ca = client::app;
using client::app::PdfViewerApp;

inline std::vector<uint8_t> blank_pdf(size_t pages = 1) {
  shared::pdf::BlankPdfRequest req;
  req.page_count = pages;
  return shared::pdf::generate_blank_pdf(req).value();
}

// A 2 × 2 24-bit BMP.
inline std::vector<uint8_t> tiny_bmp() {
  // The header takes 54 bytes and the pixels 16, which makes the 70 in the size field. Changing
  // the picture's dimensions means changing these sizes as well.
  std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                            0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0b, 0, 0, 0x13, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int row = 0; row < 2; ++row) {
    for (int px = 0; px < 6; ++px) b.push_back(200);
    // BMP rows are padded to a multiple of four bytes: two pixels of three bytes make 6, and two
    // zeros bring the row to 8.
    b.push_back(0);
    b.push_back(0);
  }
  return b;
}

// Creates missing parent folders and replaces an existing file. The stream closes on return, so
// the bytes can be read back straight away.
inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void write_text(const fs::path& p, const std::string& s) { write_file(p, {s.begin(), s.end()}); }
// A file that cannot be opened reads as an empty vector, not as an error.
inline std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline shared::model::CommentData comment(std::string id, std::string text = "hi") {
  shared::model::CommentData c;
  c.id = std::move(id);
  c.author = "ana";
  c.text = std::move(text);
  return c;
}

// An annotation snapshot with one comment per id.
inline client::sidecar::SidecarState snapshot_with(std::vector<std::string> ids) {
  client::sidecar::SidecarState s;
  for (auto& id : ids) s.comments.emplace(id, comment(id));
  return s;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel processes out of each
    // other's folders. A leftover folder of the same name is removed first.
    dir = fs::temp_directory_path() / ("cantelior-app-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "docs");
    clock = std::make_shared<shared::sys::FakeClock>();
    dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();
    notifier = std::make_shared<platform::notify::RecordingNotifier>();
    build();
  }
  void TearDown() override {
    // The object goes before its folder, so nothing it does while closing can bring files back
    // after the removal.
    app.reset();
    fs::remove_all(dir);
  }
  // Replaces the object but keeps the folder, clock, dialogs and notifier, so whatever was saved
  // to disk is there for the next one. Recorded polls and repaints are not reset either.
  void build() {
    // The old object must be gone before the new one opens the same session folder; otherwise two
    // would use it at once.
    app.reset();
    ca::AppSession s;
    s.folder = dir / "session";
    s.user_name = "ana";
    s.clock = clock;
    s.client_id = 11;
    s.services.dialogs = dialogs;
    s.services.notifier = notifier;
    // The width is read at each call, so a test can change the field after the object is built.
    s.services.content_width = [this] { return width; };
    s.services.repaint_after = [this](std::chrono::milliseconds) { ++repaints; };
    // No polling takes place: the room codes are noted and the sender is kept, which lets the test
    // deliver a status map itself. A later call replaces the kept sender.
    s.services.status_poller = [this](shared::Sender<ca::RoomStatusMap> tx, std::vector<std::string> codes) {
      polls.push_back(codes);
      status_tx = std::move(tx);
    };
    app = PdfViewerApp::with_session(std::move(s));
  }
  fs::path doc(const std::string& name) const { return dir / "docs" / name; }
  // A comment written the way a tool writes it: document and snapshot.
  void add_comment(const std::string& id) {
    auto c = comment(id);
    ca::write_record(*app, "comments_map", c);
    // A repeated id replaces the earlier comment in the snapshot instead of being ignored.
    app->sidecar().comments.insert_or_assign(id, c);
  }
  // Reads from the document and not from the app's snapshot, so it shows what was really written
  // there.
  std::vector<std::string> doc_comment_ids() {
    auto s = client::sidecar::SidecarState::from_doc(app->doc());
    std::vector<std::string> ids;
    for (auto& [id, c] : s.comments) ids.push_back(id);
    return ids;
  }
  // Gives an empty string when no status is visible.
  std::string status_text() {
    auto* s = ca::visible_status(*app);
    return s ? s->text : "";
  }

  fs::path dir;
  float width = 1224.0f;
  std::atomic<int> repaints{0};  // bumped from the workers too
  std::vector<std::vector<std::string>> polls;
  shared::Sender<ca::RoomStatusMap> status_tx;
  std::shared_ptr<shared::sys::FakeClock> clock;
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs;
  std::shared_ptr<platform::notify::RecordingNotifier> notifier;
  // Declared last so that it is destroyed first, while the fields its callbacks point to still
  // exist.
  std::unique_ptr<PdfViewerApp> app;
};

}  // namespace app_test
