/*
 * Once per frame the application's state is copied into a RoomShareView, `render` draws it and
 * hands back at most one action, and that action is applied after the window has ended. What lasts
 * between frames lives in `app.share`: the open flag, the form and the invitation results waiting
 * to be worded. The closing rules run last, because the action, the Escape key and a press outside
 * can each end the window. `build_view` only reads the app; changes go through
 * `apply_room_share_action` and `render_room_window`.
 */
#include "client/ui/room_share/room_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "client/actions/room_start.h"
#include "client/actions/account_hooks.h"
#include "client/actions/documents.h"
#include "client/actions/following.h"
#include "client/actions/presenter_role.h"
#include "client/auth/auth_controller.h"
#include "client/sync/room_sync.h"
#include "client/theme/layout.h"
#include "client/ui/panels.h"
#include "client/ui/room_share/rules.h"

namespace client::ui::room_share {

namespace th = client::theme;
using app::PdfViewerApp;

namespace {

constexpr float kMaxWidth = 360;
constexpr float kTopMargin = 8, kMinHeight = 160;

// Null outside a room, so callers test it before using it. The pointer looks into `app.mode` and
// must not be used after a call that replaces the mode.
const app::AppMode::Room* room_of(const PdfViewerApp& app) { return std::get_if<app::AppMode::Room>(&app.mode.value); }

// The callback is captured by value, so the handle does not refer back to `app` when it is called
// later. An empty callback makes it do nothing.
sync::RepaintHandle repaint_of(PdfViewerApp& app) {
  return [f = app.services().repaint_after] {
    if (f) f(std::chrono::milliseconds(0));
  };
}

// All four edges count as inside.
bool inside(ImVec2 p, ImVec2 min, ImVec2 max) { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }

// A press of whichever button counts; releases and moves do not.
bool clicked_this_frame(const platform::gui::InputEvents& in) {
  for (const auto& e : in.frame_events())
    if (e.kind == platform::gui::InputEvent::Kind::PointerButton && e.down) return true;
  return false;
}

}  // namespace

namespace {
// Writes `names` over `out`, reusing its strings.
template <class Names>
void assign_names(std::vector<std::string>& out, const Names& names) {
  // `n` counts the slots written so far: below the old size a string is overwritten, beyond it one
  // is appended. `names` must not hold views into `out`, since they would change while being read.
  size_t n = 0;
  for (std::string_view name : names) {
    if (n < out.size()) out[n].assign(name);
    else out.emplace_back(name);
    ++n;
  }
  // Drops what a longer previous list left behind: three old names and two new ones leave two.
  out.resize(n);
}
}  // namespace

// The order of the steps matters when `v` is reused: the local and account names are set before
// the lists that compare against them, and `connected_users` before the collaborators filtered by
// it.
void build_view(const PdfViewerApp& app, RoomShareView& v) {
  const auto* room = room_of(app);
  if (room) v.room_code = room->code;
  else v.room_code.reset();
  v.account_user_name = app::account_name(app);
  v.active_presenter = app::get_active_presenter(app);
  v.local_name = sync::own_name(app);
  // `get_connected_users`: the own name and everybody present, sorted, once each.
  {
    // The views from the last call may dangle by now, so the list is cleared before anything reads
    // it; only its capacity is kept.
    thread_local std::vector<std::string_view> present;
    present.clear();
    if (!v.local_name.empty()) present.push_back(v.local_name);
    for (const auto& [name, _] : app.room_sync.presence) present.push_back(name);
    // `unique` removes neighbouring repeats only, hence the sort first. The comparison is exact,
    // so "Ann" and "ann" both stay here.
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    assign_names(v.connected_users, present);
  }
  // The six most recent collaborators (the user state keeps them newest first), less those here.
  {
    thread_local std::vector<std::string_view> recent;
    recent.clear();
    const auto& known = app.history().config.connected_users;
    const auto& present = v.connected_users;
    // The limit counts entries looked at, not entries kept: if two of the first six are present,
    // four are offered and the seventh does not move up.
    for (size_t i = 0; i < std::min<size_t>(6, known.size()); ++i) {
      const auto& c = known[i];
      if (sync::is_local_user(c.username, v.local_name, v.account_user_name)) continue;
      if (std::find(present.begin(), present.end(), c.username) != present.end()) continue;
      recent.push_back(c.username);
    }
    assign_names(v.recent_collaborators, recent);
  }
  // Borrowed from `app`, not copied: the view may be read only while these two lists stay in
  // place.
  v.sent_invitations = &app.share.sent_invitations;
  v.presenter_requests = &app.room_sync.presenter_requests;
  v.room_view = app.share.room_window_live;
  // With a local document open there is no room yet, but the user already counts as host, which
  // `can_invite` below relies on.
  v.is_host = std::holds_alternative<app::AppMode::LocalDocument>(app.mode.value) || (room && room->is_room_host);
  v.following = app.presence.follow_presenter;
  v.can_invite = app.account.auth->state.identity() != nullptr && v.is_host;
  v.code_shared = app.share.code_sharing_enabled;
  v.presence_known = !room_connection_down(app);
}

bool room_connection_down(const PdfViewerApp& app) {
  const auto& handle = app.room_sync.handle;
  // Without a handle the answer is false: a room that holds no connection is not reported as down.
  return app.mode.is_room() && handle && !handle->is_connected();
}

RoomShareView build_view(const PdfViewerApp& app) {
  RoomShareView v;
  build_view(app, v);
  return v;
}

// The action is taken by value and visited as mutable, so the name lists can be moved out of it.
bool apply_room_share_action(PdfViewerApp& app, RoomShareAction action) {
  const auto* room = room_of(app);
  auto& requests = app.room_sync.presenter_requests;
  return std::visit(
      [&](auto& a) -> bool {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, act::Share>) {
          app::confirm_share_room(app, a.room_name, a.code_sharing, a.read_only_code, std::move(a.editors),
                                  std::move(a.read_only));
        } else if constexpr (std::is_same_v<A, act::Invite>) {
          if (room)
            app.account.auth->invite_many(room->code, room->name, std::move(a.editors), std::move(a.read_only),
                                         repaint_of(app));
        } else if constexpr (std::is_same_v<A, act::Revoke>) {
          if (room) app.account.auth->revoke_invitation(room->code, a.id, repaint_of(app));
        } else if constexpr (std::is_same_v<A, act::CopyCode>) {
          if (room) {
            app::copy_to_clipboard(app, room->code);
            app::toast(app, "Room code copied to clipboard!");
          }
        } else if constexpr (std::is_same_v<A, act::SetPresenter>) {
          // The action carries only a name, which serves as both id and display name.
          app::crown_presenter(app, a.user, a.user);
        } else if constexpr (std::is_same_v<A, act::StopPresenting>) {
          app::stand_down_as_presenter(app);
        } else if constexpr (std::is_same_v<A, act::ToggleFollow>) {
          app::set_follow_viewport(app, !app.presence.follow_presenter);
        } else if constexpr (std::is_same_v<A, act::AskToPresent>) {
          app::trigger_request_present(app);
        } else if constexpr (std::is_same_v<A, act::ApprovePresenter>) {
          // Removes every request by this user, not just the one clicked. The id belongs to the
          // action, so erasing leaves it valid for the next call.
          std::erase_if(requests, [&](const auto& r) { return r.first == a.from_user_id; });
          app::crown_presenter(app, a.from_user_id, a.from_username);
        } else if constexpr (std::is_same_v<A, act::DenyPresenter>) {
          // An index past the end is ignored. The index refers to the list as drawn, so the action
          // has to be applied before that list changes.
          if (a.index < requests.size()) requests.erase(requests.begin() + std::ptrdiff_t(a.index));
        } else if constexpr (std::is_same_v<A, act::CloseWindow>) {
          return false;
        }
        return true;
      },
      action);
}

void render_room_window(PdfViewerApp& app, FrameEnv& env) {
  auto& share = app.share;
  // Results of sent invitations become the message line whether the window shows or not.
  for (auto& r : share.invite_results) share.form.set_message(invite_summary(r.invited, r.failures), !r.failures.empty());
  // Cleared so that a result is worded once. When several arrive together, the last one sets the
  // message.
  share.invite_results.clear();
  if (!share.room_window_open || app.status.windows.full_screen) return;

  const auto& anchor = app.toolbars.room_button_rect;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The window hangs from its bottom right corner: the button's right edge, 6 above its top, or a
  // fixed spot near the viewport's corner while no button rectangle is known. The pivot (1, 1)
  // below makes it grow up and to the left.
  const ImVec2 corner = anchor ? ImVec2(anchor->x + anchor->w, anchor->y - 6)
                               : ImVec2(vp->Pos.x + vp->Size.x - 20, vp->Pos.y + vp->Size.y - 50);
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1, 1));
  // Never over the bars at the top (last frame's height): a taller room view scrolls inside.
  const float max_h = std::max(kMinHeight, corner.y - (vp->Pos.y + app.toolbars.top_bars_height + kTopMargin));
  // With the viewport at 0 and bars 60 high, a corner at y 554 allows 554 - 68 = 486. A corner at
  // y 200 would leave 132, so the minimum of 160 applies.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(kMaxWidth, max_h));
  // The room view that replaces the share form starts at its top: the code and the QR code.
  thread_local bool shown_live = false;
  // Has to come before the window begins. The flag is updated only on frames that get this far, so
  // a change made while the window was closed is still noticed when it next opens.
  if (share.room_window_live != shown_live) ImGui::SetNextWindowScroll(ImVec2(0, 0));
  shown_live = share.room_window_live;
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  std::optional<RoomShareAction> action;
  ImVec2 min{}, max{};
  if (th::begin_framed_window("Room", nullptr, th::window_frame(), flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The content's width is fixed here because the window sizes itself to its content. With a
    // padding of 12 and a scrollbar of 14 that is 360 - 24 - 14 = 322.
    th::Region body(kMaxWidth - 2 * ImGui::GetStyle().WindowPadding.x - (w->ScrollbarY ? w->ScrollbarSizes.x : 0));
    thread_local RoomShareView view;  // kept: its lists keep their strings from frame to frame
    build_view(app, view);
    action = render(view, share.form);
    body.end();
    // Read before the window ends, while it is still ImGui's current window; the outside test
    // below needs the rectangle.
    min = ImGui::GetWindowPos();
    max = ImVec2(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
    keep_status_message_clear_of(theme::Rect{min, max});
  }
  th::end_framed_window();

  bool open = true;
  // Applied only after drawing, since an action may erase from the very lists the view points to.
  if (action) open = apply_room_share_action(app, std::move(*action));
  const auto& in = env.gui.input;
  // Closes even when an action was carried out in the same frame.
  if (in.key_pressed(platform::gui::Key::Escape)) open = false;
  if (open && clicked_this_frame(in) && in.pointer_known()) {
    const ImVec2 p(in.pointer_x(), in.pointer_y());
    // A press on the room button is not treated as outside, so it leaves the open flag alone here.
    const bool in_button = anchor && inside(p, ImVec2(anchor->x, anchor->y), ImVec2(anchor->x + anchor->w, anchor->y + anchor->h));
    if (!inside(p, min, max) && !in_button) open = false;
  }
  // The flag is only ever cleared here, never set.
  if (!open) share.room_window_open = false;
}

}  // namespace client::ui::room_share
