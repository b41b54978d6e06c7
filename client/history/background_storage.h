#pragma once
// A storage that writes on a thread of its own, so that a save costs its caller only a copy of
// the text. Newer texts for the same file replace a queued one (the newest always reaches the
// disk); reads, set-asides, flush() and the destructor wait until every queued write is done, and
// so does an internal error (shared::panic) on any other thread, for at most two seconds. Only a
// process killed outright loses the queued text: at most the last few milliseconds of saves.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "client/history/history_storage.h"

namespace client::history {

class BackgroundStorage final : public HistoryStorage {
 public:
  explicit BackgroundStorage(std::shared_ptr<HistoryStorage> inner = std::make_shared<FileStorage>());
  ~BackgroundStorage() override;
  BackgroundStorage(const BackgroundStorage&) = delete;
  BackgroundStorage& operator=(const BackgroundStorage&) = delete;

  FileRead read(const std::string& path) override;
  // Queues the text and returns true; a failure of the queued write is not reported.
  bool write(const std::string& path, std::string_view text) override;
  SetAside set_aside(const std::string& path, const std::string& suffix) override;
  void create_folders(const std::string& folder) override;

  // Waits until every queued write has been written.
  void flush() override;
  // The same, giving up after `limit`; true when everything was written.
  bool flush_for(std::chrono::milliseconds limit);

  // How long an internal error waits for the queued write (see shared::add_panic_flush).
  static constexpr std::chrono::milliseconds kPanicFlushLimit{2000};

 private:
  void run();

  std::shared_ptr<HistoryStorage> inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string queued_path_;
  std::string queued_text_;
  bool queued_ = false;
  bool writing_ = false;
  bool stop_ = false;
  std::thread thread_;
  uint64_t panic_flush_ = 0;
};

}  // namespace client::history
