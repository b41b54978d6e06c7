/*
 * Drives the per-frame work outside drawing, together with the actions behind keys and scrolling.
 * update takes in window state and dropped files, then expires viewers, polls room statuses and
 * requests the next repaint. Zooming has two stages: set_zoom changes the factor at once and
 * starts a pause, and settle_zoom calls render_at_zoom when the pause has run out, so settle_zoom
 * has to be called on later frames. Undo and redo broadcast by themselves instead of going through
 * a frame's `changed`.
 */
#include "client/actions/frame_driver.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>

#include "client/actions/account_hooks.h"
#include "client/actions/documents.h"
#include "client/app/markup_ops.h"
#include "client/sync/room_sync.h"
#include "shared/panic.h"

namespace client::app {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

int64_t whole_seconds(std::chrono::steady_clock::duration d) { return duration_cast<seconds>(d).count(); }

void repaint_after(PdfViewerApp& app, std::chrono::milliseconds d) {
  if (auto& f = app.services().repaint_after) f(d);
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(b, e - b + 1);
}

}  // namespace

void update(PdfViewerApp& app, const FrameInput& in) {
  if (in.full_screen) app.status.windows.full_screen = *in.full_screen;

  std::vector<std::filesystem::path> dropped;
  for (const auto& p : in.dropped)
    if (p) dropped.push_back(*p);
  // Files are opened before the mode is read, so a drop that leaves the home screen also stops
  // this frame's status poll.
  if (!dropped.empty()) open_first_of(app, dropped);

  const auto now = app.clock()->steady_now();
  forget_stale_viewers(app.presence, now);

  refresh_account_timers(app);

  // Whole seconds are compared: 4.9 s counts as 4 and waits, 5.0 s polls. The time is noted even
  // when the history holds no rooms, so the list is not searched again on the next frame.
  if (app.mode.is_home() && whole_seconds(now - app.timers.last_status_poll) > 4) {
    app.timers.last_status_poll = now;
    std::vector<std::string> codes;
    for (const auto& item : app.history().config.items)
      if (item.item_type == history::ItemType::RemoteRoom) codes.push_back(item.id);
    if (!codes.empty()) {
      auto& poller = app.services().status_poller;
      if (poller) {
        poller(app.room.room_status_tx, std::move(codes));
      } else {
        start_room_status_poll(app.room.room_status_tx, std::move(codes));
      }
    }
  }

  // Drains the channel; each map replaces the one before, so the last to arrive is what remains.
  while (auto map = app.room.room_status_rx.try_recv()) {
    app.room.room_statuses = std::move(*map);
    repaint_after(app, std::chrono::milliseconds(0));
  }

  // Without input no frame would come, and neither the next poll nor the removal of stale viewers
  // would happen.
  if (app.mode.is_home() || !app.presence.peer_last_seen.empty() || !app.presence.remote_viewports.empty())
    repaint_after(app, std::chrono::seconds(1));
}

void save(PdfViewerApp& app) {
  if (std::holds_alternative<AppMode::LocalDocument>(app.mode.value)) {
    if (app.current_path.empty()) return;  // a room's copy has no file to come back to
    app.history().track_item_with_name(path_text(app.current_path), history::ItemType::LocalPdf, app.zoom,
                                       std::nullopt, std::nullopt);
  } else if (auto* r = std::get_if<AppMode::Room>(&app.mode.value)) {
    app.history().track_item_with_name(r->code, history::ItemType::RemoteRoom, app.zoom, std::nullopt, r->name);
  }
}

std::string invitation_body(const std::string& from, const std::optional<std::string>& room_name) {
  // A name of only white space counts as no name; " Jazz " ends the sentence as "room Jazz".
  const std::string name = room_name ? trim(*room_name) : "";
  if (name.empty()) return from + " invited you to join a room";
  return from + " invited you to join room " + name;
}

void raise_invitation_notification(std::shared_ptr<platform::notify::Notifier> notifier, std::string body) {
  try {
    // The detached thread owns the notifier pointer and the text, so it needs nothing from the
    // application while it runs. Without a notifier it ends at once.
    std::thread([notifier = std::move(notifier), body = std::move(body)] {
      if (!notifier) return;
      shared::run_guarded([&] {
        auto r = notifier->show({"Cantelior", body, "Cantelior"});
        if (!r) std::cerr << "could not raise a notification: " << r.error() << '\n';
      });
    }).detach();
  } catch (const std::system_error&) {
    shared::panic("failed to spawn thread");
  }
}

void raise_invitation_notification(PdfViewerApp& app, std::string body) {
  raise_invitation_notification(app.services().notifier, std::move(body));
}

bool input_blocked(const PdfViewerApp& app) {
  return app.document.add_pages_open || app.document.blank_pages_open || app.status.windows.preferences_open ||
         worker_running(app);
}

bool worker_running(const PdfViewerApp& app) { return app.insertion.running || app.exporting.running; }

// Meant for when input_blocked is true: the last sentence is also what comes back when nothing
// blocks. A running worker is named before any open window.
std::string blocked_word(const PdfViewerApp& app) {
  if (app.insertion.running) return "Wait until the pages are added";
  if (app.exporting.running) return "Wait until the export is written";
  return "Close the open window first";
}

FrameCtx new_frame_ctx(const PdfViewerApp& app) {
  FrameCtx ctx;
  ctx.input_blocked = input_blocked(app);
  return ctx;
}

bool undo_step(PdfViewerApp& app) {
  if (!app.undo()) return false;
  broadcast_crdt_update(app);
  repaint_after(app, std::chrono::milliseconds(0));
  return true;
}

bool redo_step(PdfViewerApp& app) {
  if (!app.redo()) return false;
  broadcast_crdt_update(app);
  repaint_after(app, std::chrono::milliseconds(0));
  return true;
}

void toggle_tool(PdfViewerApp& app, tools::ToolType tool) { app.current_tool = tools::toggled(app.current_tool, tool); }

// One press undoes one layer: an open room window is closed and the tool, selection and full
// screen stay. True only when full screen was left.
bool escape_pressed(PdfViewerApp& app) {
  app.end_stamp_gesture();
  if (app.share.room_window_open) {
    app.share.room_window_open = false;
    return false;
  }
  app.current_tool = tools::ToolType::None;
  app.selection.reset();
  app.tools.page.open_comment_id.reset();
  if (!app.status.windows.full_screen) return false;
  app.status.windows.full_screen = false;
  repaint_after(app, std::chrono::milliseconds(0));
  return true;
}

void set_zoom(PdfViewerApp& app, float zoom, std::optional<std::pair<float, float>> at) {
  if (zoom == app.zoom) return;  // at an end of the range: no pause, no re-render
  auto& anchor = app.board.zoom_anchor;
  // Changes before the board draws again are measured from the zoom it last showed.
  const float from = anchor ? anchor->from_zoom : app.zoom;
  app.zoom = zoom;
  app.document.last_zoom_change = app.clock()->steady_now();
  anchor = BoardState::ZoomAnchor{at, from};
}

void zoom_by(PdfViewerApp& app, float factor) { set_zoom(app, clamp_zoom(app.zoom * factor)); }

void zoom_reset(PdfViewerApp& app) { set_zoom(app, 1.0f); }

bool zoom_scroll(PdfViewerApp& app, float scroll_y, std::optional<std::pair<float, float>> at) {
  // Written as a negation so that a NaN scroll is refused too. Beyond the threshold the result is
  // true even at an end of the range: 5.0 × 1.1 is clamped back to 5.0 and set_zoom does nothing.
  if (!(std::fabs(scroll_y) > 0.1f)) return false;
  set_zoom(app, clamp_zoom(app.zoom * (scroll_y > 0 ? 1.1f : 0.9f)), at);
  return true;
}

bool settle_zoom(PdfViewerApp& app) {
  auto& last = app.document.last_zoom_change;
  if (!last) return false;
  if (const auto waited = app.clock()->steady_now() - *last; waited <= kZoomDebounce) {
    // A frame after the pause, even without input, so the pages are rendered at the new zoom.
    if (app.services().repaint_after)
      app.services().repaint_after(std::chrono::ceil<std::chrono::milliseconds>(kZoomDebounce - waited) +
                                   std::chrono::milliseconds(1));
    return false;
  }
  render_at_zoom(app);
  return true;
}

void render_at_zoom(PdfViewerApp& app) {
  // Cleared first, so settle_zoom does not start the same rendering again on the next frame.
  app.document.last_zoom_change.reset();
  // The hook is copied into the callback, which then holds no reference to the application.
  auto f = app.services().repaint_after;
  pdf::start_zoom_stream(app.document.pages, app.zoom, app.current_path.native(), app.document.current_page,
                         app.clock(), {[f] {
                                          if (f) f(std::chrono::milliseconds(0));
                                        },
                                        {}});
}

}  // namespace client::app
