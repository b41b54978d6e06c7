#pragma once
// The home screen: the header with the account corner, the action cards (open a score,
// invitations, join a room, recent people), recent rooms and scores, the archive undo strip, and
// the room-deletion confirmation. Drawn from borrowed inputs; one action per frame.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/home_state.h"
#include "client/app/room_state.h"
#include "client/api/identity.h"
#include "client/history/history_item.h"
#include "client/theme/icons.h"
#include "client/theme/ui.h"
#include "platform/gui/textures.h"

namespace client::ui::dashboard {

struct DashboardInputs {
  const std::vector<auth::PendingInvitation>& invitations;
  const std::vector<history::HistoryItem>& recent;
  const std::vector<history::ConnectedUserRecord>& recent_people;
  const app::RoomStatusMap& room_statuses;
  std::string& join_code;
  std::string& room_search;
  const auth::Identity* identity = nullptr;
  std::optional<std::pair<std::string, std::string>> archived_notice;  // room code, label
  const platform::gui::TextureHandle* logo = nullptr;
  std::optional<uint64_t> now_secs;  // the wall clock, none when it cannot be read
};

using app::DashboardAction;
std::optional<DashboardAction> render(const DashboardInputs& in);

enum class DeleteRoomDecision { Delete, Keep };
std::optional<DeleteRoomDecision> render_delete_room_confirm(std::string_view label, bool signed_in);

// The gear button's rectangle the last drawn header left, if any.
std::optional<app::GearRect> settings_button_rect();

// Rules of the lists and the corner.
std::string relative_time(std::optional<uint64_t> now_secs, uint64_t t);
std::string members_line(const std::vector<std::string>& members);
bool matches_query(const history::HistoryItem& item, std::string_view lowered_query);
std::string account_label(const auth::Identity& id);
std::string room_title(const history::HistoryItem& item);
// The rooms "Recent rooms" lists, in order: live first, then newest; archived ones never.
std::vector<const history::HistoryItem*> listed_rooms(const std::vector<history::HistoryItem>& recent,
                                                      const app::RoomStatusMap& statuses, std::string_view search);
// The first member the status poll reports present, when the room is live.
const std::string* first_live_member(const app::RoomStatusMap& statuses, const std::string& code);

// Internal pieces shared by the screen's files.
namespace detail {
void history_column(const DashboardInputs& in, std::optional<DashboardAction>& slot);
void card_heading(std::string_view text, theme::IconPainter icon);
// A well row was clicked: pressed and released over it.
bool row_clicked(const theme::Response& row);
// `s` shaped for display, cut after its longest start that fits `width` with "…" when all of it
// does not (then `cut` is set).
std::string fitted(std::string_view s, float size, float width, bool& cut);
}  // namespace detail

}  // namespace client::ui::dashboard
