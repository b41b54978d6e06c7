/*
 * Shows file dialogs by running zenity and reading the chosen path from its standard output. A
 * request becomes an argument vector, run_capture blocks until the program ends, and chosen_path
 * turns its output into a path or none. Whether the last run started is kept for missing_program.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dialogs/file_dialogs.h"

extern char** environ;

namespace platform::dialogs {
namespace {

// Runs the argument vector, returns its standard output when it exits with 0. `started` tells
// whether the program could be run at all.
std::optional<std::string> run_capture(const std::vector<std::string>& args, bool& started) {
  started = false;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on its standard output
  // stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    static std::atomic<bool> said{false};
    // The exchange lets just one caller print, even when several dialogs fail at once.
    if (!said.exchange(true)) std::fprintf(stderr, "file dialogs unavailable: cannot run %s: %s\n", argv[0], std::strerror(rc));
    return std::nullopt;
  }
  started = true;
  std::string out;
  char buf[4096];
  // Reads to end of file before waiting, since a child blocked on a full pipe would never exit.
  // End of file can come only because the parent closed its own write end above.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> chosen_path(std::optional<std::string> out) {
  if (!out) return std::nullopt;
  while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
  // Successful output with nothing but line ends counts as a cancelled dialog.
  if (out->empty()) return std::nullopt;
  return std::filesystem::path(*out);
}

class ZenityDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> pick_file(const DialogRequest& r) override { return run(r); }
  std::optional<std::filesystem::path> save_file(const DialogRequest& r) override { return run(r); }
  std::optional<std::string> missing_program() const override {
    return started_ ? std::nullopt : std::optional<std::string>("zenity");
  }

 private:
  std::optional<std::filesystem::path> run(const DialogRequest& r) {
    bool started = false;
    auto out = chosen_path(run_capture(zenity_arguments(r), started));
    started_ = started;
    return out;
  }
  // True before the first dialog, so no program is reported missing until a run fails to start.
  std::atomic<bool> started_{true};
};

}  // namespace

std::vector<std::string> zenity_arguments(const DialogRequest& r) {
  std::vector<std::string> a = {"zenity", "--file-selection"};
  if (r.kind == DialogRequest::Kind::Save) {
    a.push_back("--save");
    a.push_back("--confirm-overwrite");
    if (r.default_name) a.push_back("--filename=" + *r.default_name);
  }
  if (r.title) a.push_back("--title=" + *r.title);
  for (const auto& f : r.filters) {
    // Filter "Images" with png and jpg becomes "--file-filter=Images | *.png *.jpg".
    std::string s = "--file-filter=" + f.name + " |";
    for (const auto& e : f.extensions) s += " *." + e;
    a.push_back(std::move(s));
  }
  return a;
}

std::shared_ptr<FileDialogs> system_dialogs() { return std::make_shared<ZenityDialogs>(); }

}  // namespace platform::dialogs
