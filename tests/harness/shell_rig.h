// The application on a frame harness: a sandboxed application object on the harness's clock,
// headless, with the harness's GUI services, in a fresh session folder removed at the end.
#pragma once
#include <memory>
#include <string>

#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "tests/harness/frame_harness.h"

namespace harness {

// The application object alone, for rigs that run frame phases without the shell.
inline std::unique_ptr<client::app::PdfViewerApp> sandboxed_app(FrameHarness& h, std::string user_name = {}) {
  auto session = client::app::AppSession::fresh();
  session.clock = h.clock_ptr();
  session.remove_folder = true;
  session.user_name = std::move(user_name);
  auto a = client::app::PdfViewerApp::with_session(std::move(session));
  a->document.headless = true;
  client::ui::attach_gui_services(a->services(), h.ctx());
  return a;
}

inline std::unique_ptr<client::ui::AppShell> sandboxed_shell(FrameHarness& h, std::string user_name = {}) {
  return std::make_unique<client::ui::AppShell>(sandboxed_app(h, std::move(user_name)), h.ctx());
}

}  // namespace harness
