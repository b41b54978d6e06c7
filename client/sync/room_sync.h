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

#include "client/app/presence_state.h"
#include "client/app/room_sync_state.h"
#include "client/sync/mirror.h"
#include "client/sync/relay_connection.h"
#include "client/app/update_status.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/model/records.h"
#include "ydoc/ydoc.h"

namespace client::app {
class PdfViewerApp;
struct PresenceState;
}

namespace client::sync {

// Frame work.
void drain_network(app::PdfViewerApp& app);
void poll_connection(app::PdfViewerApp& app);
bool announce_and_resync(app::PdfViewerApp& app);
void broadcast_crdt_update(app::PdfViewerApp& app);
// VEMU_VIEWPORT_DEBUG set and not exactly "0": the "[vp]" lines of the board and of following. Read once.
bool viewport_debug_enabled();
std::vector<std::string> get_connected_users(const app::PdfViewerApp& app);
void reset_room_scoped_state(app::PdfViewerApp& app);
bool is_local_user(const std::string& name, const std::string& local_name, const std::optional<std::string>& account_user_name);
using app::same_member;
// The own name in the room: the account's roster name when signed in, else the local name.
std::string own_name(const app::PdfViewerApp& app);

// Room start: hellos, address, thread, generation 0.
void begin_room(app::PdfViewerApp& app, const std::string& code, const std::optional<std::string>& token);
void share_room_with_code(app::PdfViewerApp& app, const std::string& code, const std::optional<std::string>& name,
                          const std::optional<std::string>& token);
// Drops the room's queue ends (opening or closing a document).
void drop_room_connection(app::PdfViewerApp& app);

// Room document state.
void apply_room_state(app::PdfViewerApp& app, std::vector<uint8_t> pdf_bytes, std::vector<uint8_t> crdt_state);
void apply_pending_page_shift(app::PdfViewerApp& app);
std::optional<std::string> get_active_presenter(const app::PdfViewerApp& app);

// Lists that peers feed keep only their newest entries.
inline constexpr size_t kPresenterRequestCap = 32;
inline constexpr size_t kLiveFlashCap = 64;

// How long a follower joining a presenting room holds its pages back for the presenter's place.
inline constexpr std::chrono::milliseconds kFollowedPlaceWait{1000};

// Board state a room member's messages feed: another member's screen size and span wait for the
// board as pending values; jitter below 2 points and 0.002 of a page is dropped. `from` names the
// member who reported them.
void apply_peer_screen_dimensions(app::PresenceState& p, const std::string& from, float w, float h);
void apply_peer_viewport_span(app::PresenceState& p, const std::string& from, shared::messages::F32Pair span);
void ingest_presenter_flash(app::PdfViewerApp& app, const std::string& user, uint64_t page, Instant at, float x, float y,
                            float radius);

}  // namespace client::sync
