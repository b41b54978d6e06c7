#include <imgui.h>

#include "client/app/documents.h"
#include "client/app/epilogue.h"
#include "client/app/frame_driver.h"
#include "client/app/leaving.h"
#include "client/ui/frame.h"
#include "client/ui/keys.h"
#include "client/ui/pending_phases.h"
#include "client/ui/comments/comments_panel.h"
#include "client/ui/search/search_bar.h"

namespace client::ui {

using platform::gui::Key;

namespace {

void set_full_screen(app::PdfViewerApp& app, FrameEnv& env, bool on) {
  app.status.windows.full_screen = on;
  env.gui.requests.fullscreen = on;
  env.gui.repaint->request();
}

// Phase 3.
void hands_free_shortcuts(app::PdfViewerApp& app, FrameEnv& env, bool blocked) {
  auto& in = env.gui.input;
  const bool pause = consume_command(in, Key::A, /*shift=*/true);
  const bool prefs = consume_command(in, Key::Comma);
  if (blocked) return;
  if (pause) {
    pending::toggle_hands_free_pause(app);
    env.gui.repaint->request();
  }
  if (prefs) app.status.windows.preferences_open = true;
}

// Phase 6: Save As before Save (the Shift form first), undo and redo, Escape, F11.
void menu_shortcuts(app::PdfViewerApp& app, FrameEnv& env) {
  auto& in = env.gui.input;
  if (consume_command(in, Key::S, /*shift=*/true)) {
    app::save_annotations_action(app, true);
  } else if (consume_command(in, Key::S)) {
    app::save_annotations_action(app, false);
  }
  if (consume_command(in, Key::Z, /*shift=*/true)) {
    app::redo_step(app);
  } else if (!in.mods().shift && consume_command(in, Key::Z)) {
    app::undo_step(app);
  }
  if (consume_command(in, Key::Y)) app::redo_step(app);
  if (in.key_pressed(Key::Escape)) {  // tested, never consumed
    if (app::escape_pressed(app)) {
      env.gui.requests.fullscreen = false;
      env.gui.repaint->request();
    }
  }
  if (consume_plain(in, Key::F11)) set_full_screen(app, env, !app.status.windows.full_screen);
}

// Phase 7, run even while input is blocked.
void zoom_input(app::PdfViewerApp& app, FrameEnv& env) {
  auto& in = env.gui.input;
  bool changed = false;
  if (consume_command(in, Key::Equal) || consume_command(in, Key::KpAdd)) {
    app::zoom_by(app, 1.2f);
    changed = true;
  }
  if (consume_command(in, Key::Minus) || consume_command(in, Key::KpSubtract)) {
    app::zoom_by(app, 0.8f);
    changed = true;
  }
  if (consume_command(in, Key::Num0)) {
    app::zoom_reset(app);
    changed = true;
  }
  // No pinch gesture reaches a GLFW window: the zoom delta is always 1.
  if (in.mods().ctrl && app::zoom_scroll(app, in.scroll_y())) {
    in.consume_scroll();  // the zooming notch does not also scroll the pages
    changed = true;
  }
  if (changed) pending::follow_zoom_span(app);
  app::settle_zoom(app);
}

}  // namespace

void ui(app::PdfViewerApp& app, FrameEnv& env) {
  // 1.
  std::optional<app::FrameCtx> ctx = frame_prologue(app, env);
  if (!ctx) {
    pending::hands_free_frame(app, false);
    return;
  }
  app::FrameCtx& f = *ctx;
  pending::hands_free_frame(app, true);       // 2
  hands_free_shortcuts(app, env, f.input_blocked);  // 3
  pending::drain_network(app);                // 4
  pending::prune_presenter_flashes(app);      // 5
  if (!f.input_blocked) menu_shortcuts(app, env);  // 6
  zoom_input(app, env);                       // 7
  pdf::pump_rasterised_pages(app.document.pages, env.sink, *app.clock());  // 8
  pending::modal_windows(app, f);             // 9
  render_comments_panel(app, env);
  pending::toolbars(app, f);                  // 10, 11
  pending::options_bar(app, f);               // 12
  pending::bottom_bar(app, f);                // 13
  pending::connection_banner(app);            // 14
  show_status_message(app, env);
  pending::hands_free_overlays(app);          // 15
  if (app.status.windows.preferences_open) pending::preferences_window(app);  // 16
  pending::audio_phase(app, f);               // 17
  render_search_window(app, env);             // 18
  pending::magic_pen_frame(app, f);           // 19
  board(app, env, f);                         // 20
  app::apply_comment_requests(app, f);        // 21
  app::settle_context_menu(app);
  app::send_frame_update(app, f);
  pending::repaint_while_incoming(app);
}

}  // namespace client::ui
