/*
 * Starts the installer and carries a wanted restart through the quit path. The install_running
 * flag admits one installation at a time, and restart_asked remembers a restart while a running
 * worker puts off the quit. The new executable is launched only after the document has been left.
 */
#include "client/actions/update_actions.h"

#include <chrono>

#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/updater/installer.h"
#include "client/updater/update_check.h"
#include "platform/desktop/process.h"

namespace client::app {

bool start_self_update(PdfViewerApp& app, std::optional<std::string> download_url) {
  auto& u = app.updates;
  if (!u.sender_end || u.install_running) return false;
  u.install_running = true;
  // The installer thread may outlive the object: it holds the shell's repaint, not the object.
  auto repaint_after = app.services().repaint_after;
  updater::UpdateSender tx = u.sender([repaint_after] {
    if (repaint_after) repaint_after(std::chrono::milliseconds(0));
  });
  if (auto& hook = app.services().self_update) {
    hook(std::move(tx), std::move(download_url));
    return true;
  }
  updater::InstallOptions opts = updater::default_install_options();
  opts.target = app.services().executable_path;  // empty: the installer's own start-up path
  updater::perform_self_update_with(updater::update_check_url(), std::move(tx), std::move(download_url),
                                    std::move(opts));
  return true;
}

namespace {

void start_new_version(PdfViewerApp& app) {
  // State and history are written before the launch, since the new process may already run beside
  // this one.
  save(app);
  app.history().flush();
  const auto& start = app.services().start_process;
  const std::string& path = app.services().executable_path;
  (void)(start ? start(path) : platform::desktop::start_program(path));  // a failed start is not reported
}

}  // namespace

// Restart Now during a running worker returns false but leaves the flag set, so the later close
// also starts the executable. After a cancelled save the flag is cleared, and the next Quit is a
// plain one.
bool quit_application(PdfViewerApp& app) {
  bool& asked = app.updates.restart_asked;
  const bool restart = asked;
  if (!leave_document(app, LeaveReason::Quit)) {
    if (restart && !worker_running(app)) asked = false;  // a refused Quit asks for it again
    return false;
  }
  if (restart) {
    asked = false;
    start_new_version(app);
  }
  return true;
}

bool restart_into_new_version(PdfViewerApp& app) {
  // Checked before the flag is set, so an unknown path leaves no restart pending.
  if (app.services().executable_path.empty()) return false;
  app.updates.restart_asked = true;
  return quit_application(app);
}

}  // namespace client::app
