#pragma once
// Internal errors: `panic` runs the crash hook, then throws `Panic`. Every thread entry
// catches it (run_guarded), so only the thread it happens on ends.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "shared/source_location.h"

namespace shared {

class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& msg) : std::runtime_error(msg) {}
};

// What a hook learns of a panic; converts to the message for hooks that want only the text.
struct PanicInfo {
  std::string message;
  SourceLocation location;
  operator const std::string&() const { return message; }
};

using CrashHook = std::function<void(const PanicInfo& info)>;

// Installs the hook that sees every internal error; returns the previous one.
CrashHook set_crash_hook(CrashHook hook);

// Work that must not be lost to an internal error, such as a queued save: `panic` runs every
// registered flush on the panicking thread before the crash hook. A flush should bound its own
// wait; one that throws is passed over. Returns the id for remove_panic_flush.
uint64_t add_panic_flush(std::function<void()> flush);
// After it returns the flush is not running and will not run again. Not to be called from a flush.
void remove_panic_flush(uint64_t id);

[[noreturn]] void panic(const std::string& msg, SourceLocation where = SourceLocation::current());

// Marks the current thread as unwinding from a panic; lock guards use it to poison their mutex.
bool panicking();

// Runs `body` as a thread entry: a Panic, or any exception (reported first), ends only this call.
bool run_guarded(const std::function<void()>& body);

}  // namespace shared
