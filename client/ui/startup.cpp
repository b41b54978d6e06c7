/*
 * Takes the desktop client from the process entry to its window. run_native_app fills the Startup
 * functions left unset, reads the launch configuration, then either returns the result of a
 * headless run or gives run_window the options and a creator. The creator builds the services, the
 * application and its shell on the window's context. A configuration or isolation error ends with
 * code 2, a window error with 1 and a normal end with 0.
 */
#include "client/ui/startup.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "client/actions/cross_test_driver.h"
#include "client/app/pdf_viewer_app.h"
#include "client/crash/crash_hook.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "client/ui/cross_run.h"
#include "client/updater/background.h"
#include "platform/desktop/process.h"
#include "platform/embed/embed.h"
#include "platform/gui/glfw/window.h"
#include "shared/relay/relay_address.h"

CANTELIOR_EMBED_DECLARE(ui_icon_png)

namespace client::ui {

std::span<const uint8_t> embedded_icon_png() { return CANTELIOR_EMBED(ui_icon_png); }

std::optional<platform::gui::WindowIcon> decode_icon(std::span<const uint8_t> png) {
  // The decoder takes the length as an int, so a larger size is refused before the cast.
  if (png.empty() || png.size() > size_t(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the image holds, which is why the copy below
  // takes w · h · 4 bytes.
  unsigned char* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
  if (!px) return std::nullopt;
  platform::gui::WindowIcon icon;
  icon.width = uint32_t(w);
  icon.height = uint32_t(h);
  icon.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return icon;
}

int run_native_app(Startup s) {
  crash::install_panic_hook();  // 1
  (void)platform::desktop::startup_executable();  // before anything can replace the file
  // The capture by reference is fine because s is this function's own parameter and the call
  // happens further down in it.
  if (!s.from_launch) s.from_launch = [&] { return LaunchConfig::from_launch(s.args, shared::relay::crdt_server_url()); };
  if (!s.isolate_local_state)
    s.isolate_local_state = [](const LaunchConfig&) -> std::optional<std::string> {
      auto dir = LaunchConfig::isolate_local_state();
      if (!dir) return dir.error();
      return std::nullopt;
    };
  if (!s.run_headless) s.run_headless = run_headless;

  std::optional<LaunchConfig> config;  // 2
  LaunchOutcome outcome = s.from_launch();
  if (auto* err = std::get_if<std::string>(&outcome)) {
    std::cerr << kConfigFailurePrefix << *err << '\n';
    std::cerr.flush();
    return 2;
  }
  if (auto* c = std::get_if<LaunchConfig>(&outcome)) {
    if (auto err = s.isolate_local_state(*c)) {  // a folder of our own or no run
      std::cerr << kConfigFailurePrefix << *err << '\n';
      std::cerr.flush();
      return 2;
    }
    // Isolation has already succeeded here, so a headless run and a windowed one both start after
    // it.
    if (c->headless) return s.run_headless(*c);
    config = *c;
  }

  platform::gui::WindowOptions options;  // 3, 4
  options.title = "Cantelior";
  options.width = 800;
  options.height = 600;
  options.icon = decode_icon(embedded_icon_png());

  std::cout << kLaunchPrefix << platform::gui::kRendererName << " backend..." << std::endl;  // 5

  auto args = s.args;
  // The creator holds its own copies of the arguments and the configuration. For an ordinary
  // launch config is empty and no test driver is installed.
  auto creator = [args, config](platform::gui::GuiContext& ctx) -> std::unique_ptr<platform::gui::ShellApp> {
    theme::apply_style();
    app::StartArgs start;
    start.files = args;
    start.services = app::AppServices::desktop();
    // The services are completed before create, which takes them over with the rest of start.
    attach_gui_services(start.services, ctx);
    auto shell = std::make_unique<AppShell>(app::PdfViewerApp::create(std::move(start)), ctx);
    updater::start_background_services(shell->app());
    if (config) app::CrossTestDriver::install(shell->app(), *config);
    return shell;
  };
  if (!s.run_window) {
    std::cerr << "no window shell\n";
    return 1;
  }
  if (auto err = s.run_window(options, creator)) {  // 6
    std::cerr << *err << '\n';
    return 1;
  }
  return 0;
}

}  // namespace client::ui
