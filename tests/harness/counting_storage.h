// The real user-state files, with the writes counted.
#pragma once
#include <atomic>

#include "client/history/history_storage.h"

namespace harness {

// Passes each call on to a real FileStorage, so files do change on disk; reads, set-asides and
// folder creation are not counted.
struct CountingStorage final : client::history::HistoryStorage {
  client::history::FileStorage files;
  std::atomic<int> writes{0};
  client::history::FileRead read(const std::string& p) override { return files.read(p); }
  bool write(const std::string& p, std::string_view t) override {
    // Counted before the attempt, so a write that fails counts too.
    ++writes;
    return files.write(p, t);
  }
  client::history::SetAside set_aside(const std::string& p, const std::string& s) override {
    return files.set_aside(p, s);
  }
  void create_folders(const std::string& f) override { files.create_folders(f); }
};

}  // namespace harness
