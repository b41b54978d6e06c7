#pragma once
// Opening a URL in the user's browser: xdg-open with the URL as its one argument, never through a
// shell. Tests install a scripted opener instead.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktop {

// Starts the opener and does not wait for it. Nothing when it started, else the error's text.
std::optional<std::string> open_url(const std::string& url);

using UrlOpener = std::function<std::optional<std::string>(const std::string& url)>;
// Replaces the opener of the process; an empty one restores xdg-open.
void set_url_opener(UrlOpener opener);

// The argument vector run for a URL (program name first).
std::vector<std::string> xdg_open_arguments(const std::string& url);

}  // namespace platform::desktop
