/*
 * Hands the command-line arguments, without the program name, and the GLFW window runner to
 * run_native_app.
 */
#include <string>
#include <vector>

#include "client/ui/startup.h"
#include "platform/gui/glfw/window.h"

int main(int argc, char** argv) {
  return client::ui::run_native_app({.args = std::vector<std::string>(argv + 1, argv + argc),
                                     .run_window = platform::gui::run_window});
}
