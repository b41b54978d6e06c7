// Xlib's error reports for the shell's window, taken by handlers of our own: a window destroyed
// from outside (a window killer, a session's end) is told to the shell instead of ending the
// process, and a connection to the display that is gone ends it as a Quit would.
#pragma once
#include <functional>

struct GLFWwindow;

namespace platform::gui {

// Installs the handlers for `window`. `lost` runs once when the connection to the display is
// gone; the process then exits with status 0.
void install_x_error_handlers(GLFWwindow* window, std::function<void()> lost);
// Installs them again where something put Xlib's own back (GLFW does after its calls).
void keep_x_error_handlers();
// The window has been destroyed by someone else: an error named it as a resource that is gone.
bool x_window_gone();

}  // namespace platform::gui
