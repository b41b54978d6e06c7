// The road from the process entry to the first frame: the crash hook, the launch configuration
// seam, the window options (our 512 × 512 icon), the launch line, and the creator that builds
// the application object on the window's context.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/cross_test/config.h"
#include "platform/gui/shell_app.h"

namespace platform::gui {
struct WindowOptions;
struct WindowIcon;
}  // namespace platform::gui

namespace client::ui {

// The test driver's launch configuration.
using LaunchConfig = cross_test::CrossTestConfig;
// An error text, no test run (monostate), or a configuration.
using LaunchOutcome = cross_test::CrossTestConfig::Launch;

using RunWindow = std::function<std::optional<std::string>(const platform::gui::WindowOptions&,
                                                           std::function<std::unique_ptr<platform::gui::ShellApp>(
                                                               platform::gui::GuiContext&)>)>;

struct Startup {
  std::vector<std::string> args;  // after the program name
  RunWindow run_window;           // the window shell (platform::gui::run_window)
  std::function<LaunchOutcome()> from_launch;  // default: CrossTestConfig::from_launch(args, relay)
  // Default: CrossTestConfig::isolate_local_state; an error text ends the launch with code 2.
  std::function<std::optional<std::string>(const LaunchConfig&)> isolate_local_state;
  std::function<int(const LaunchConfig&)> run_headless;  // default: run_headless (cross_run.h)
};

// The embedded icon decoded to RGBA, or nothing when it does not decode.
std::optional<platform::gui::WindowIcon> decode_icon(std::span<const uint8_t> png);
std::span<const uint8_t> embedded_icon_png();
// The home screen's logo (the icon) as a texture's name.
inline constexpr const char* kDashboardLogo = "dashboard_logo";

// Runs the start sequence; returns the process exit code.
int run_native_app(Startup s);

inline constexpr const char* kLaunchPrefix = "[ZorvyVemu] Launching Desktop App window with ";
inline constexpr const char* kConfigFailurePrefix = "[CROSS_TEST_FAILURE] config: ";

}  // namespace client::ui
