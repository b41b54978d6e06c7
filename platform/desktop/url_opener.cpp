/*
 * Hands a URL to a replaceable opener or, when none is set, to a spawned xdg-open whose exit is
 * collected on a detached thread.
 */
#include "platform/desktop/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform::desktop {

namespace {

std::mutex g_mu;
UrlOpener g_opener;

std::optional<std::string> spawn_xdg_open(const std::string& url) {
  auto args = xdg_open_arguments(url);
  std::vector<char*> argv;
  // The pointers refer into args, which must stay alive and unchanged until the spawn returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); err != 0)
    return std::error_code(err, std::generic_category()).message();
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reaped, never waited for by the caller
  return std::nullopt;
}

}  // namespace

std::vector<std::string> xdg_open_arguments(const std::string& url) { return {"xdg-open", url}; }

void set_url_opener(UrlOpener opener) {
  std::lock_guard lk(g_mu);
  g_opener = std::move(opener);
}

std::optional<std::string> open_url(const std::string& url) {
  UrlOpener o;
  {
    std::lock_guard lk(g_mu);
    // Copied so that the opener runs without the lock; it may then call set_url_opener itself
    // without a deadlock.
    o = g_opener;
  }
  return o ? o(url) : spawn_xdg_open(url);
}

}  // namespace platform::desktop
