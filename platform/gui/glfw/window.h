// The window shell: a GLFW window with an OpenGL 3.3 core context, ImGui drawn by its OpenGL 3
// renderer, our input-event list fed from chained GLFW callbacks, frames only on input or a
// requested repaint (no busy loop), and the application's save hook every 30 s and at exit.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui_context.h"
#include "platform/gui/shell_app.h"

namespace platform::gui {

// The name under which the shell reports its renderer.
inline constexpr const char* kRendererName = "OpenGL";

struct WindowIcon {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct WindowOptions {
  std::string title = "Cantelior";
  int width = 800, height = 600;  // inner size, points
  std::optional<WindowIcon> icon;
  // Told after every frame has been shown how long it took, from reading its events to the swap
  // (benchmarks); empty: nothing is measured.
  std::function<void(std::chrono::nanoseconds)> on_frame;
};

using ShellCreator = std::function<std::unique_ptr<ShellApp>(GuiContext&)>;

// Runs until the window closes. Returns 0, or an error text when the shell cannot start.
std::optional<std::string> run_window(const WindowOptions& options, ShellCreator creator);

}  // namespace platform::gui
