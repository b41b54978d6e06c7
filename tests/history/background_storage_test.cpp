/*
 * Checks a storage wrapper that takes writes at once and hands them to an inner storage on a
 * writer thread. Saves to one path may be merged, so the tests pin the final text and not the
 * number of inner writes. Reads, flush and the destructor wait for the queue, and a panic on
 * another thread waits for it before the crash hook runs. MemoryStorage stands behind the wrapper
 * as the disk, and SlowStorage adds delay and failures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/history/background_storage.h"
#include "shared/panic.h"
#include "test_support.h"

namespace {
using namespace client::history;
using history_test::MemoryStorage;

TEST(BackgroundStorage, NewestTextReachesTheFileAndReadsWaitForIt) {
  auto inner = std::make_shared<MemoryStorage>();
  {
    BackgroundStorage storage(inner);
    for (int i = 0; i < 200; ++i) storage.write("/a", "text " + std::to_string(i));
    FileRead r = storage.read("/a");
    EXPECT_EQ(r.outcome, FileRead::Outcome::Ok);
    EXPECT_EQ(r.text, "text 199");
    // How many writes get through depends on thread timing: the writer may merge nearly all 200
    // into one or keep up with each of them.
    EXPECT_GE(inner->writes, 1);
    EXPECT_LE(inner->writes, 200);

    storage.write("/a", "one");
    storage.write("/b", "two");  // another file: the queued text for /a is not replaced
    storage.write("/a", "three");
  }  // the destructor writes what is queued
  EXPECT_EQ(inner->files.at("/b"), "two");
  EXPECT_EQ(inner->files.at("/a"), "three");
}

TEST(BackgroundStorage, ManagerSavesThroughIt) {
  auto inner = std::make_shared<MemoryStorage>();
  auto storage = std::make_shared<BackgroundStorage>(inner);
  {
    HistoryManager m = HistoryManager::at("/s/history.json", {storage, nullptr});
    m.update_pen_style({1, 2, 3, 4}, 8);
    m.track_item("a.pdf", ItemType::LocalPdf, 1.0f);
    // Without the flush the next line could look into the map before the writer thread has put the
    // file there.
    storage->flush();
    EXPECT_EQ(read_history_config(inner->files.at("/s/history.json")).value(), m.config);
  }
  // A second manager on the same storage stands for the next program start.
  HistoryManager again = HistoryManager::at("/s/history.json", {storage, nullptr});
  EXPECT_EQ(again.config.last_pen_thickness, 8.0f);
}

// Writes slowly, like a large file with an fsync; the first `panics` writes panic instead.
class SlowStorage final : public HistoryStorage {
 public:
  std::shared_ptr<MemoryStorage> inner = std::make_shared<MemoryStorage>();
  // Atomic because the test thread sets it while the writer thread tests and lowers it.
  std::atomic<int> panics{0};
  FileRead read(const std::string& path) override { return inner->read(path); }
  bool write(const std::string& path, std::string_view text) override {
    // The delay keeps the newest text queued when the test panics, so a missing flush would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (panics > 0) {
      // Lowered before the panic, which throws; otherwise the next write would panic too.
      --panics;
      shared::panic("disk on fire");
    }
    return inner->write(path, text);
  }
  SetAside set_aside(const std::string& path, const std::string& suffix) override {
    return inner->set_aside(path, suffix);
  }
  void create_folders(const std::string& folder) override { inner->create_folders(folder); }
};

// Installs a crash hook for one scope and puts the previous one back, so a hook that captures
// locals cannot outlive them.
struct HookGuard {
  shared::CrashHook old;
  explicit HookGuard(shared::CrashHook h) : old(shared::set_crash_hook(std::move(h))) {}
  ~HookGuard() { shared::set_crash_hook(std::move(old)); }
};

// An internal error elsewhere waits for the queued save before the crash hook runs; one on the
// writer thread itself does not wait for itself.
TEST(BackgroundStorage, APanicFlushesTheQueuedSaveFirst) {
  auto slow = std::make_shared<SlowStorage>();
  BackgroundStorage storage(slow);
  std::string seen_by_hook = "not run";
  {
    HookGuard hook([&](const shared::PanicInfo&) {
      // Reads the inner storage directly, since a read through the wrapper would itself wait for
      // the queue and hide a missing flush.
      auto r = slow->inner->read("/state.json");
      seen_by_hook = r.outcome == FileRead::Outcome::Ok ? r.text : "missing";
    });
    storage.write("/state.json", "first");
    storage.write("/state.json", "newest");
    EXPECT_THROW(shared::panic("interface thread failed"), shared::Panic);
  }
  EXPECT_EQ(seen_by_hook, "newest");

  HookGuard quiet([](const shared::PanicInfo&) {});
  slow->panics = 1;
  storage.write("/other.json", "lost");
  const auto start = std::chrono::steady_clock::now();
  storage.flush();  // the writer's own panic ended that write; nothing hangs
  // One write sleeps 100 ms, so a second leaves ample room unless flush is stuck.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // The writer must still serve the queue after its own panic.
  storage.write("/other.json", "kept");
  storage.flush();
  EXPECT_EQ(slow->inner->files.at("/other.json"), "kept");
}

}  // namespace
