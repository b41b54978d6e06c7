#pragma once
// Opening a URL in the user's browser: xdg-open with the URL as its one argument, never through a
// shell. Tests install a recording opener instead.
#include <functional>
#include <string>
#include <vector>

namespace platform::desktop {

// Starts the opener and does not wait for it; false when it could not be started.
bool open_url(const std::string& url);

using UrlOpener = std::function<bool(const std::string& url)>;
// Replaces the opener of the process; an empty one restores xdg-open.
void set_url_opener(UrlOpener opener);

// The argument vector run for a URL (program name first).
std::vector<std::string> xdg_open_arguments(const std::string& url);

}  // namespace platform::desktop
