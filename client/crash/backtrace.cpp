/*
 * Turns the calling thread's stack into numbered text, with either libbacktrace or execinfo and
 * dladdr chosen at compile time. In the libbacktrace build, full_cb appends each frame to one
 * Collect and turns to syminfo_cb when a frame has neither function nor file. Both builds pass
 * symbol names through demangle.
 */
#include "client/crash/backtrace.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#ifdef CANTELIOR_HAVE_LIBBACKTRACE
#include <backtrace.h>
#else
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace client::crash {
namespace {

// __cxa_demangle allocates with malloc, hence std::free. A name it rejects, such as "main", is
// returned unchanged.
std::string demangle(const char* name) {
  if (!name) return "<unknown>";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

#ifdef CANTELIOR_HAVE_LIBBACKTRACE
backtrace_state* g_state = nullptr;
std::once_flag g_state_once;

void ignore_error(void*, const char*, int) {}

backtrace_state* state() {
  // The 1 asks for a state that several threads may use at once. If creation fails the pointer
  // stays null, and capture_backtrace returns empty text.
  std::call_once(g_state_once, [] { g_state = backtrace_create_state(nullptr, 1, ignore_error, nullptr); });
  return g_state;
}

struct Collect {
  std::string out;
  int index = 0;
};

// Frames without debug information get their symbol-table name.
void syminfo_cb(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
  auto* c = static_cast<Collect*>(data);
  c->out += fmt::format("{:>4}: {}\n", c->index, demangle(symname));
}

int full_cb(void* data, uintptr_t pc, const char* filename, int lineno, const char* function) {
  auto* c = static_cast<Collect*>(data);
  if (!function && !filename) {
    backtrace_syminfo(state(), pc, syminfo_cb, ignore_error, data);
  } else {
    c->out += fmt::format("{:>4}: {}\n", c->index, demangle(function));
    if (filename) c->out += fmt::format("             at {}:{}\n", filename, lineno);
  }
  // Raised only after both branches, because syminfo_cb prints the same index from inside the call
  // above.
  ++c->index;
  // A nonzero result would end the walk early.
  return 0;
}
#endif

}  // namespace

void prepare_backtrace() {
#ifdef CANTELIOR_HAVE_LIBBACKTRACE
  state();
#endif
}

const char* backtrace_engine() {
#ifdef CANTELIOR_HAVE_LIBBACKTRACE
  return "libbacktrace";
#else
  return "execinfo";
#endif
}

std::string capture_backtrace(int skip) {
#ifdef CANTELIOR_HAVE_LIBBACKTRACE
  backtrace_state* st = state();
  if (!st) return {};
  Collect c;
  // The extra 1 leaves out capture_backtrace's own frame.
  backtrace_full(st, skip + 1, full_cb, ignore_error, &c);
  return c.out;
#else
  // Symbol names only: no source lines without a debug-info reader.
  void* frames[128];
  const int n = ::backtrace(frames, 128);
  std::string out;
  // With skip = 1 the first printed frame is frames[2], numbered 0.
  for (int i = skip + 1, k = 0; i < n; ++i, ++k) {
    Dl_info info{};
    const char* name = ::dladdr(frames[i], &info) && info.dli_sname ? info.dli_sname : nullptr;
    out += fmt::format("{:>4}: {}\n", k, name ? demangle(name) : fmt::format("{}", frames[i]));
  }
  return out;
#endif
}

}  // namespace client::crash
