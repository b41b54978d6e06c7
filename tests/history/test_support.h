#pragma once
// Fakes shared by the user-state tests: environment, in-memory storage, temporary folders.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/history/history_manager.h"
#include "shared/sys/env.h"

namespace history_test {

// Replaces the environment for one test; a missing name is an unset variable.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {
    shared::sys::set_env_source([this](const std::string& n) -> std::optional<std::string> {
      auto it = vars_.find(n);
      if (it == vars_.end()) return std::nullopt;
      return it->second;
    });
  }
  ~ScopedEnv() { shared::sys::set_env_source({}); }

 private:
  std::map<std::string, std::string> vars_;
};

// Files in memory; counts writes and records every call.
class MemoryStorage final : public client::history::HistoryStorage {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> unreadable;  // paths whose read fails
  std::vector<std::string> folders_created;
  std::vector<std::string> set_aside_to;
  int writes = 0;

  client::history::FileRead read(const std::string& path) override {
    using client::history::FileRead;
    for (auto& p : unreadable)
      if (p == path) return {FileRead::Outcome::Failed, {}};
    auto it = files.find(path);
    if (it == files.end()) return {FileRead::Outcome::Missing, {}};
    return {FileRead::Outcome::Ok, it->second};
  }
  bool write(const std::string& path, std::string_view text) override {
    ++writes;
    files[path] = std::string(text);
    return true;
  }
  client::history::SetAside set_aside(const std::string& path, const std::string& suffix) override {
    using client::history::SetAside;
    auto it = files.find(path);
    if (it == files.end()) return {SetAside::Outcome::Gone, {}};
    files[path + suffix] = it->second;
    files.erase(it);
    set_aside_to.push_back(path + suffix);
    return {SetAside::Outcome::Moved, path + suffix};
  }
  void create_folders(const std::string& folder) override { folders_created.push_back(folder); }
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);

}  // namespace history_test
