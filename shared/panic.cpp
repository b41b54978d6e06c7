#include "shared/panic.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace shared {
namespace {
std::mutex g_hook_mutex;
CrashHook& hook_slot() {
  static CrashHook hook = [](const PanicInfo& p) { std::fprintf(stderr, "internal error: %s\n", p.message.c_str()); };
  return hook;
}
}  // namespace

CrashHook set_crash_hook(CrashHook hook) {
  std::lock_guard lk(g_hook_mutex);
  CrashHook old = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return old;
}

void panic(const std::string& msg, std::source_location where) {
  CrashHook hook;
  {
    std::lock_guard lk(g_hook_mutex);
    hook = hook_slot();
  }
  if (hook) {
    try {
      hook(PanicInfo{msg, where});
    } catch (...) {
      // A failing hook must not hide the original error.
    }
  }
  throw Panic(msg);
}

bool panicking() { return std::uncaught_exceptions() > 0; }

bool run_guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const Panic&) {
    return false;
  }
}

}  // namespace shared
