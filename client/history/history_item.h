#pragma once
// Records of the user state's lists: recent items, the service's recent-room record, and
// collaborators.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "shared/codec/codec.h"

namespace client::history {

using shared::codec::field;

// Paper colour r, g, b; JSON [r, g, b].
using PaperColor = std::array<uint8_t, 3>;

enum class ItemType : uint32_t { LocalPdf, RemoteRoom };
constexpr std::array<std::string_view, 2> codec_variant_names(ItemType) { return {"LocalPdf", "RemoteRoom"}; }

// One recent document (id = its path) or room (id = its code).
struct HistoryItem {
  std::string id;
  ItemType item_type = ItemType::LocalPdf;
  uint64_t last_accessed = 0;  // seconds since 1970-01-01 UTC
  std::vector<std::string> tags;
  std::optional<float> zoom_factor;
  std::optional<std::string> owner;
  std::optional<std::string> name;
  bool hosted = false;
  bool archived = false;
  std::vector<std::string> members;
  std::optional<PaperColor> blank_color;

  static constexpr std::string_view type_name = "HistoryItem";
  static constexpr auto fields = std::tuple{
      field("id", &HistoryItem::id),
      field("item_type", &HistoryItem::item_type),
      field("last_accessed", &HistoryItem::last_accessed),
      field("tags", &HistoryItem::tags),
      field("zoom_factor", &HistoryItem::zoom_factor),
      field("owner", &HistoryItem::owner),
      field("name", &HistoryItem::name),
      field("hosted", &HistoryItem::hosted, +[] { return false; }),
      field("archived", &HistoryItem::archived, +[] { return false; }),
      field("members", &HistoryItem::members, +[] { return std::vector<std::string>{}; }),
      field("blank_color", &HistoryItem::blank_color)};
  bool operator==(const HistoryItem&) const = default;
};

// The account service's record of one recent room.
struct RemoteRecentRoom {
  std::string room_code;
  std::string joined_as;
  std::vector<std::string> members;
  std::optional<std::string> room_name;
  int64_t last_joined_ms = 0;
  bool hosted = false;
  bool archived = false;

  static RemoteRecentRoom from_item(const HistoryItem& item);
  static HistoryItem to_item(const RemoteRecentRoom& room);
  bool operator==(const RemoteRecentRoom&) const = default;
};

// A person met in rooms.
struct ConnectedUserRecord {
  std::string username;
  uint64_t last_connected = 0;  // seconds since 1970-01-01 UTC
  std::vector<std::string> shared_rooms;

  static constexpr std::string_view type_name = "ConnectedUserRecord";
  static constexpr auto fields =
      std::tuple{field("username", &ConnectedUserRecord::username),
                 field("last_connected", &ConnectedUserRecord::last_connected),
                 field("shared_rooms", &ConnectedUserRecord::shared_rooms, +[] { return std::vector<std::string>{}; })};
  bool operator==(const ConnectedUserRecord&) const = default;
};

}  // namespace client::history
