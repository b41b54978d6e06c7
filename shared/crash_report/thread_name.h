#pragma once
// Our own thread names, for crash reports: a thread names itself when it starts.
#include <optional>
#include <string>

namespace shared {

// Names the calling thread (kept in a thread-local; the system's thread name is left alone).
void set_thread_name(std::string name);

// The calling thread's name: the one it set, else "main" on the process's first thread,
// else "<unnamed>".
std::string thread_name();

// The same name, but none for a thread that neither set one nor is the first thread.
std::optional<std::string> own_thread_name();

}  // namespace shared
