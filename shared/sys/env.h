#pragma once
// The one place the program reads environment variables; tests replace the source.
#include <functional>
#include <optional>
#include <string>

namespace shared::sys {

using EnvSource = std::function<std::optional<std::string>(const std::string& name)>;

std::optional<std::string> env_var(const std::string& name);

// Replaces the source for the current process (tests); an empty function restores the real one.
void set_env_source(EnvSource source);

}  // namespace shared::sys
