#include <imgui.h>

#include "client/actions/documents.h"
#include "client/actions/epilogue.h"
#include "client/actions/flashes.h"
#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/actions/toolbar_ops.h"
#include "client/actions/zoom_span.h"
#include "client/ui/audio/audio_windows.h"
#include "client/ui/board/board.h"
#include "client/ui/board/context_menu.h"
#include "client/ui/hands_free/overlays.h"
#include "client/ui/frame.h"
#include "client/ui/keys.h"
#include "client/ui/options/options_bar.h"
#include "client/ui/panels.h"
#include "client/ui/pending_phases.h"
#include "client/ui/preferences/preferences_window.h"
#include "client/ui/toolbars/toolbars.h"
#include "client/ui/windows/shell_windows.h"
#include "client/ui/comments/comments_panel.h"
#include "client/ui/export/page_dialogs.h"
#include "client/ui/room_share/room_window.h"
#include "client/ui/search/search_bar.h"
#include "client/sync/room_sync.h"

namespace client::ui {

using platform::gui::Key;

namespace {

// Phase 3.
void hands_free_shortcuts(app::PdfViewerApp& app, FrameEnv& env, bool blocked) {
  auto& in = env.gui.input;
  const bool pause = consume_command(in, Key::A, /*shift=*/true);
  const bool prefs = consume_command(in, Key::Comma);
  if (blocked) return;
  if (pause) {
    app::toggle_hands_free_pause(app, env.gui.time());
    env.gui.repaint->request();
  }
  if (prefs) app::open_preferences(app);
}

// Phase 7, run even while input is blocked.
void zoom_input(app::PdfViewerApp& app, FrameEnv& env) {
  auto& in = env.gui.input;
  const float before = app.zoom;
  // Every press is a step, in the order pressed, however long the frame took.
  for (int k; (k = consume_next_command(in, {Key::Equal, Key::KpAdd, Key::Minus, Key::KpSubtract, Key::Num0})) >= 0;) {
    if (k <= 1) app::zoom_by(app, 1.2f);
    else if (k <= 3) app::zoom_by(app, 0.8f);
    else app::zoom_reset(app);
  }
  // No pinch gesture reaches a GLFW window: the zoom delta is always 1. Each notch is a step.
  if (in.mods().ctrl) {
    // The point under the pointer stays where it is.
    const auto at = in.pointer_known() ? std::optional(std::pair{in.pointer_x(), in.pointer_y()}) : std::nullopt;
    bool zoomed = false;
    for (const auto& e : in.frame_events())
      if (e.kind == platform::gui::InputEvent::Kind::Scroll && !e.consumed) zoomed |= app::zoom_scroll(app, e.y, at);
    if (zoomed) in.consume_scroll();  // the zooming notches do not also scroll the pages
  }
  if (app.zoom != before) pending::follow_zoom_span(app);
  app::settle_zoom(app);
  app::settle_zoom_span(app);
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
  sync::drain_network(app);                   // 4
  app::prune_presenter_flashes(app);          // 5
  toolbars::menu_shortcuts(app, env, f.input_blocked);  // 6
  zoom_input(app, env);                       // 7
  pdf::pump_rasterised_pages(app.document.pages, env.sink, *app.clock());  // 8
  app::leave_failed_load(app);
  render_frame_modals(app, env);              // 9: the page dialogs, the update and About windows,
  render_shell_windows(app, env);             //    the comments panel
  room_share::render_room_window(app, env);   // the last window of phase 9
  render_comments_panel(app, env);
  toolbars::render_toolbars(app, env, f);     // 10, 11
  options::render_options_bar(app, env, f);   // 12
  toolbars::render_bottom_bar(app, env);      // 13
  // 14: the room's connection notice, asked again every 500 ms so it goes soon after a reconnect.
  if (room_share::room_connection_down(app)) {
    paint_connection_banner(app.toolbars.top_bars_height,
                            ImGui::GetMainViewport()->Size.y - app.toolbars.bottom_bar_height);
    env.gui.repaint->request_after(std::chrono::milliseconds(500));
  }
  show_status_message(app, env);
  hands_free::render_hands_free_overlays(app, env);  // 15
  preferences::render_preferences_window(app, env);  // 16
  audio::audio_phase(app, env, f);            // 17
  render_search_window(app, env);             // 18
  pending::magic_pen_frame(app, f);           // 19
  render_board(app, env, f);                  // 20
  tool_letters_after_click(app, env, f.input_blocked);
  app::apply_comment_requests(app, f);        // 21
  app::settle_context_menu(app);
  show_context_menu(app, env);
  app::send_frame_update(app, f);
  pending::repaint_while_incoming(app);
  // Last, so it stays above every window the frame brought forward: nothing edits the document
  // while a worker writes it.
  render_insertion_progress(app, env);
  render_export_progress(app, env);
}

}  // namespace client::ui
