#pragma once
// A storage that writes on a thread of its own, so that a save costs its caller only a copy of
// the text. Newer texts for the same file replace a queued one (the newest always reaches the
// disk); reads, set-asides, flush() and the destructor wait until every queued write is done.
#include <condition_variable>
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
};

}  // namespace client::history
