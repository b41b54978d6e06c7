// Files whose pages never load, through the real frame: what the window says, where the user is
// left, and what Recent scores holds afterwards (and so what the next start reopens).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/actions/documents.h"
#include "client/app/markup_ops.h"
#include "client/app/status_message.h"
#include "client/history/history_manager.h"
#include "client/ui/app_shell.h"
#include "shared/pdf/blank_pdf.h"
#include "tests/harness/frame_harness.h"

namespace {

namespace fs = std::filesystem;
namespace ca = client::app;
using client::history::HistoryItem;
using client::history::ItemType;
using namespace std::chrono_literals;

std::vector<uint8_t> blank_pdf(size_t pages) {
  shared::pdf::BlankPdfRequest req;
  req.page_count = pages;
  return shared::pdf::generate_blank_pdf(req).value();
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The real frame on the home screen, its user state in `folder`.
struct Rig {
  harness::FrameHarness h{800, 600};
  std::unique_ptr<client::ui::AppShell> shell;

  explicit Rig(const fs::path& folder) {
    ca::AppSession session;
    session.folder = folder;
    session.clock = h.clock_ptr();
    session.user_name = "ana";
    auto a = ca::PdfViewerApp::with_session(std::move(session));
    a->document.headless = true;
    client::ui::attach_gui_services(a->services(), h.ctx());
    shell = std::make_unique<client::ui::AppShell>(std::move(a), h.ctx());
    frame();
  }
  ca::PdfViewerApp& app() { return shell->app(); }
  void frame() {
    h.frame([&] { shell->frame(h.ctx()); });
  }
  // Frames until `done` (the page loader runs on its own thread).
  template <class Done>
  bool frames_until(Done done) {
    for (int i = 0; i < 6000; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::vector<std::string> recent_ids() {
    std::vector<std::string> ids;
    for (const HistoryItem& i : app().history().config.items) ids.push_back(i.id);
    return ids;
  }
  std::string status() {
    const auto* s = ca::visible_status(app());
    return s ? s->text : "";
  }
};

struct Folder {
  fs::path dir;
  explicit Folder(const std::string& name) {
    dir = fs::temp_directory_path() / ("cantelior-failed-open-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "state");
    write_file(dir / "good.pdf", blank_pdf(1));
    write_file(dir / "notes.pdf", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    auto cut = blank_pdf(3);
    cut.resize(cut.size() / 3);
    write_file(dir / "cut.pdf", cut);
  }
  ~Folder() { fs::remove_all(dir); }
};

// A text file named .pdf and a truncated PDF, opened from the home screen and from an open score:
// the message names the file once, the user is left where they were, and Recent scores is as
// before, even when it was full.
TEST(FailedOpen, AddsNothingToRecentScores) {
  for (const char* bad : {"notes.pdf", "cut.pdf"}) {
    SCOPED_TRACE(bad);
    Folder f(std::string("adds-nothing-") + bad);
    Rig r(f.dir / "state");
    auto& history = r.app().history();
    history.track_item("ROOM1", ItemType::RemoteRoom, std::nullopt);
    for (size_t i = 0; i < client::history::kMaxRecentDocuments; ++i) {
      r.h.clock().set_wall_millis(1'700'000'000'000ULL + i * 1000);
      history.track_item((f.dir / ("old" + std::to_string(i) + ".pdf")).string(), ItemType::LocalPdf, 1.0f);
    }
    const std::vector<std::string> before = r.recent_ids();
    const std::string message = std::string("Failed to load ") + bad + ": format error (not a PDF, or damaged)";

    ca::open_file_path(r.app(), f.dir / bad);
    ASSERT_TRUE(r.frames_until([&] { return r.app().mode.is_home(); }));
    r.frame();
    EXPECT_EQ(r.status(), message);
    EXPECT_EQ(r.h.texts(message).size(), 1u);
    EXPECT_EQ(r.recent_ids(), before);
    EXPECT_FALSE(fs::exists(f.dir / (fs::path(bad).stem().native() + ".vemu")));

    // From an open score: back to it, which stays the newest recent score.
    ca::open_file_path(r.app(), f.dir / "good.pdf");
    ASSERT_TRUE(r.frames_until([&] { return !r.app().document.page_rects.empty(); }));
    r.h.clock().advance(5s);
    ca::open_file_path(r.app(), f.dir / bad);
    ASSERT_TRUE(r.frames_until([&] { return r.status() == message; }));
    r.frame();
    EXPECT_EQ(r.app().current_path, f.dir / "good.pdf");
    EXPECT_TRUE(ca::local_document(r.app()));
    const auto ids = r.recent_ids();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), (f.dir / "good.pdf").string());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), (f.dir / bad).string()), 0);
  }
}

// The newest recent score no longer loads: the start leaves the user on the home screen with the
// message, and the next start does not try it again.
TEST(FailedOpen, ARecentScoreThatFailsAtStartUpLeavesItHomeOnce) {
  Folder f("start-up");
  const fs::path state = f.dir / "state";
  {
    Rig r(state);
    r.h.clock().set_wall_millis(1'700'000'000'000ULL);
    r.app().history().track_item((f.dir / "good.pdf").string(), ItemType::LocalPdf, 1.0f);
    r.h.clock().set_wall_millis(1'700'000'100'000ULL);
    r.app().history().track_item((f.dir / "cut.pdf").string(), ItemType::LocalPdf, 1.0f);
    r.app().history().flush();
  }
  {
    Rig r(state);
    ca::reopen_newest_recent(r.app());
    ASSERT_TRUE(ca::local_document(r.app()));
    ASSERT_TRUE(r.frames_until([&] { return r.app().mode.is_home(); }));
    for (int i = 0; i < 5; ++i) r.frame();
    const std::string message = "Failed to load cut.pdf: format error (not a PDF, or damaged)";
    EXPECT_EQ(r.status(), message);
    EXPECT_EQ(r.h.texts(message).size(), 1u);
    EXPECT_TRUE(r.app().mode.is_home());
    EXPECT_EQ(r.recent_ids(), std::vector<std::string>{(f.dir / "good.pdf").string()});
    r.app().history().flush();
  }
  {
    // The next start: the score before it opens, with no message.
    Rig r(state);
    ca::reopen_newest_recent(r.app());
    ASSERT_TRUE(r.frames_until([&] { return !r.app().document.page_rects.empty(); }));
    EXPECT_EQ(r.app().current_path, f.dir / "good.pdf");
    EXPECT_EQ(r.status(), "");
  }
}

}  // namespace
