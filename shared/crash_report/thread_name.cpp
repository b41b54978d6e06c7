#include "shared/crash_report/thread_name.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

namespace shared {
namespace {
thread_local std::optional<std::string> t_name;
}

void set_thread_name(std::string name) { t_name = std::move(name); }

std::string thread_name() {
  if (t_name) return *t_name;
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
  return "<unnamed>";
}

}  // namespace shared
