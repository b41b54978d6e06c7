/*
 * Turns key presses into commands through one table that pairs each key with a test of whether it
 * applies now and a function to run. menu_shortcuts walks the frame's input events, shortcut_for
 * picks a row for each, and the row's function changes the app, runs a command hook or leaves a
 * request in the frame environment. An open popup has first claim on Escape, before the table is
 * tried.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

#include "client/actions/frame_driver.h"
#include "client/actions/presenter_role.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/keys.h"
#include "client/ui/toolbars/shortcuts.h"
#include "client/ui/toolbars/toolbars.h"

namespace client::ui::toolbars {

namespace {

using platform::gui::Mods;
constexpr Mods kCtrl{.ctrl = true};
constexpr Mods kCtrlShift{.ctrl = true, .shift = true};

// The hook is a template argument, so each instantiation is a plain function that the table's act
// pointer can hold. An unset hook is skipped.
template <app::CommandHooks::Hook app::CommandHooks::*hook>
void run(app::PdfViewerApp& app, FrameEnv&) {
  if (const auto& h = app.commands.*hook) h(app);
}
bool may_edit(const app::PdfViewerApp& app) { return !app.read_only; }
bool in_full_screen(const app::PdfViewerApp& app) { return app.status.windows.full_screen; }
void escape(app::PdfViewerApp& app, FrameEnv& env) {
  if (app::escape_pressed(app)) {
    env.gui.requests.fullscreen = false;
    env.gui.repaint->request();
  }
}

using app::CommandHooks;
// Rows of one key with Shift named come before the row without it.
const Shortcut kShortcuts[] = {
    {"Ctrl+Right", Key::Right, kCtrl, nullptr, [](app::PdfViewerApp& a, FrameEnv&) { app::next_page(a); }, true},
    {"Ctrl+Left", Key::Left, kCtrl, nullptr, [](app::PdfViewerApp& a, FrameEnv&) { app::previous_page(a); }, true},
    {"Ctrl+Shift+H", Key::H, kCtrlShift, app::may_share, run<&CommandHooks::share_room>, true},
    {"Ctrl+Shift+R", Key::R, kCtrlShift, app::can_request_present, run<&CommandHooks::request_present>, true},
    {"Ctrl+Shift+P", Key::P, kCtrlShift, app::can_start_presenting, run<&CommandHooks::start_presenting>, true},
    {"Ctrl+Shift+D", Key::D, kCtrlShift, app::is_presenting, run<&CommandHooks::stop_presenting>, true},
    {"Ctrl+Shift+S", Key::S, kCtrlShift, nullptr, run<&CommandHooks::save_as>, true},
    {"Ctrl+S", Key::S, kCtrl, nullptr, run<&CommandHooks::save>, true},
    {"Ctrl+Shift+Z", Key::Z, kCtrlShift, may_edit, [](app::PdfViewerApp& a, FrameEnv&) { app::redo_step(a); }, true},
    {"Ctrl+Z", Key::Z, kCtrl, may_edit, [](app::PdfViewerApp& a, FrameEnv&) { app::undo_step(a); }, true},
    {"Ctrl+Y", Key::Y, kCtrl, may_edit, [](app::PdfViewerApp& a, FrameEnv&) { app::redo_step(a); }, true},
    // Escape leaves full screen, and otherwise puts the tool and the selection down; a worker
    // refuses only the first.
    {"Escape in full screen", Key::Escape, {}, in_full_screen, escape, true, true},
    {"Escape", Key::Escape, {}, nullptr, escape, false, true},
    {"F11", Key::F11, {}, nullptr,
     [](app::PdfViewerApp& a, FrameEnv& env) { set_full_screen(a, env, !a.status.windows.full_screen); }, true},
};

// A tested row compares the bare key and passes over releases and consumed events, so Shift+F11
// fits F11 as well.
bool fits(const Shortcut& s, const platform::gui::InputEvent& e) {
  if (s.tested)
    return e.kind == platform::gui::InputEvent::Kind::Key && e.key == s.key && e.down && !e.consumed;
  return platform::gui::fits_shortcut(e, s.mods, s.key);
}

}  // namespace

std::span<const Shortcut> shortcuts() { return kShortcuts; }

bool offered(const Shortcut& s, const app::PdfViewerApp& app) { return !s.offered || s.offered(app); }

// Ctrl+Shift+S fits the Ctrl+S row too, so the earlier row has to win. Outside full screen, Escape
// first fits the full-screen row, which is not offered, and goes on to the plain one. With a
// read-only document Ctrl+Z finds no offered row and gets its own row back, so the caller can
// still consume the press.
const Shortcut* shortcut_for(const app::PdfViewerApp& app, const platform::gui::InputEvent& e) {
  const Shortcut* first = nullptr;
  for (const auto& s : kShortcuts) {
    if (!fits(s, e)) continue;
    if (offered(s, app)) return &s;
    if (!first) first = &s;
  }
  return first;
}

// The remembered state and the window request change together, so the menu's check mark follows
// the F11 key.
void set_full_screen(app::PdfViewerApp& app, FrameEnv& env, bool on) {
  app.status.windows.full_screen = on;
  env.gui.requests.fullscreen = on;
  env.gui.repaint->request();
}

void menu_shortcuts(app::PdfViewerApp& app, FrameEnv& env, bool input_blocked) {
  if (input_blocked) return;
  auto& in = env.gui.input;
  // Escape closes an open menu and does nothing else.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && consume_plain(in, Key::Escape)) {
    // Level 0 takes down the whole popup stack, submenus included, and true hands focus back to
    // the window beneath.
    ImGui::ClosePopupToLevel(0, true);
    env.gui.repaint->request();
  }
  // Every press counts, in the order pressed: a slow frame loses none. A tested key acts once a
  // frame.
  bool tested_done = false;
  for (size_t i = 0; i < in.frame_events().size(); ++i) {
    const Shortcut* s = shortcut_for(app, in.frame_events()[i]);
    if (!s) continue;
    if (s->tested) {
      // Escape and F11 share this flag: of two such presses in one frame only the first acts.
      if (std::exchange(tested_done, true)) continue;
    } else {
      // Consumed even when the row is not offered, so a refused chord is not left for later
      // readers of the input.
      in.consume_at(i);
    }
    if (offered(*s, app)) s->act(app, env);
  }
}

}  // namespace client::ui::toolbars
