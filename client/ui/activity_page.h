#pragma once
// The activity page of the home screen: the header (back link, "Mine" switch, search), the banner,
// the rooms in common with a person, and the comments column of the shown feed grouped per room
// or score. Drawn from borrowed inputs; one action per frame, which the shell then carries out.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/activity/activity_feed.h"
#include "client/app/home_state.h"
#include "client/app/pdf_viewer_app.h"
#include "client/theme/layout.h"
#include "client/ui/frame.h"

namespace client::ui {

// The page inside the home screen's central panel; its action is carried out after drawing.
void activity_page(app::PdfViewerApp& app, FrameEnv& env);

namespace activity {

using app::ActivityAction;
using Slot = std::optional<ActivityAction>;

struct ActivityView {
  const std::optional<std::string>& person;
  const std::optional<std::string>& selected_room;
  const std::vector<client::activity::SharedRoomRow>& rows;
  const std::vector<client::activity::RoomFeedGroup>& groups;
  const std::set<std::string>& expanded;
  std::string& query;  // edited in place by the search field
  theme::Tier tier = theme::Tier::Wide;
  bool has_more = false;
  bool include_own = true;
};

std::optional<ActivityAction> render(const ActivityView& view);

// "%H:%M %b %d" in UTC with English month names; empty outside the calendar's range.
std::string timestamp(int64_t unix_ms);

namespace detail {
void comments_column(unsigned index, const ActivityView& view, Slot& slot);
}  // namespace detail

}  // namespace activity
}  // namespace client::ui
