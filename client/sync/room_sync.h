#pragma once
// Room synchronisation on the interface thread: each frame the room's received messages are
// applied, a new session is resynchronised, and local changes go out as updates.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/sync/mirror.h"
#include "client/sync/net_handle.h"
#include "client/sync/relay_connection.h"
#include "client/updater/update_status.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/model/records.h"
#include "ydoc/ydoc.h"

namespace client::app {
class PdfViewerApp;
}

namespace client::sync {

using Instant = std::chrono::steady_clock::time_point;

struct ViewerPosition {
  Instant last_seen;
  uint64_t page_index = 0;
  std::optional<shared::messages::F32Pair> cursor_pos;
  std::optional<uint64_t> viewport_page;
  std::optional<shared::messages::F32Pair> viewport_center;
  std::optional<shared::messages::F32Pair> viewport_span;
};

// What the room needs of the rest of the application; empty hooks do nothing.
struct RoomHooks {
  RepaintHandle repaint;
  // The board area's width in points.
  std::function<float()> screen_width;
  // Loads PDF bytes as the open document (the page stream).
  std::function<void(std::vector<uint8_t>)> load_pdf;
  // The user state.
  std::function<void(const std::string& name, const std::optional<std::string>& room)> record_user_interaction;
  std::function<void(const std::string& code, const std::string& name, float zoom)> track_room;
  std::function<void(const std::string& code, const std::string& name)> push_recent_room;
  std::function<void(const std::optional<std::string>& before)> on_remote_presenter_change;
  std::function<void()> open_sign_in_prompt;
  // Read-only mode: no armed tool, no selection.
  std::function<void()> disarm_tool;
  // Leaving a room without a PDF: the home screen, no page images, no page loader.
  std::function<void()> show_home;
  // The signed-in account's user name, when signed in.
  std::function<std::optional<std::string>()> account_name;
};

// The room-bound state of the application object.
struct RoomSync {
  shared::Sender<shared::messages::MessagePayload> outgoing;
  ydoc::StateVector last_sent;
  shared::Receiver<shared::messages::MessagePayload> incoming;
  std::optional<NetHandle> handle;
  uint64_t last_announced_generation = 0;
  std::map<std::string, Instant> presence;
  std::deque<std::pair<std::string, std::string>> presenter_requests;
  std::optional<std::pair<std::string, Instant>> status;
  std::optional<std::string> relay_url;  // the application's own relay address
  uint64_t last_page_shift_seq = 0;
  bool joining = false;  // a joined room's first state has not arrived yet
  size_t current_page = 0;
  std::optional<size_t> scroll_to_page;
  // Board state bound to the room.
  std::map<std::string, ViewerPosition> viewers;
  std::optional<std::pair<float, float>> presenter_screen_applied, presenter_screen_pending;
  std::optional<shared::messages::F32Pair> presenter_span_applied, presenter_span_pending;
  MirrorMarks mirror;  // where the snapshot last matched the document
  RoomHooks hooks;
  NetOptions net_options;  // tests: root certificates, time scale
};

// Frame work.
void drain_network(app::PdfViewerApp& app);
void poll_connection(app::PdfViewerApp& app);
bool announce_and_resync(app::PdfViewerApp& app);
void broadcast_crdt_update(app::PdfViewerApp& app);
// Whether VEMU_VIEWPORT_DEBUG is set (the "[vp]" lines of the board and of following).
bool viewport_debug_enabled();
std::vector<std::string> get_connected_users(const app::PdfViewerApp& app);
void reset_room_scoped_state(app::PdfViewerApp& app);
bool is_local_user(const std::string& name, const std::string& local_name, const std::optional<std::string>& account_user_name);
// The own name in the room: the account's roster name when signed in, else the local name.
std::string own_name(const app::PdfViewerApp& app);

// Room start: hellos, address, thread, generation 0.
void begin_room(app::PdfViewerApp& app, const std::string& code, const std::optional<std::string>& token);
void share_room_with_code(app::PdfViewerApp& app, const std::string& code, const std::optional<std::string>& name,
                          const std::optional<std::string>& token);
// Drops the room's queue ends (opening or closing a document).
void drop_room_connection(app::PdfViewerApp& app);
// Fills the hooks from what the application object has itself: repaints, the window's width, the
// page stream, the user state, the armed tool and the home screen.
void wire_room_hooks(app::PdfViewerApp& app);

// Room document state.
void apply_room_state(app::PdfViewerApp& app, std::vector<uint8_t> pdf_bytes, std::vector<uint8_t> crdt_state);
void apply_pending_page_shift(app::PdfViewerApp& app);
std::optional<std::string> get_active_presenter(const app::PdfViewerApp& app);

// Board state a room member's messages feed.
void apply_viewport_update(app::PdfViewerApp& app, const shared::messages::ViewportUpdate& v);
void apply_peer_screen_dimensions(RoomSync& s, float w, float h);
void apply_peer_viewport_span(RoomSync& s, shared::messages::F32Pair span);
void ingest_presenter_flash(app::PdfViewerApp& app, const std::string& user, uint64_t page, Instant at, float x, float y,
                            float radius);

}  // namespace client::sync
