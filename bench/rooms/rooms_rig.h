// What the room benchmarks share: members on the Node test relay, a follower on the frame
// harness with its pages already delivered, rooms full of marks, and the process's threads and
// memory read from /proc.
#pragma once
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/history/background_storage.h"
#include "client/sync/room_sync.h"
#include "client/ui/app_shell.h"
#include "tests/harness/frame_harness.h"

namespace rooms_bench {

using client::app::PdfViewerApp;
using Clock = std::chrono::steady_clock;
namespace msg = shared::messages;

inline std::vector<uint8_t> score_bytes() {
  const std::string s = "%PDF-1.4 a score the benchmark never renders";
  return {s.begin(), s.end()};
}

// A member without a window, its PDF bytes held and its page stream left out.
inline std::unique_ptr<PdfViewerApp> member(const std::string& name, uint64_t id, const std::string& relay_url) {
  auto app = PdfViewerApp::with_session({std::filesystem::temp_directory_path() /
                                             ("rooms-bench-" + name + "-" + std::to_string(::getpid())),
                                         name, shared::sys::system_clock(), id, {}, true});
  app->room_sync.relay_url = relay_url;
  app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(score_bytes());
  app->room_sync.hooks.load_pdf = [a = app.get()](std::vector<uint8_t> b) {
    a->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::move(b));
  };
  return app;
}

// Polls until `done` holds; false after `limit`.
inline bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                  const std::function<void()>& step = {}) {
  const auto by = Clock::now() + limit;
  while (!done()) {
    if (step) step();
    if (Clock::now() > by) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Both ends connected and announced.
inline bool connected(const PdfViewerApp& a) {
  return a.room_sync.handle && a.room_sync.handle->generation() && a.room_sync.last_announced_generation &&
         a.mode.is_room();
}

// The application on the frame harness with `pages` pages of w × h points delivered (4×4
// textures): what the board needs to lay out, paint and scroll.
// Hands the app both ends of a room connection that is not there: what the relay would send goes
// into `relay`, what the app sends comes out of `sent`.
inline void wire_room(PdfViewerApp& a, shared::Sender<msg::MessagePayload>& relay,
                      shared::Receiver<msg::MessagePayload>& sent) {
  auto [otx, orx] = shared::channel<msg::MessagePayload>();
  auto [itx, irx] = shared::channel<msg::MessagePayload>();
  a.room_sync.outgoing = std::move(otx);
  a.room_sync.incoming = std::move(irx);
  relay = std::move(itx);
  sent = std::move(orx);
}

struct ShellRig {
  harness::FrameHarness h{1280, 800};
  std::unique_ptr<client::ui::AppShell> shell;
  ShellRig(const std::string& user, size_t pages, float w = 600, float hp = 800) {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = user;
    auto app = PdfViewerApp::with_session(std::move(session));
    app->document.headless = true;
    app->mode.value = client::app::AppMode::LocalDocument{};
    // The user state saved as the application saves it: written on a thread of its own.
    app->history() = client::history::HistoryManager::at(
        (app->session_folder() / "history.json").string(),
        {.storage = std::make_shared<client::history::BackgroundStorage>(), .clock = app->clock()});
    app->history().config.username = user;
    client::ui::attach_gui_services(app->services(), h.ctx());
    shell = std::make_unique<client::ui::AppShell>(std::move(app), h.ctx());
    auto& p = this->app().document.pages;
    p.pdf_data = std::make_shared<const std::vector<uint8_t>>(score_bytes());
    for (size_t i = 0; i < pages; ++i) {
      p.page_sizes.push_back({w, hp});
      p.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    }
    this->app().room_sync.hooks.load_pdf = [a = &this->app()](std::vector<uint8_t> b) {
      a->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::move(b));
    };
    client::theme::set_shape_log(nullptr);  // the shape log is the tests' business
  }
  PdfViewerApp& app() { return shell->app(); }
  void frame() { h.frame(*shell); }
};

// `n` strokes of 20 points spread over `pages` pages, written into `app`'s document.
inline void fill_marks(PdfViewerApp& app, size_t n, uint16_t pages, const std::string& author = "ben") {
  client::sidecar::SidecarState snap;
  for (size_t i = 0; i < n; ++i) {
    shared::model::StrokeData s;
    s.id = "s" + std::to_string(i);
    s.author = author;
    s.thickness = 2;
    s.page_index = uint16_t(i % pages);
    const float x = 0.05f + 0.9f * float(i % 97) / 97.0f, y = 0.05f + 0.9f * float((i / pages) % 89) / 89.0f;
    for (int k = 0; k < 20; ++k) s.points.push_back({x + 0.002f * float(k), y + 0.001f * float(k % 3)});
    snap.strokes.emplace(s.id, std::move(s));
  }
  app.adopt_snapshot(std::move(snap), true);
}

inline size_t thread_count() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory();
  return n;
}

inline size_t rss_bytes() {
  std::ifstream f("/proc/self/statm");
  size_t pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * size_t(::sysconf(_SC_PAGESIZE));
}

// Heap bytes in use (malloc's own count: the growth of what the process holds).
inline size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
inline double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// One line of the result table: the figure, its target and whether it holds.
inline bool report(const char* what, double value, const char* unit, const char* cmp, double target) {
  const bool ok = std::string_view(cmp) == "<=" ? value <= target : value >= target;
  std::printf("| %-58s | %10.3f %-5s | %s %8.3f | %s |\n", what, value, unit, cmp, target, ok ? "met" : "MISSED");
  std::fflush(stdout);
  return ok;
}

}  // namespace rooms_bench
