#pragma once
// Leftovers of writers that were killed midway: a writer holds an exclusive flock on its
// temporary from just after creating it until it is renamed or removed, and a killed writer's
// lock goes with it, so a temporary whose lock can be taken is left over.
#include <functional>
#include <string>
#include <string_view>

namespace shared::sys {

// Removes the regular files of `dir` whose names `is_temporary` accepts and whose lock is free.
void remove_unheld_files(const std::string& dir, const std::function<bool(std::string_view name)>& is_temporary);

// Takes the mark of a live temporary on an open file (kept until the descriptor is closed).
void hold_temporary(int fd);

}  // namespace shared::sys
