#pragma once
// The running program's own file and starting another program: the executable's path is read
// once, at start-up, because an update renames a new file over it and the link then names a
// deleted file. Programs start from an argument vector, never through a shell.
#include <string>

namespace platform::desktop {

// Reads the running executable's path the first time it is called (start-up calls it first);
// later calls give the same text. Empty when it could not be read.
const std::string& startup_executable();

// Starts the program at `path` with no arguments beside its name and does not wait for it;
// false when it could not be started.
bool start_program(const std::string& path);

}  // namespace platform::desktop
