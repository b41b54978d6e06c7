#include "platform/gui/glfw/x_errors.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's X11 natives, declared here: its header for them also wants the XRandR headers.
extern "C" {
Display* glfwGetX11Display(void);
::Window glfwGetX11Window(GLFWwindow* window);
}

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace platform::gui {

namespace {

Display* g_display = nullptr;
::Window g_window = 0;
XErrorHandler g_xlib_errors = nullptr;  // Xlib's own (or whoever's was in place before)
std::atomic<bool> g_gone{false};
std::function<void()> g_lost;

// Errors about the window once it is gone, and every error after that (the drawing that still
// names it), are no fault of ours; any other goes on to the handler before ours.
int on_x_error(Display* d, XErrorEvent* e) {
  if (g_gone.load()) return 0;
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == g_window) {
    g_gone.store(true);
    return 0;
  }
  return g_xlib_errors ? g_xlib_errors(d, e) : 0;
}

// Xlib exits once this returns: the work in hand ends first, and the exit is ours.
int on_x_io_error(Display*) {
  g_gone.store(true);
  static bool once = false;
  if (!std::exchange(once, true) && g_lost) g_lost();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

void install_x_error_handlers(GLFWwindow* window, std::function<void()> lost) {
  g_display = glfwGetX11Display();
  g_window = glfwGetX11Window(window);
  g_lost = std::move(lost);
  g_gone.store(false);
  if (!g_display) return;
  XErrorHandler before = XSetErrorHandler(on_x_error);
  if (before != on_x_error) g_xlib_errors = before;
  XSetIOErrorHandler(on_x_io_error);
}

void keep_x_error_handlers() {
  if (!g_display) return;
  XErrorHandler before = XSetErrorHandler(on_x_error);
  if (before != on_x_error && before) g_xlib_errors = before;
}

bool x_window_gone() { return g_gone.load(); }

}  // namespace platform::gui
