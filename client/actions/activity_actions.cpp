/*
 * Connects the activity page to the rest of the application. The feed is computed from two bundles
 * made fresh on each request, the data it draws on and the page's current filters, and the view
 * held in the home state decides whether to rebuild. User choices come back as one variant, which
 * either edits the home state, so the next request sees new filters, or leaves the page to open a
 * score or a room.
 */
#include "client/actions/activity_actions.h"

#include <filesystem>

#include "client/actions/account_hooks.h"
#include "client/actions/dashboard_actions.h"
#include "client/actions/documents.h"
#include "client/comments/panel_actions.h"

namespace client::app {

using A = ActivityAction;

activity::FeedSources activity_sources(PdfViewerApp& app) {
  const auto& config = app.history().config;
  return activity::FeedSources{config.items, config.connected_users, config.room_comments_cache, app.room_comments,
                               config.username};
}

// An open page carries its own optional value, which is passed on. A closed page gives the same
// empty value as an open page without one.
activity::FeedQuery activity_query(const PdfViewerApp& app) {
  const auto& home = app.home;
  return activity::FeedQuery{home.activity_page ? *home.activity_page : std::nullopt, home.activity_query,
                             home.activity_include_own, home.activity_room, home.activity_visible};
}

const activity::FeedView& activity_feed_view(PdfViewerApp& app) {
  return app.home.activity_feed.view(activity_sources(app), activity_query(app));
}

void apply_activity_action(PdfViewerApp& app, ActivityAction action) {
  auto& home = app.home;
  std::visit(
      [&](auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::BackToDashboard>) {
          home.activity_page.reset();
        } else if constexpr (std::is_same_v<T, A::ToggleIncludeOwn>) {
          home.activity_include_own = !home.activity_include_own;
        } else if constexpr (std::is_same_v<T, A::LoadMore>) {
          home.activity_visible += 20;
        } else if constexpr (std::is_same_v<T, A::ToggleExpanded>) {
          // The erase count tells whether the comment was expanded: one removed means it is now
          // collapsed, zero means it must be inserted. The id is moved only after the erase has
          // read it.
          if (!home.activity_expanded.erase(a.comment_id)) home.activity_expanded.insert(std::move(a.comment_id));
        } else if constexpr (std::is_same_v<T, A::OpenComment>) {
          home.activity_page.reset();
          // The jump belongs to the score opened: set once the one left has ended.
          if (const auto* local = a.source.local()) {
            const std::filesystem::path path(local->path);
            open_file_path(app, path);
            // Opening may not end on this file, so the path is compared first. Otherwise the jump
            // would move whichever score stayed open.
            if (app.current_path == path) jump_to_comment(app, a.page_index, a.pos);
          } else {
            join_room(app, a.source.room()->code);
            jump_to_comment(app, a.page_index, a.pos);
          }
        } else if constexpr (std::is_same_v<T, A::SelectRoom>) {
          home.activity_room = std::move(a.code);
          // Another room starts again at 20 entries, so growth from loading more (20, 40, 60) does
          // not carry over.
          home.activity_visible = 20;
        } else if constexpr (std::is_same_v<T, A::OpenRoom>) {
          home.activity_page.reset();
          begin_room(app, auth::RoomIntent{auth::RoomIntent::Join{a.code}});
        }
      },
      action.value);
}

}  // namespace client::app
