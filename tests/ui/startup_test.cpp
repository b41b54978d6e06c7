#include <gtest/gtest.h>

#include "client/ui/startup.h"
#include "platform/gui/glfw/window.h"

namespace {

using client::ui::LaunchConfig;
using client::ui::LaunchOutcome;
using client::ui::Startup;

// The three outcomes of the launch configuration: an error (exit 2, one stderr line, no window),
// a headless run (its code, no window), none or a windowed run (the window runs with the icon).
TEST(Startup, LaunchOutcomes) {
  int windows = 0;
  std::optional<platform::gui::WindowOptions> seen;
  auto run_window = [&](const platform::gui::WindowOptions& o, auto) -> std::optional<std::string> {
    ++windows;
    seen = o;
    return std::nullopt;
  };
  int isolated = 0;
  auto make = [&](LaunchOutcome o) {
    Startup s;
    s.run_window = run_window;
    s.from_launch = [o] { return o; };
    s.isolate_local_state = [&](const LaunchConfig& c) -> std::optional<std::string> {
      ++isolated;
      if (c.host_name == "no-folder") return std::string("cannot create /tmp/zorvy_vemu_cross_1: Permission denied");
      return std::nullopt;
    };
    s.run_headless = [](const LaunchConfig&) { return 7; };
    return s;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(client::ui::run_native_app(make(std::string("bad value"))), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[CROSS_TEST_FAILURE] config: bad value\n");
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(client::ui::run_native_app(make(LaunchConfig{.headless = true})), 7);
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(isolated, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(client::ui::run_native_app(make(std::monostate{})), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ZorvyVemu] Launching Desktop App window with OpenGL backend...\n");
  EXPECT_EQ(windows, 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->title, "Cantelior");
  EXPECT_EQ(seen->width, 800);
  EXPECT_EQ(seen->height, 600);
  ASSERT_TRUE(seen->icon);
  EXPECT_EQ(seen->icon->width, 512u);
  EXPECT_EQ(seen->icon->height, 512u);
  EXPECT_EQ(client::ui::run_native_app(make(LaunchConfig{.headless = false})), 0);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(isolated, 2);
  // A cross folder that cannot be made: one line, code 2, no window.
  testing::internal::CaptureStderr();
  EXPECT_EQ(client::ui::run_native_app(make(LaunchConfig{.host_name = "no-folder", .headless = true})), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[CROSS_TEST_FAILURE] config: cannot create /tmp/zorvy_vemu_cross_1: Permission denied\n");
  EXPECT_EQ(windows, 2);
}

// A broken icon leaves the window without one.
TEST(Startup, BrokenIcon) {
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(client::ui::decode_icon(junk));
  EXPECT_FALSE(client::ui::decode_icon({}));
}

}  // namespace
