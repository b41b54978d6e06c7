#pragma once
// A private, throw-away folder for one sandboxed application object:
// <temp>/zorvy_vemu_tests/<run id>/<thread label>-<uuid>. Shared by its holders; when the last
// lets go the folder is removed (no link followed), except while the thread unwinds from a
// failure, when it is kept and named on standard error.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace shared::sys {

class TestSession {
 public:
  // Makes the folder; a folder that cannot be made is an internal error.
  static std::shared_ptr<TestSession> create();
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // VEMU_TEST_RUN_ID when set and not blank (untrimmed), else "adhoc-" and the process id.
  static std::string run_id();
  // Each code point that is not an ASCII letter, digit, "-" or "_" becomes "_"; at most 80.
  static std::string thread_label(std::string_view thread_name);

 private:
  explicit TestSession(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace shared::sys
