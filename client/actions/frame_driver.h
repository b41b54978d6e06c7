#pragma once
// The per-frame driver's steps before the UI composes the frame, the periodic save, the
// invitation announcements and the application-side operations the UI's key phases call.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"
#include "platform/notify/notifier.h"

namespace client::app {

struct FrameInput {
  std::optional<bool> full_screen;  // what the window reports, when it does
  std::vector<std::optional<std::filesystem::path>> dropped;  // files dropped this frame
};

// Steps before the frame: full screen, dropped files, stale viewers, the timers and their
// requests, room statuses and the idle repaint. The UI then composes the frame.
void update(PdfViewerApp& app, const FrameInput& in);

// Records the open document (one with a path) or room as the newest recent item; never writes
// the annotation file.
void save(PdfViewerApp& app);

// The invitations not announced before, in list order; the first list after a sign-in only
// primes the set. `Invitation` has an integer `id`.
template <class Invitation>
std::vector<Invitation> newly_arrived(std::set<uint64_t>& announced, const std::vector<Invitation>& current,
                                      bool first) {
  std::set<uint64_t> ids;
  for (const auto& i : current) ids.insert(i.id);
  std::erase_if(announced, [&](uint64_t id) { return !ids.contains(id); });
  std::vector<Invitation> out;
  if (first) {
    announced.insert(ids.begin(), ids.end());
    return out;
  }
  for (const auto& i : current)
    if (announced.insert(i.id).second) out.push_back(i);
  return out;
}

// "<from> invited you to join room <name>", or "… a room" when the name is absent or blank.
std::string invitation_body(const std::string& from, const std::optional<std::string>& room_name);

// Shows the notification on a detached thread; a failure is one line on standard error.
void raise_invitation_notification(std::shared_ptr<platform::notify::Notifier> notifier, std::string body);
void raise_invitation_notification(PdfViewerApp& app, std::string body);

// What the prologue's and workspace's keys call. Blocked: a dialog is open, or a worker writes the
// document; nothing may edit the document or leave it then.
bool input_blocked(const PdfViewerApp& app);
// An insertion or an export writes the document on its worker.
bool worker_running(const PdfViewerApp& app);
// The word a command refused while input is blocked shows.
std::string blocked_word(const PdfViewerApp& app);
FrameCtx new_frame_ctx(const PdfViewerApp& app);
// Undo or redo one step; when a step was taken the snapshot is rebuilt, the room told and a
// repaint asked for. True when a step was taken.
bool undo_step(PdfViewerApp& app);
bool redo_step(PdfViewerApp& app);
// Tool letter: arms the tool, or none when it was armed.
void toggle_tool(PdfViewerApp& app, tools::ToolType tool);
// Escape: closes the share window, or else disarms, deselects, closes the comment pop-up and
// leaves full screen. True when full screen was switched off.
bool escape_pressed(PdfViewerApp& app);

// Zoom: every change goes through set_zoom, which restarts the 500 ms debounce (once it has
// passed the pages are rendered again at the new zoom, one re-render for a burst) and anchors the
// change: the board keeps the page point at `at` (screen points), or at its view's centre, still.
// A zoom equal to the current one changes nothing.
inline constexpr std::chrono::milliseconds kZoomDebounce{500};
void set_zoom(PdfViewerApp& app, float zoom, std::optional<std::pair<float, float>> at = std::nullopt);
// Multiplies and clamps.
void zoom_by(PdfViewerApp& app, float factor);
void zoom_reset(PdfViewerApp& app);
// Ctrl-scroll: above 0.1 points it zooms by 1.1 (up) or 0.9, about `at`.
bool zoom_scroll(PdfViewerApp& app, float scroll_y, std::optional<std::pair<float, float>> at = std::nullopt);
// True when a re-render was started now.
bool settle_zoom(PdfViewerApp& app);
// The pages are rendered at the zoom now, with no pause (a pending change ends here).
void render_at_zoom(PdfViewerApp& app);

}  // namespace client::app
