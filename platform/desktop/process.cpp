/*
 * Finds the running program's own file and launches other programs, leaving each child's exit
 * status to a background thread.
 */
#include "platform/desktop/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::desktop {

const std::string& startup_executable() {
  static const std::string path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }();
  return path;
}

bool start_program(const std::string& path) {
  if (path.empty()) return false;
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  // Takes the path literally, with no PATH search. The detached waiter keeps the finished child
  // from staying a zombie.
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reaped while this process lives
  return true;
}

}  // namespace platform::desktop
