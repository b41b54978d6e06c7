#pragma once
// The activity page's shown feed: gathered from the recent scores' annotation files and the room
// comment caches, narrowed by the page's search, person, own-comment switch and room, paged and
// grouped. `build_feed_view` gathers from scratch; `FeedCache` gives the same view, but reads a
// file again only when its time or size changed and rebuilds only when an input changed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/activity/activity_feed.h"

namespace client::activity {

// What the page shows, borrowed for one call.
struct FeedSources {
  const std::vector<HistoryItem>& recent;
  const std::vector<history::ConnectedUserRecord>& people;
  const RoomCommentMap& stored_rooms;  // the user state's room comment cache
  const RoomCommentMap& live_rooms;    // the rooms seen in this run; a list here replaces the stored one
  std::string_view user_name;
};

// The page's choices.
struct FeedQuery {
  std::optional<std::string> person;
  std::string search;
  bool include_own = true;
  std::optional<std::string> room;  // chosen in the rooms pane
  size_t limit = 20;
  bool operator==(const FeedQuery&) const = default;
};

struct FeedView {
  std::optional<std::string> selected_room;  // the chosen room, when one of the rows names it
  std::vector<SharedRoomRow> rows;
  std::vector<RoomFeedGroup> groups;
  bool has_more = false;
  bool operator==(const FeedView&) const = default;
};

// Rooms in common with a person: their record's shared rooms, rooms where they commented, rooms
// they own or are a member of; each once, ignoring ASCII case.
std::vector<std::string> rooms_shared_with(std::string_view person, const RoomCommentMap& rooms,
                                           const std::vector<history::ConnectedUserRecord>& people,
                                           const std::vector<HistoryItem>& recent);

// The stored rooms with the live lists laid over them.
RoomCommentMap overlay_rooms(const RoomCommentMap& stored, const RoomCommentMap& live);

// Every annotation file read and decoded, every list copied.
FeedView build_feed_view(const FeedSources& sources, const FeedQuery& query);

class FeedCache {
 public:
  // The view for these inputs; valid until the next call.
  const FeedView& view(const FeedSources& sources, const FeedQuery& query);
  // Annotation files read so far.
  size_t file_reads() const { return reads_; }

 private:
  struct FileKey {
    bool present = false;
    int64_t mtime_ns = 0;
    int64_t size = 0;
    bool operator==(const FileKey&) const = default;
  };
  struct File {
    FileKey key;
    std::map<std::string, m::CommentData> comments;
  };
  // Re-reads the annotation files whose key changed; true when one did (or a score came or went).
  bool refresh_files(const std::vector<HistoryItem>& recent);
  bool same_inputs(const FeedSources& sources, const FeedQuery& query) const;

  std::map<std::string, File> files_;  // by annotation path
  std::vector<HistoryItem> recent_;
  std::vector<history::ConnectedUserRecord> people_;
  RoomCommentMap rooms_;  // overlaid
  std::string user_name_;
  FeedQuery query_;
  std::optional<FeedView> view_;
  size_t reads_ = 0;
};

}  // namespace client::activity
