#pragma once
// The home screen's side of the application object: the dashboard's text fields, the archive
// undo strip, the pending room deletion, the account window, and what the dashboard chose.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "client/activity/feed_view.h"

namespace client::app {

// A room archived a moment ago, offered back for 10 seconds.
struct ArchiveUndo {
  std::string code, label;
  std::chrono::steady_clock::time_point at;
  bool operator==(const ArchiveUndo&) const = default;
};

struct RoomDeleteRequest {
  std::string code, label;
  bool operator==(const RoomDeleteRequest&) const = default;
};

// The account page: the typed deletion confirmation and whether its block is open.
struct SettingsState {
  std::string typed;
  bool confirming = false;
  void reset() {
    typed.clear();
    confirming = false;
  }
};

// What the account page asks for (nothing on the page asks for the refresh).
enum class SettingsAction { RefreshAccountStatus, SignOut, DeleteAccount, Close };

struct GearRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  bool operator==(const GearRect&) const = default;
};

struct DashboardAction {
  struct OpenFile {};
  struct SignIn {};
  struct SignOut {};
  struct OpenRoom {
    std::string code;
  };
  struct ArchiveRoom {
    std::string code;
  };
  struct DeleteRoom {
    std::string code;
  };
  struct UndoArchive {
    std::string code;
  };
  struct OpenScore {
    std::string path;
  };
  struct NewBlankScore {};
  struct RemoveScore {
    std::string path;
  };
  struct ShowActivity {
    std::optional<std::string> person;
  };
  struct AnswerInvitation {
    bool accept = false;
    int64_t id = 0;
  };
  struct AccountSettings {};
  std::variant<OpenFile, SignIn, SignOut, OpenRoom, ArchiveRoom, DeleteRoom, UndoArchive, OpenScore, NewBlankScore,
               RemoveScore, ShowActivity, AnswerInvitation, AccountSettings>
      value;
};

// What the activity page chose.
struct ActivityAction {
  struct BackToDashboard {};
  struct ToggleIncludeOwn {};
  struct LoadMore {};
  struct ToggleExpanded {
    std::string comment_id;
  };
  struct OpenComment {
    activity::FeedSource source;
    shared::model::PagePoint pos;
    uint16_t page_index = 0;
  };
  struct SelectRoom {
    std::optional<std::string> code;  // none: every room
  };
  struct OpenRoom {
    std::string code;
  };
  std::variant<BackToDashboard, ToggleIncludeOwn, LoadMore, ToggleExpanded, OpenComment, SelectRoom, OpenRoom> value;
};

struct HomeState {
  std::string join_code;
  std::string room_search;
  std::optional<ArchiveUndo> archive_undo;
  std::optional<RoomDeleteRequest> room_delete_request;
  bool account_window_open = false;
  SettingsState settings;
  std::optional<GearRect> settings_button_rect;  // the gear of the last home-screen frame
  // The activity page: absent while the dashboard shows; present, narrowed to a person or not.
  std::optional<std::optional<std::string>> activity_page;
  std::string activity_query;
  size_t activity_visible = 20;
  std::optional<std::string> activity_room;
  bool activity_include_own = true;
  std::set<std::string> activity_expanded;  // comment ids shown in full; kept for the run
  activity::FeedCache activity_feed;
};

}  // namespace client::app
