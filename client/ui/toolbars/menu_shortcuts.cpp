#include <imgui.h>
#include <imgui_internal.h>

#include "client/actions/frame_driver.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/keys.h"
#include "client/ui/toolbars/toolbars.h"

namespace client::ui::toolbars {

namespace {
void run(app::PdfViewerApp& app, const app::CommandHooks::Hook& hook) {
  if (hook) hook(app);
}
}  // namespace

void set_full_screen(app::PdfViewerApp& app, FrameEnv& env, bool on) {
  app.status.windows.full_screen = on;
  env.gui.requests.fullscreen = on;
  env.gui.repaint->request();
}

void menu_shortcuts(app::PdfViewerApp& app, FrameEnv& env, bool input_blocked) {
  if (input_blocked) return;
  auto& in = env.gui.input;
  // Every press counts, in the order pressed: a slow frame loses none.
  for (int k; (k = consume_next_command(in, {Key::Right, Key::Left})) >= 0;) {
    if (k == 0) app::next_page(app);
    else app::previous_page(app);
  }

  // Fixed before any group: starting and stopping in one frame is not possible.
  const bool share = app::may_share(app);
  const bool request = app::can_request_present(app);
  const bool start = app::can_start_presenting(app);
  const bool presenting = app::is_presenting(app);
  const auto& hooks = app.commands;
  if (consume_command(in, Key::H, true) && share) run(app, hooks.share_room);
  if (consume_command(in, Key::R, true) && request) run(app, hooks.request_present);
  if (consume_command(in, Key::P, true) && start) run(app, hooks.start_presenting);
  if (consume_command(in, Key::D, true) && presenting) run(app, hooks.stop_presenting);

  if (consume_command(in, Key::S, true)) run(app, hooks.save_as);
  else if (consume_command(in, Key::S)) run(app, hooks.save);

  // Ctrl+Shift+Z and Ctrl+Y redo, Ctrl+Z undoes.
  Mods held;
  for (int k; (k = consume_next_command(in, {Key::Z, Key::Y}, false, &held)) >= 0;) {
    if (app.read_only) continue;
    if (k == 1 || held.shift) app::redo_step(app);
    else app::undo_step(app);
  }
  // Escape closes an open menu and does nothing else.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && consume_plain(in, Key::Escape)) {
    ImGui::ClosePopupToLevel(0, true);
    env.gui.repaint->request();
  }
  if (in.key_pressed(Key::Escape)) {  // tested, never consumed
    if (app::escape_pressed(app)) {
      env.gui.requests.fullscreen = false;
      env.gui.repaint->request();
    }
  }
  if (consume_plain(in, Key::F11)) set_full_screen(app, env, !app.status.windows.full_screen);
}

}  // namespace client::ui::toolbars
