/*
 * Works out the path of the state file from environment variables, and supplies the helpers that
 * join paths and create folders. Resolving only reports the folder to create; the caller creates
 * it.
 */
#include "client/history/history_paths.h"

#include <sys/stat.h>

#include <cerrno>

#include "shared/codec/codec.h"
#include "shared/sys/env.h"

namespace client::history {
namespace {

// A variable counts only when set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
  auto v = shared::sys::env_var(name);
  if (v && !shared::codec::valid_utf8(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string history_file_name() {
  auto profile = env_text("VEMU_PROFILE");
  if (profile && !profile->empty()) return "history_" + *profile + ".json";
  return "history.json";
}

HistoryLocation resolve_history_location() {
  const std::string name = history_file_name();
  HistoryLocation loc;
  // Without HOME the file goes to the working directory, and XDG_CONFIG_HOME is not consulted.
  std::string folder = ".";
  if (auto home = env_text("HOME")) {
    auto xdg = env_text("XDG_CONFIG_HOME");
    std::string base = xdg ? *xdg : *home + "/.config";
    folder = join_path(base, "zorvyvemu");
    loc.create_folder = folder;
  }
  auto dir = env_text("VEMU_HISTORY_DIR");
  // The override moves only the file; create_folder still names the default folder.
  loc.file = dir && !dir->empty() ? join_path(*dir, name) : join_path(folder, name);
  return loc;
}

void create_folders(const std::string& folder) {
  if (folder.empty()) return;
  // Every prefix ending before a slash, then the whole path.
  for (size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1)) {
    // Skips doubled slashes, since the prefix was already handled: "/a//b" creates "/a" and then
    // "/a/b" through the equivalent "/a//b".
    if (folder[pos - 1] == '/') continue;
    ::mkdir(folder.substr(0, pos).c_str(), 0777);
  }
  ::mkdir(folder.c_str(), 0777);
}

}  // namespace client::history
