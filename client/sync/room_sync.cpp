#include "client/sync/room_sync.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <cstdio>
#include <set>
#include <span>

#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/app/status_message.h"
#include "client/model/root_maps.h"
#include "client/pdf_merge/merge.h"
#include "shared/flash/flash.h"
#include "shared/panic.h"
#include "shared/relay/relay_address.h"
#include "shared/sys/env.h"

namespace client::sync {

namespace msg = shared::messages;
using app::PdfViewerApp;

namespace {

std::string trim(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = s.size();
  while (b < e && sp(s[b])) ++b;
  while (e > b && sp(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

RoomSync& rs(PdfViewerApp& app) { return app.room_sync; }
const RoomSync& rs(const PdfViewerApp& app) { return app.room_sync; }

const std::string* room_code_of(const PdfViewerApp& app) {
  if (auto* r = std::get_if<app::AppMode::Room>(&app.mode.value)) return &r->code;
  return nullptr;
}

std::optional<std::string> room_for_history(const PdfViewerApp& app) {
  if (auto* c = room_code_of(app)) return *c;
  return std::nullopt;
}

void repaint(RoomSync& s) {
  if (s.hooks.repaint) s.hooks.repaint();
}

// A relay's text as one line for a toast: trimmed, control characters as spaces, at most
// kMaxRelayText bytes (never cut inside a character); the fallback when nothing is left.
constexpr size_t kMaxRelayText = 300;
std::string relay_text(std::string_view text, std::string_view fallback) {
  std::string out = trim(text);
  for (auto& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (out.size() > kMaxRelayText) {
    size_t cut = kMaxRelayText;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "\u2026";
  }
  return out.empty() ? std::string(fallback) : out;
}

// The relay's words: the room's status, shown as a failure toast.
void set_status(PdfViewerApp& app, std::string text) {
  rs(app).status = std::pair{text, std::chrono::steady_clock::now()};
  app::toast_failure(app, std::move(text));
}

// What a drain's messages leave for the user state, handed on once at the end of the drain (and
// before a message that leaves the room): the collaborators met, the room's comment cache and its
// recent-room record. A burst of messages then costs one write of the user state, not one each.
struct Deferred {
  std::vector<std::pair<std::string, std::optional<std::string>>> met;  // each name and room once
  bool comments = false;
  std::optional<std::pair<std::string, std::string>> recent_room;  // code, name
};

void record_interaction(PdfViewerApp& app, Deferred& d, const std::string& name) {
  if (!rs(app).hooks.record_user_interactions) return;
  auto one = std::pair{name, room_for_history(app)};
  if (std::find(d.met.begin(), d.met.end(), one) == d.met.end()) d.met.push_back(std::move(one));
}

void flush(PdfViewerApp& app, Deferred& d) {
  auto& h = rs(app).hooks;
  if (!d.met.empty()) h.record_user_interactions(d.met);
  if (d.comments) app::cache_current_room_comments(app);
  if (d.recent_room) {
    const auto& [code, name] = *d.recent_room;
    if (h.track_room) h.track_room(code, name, app.zoom);
    if (h.push_recent_room) h.push_recent_room(code, name);
  }
  d = {};
}

bool leaves_room(const msg::MessagePayload& m) {
  return std::holds_alternative<msg::Error>(m) || std::holds_alternative<msg::UpdateRequired>(m) ||
         std::holds_alternative<msg::SessionTerminated>(m);
}

// Everything of the document now, except this member's own entry, which stays at what was sent:
// received updates never mark unsent local changes as sent.
void advance_others(RoomSync& s, const ydoc::Doc& doc) {
  auto now = doc.state_vector();
  auto own = doc.client_id();
  ydoc::StateVector next;
  for (const auto& [client, clock] : now.entries()) next.set(client, client == own ? s.last_sent.get(own) : clock);
  s.last_sent = std::move(next);
}

// The receiving end goes first: the network thread, woken by the sending end's drop, finds the
// room already let go.
void release_queues(RoomSync& s) {
  s.incoming = {};
  s.outgoing = {};
}

// Commits that changed the mark maps, once for each map a commit changed.
uint64_t mark_commits(const ydoc::Doc& doc) {
  uint64_t n = 0;
  for (auto root : model::kRecordRootMaps)
    if (auto m = doc.get_map(root)) n += m->change_count();
  return n;
}

// Commits to the mark maps since the last look that no received update made are this member's.
void count_own_mark_commits(RoomSync& s, const ydoc::Doc& doc) {
  const uint64_t now = mark_commits(doc);
  if (now > s.mark_commits_seen) s.own_mark_commits += now - s.mark_commits_seen;
  s.mark_commits_seen = now;
}

// The room's side of the document, when it is the one the room began with.
const ydoc::Doc* room_side(const RoomSync& s, const ydoc::Doc& doc) {
  return s.room_side && s.room_side_of == doc.instance_id() ? s.room_side.get() : nullptr;
}
void begin_room_side(RoomSync& s, const ydoc::Doc& doc) {
  s.room_side = std::make_unique<ydoc::Doc>(ydoc::DocOptions{.gc = doc.gc()});
  (void)s.room_side->apply_update(doc.encode_state_as_update());
  s.room_side_of = doc.instance_id();
}
void end_room_side(RoomSync& s) {
  s.room_side.reset();
  s.room_side_of = 0;
}

// Applies an update from the room: its commits are not this member's.
bool apply_received(PdfViewerApp& app, std::span<const uint8_t> update) {
  auto& s = rs(app);
  count_own_mark_commits(s, app.doc());
  // A room's start makes its side; one set up without it takes the document as it stands.
  if (!room_side(s, app.doc())) begin_room_side(s, app.doc());
  auto txn = app.doc().try_transact_mut();
  if (!txn) shared::panic("room sync: the document is held by another transaction");
  const bool ok = static_cast<bool>(txn->apply_update(update));
  txn->commit();
  s.mark_commits_seen = mark_commits(app.doc());
  if (ok && room_side(s, app.doc())) (void)s.room_side->apply_update(update);
  return ok;
}

// Whether the document's mark maps hold what the room's side holds, entry for entry: marks this
// member made and undid leave nothing of their own.
bool marks_as_the_room_has(const PdfViewerApp& app) {
  const ydoc::Doc* side = room_side(app.room_sync, app.doc());
  if (!side) return false;
  auto mine = app.doc().try_transact();
  auto room = side->try_transact();
  if (!mine || !room) return false;
  for (auto root : model::kRecordRootMaps) {
    const auto a = app.doc().get_map(root), b = side->get_map(root);
    const std::string ja = a ? mine->to_json(*a) : "{}", jb = b ? room->to_json(*b) : "{}";
    if (ja != jb) return false;
  }
  return true;
}

// The room's document stays open as a local copy (its room name still in it). A copy without a
// file of its own counts as saved when its marks are what the room has: this member's own marks,
// sent or not, ask (what was sent may never have reached the relay), as do marks of others it
// removed or changed; marks made and undone ask nothing. Marks made in the copy ask as well.
void to_local_copy(PdfViewerApp& app) {
  auto& s = rs(app);
  if (app.mode.is_room() && app.current_path.empty()) {
    count_own_mark_commits(s, app.doc());
    if (s.own_mark_commits == 0 || marks_as_the_room_has(app)) app.mark_saved();
  }
  end_room_side(s);
  app.mode.value = app::AppMode::LocalDocument{};
  app.read_only = false;
}

void leave_first_way(PdfViewerApp& app) {
  auto& s = rs(app);
  if (!app.pdf_bytes()) {
    app.mode.value = app::AppMode::Home{};
    app.read_only = false;
    if (s.hooks.show_home) s.hooks.show_home();
  } else {
    to_local_copy(app);
  }
  release_queues(s);
}


std::string opt_pair(const std::optional<msg::F32Pair>& p) {
  if (!p) return "None";
  char b[64];
  std::snprintf(b, sizeof b, "Some((%g, %g))", p->first, p->second);
  return b;
}
std::string opt_u64(const std::optional<uint64_t>& v) { return v ? "Some(" + std::to_string(*v) + ")" : "None"; }
std::string opt_f32(const std::optional<float>& v) {
  if (!v) return "None";
  char b[32];
  std::snprintf(b, sizeof b, "Some(%g)", *v);
  return b;
}

uint64_t comments_count(const PdfViewerApp& app) {
  auto m = app.doc().get_map("comments_map");
  return m ? m->change_count() : 0;
}

void refresh_snapshot(PdfViewerApp& app) {
  refresh_mirror(app.sidecar(), app.doc(), rs(app).mirror, &app.record_cache);
}

// apply_room_state without the comment cache, which the drain writes once.
void adopt_room_state(PdfViewerApp& app, std::vector<uint8_t> pdf_bytes, std::vector<uint8_t> crdt_state);

// Returns false when the rest of the frame's messages are to be dropped.
bool apply_message(PdfViewerApp& app, msg::MessagePayload& m, Deferred& d) {
  auto& s = rs(app);
  if (auto* st = std::get_if<msg::RoomState>(&m)) {
    adopt_room_state(app, std::move(st->pdf_bytes), std::move(st->initial_crdt_state));
    d.comments = true;
    auto txn = app.doc().try_transact();
    if (!txn) return true;
    std::optional<std::string> name;
    if (auto meta = app.doc().get_map("room_metadata"))
      if (auto v = txn->get(*meta, "room_name"); v && v->is_text()) name = trim(v->text);
    txn->end();
    auto* room = std::get_if<app::AppMode::Room>(&app.mode.value);
    if (name && !name->empty() && room) {
      room->name = *name;
      if (!room->code.empty()) d.recent_room = std::pair{room->code, *name};
    }
  } else if (auto* u = std::get_if<msg::SyncUpdate>(&m)) {
    std::printf("LINUX CLIENT RECEIVED SyncUpdate! Delta length: %zu\n", u->crdt_delta.size());
    auto before = get_active_presenter(app);
    const uint64_t comments_before = comments_count(app);
    if (apply_received(app, u->crdt_delta)) {
      repaint(s);
      std::printf("LINUX CLIENT SUCCESSFULLY applied SyncUpdate!\n");
    } else {
      std::printf("LINUX CLIENT ERROR: Failed to decode SyncUpdate!\n");
    }
    std::fflush(stdout);
    refresh_snapshot(app);
    // The cache is written to the user state: only when the comments changed.
    if (app.mode.is_room() && comments_count(app) != comments_before) d.comments = true;
    advance_others(s, app.doc());
    if (s.hooks.on_remote_presenter_change) s.hooks.on_remote_presenter_change(before);
    apply_pending_page_shift(app);
  } else if (auto* v = std::get_if<msg::ViewportUpdate>(&m)) {
    if (viewport_debug_enabled())
      std::printf("[vp] recv from=%s page=%s centre=%s span=%s their_screen=%sx%s\n", v->user.c_str(),
                  opt_u64(v->viewport_page).c_str(), opt_pair(v->viewport_center).c_str(),
                  opt_pair(v->viewport_span).c_str(), opt_f32(v->client_screen_width).c_str(),
                  opt_f32(v->client_screen_height).c_str());
    record_interaction(app, d, v->user);
    if (v->user != app.user_name()) {
      if (v->client_screen_width && v->client_screen_height)
        apply_peer_screen_dimensions(app.presence, v->user, *v->client_screen_width, *v->client_screen_height);
      if (v->viewport_span) apply_peer_viewport_span(app.presence, v->user, *v->viewport_span);
    }
    if (auto& f = s.hooks.note_viewport_update) f(*v);
  } else if (auto* e = std::get_if<msg::Error>(&m)) {
    set_status(app, "Server Error: " + relay_text(e->text, "the room's server gave no reason."));
    leave_first_way(app);
  } else if (auto* r = std::get_if<msg::UpdateRequired>(&m)) {
    app.updates.set(updater::UpdateStatus{updater::UpdateStatus::UpdateAvailable{r->latest_version, r->download_url, r->message}});
    app.status.windows.update_required_open = true;
    set_status(app, "Update Required: " + relay_text(r->message, "this version can no longer join rooms."));
    leave_first_way(app);
  } else if (auto* p = std::get_if<msg::RequestToPresent>(&m)) {
    record_interaction(app, d, p->from_username);
    s.presenter_requests.emplace_back(p->from_user_id, p->from_username);
    while (s.presenter_requests.size() > kPresenterRequestCap) s.presenter_requests.pop_front();
    app.share.room_window_open = true;
    app.share.room_window_live = true;
  } else if (auto* pr = std::get_if<msg::Presence>(&m)) {
    auto now = std::chrono::steady_clock::now();
    auto account = s.hooks.account_name ? s.hooks.account_name() : std::nullopt;
    for (const auto& name : pr->users)
      if (!is_local_user(name, app.user_name(), account)) {
        record_interaction(app, d, name);
        if (!s.presence.contains(name)) s.member_arrived = true;
      }
    // The list is complete: whoever it leaves out has left, and their view goes with them.
    app::forget_departed_viewers(app.presence, pr->users);
    s.presence.clear();
    for (const auto& name : pr->users) s.presence[name] = now;
  } else if (auto* t = std::get_if<msg::SessionTerminated>(&m)) {
    if (s.handle) s.handle->stop().store(true);
    release_queues(s);
    to_local_copy(app);
    if (t->reason == msg::TerminationReason::ServerShutdown) {
      set_status(app, relay_text(t->text, "The room's server is shutting down."));
      return false;
    }
    if (t->reason == msg::TerminationReason::AuthExpired && s.hooks.open_sign_in_prompt) s.hooks.open_sign_in_prompt();
  } else if (auto* ro = std::get_if<msg::ReadOnlyMode>(&m)) {
    // The tools come and go with the rights: the member is told why.
    if (app.read_only != ro->read_only && !app::failure_showing(app))
      app::toast(app, ro->read_only ? "You can only view this room now" : "You can edit this room again");
    app.read_only = ro->read_only;
    if (ro->read_only) {
      if (s.hooks.disarm_tool) s.hooks.disarm_tool();
      app.selection.reset();
    } else {
      // Edits made while viewing only were held back; they go out now.
      sync::broadcast_crdt_update(app);
    }
  } else if (auto* h = std::get_if<msg::HostGranted>(&m)) {
    // Never cleared here: false after true leaves the flag set.
    if (auto* room = std::get_if<app::AppMode::Room>(&app.mode.value); room && h->granted) room->is_room_host = true;
  } else if (auto* f = std::get_if<msg::PresenterFlash>(&m)) {
    ingest_presenter_flash(app, f->user, f->page_index, app.clock()->steady_now(), f->pos.first, f->pos.second,
                           f->radius_pts);
    repaint(s);
  }
  return true;
}

}  // namespace

bool is_local_user(const std::string& name, const std::string& local_name, const std::optional<std::string>& account) {
  return same_member(name, local_name) || (account && same_member(name, *account));
}

std::string own_name(const PdfViewerApp& app) {
  const auto& s = rs(app);
  if (s.hooks.account_name)
    if (auto n = s.hooks.account_name()) return *n;
  return app.user_name();
}

void drain_network(PdfViewerApp& app) {
  poll_connection(app);
  auto& s = rs(app);
  if (!s.incoming) return;
  std::vector<msg::MessagePayload> batch;
  msg::MessagePayload m;
  while (s.incoming.try_recv(m) == shared::RecvStatus::Value) batch.push_back(std::move(m));
  Deferred d;
  for (auto& one : batch) {
    if (leaves_room(one)) flush(app, d);
    if (!apply_message(app, one, d)) break;
  }
  flush(app, d);
}

void poll_connection(PdfViewerApp& app) {
  auto& s = rs(app);
  if (!s.handle) return;
  uint64_t g = s.handle->generation();
  if (g != s.last_announced_generation && announce_and_resync(app)) s.last_announced_generation = g;
}

bool announce_and_resync(PdfViewerApp& app) {
  auto& s = rs(app);
  const std::string* code = room_code_of(app);
  if (!code || !s.outgoing) return false;
  auto txn = app.doc().try_transact();
  if (!txn) shared::panic("room sync: the document is held by a write transaction");
  auto sv = txn->encode_state_vector();
  auto whole = txn->encode_state_as_update();
  auto now = txn->state_vector();
  txn->end();
  (void)s.outgoing.send(msg::Resync{*code, own_name(app), std::move(sv)});
  if (!app.read_only) {
    (void)s.outgoing.send(msg::SyncUpdate{*code, std::move(whole)});
    s.last_sent = std::move(now);
  }
  return true;
}

bool viewport_debug_enabled() {
  // Set and not exactly "0" (an empty value counts as on).
  static const bool on = [] {
    const auto v = shared::sys::env_var("VEMU_VIEWPORT_DEBUG");
    return v && *v != "0";
  }();
  return on;
}

void broadcast_crdt_update(PdfViewerApp& app) { app::broadcast_crdt_update(app); }

std::vector<std::string> get_connected_users(const PdfViewerApp& app) {
  std::set<std::string> names;
  if (auto own = own_name(app); !own.empty()) names.insert(own);
  for (const auto& [n, _] : rs(app).presence) names.insert(n);
  return {names.begin(), names.end()};
}

void reset_room_scoped_state(PdfViewerApp& app) {
  auto& s = rs(app);
  app::reset_room_scoped_presence(app.presence);
  s.presence.clear();
  s.member_arrived = false;
  s.followed_place_wait.reset();
  app.document.pages.hold_view = false;
  app.share.sent_invitations.clear();
  // Page shifts are numbered per room. This member stands at its document's own record: a room
  // it shares starts from it, a room it joins sets it from the first room state.
  const auto own = pdf_merge::read_page_shift(app.doc());
  s.last_page_shift_seq = own ? own->first : 0;
}

void drop_room_connection(PdfViewerApp& app) {
  release_queues(rs(app));
  end_room_side(rs(app));
}

namespace {
void start_room(PdfViewerApp& app, msg::MessagePayload hello) {
  auto& s = rs(app);
  std::string url = s.relay_url ? shared::relay::tagged_server_url(*s.relay_url) : shared::relay::crdt_server_url();
  // The thread may outlive the object: it holds the shell's repaint itself (none without a
  // shell), never a hook that reaches into the object.
  RepaintHandle repaint;
  if (auto after = app.services().repaint_after) repaint = [after] { after(std::chrono::milliseconds(0)); };
  auto ends = spawn_network_thread(std::move(url), std::move(hello), std::move(repaint), s.net_options);
  s.outgoing = std::move(ends.outgoing);
  s.incoming = std::move(ends.incoming);
  s.handle = std::move(ends.handle);
  s.last_announced_generation = 0;
  s.own_mark_commits = 0;
  s.mark_commits_seen = mark_commits(app.doc());
  begin_room_side(s, app.doc());
  // Rights belong to one room: this one's relay says whether this member may only view.
  app.read_only = false;
}
}  // namespace

void begin_room(PdfViewerApp& app, const std::string& code, const std::optional<std::string>& token) {
  start_room(app, msg::JoinRoom{code, token, std::string(msg::kClientVersion)});
  rs(app).joining = true;
  // A remembered room gives its name and hosted flag.
  std::optional<std::string> name;
  bool hosted = false;
  for (const auto& item : app.history().config.items)
    if (item.item_type == history::ItemType::RemoteRoom && item.id == code) {
      name = item.name;
      hosted = item.hosted;
      break;
    }
  app.mode.value = app::AppMode::Room{code, name, hosted};
}

void share_room_with_code(PdfViewerApp& app, const std::string& code, const std::optional<std::string>& name,
                          const std::optional<std::string>& token) {
  std::vector<uint8_t> pdf = app.pdf_bytes() ? *app.pdf_bytes() : std::vector<uint8_t>{};
  {
    auto txn = app.doc().transact_mut();
    if (name) txn.insert_text(app.doc().get_or_insert_map("room_metadata"), "room_name", *name);
  }
  auto whole = app.doc().encode_state_as_update();
  start_room(app, msg::InitRoom{code, std::move(pdf), std::move(whole), token, std::string(msg::kClientVersion)});
  rs(app).last_sent = app.doc().state_vector();
  rs(app).joining = false;
  app.mode.value = app::AppMode::Room{code, name, true};
  app.share.room_window_live = true;
}

namespace {
// A peer's page count cannot wrap the current page round to the top.
void move_by_pages(RoomSync& s, uint64_t pages) {
  const size_t room = std::numeric_limits<size_t>::max() - s.current_page;
  s.current_page = pages > room ? std::numeric_limits<size_t>::max() : s.current_page + static_cast<size_t>(pages);
  s.scroll_to_page = s.current_page;
}
}  // namespace

void apply_pending_page_shift(PdfViewerApp& app) {
  auto shift = pdf_merge::read_page_shift(app.doc());
  auto& s = rs(app);
  if (!shift || shift->first <= s.last_page_shift_seq) return;
  s.last_page_shift_seq = shift->first;
  move_by_pages(s, shift->second);
}

std::optional<std::string> get_active_presenter(const PdfViewerApp& app) {
  auto txn = app.doc().try_transact();
  if (!txn) return std::nullopt;
  auto meta = app.doc().get_map("room_metadata");
  if (!meta) return std::nullopt;
  auto v = txn->get(*meta, "active_presenter_id");
  if (!v || !v->is_text() || v->text.empty()) return std::nullopt;
  return std::string(v->text);
}

void apply_room_state(PdfViewerApp& app, std::vector<uint8_t> pdf_bytes, std::vector<uint8_t> crdt_state) {
  adopt_room_state(app, std::move(pdf_bytes), std::move(crdt_state));
  app::cache_current_room_comments(app);
}

namespace {
void adopt_room_state(PdfViewerApp& app, std::vector<uint8_t> pdf_bytes, std::vector<uint8_t> crdt_state) {
  auto& s = rs(app);
  const bool had_document = app.pdf_bytes() != nullptr;
  // A joined room's first state is an arrival even over a local score: its pages (and page
  // shifts) are the room's, not ones to catch up with.
  const bool arrival = !had_document || s.joining;
  s.joining = false;
  if (!had_document) {
    const auto& sizes = app.document.pages.page_sizes;
    const float first = sizes.empty() ? 0.0f : sizes.front()[0];
    const float width = std::isfinite(first) && first > 0 ? first : 612.0f;
    float screen = s.hooks.screen_width ? s.hooks.screen_width() : 0.0f;
    app.zoom = std::clamp(screen * 0.8f / width, 0.25f, 5.0f);
    if (s.hooks.load_pdf) s.hooks.load_pdf(std::move(pdf_bytes));
  } else if (*app.pdf_bytes() != pdf_bytes) {
    if (s.hooks.load_pdf) s.hooks.load_pdf(std::move(pdf_bytes));
  }
  auto before = get_active_presenter(app);
  (void)apply_received(app, crdt_state);
  advance_others(s, app.doc());
  if (s.hooks.on_remote_presenter_change) s.hooks.on_remote_presenter_change(before);
  // Joined while someone else presents: the pages show first at the presenter's place, which is
  // awaited afresh.
  if (const auto presenter = get_active_presenter(app);
      arrival && presenter && *presenter != app.user_name() && app.presence.follow_presenter) {
    s.followed_place_wait = RoomSync::FollowedPlaceWait{app.clock()->steady_now() + kFollowedPlaceWait};
    app.document.pages.hold_view = true;  // the score's stream renders nothing until the place is in
    app.presence.pending_follow.reset();
  }
  if (auto shift = pdf_merge::read_page_shift(app.doc())) {
    if (arrival) {
      s.last_page_shift_seq = shift->first;
    } else if (shift->first > s.last_page_shift_seq) {
      s.last_page_shift_seq = shift->first;
      move_by_pages(s, shift->second);
    }
  }
  refresh_snapshot(app);
}
}  // namespace

namespace {
// `from`'s last report is the value `now` stands for, no longer the one `before` does.
void reported(std::set<std::string>& now, std::set<std::string>& before, const std::string& from) {
  before.erase(from);
  now.insert(from);
}
}  // namespace

void apply_peer_screen_dimensions(app::PresenceState& p, const std::string& from, float w, float h) {
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return;
  if (p.peer_screen_size && std::fabs(p.peer_screen_size->first - w) <= 2 &&
      std::fabs(p.peer_screen_size->second - h) <= 2) {
    reported(p.peer_screen_from, p.pending_peer_screen_from, from);
    return;
  }
  p.pending_peer_screen_size = std::pair{w, h};
  p.pending_peer_screen_from = {from};
  p.peer_screen_from.erase(from);
}

void apply_peer_viewport_span(app::PresenceState& p, const std::string& from, msg::F32Pair span) {
  if (!std::isfinite(span.first) || span.first <= 0 || !std::isnormal(span.second) || span.second <= 0) return;
  const bool waiting = p.pending_peer_span.has_value();
  const auto& ref = waiting ? p.pending_peer_span : p.peer_span;
  if (ref && std::fabs(ref->first - span.first) <= 0.002f && std::fabs(ref->second - span.second) <= 0.002f) {
    if (waiting) reported(p.pending_peer_span_from, p.peer_span_from, from);
    else reported(p.peer_span_from, p.pending_peer_span_from, from);
    return;
  }
  p.pending_peer_span = span;
  p.pending_peer_span_from = {from};
  p.peer_span_from.erase(from);
}

void ingest_presenter_flash(PdfViewerApp& app, const std::string& user, uint64_t page, Instant at, float x, float y,
                            float radius) {
  if (!std::holds_alternative<app::AppMode::Room>(app.mode.value)) return;
  // "Mine Only" keeps the own flashes only (byte for byte, an empty name included).
  if (app.view.mine_only && user != app.user_name()) return;
  const auto c = shared::flash::sanitize(x, y, radius);
  if (!c) return;
  app::FlashIndicator f;
  f.user = user;
  f.start = at;
  f.page = page;
  f.x = c->x;
  f.y = c->y;
  f.radius = c->radius;
  auto& live = app.presence.flashes;
  live.push_back(std::move(f));
  if (live.size() > kLiveFlashCap) live.erase(live.begin(), live.end() - kLiveFlashCap);
}

}  // namespace client::sync
