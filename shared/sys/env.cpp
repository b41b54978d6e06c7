/*
 * Looks up environment variables through a replaceable source, guarded by one mutex.
 */
#include "shared/sys/env.h"

#include <cstdlib>
#include <mutex>

namespace shared::sys {
namespace {
std::mutex g_mu;
EnvSource g_source;
}  // namespace

std::optional<std::string> env_var(const std::string& name) {
  {
    std::lock_guard lk(g_mu);
    // Runs under the lock, so the source must not call env_var or set_env_source.
    if (g_source) return g_source(name);
  }
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void set_env_source(EnvSource source) {
  std::lock_guard lk(g_mu);
  g_source = std::move(source);
}

}  // namespace shared::sys
