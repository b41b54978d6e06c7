/*
 * Puts each internal error through one sequence: the registered flushes run, then the crash hook,
 * and panic alone then throws Panic. run_guarded and the terminate handler send other exceptions
 * through the same report, but pass over a Panic because panic reported it before throwing. The
 * flush map and the hook slot each have their own mutex, and the flush lock is released before the
 * hook is copied and called.
 */
#include "shared/panic.h"

#include "shared/panic_report.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace shared {
namespace {
std::mutex g_hook_mutex;
// A function-local static exists from its first use, even during another file's static
// initialisation. Callers hold g_hook_mutex.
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
// Per thread, because a second panic on the flushing thread would lock g_flush_mutex again, while
// a panic on another thread should wait and then run the flushes itself.
thread_local bool t_flushing = false;

void run_panic_flushes() {
  if (t_flushing) return;  // a panic inside a flush
  t_flushing = true;
  {
    std::lock_guard lk(g_flush_mutex);
    // Ids only rise and the map is sorted by id, so flushes run in the order they were registered.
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

void report_internal_error(const std::string& msg, SourceLocation where) {
  run_panic_flushes();
  // The hook is copied under the lock and called outside it, so a hook may call set_crash_hook
  // without deadlock.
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
}

void panic(const std::string& msg, SourceLocation where) {
  report_internal_error(msg, where);
  throw Panic(msg);
}

bool panicking() { return std::uncaught_exceptions() > 0; }

// Call it only inside a catch handler: the bare rethrow below would otherwise end in
// std::terminate.
std::string describe_current_exception() {
  std::string type = "unknown exception";
  if (const std::type_info* t = abi::__cxa_current_exception_type()) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(t->name(), nullptr, nullptr, &status),
                                                     &std::free);
    type = status == 0 && name ? name.get() : t->name();
  }
  try {
    throw;
  } catch (const std::exception& e) {
    return type + ": " + e.what();
  } catch (...) {
    return type;
  }
}

namespace {
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<bool> g_terminating{false};

[[noreturn]] void terminate_with_report() {
  // Only the first entry reports; a second thread, or a terminate raised by the report itself,
  // goes straight to the previous handler.
  if (!g_terminating.exchange(true)) {
    if (const std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const Panic&) {
        // Reported where it was raised.
      } catch (...) {
        report_internal_error("uncaught " + describe_current_exception());
      }
    } else {
      report_internal_error("std::terminate called without an active exception");
    }
  }
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}
}  // namespace

void install_terminate_report() {
  static std::once_flag once;
  // A second install would store this handler as its own predecessor and make it call itself
  // without end.
  std::call_once(once, [] { g_previous_terminate = std::set_terminate(terminate_with_report); });
}

bool run_guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const Panic&) {
    return false;
  } catch (...) {
    // Any other exception ends this thread too, after its report.
    report_internal_error(describe_current_exception());
    return false;
  }
}

}  // namespace shared
