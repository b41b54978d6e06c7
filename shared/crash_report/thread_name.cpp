/*
 * Keeps a name per thread in thread-local storage; without one, the first thread is recognised by
 * its Linux thread id being equal to the process id.
 */
#include "shared/crash_report/thread_name.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace shared {
namespace {
thread_local std::optional<std::string> t_name;
}

void set_thread_name(std::string name) { t_name = std::move(name); }

std::optional<std::string> own_thread_name() {
  if (t_name) return *t_name;
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
  return std::nullopt;
}

std::string thread_name() { return own_thread_name().value_or("<unnamed>"); }

}  // namespace shared
