#pragma once
// The per-user state file: where it lives, loading it (with the one-time hosted repair), and
// every operation that changes it, each followed by a save of the whole file.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/history/history_config.h"
#include "client/history/history_storage.h"
#include "shared/sys/clock.h"

namespace client::history {

struct HistoryDeps {
  std::shared_ptr<HistoryStorage> storage;  // FileStorage when empty
  std::shared_ptr<shared::sys::Clock> clock;  // the system clock when empty
};

inline constexpr size_t kMaxRecentDocuments = 10;
inline constexpr size_t kMaxRecentRooms = 10;  // rooms the user does not host
inline constexpr size_t kMaxConnectedUsers = 20;

class HistoryManager {
 public:
  // Readers use these fields directly; a writer changes a field and then calls save(), or uses
  // one of the operations below, which save themselves.
  HistoryConfig config;

  // The file at its place from the environment; creates the default folder when HOME is set.
  static HistoryManager create(HistoryDeps deps = {});
  // The file at path. Loads it, then runs the hosted repair.
  static HistoryManager at(std::string path, HistoryDeps deps = {});

  const std::string& path() const { return path_; }

  // Writes the whole state. Errors are not reported; the state in memory stays as it is.
  void save();
  // Waits until the saves made so far are on disk.
  void flush() { deps_.storage->flush(); }

  // Recent documents and rooms
  void track_item_with_name(std::string_view id, ItemType type, std::optional<float> zoom_factor,
                            std::optional<std::string> owner, std::optional<std::string> name);
  void track_item(std::string_view id, ItemType type, std::optional<float> zoom_factor);
  void remove_item(std::string_view id, ItemType type);
  void set_archived(std::string_view id, bool archived);
  void mark_hosted(std::string_view id);
  std::vector<RemoteRecentRoom> remote_rooms() const;
  bool adopt_rooms_for(std::string_view account);
  void forget_account_rooms();
  void materialise_remote_rooms(const std::vector<RemoteRecentRoom>& rooms);
  void mark_blank_origin(std::string_view id, PaperColor color);
  std::optional<PaperColor> blank_origin_color(std::string_view id) const;

  // Collaborators and the room comment cache
  void record_user_interaction(std::string_view name, std::string_view room_code);
  // Several at once, in order (name, room code); the user state is saved once.
  void record_user_interactions(const std::vector<std::pair<std::string, std::string>>& met);
  std::vector<ConnectedUserRecord> get_recent_connected_users(size_t count) const;
  void cache_room_comments(std::string_view room_code, std::vector<CommentData> comments);

  // Remembered tool styles
  void update_vemu_style(Color color, float size);
  void update_lh_style(Color color, float size);
  void update_string_style(Color color, float size);
  void update_pen_style(Color color, float thickness);
  void update_highlighter_style(Color color, float thickness);
  void update_text_style(Color color, float size);
  void update_barre_style(Color color, float thickness, std::string_view fraction, std::string_view prefix);
  void update_ligado_style(Color color, float thickness, float text_size, std::string_view articulation);
  void update_metric_ruler_style(const metric_ruler::MetricRulerConfig& config, Color color, float size);
  void update_violin_guide_style(const violin::ViolinGuideStyle& style, Color color, float width);
  void update_piano_guide_style(const piano::PianoGuideStyle& style, Color color, float width);
  void update_violin_fingerboard_style(violin::FingerboardPreset preset, float scale, Color color);
  void update_piano_keyboard_style(piano::KeyboardPreset preset, uint8_t octaves, piano::KeyLabels labels,
                                   piano::KeyboardHand hand, float scale, Color color);
  void update_violin_harmonic_style(const violin::HarmonicStyle& style, Color color);
  void update_voice_style(uint8_t voice_number, Color color, float size);
  void update_fretboard_style(Color color, float size, uint8_t frets, std::vector<std::string> tuning);
  void update_magic_pen_tools(std::vector<std::string> tool_ids);
  void update_blank_page_color(PaperColor color);

 private:
  // Records one without saving; false when the name is blank or the user's own.
  bool note_user_interaction(std::string_view name, std::string_view room_code);
  HistoryManager(std::string path, HistoryDeps deps);
  void load();
  void migrate_hosted_flag();
  uint64_t now_seconds() const;
  void sort_items();

  std::string path_;
  HistoryDeps deps_;
  // The file on disk could not be read or parsed; it is set aside before the first save.
  bool unreadable_on_disk_ = false;
  HistoryWriter writer_;
};

// The articulation letter of a slur: trimmed and upper-cased, kept when empty or "H", "P", "S".
std::string normalize_articulation(std::string_view text);

}  // namespace client::history
