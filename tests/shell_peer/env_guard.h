/*
 * Answers environment lookups from a fixed map while the guard lives. A name outside the map reads
 * as unset, and the destructor installs an empty source, not the previous one.
 */
#pragma once
// The program's environment replaced for one scope.
#include <map>
#include <optional>
#include <string>

#include "shared/sys/env.h"

namespace shell_peer {

struct EnvGuard {
  explicit EnvGuard(std::map<std::string, std::string> vars) {
    shared::sys::set_env_source([vars](const std::string& n) -> std::optional<std::string> {
      if (auto it = vars.find(n); it != vars.end()) return it->second;
      return std::nullopt;
    });
  }
  ~EnvGuard() { shared::sys::set_env_source({}); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
};

}  // namespace shell_peer
