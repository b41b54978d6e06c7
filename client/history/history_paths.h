#pragma once
// Where the user-state file lives, from VEMU_PROFILE, VEMU_HISTORY_DIR, XDG_CONFIG_HOME and HOME.
#include <optional>
#include <string>
#include <string_view>

namespace client::history {

struct HistoryLocation {
  std::string file;                         // the state file (relative when its folder is)
  std::optional<std::string> create_folder;  // the default folder to create, when HOME is set
};

// "history.json", or "history_<profile>.json" for a set, non-empty, UTF-8 VEMU_PROFILE (untrimmed).
std::string history_file_name();

// Reads the environment through shared::sys::env_var; creates nothing.
HistoryLocation resolve_history_location();

// Joins a folder and a relative name the way path joining does: "" + n = n, "/a/" + n = "/a/n",
// "/a" + n = "/a/n".
std::string join_path(std::string_view folder, std::string_view name);

// Creates the folder and its missing parents (0777 before the umask); errors are ignored.
void create_folders(const std::string& folder);

}  // namespace client::history
