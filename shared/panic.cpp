#include "shared/panic.h"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>

namespace shared {
namespace {
std::mutex g_hook_mutex;
CrashHook& hook_slot() {
  static CrashHook hook = [](const PanicInfo& p) { std::fprintf(stderr, "internal error: %s\n", p.message.c_str()); };
  return hook;
}

// Held while the flushes run, so that removing one waits for a running flush to end.
std::mutex g_flush_mutex;
std::map<uint64_t, std::function<void()>>& flush_slots() {
  static std::map<uint64_t, std::function<void()>> slots;
  return slots;
}
uint64_t g_next_flush = 1;
thread_local bool t_flushing = false;

void run_panic_flushes() {
  if (t_flushing) return;  // a panic inside a flush
  t_flushing = true;
  {
    std::lock_guard lk(g_flush_mutex);
    for (auto& [id, flush] : flush_slots()) {
      try {
        flush();
      } catch (...) {
        // The next flush and the crash hook still run.
      }
    }
  }
  t_flushing = false;
}
}  // namespace

uint64_t add_panic_flush(std::function<void()> flush) {
  std::lock_guard lk(g_flush_mutex);
  const uint64_t id = g_next_flush++;
  flush_slots().emplace(id, std::move(flush));
  return id;
}

void remove_panic_flush(uint64_t id) {
  std::lock_guard lk(g_flush_mutex);
  flush_slots().erase(id);
}

CrashHook set_crash_hook(CrashHook hook) {
  std::lock_guard lk(g_hook_mutex);
  CrashHook old = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return old;
}

void panic(const std::string& msg, std::source_location where) {
  run_panic_flushes();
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
