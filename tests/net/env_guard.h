#pragma once
// Replaces the program's environment lookups for one test.
#include <map>
#include <optional>
#include <string>

#include "shared/sys/env.h"

namespace net_test {

class EnvGuard {
 public:
  EnvGuard() {
    shared::sys::set_env_source([this](const std::string& n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
  }
  ~EnvGuard() { shared::sys::set_env_source({}); }
  std::map<std::string, std::string> vars;
};

}  // namespace net_test
