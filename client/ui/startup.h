// The road from the process entry to the first frame: the crash hook, the launch configuration
// seam, the window options (our 512 × 512 icon), the launch line, and the creator that builds
// the application object on the window's context.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gui/shell_app.h"

namespace platform::gui {
struct WindowOptions;
struct WindowIcon;
}  // namespace platform::gui

namespace client::ui {

// The test driver's launch configuration (the driver itself comes with its own issue).
struct LaunchConfig {
  bool headless = false;
};
// An error text, no test run (monostate), or a configuration.
using LaunchOutcome = std::variant<std::monostate, std::string, LaunchConfig>;

using RunWindow = std::function<std::optional<std::string>(const platform::gui::WindowOptions&,
                                                           std::function<std::unique_ptr<platform::gui::ShellApp>(
                                                               platform::gui::GuiContext&)>)>;

struct Startup {
  std::vector<std::string> args;  // after the program name
  RunWindow run_window;           // the window shell (platform::gui::run_window)
  std::function<LaunchOutcome()> from_launch;                  // default: launch_from_environment(args)
  std::function<void(const LaunchConfig&)> isolate_local_state;  // default: isolate_local_state
  std::function<int(const LaunchConfig&)> run_headless;          // default: run_headless
};

// The driver is switched on by VEMU_TEST_DRIVER or "--test-driver=cross-prod", headless by
// "--headless" or VEMU_TEST_HEADLESS. This build has no driver: a configured run is the error
// "the test driver is not part of this build".
LaunchOutcome launch_from_environment(const std::vector<std::string>& args);
// Points VEMU_HISTORY_DIR and VEMU_CREDENTIAL_DIR of this process at a fresh temporary folder.
void isolate_local_state(const LaunchConfig& config);
int run_headless(const LaunchConfig& config);

// The embedded icon decoded to RGBA, or nothing when it does not decode.
std::optional<platform::gui::WindowIcon> decode_icon(std::span<const uint8_t> png);
std::span<const uint8_t> embedded_icon_png();

// Runs the start sequence; returns the process exit code.
int run_native_app(Startup s);

inline constexpr const char* kLaunchPrefix = "[ZorvyVemu] Launching Desktop App window with ";
inline constexpr const char* kConfigFailurePrefix = "[CROSS_TEST_FAILURE] config: ";

}  // namespace client::ui
