#pragma once
// The calling thread's stack as text: one line per frame ("  N: function"), then, when known,
// one line with its source location ("             at file:line").
#include <string>

namespace client::crash {

// Prepares the symbolizer ahead of any crash (reading the executable's debug sections later is
// lazy). Safe to call more than once.
void prepare_backtrace();

// Frames of the caller and above; `skip` drops that many innermost frames first.
std::string capture_backtrace(int skip = 0);

// Which unwinder the build uses: "libbacktrace" or "execinfo".
const char* backtrace_engine();

}  // namespace client::crash
