/*
 * Holds one user's state in memory as config and writes the whole of it to a single file through
 * the storage interface. An object is obtained from create or at, both of which load the file and
 * run the hosted repair before handing it out. Each operation edits config and then calls save,
 * which serialises everything. Recent items and collaborators are sorted newest first before a
 * limit is applied, so the cut removes the oldest. If the file could not be read, the first save
 * moves it aside before writing in its place.
 */
#include "client/history/history_manager.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "client/model/barre_label.h"
#include "client/history/background_storage.h"
#include "client/history/history_paths.h"
#include "client/history/text_rules.h"
#include "shared/fretboard/geometry.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"

namespace client::history {

// Fills in the dependencies the caller left empty, so the other methods use both pointers without
// a check. Nothing is read here; loading is left to at.
HistoryManager::HistoryManager(std::string path, HistoryDeps deps) : path_(std::move(path)), deps_(std::move(deps)) {
  if (!deps_.storage) deps_.storage = std::make_shared<FileStorage>();
  if (!deps_.clock) deps_.clock = shared::sys::system_clock();
}

HistoryManager HistoryManager::create(HistoryDeps deps) {
  HistoryLocation loc = resolve_history_location();
  // The application saves often (remote updates, viewport messages): the durable write runs
  // on a thread of its own so that a save costs the frame only the serialising.
  if (!deps.storage) deps.storage = std::make_shared<BackgroundStorage>();
  // Has to come before at, which takes deps over and may already save when the hosted repair runs,
  // and that write needs the folder.
  if (loc.create_folder) deps.storage->create_folders(*loc.create_folder);
  return at(std::move(loc.file), std::move(deps));
}

HistoryManager HistoryManager::at(std::string path, HistoryDeps deps) {
  HistoryManager m(std::move(path), std::move(deps));
  m.load();
  // Must follow load: the repair works on the loaded items, and the flag that switches it off
  // comes from the file as well.
  m.migrate_hosted_flag();
  return m;
}

// A missing file leaves the default config in place, and a parsed one replaces it. A failed read
// and text that does not parse are treated alike: the defaults stay in memory and the flag makes
// the next save keep the old file.
void HistoryManager::load() {
  FileRead file = deps_.storage->read(path_);
  if (file.outcome == FileRead::Outcome::Missing) return;
  if (file.outcome == FileRead::Outcome::Ok) {
    auto parsed = read_history_config(file.text);
    if (parsed) {
      config = std::move(*parsed);
      return;
    }
  }
  unreadable_on_disk_ = true;
}

// Marks a remote room as hosted when its owner equals the configured username exactly, including
// case. The mark matters because track_item_with_name exempts hosted rooms from the room limit.
void HistoryManager::migrate_hosted_flag() {
  if (config.hosted_migrated) return;
  for (HistoryItem& item : config.items)
    if (item.item_type == ItemType::RemoteRoom && item.owner && *item.owner == config.username) item.hosted = true;
  // Set and saved even when no room matched, so the repair is not repeated on the next start.
  config.hosted_migrated = true;
  save();
}

void HistoryManager::save() {
  const std::string& text = writer_.write(config);
  if (unreadable_on_disk_) {
    // Keep what could not be read instead of replacing it with this state.
    SetAside moved = deps_.storage->set_aside(path_, ".unreadable-" + std::to_string(now_seconds()));
    // The write is skipped and the flag stays up, so the file on disk is untouched and the next
    // save tries the move again. Until one succeeds, changes exist only in memory.
    if (moved.outcome == SetAside::Outcome::Failed) return;
    if (moved.outcome == SetAside::Outcome::Moved)
      std::fprintf(stderr, "The user-state file could not be read; it was kept as: %s\n", moved.moved_to.c_str());
    // Reached after Moved and after Gone: either the old content is kept elsewhere or there was
    // none, so writing to the path loses nothing.
    unreadable_on_disk_ = false;
  }
  deps_.storage->write(path_, text);
}

uint64_t HistoryManager::now_seconds() const {
  // A clock before 1970 comes back from the unsigned reading as a huge number: count it as 0.
  const uint64_t ms = deps_.clock->wall_millis();
  // The division drops the fraction: 1700000000999 ms becomes 1700000000 s. Two events within one
  // second therefore get equal stamps.
  return ms > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : ms / 1000;
}

// Puts the latest access first. The sort is stable, so items with the same second keep their
// relative order.
void HistoryManager::sort_items() {
  std::stable_sort(config.items.begin(), config.items.end(),
                   [](const HistoryItem& a, const HistoryItem& b) { return a.last_accessed > b.last_accessed; });
}

// ---------------------------------------------------------------------------------------------
// Recent documents and rooms

void HistoryManager::track_item_with_name(std::string_view id, ItemType type, std::optional<float> zoom_factor,
                                          std::optional<std::string> owner, std::optional<std::string> name) {
  const uint64_t now = now_seconds();
  // An entry is identified by id and type together, so the same id may stand once as a document
  // and once as a room.
  auto it = std::find_if(config.items.begin(), config.items.end(),
                         [&](const HistoryItem& i) { return i.id == id && i.item_type == type; });
  if (it != config.items.end()) {
    it->last_accessed = now;
    // Opening an archived item again brings it back among the active ones.
    it->archived = false;
    // Values that were not supplied leave the stored ones alone; track_item relies on this when it
    // passes no owner and no name.
    if (zoom_factor) it->zoom_factor = zoom_factor;
    if (owner) it->owner = std::move(owner);
    if (name) it->name = std::move(name);
  } else {
    HistoryItem item;
    item.id = std::string(id);
    item.item_type = type;
    item.last_accessed = now;
    item.zoom_factor = zoom_factor;
    item.owner = std::move(owner);
    item.name = std::move(name);
    config.items.push_back(std::move(item));
  }
  // Must run before the trimming below, which counts from the front and takes whatever lies beyond
  // the limit as the oldest.
  sort_items();

  size_t documents = 0;
  size_t rooms = 0;
  // The counters are captured by reference because the algorithm may copy the predicate. With 12
  // local documents the count reaches 11 and 12 at the two oldest, and those are erased.
  std::erase_if(config.items, [&](const HistoryItem& i) {
    if (i.item_type == ItemType::LocalPdf) return ++documents > kMaxRecentDocuments;
    // Returns before the room counter moves, so a hosted room is neither dropped nor takes one of
    // the ten places.
    if (i.hosted) return false;
    // Archived rooms count here like the others and can be pushed out by newer ones.
    return ++rooms > kMaxRecentRooms;
  });
  save();
}

void HistoryManager::track_item(std::string_view id, ItemType type, std::optional<float> zoom_factor) {
  track_item_with_name(id, type, zoom_factor, std::nullopt, std::nullopt);
}

void HistoryManager::remove_item(std::string_view id, ItemType type) {
  std::erase_if(config.items, [&](const HistoryItem& i) { return i.id == id && i.item_type == type; });
  save();
}

// Only remote rooms can be archived. The search ends at the first match, and an unknown id returns
// without a save.
void HistoryManager::set_archived(std::string_view id, bool archived) {
  for (HistoryItem& item : config.items) {
    if (item.id == id && item.item_type == ItemType::RemoteRoom) {
      item.archived = archived;
      save();
      return;
    }
  }
}

// Saves only when a flag really changed, so repeated calls for the same room cost no write.
void HistoryManager::mark_hosted(std::string_view id) {
  bool changed = false;
  for (HistoryItem& item : config.items) {
    if (item.id == id && item.item_type == ItemType::RemoteRoom && !item.hosted) {
      item.hosted = true;
      changed = true;
    }
  }
  if (changed) save();
}

std::vector<RemoteRecentRoom> HistoryManager::remote_rooms() const {
  std::vector<RemoteRecentRoom> out;
  for (const HistoryItem& item : config.items)
    if (item.item_type == ItemType::RemoteRoom) out.push_back(RemoteRecentRoom::from_item(item));
  return out;
}

// Ties the stored rooms to an account and returns whether they were kept. They are kept when no
// account was recorded yet or when the names match without regard to ASCII case: "team-a" after
// "Team-A" keeps them, while "team-b" erases the remote rooms, hosted ones included, and returns
// false. Local documents stay in both cases.
bool HistoryManager::adopt_rooms_for(std::string_view account) {
  bool kept = !config.rooms_account || ascii_iequal(*config.rooms_account, account);
  if (!kept)
    std::erase_if(config.items, [](const HistoryItem& i) { return i.item_type == ItemType::RemoteRoom; });
  config.rooms_account = std::string(account);
  save();
  return kept;
}

// Clearing rooms_account means the next adopt_rooms_for accepts whichever account it is given.
// With the username empty, note_user_interaction no longer filters out the user's own name until
// one is set again.
void HistoryManager::forget_account_rooms() {
  std::erase_if(config.items, [](const HistoryItem& i) { return i.item_type == ItemType::RemoteRoom; });
  config.rooms_account.reset();
  config.username.clear();
  save();
}

// Replaces the stored rooms with the given list, so a room absent from it disappears and an empty
// list removes them all. The room limit is not applied here; the next tracked item applies it.
void HistoryManager::materialise_remote_rooms(const std::vector<RemoteRecentRoom>& rooms) {
  std::vector<HistoryItem> earlier;
  // Moving the item out takes its strings but leaves the enum value, which the erase below still
  // needs to find the emptied entries.
  for (HistoryItem& item : config.items)
    if (item.item_type == ItemType::RemoteRoom) earlier.push_back(std::move(item));
  std::erase_if(config.items, [](const HistoryItem& i) { return i.item_type == ItemType::RemoteRoom; });
  for (const RemoteRecentRoom& room : rooms) {
    HistoryItem item = RemoteRecentRoom::to_item(room);
    auto old = std::find_if(earlier.begin(), earlier.end(), [&](const HistoryItem& e) { return e.id == item.id; });
    // The zoom factor set locally wins over the one from the incoming room, even when the earlier
    // entry had none.
    if (old != earlier.end()) item.zoom_factor = old->zoom_factor;
    config.items.push_back(std::move(item));
  }
  sort_items();
  save();
}

// The document has to be tracked already; for an unknown id the colour is dropped and nothing is
// saved.
void HistoryManager::mark_blank_origin(std::string_view id, PaperColor color) {
  for (HistoryItem& item : config.items) {
    if (item.id == id && item.item_type == ItemType::LocalPdf) {
      item.blank_color = color;
      save();
      return;
    }
  }
}

std::optional<PaperColor> HistoryManager::blank_origin_color(std::string_view id) const {
  for (const HistoryItem& item : config.items)
    if (item.id == id && item.item_type == ItemType::LocalPdf) return item.blank_color;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Collaborators and the room comment cache

void HistoryManager::record_user_interaction(std::string_view name, std::string_view room_code) {
  if (note_user_interaction(name, room_code)) save();
}

void HistoryManager::record_user_interactions(const std::vector<std::pair<std::string, std::string>>& met) {
  bool any = false;
  // The |= evaluates the call for every pair. A short-circuiting || would stop recording after the
  // first success.
  for (const auto& [name, room] : met) any |= note_user_interaction(name, room);
  if (any) save();
}

// Names are compared without regard to ASCII case, and a known user keeps the spelling first
// recorded. The result tells the callers whether a save is due; it is also true for a known user,
// whose time was refreshed.
bool HistoryManager::note_user_interaction(std::string_view name, std::string_view room_code) {
  std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty() || ascii_iequal(trimmed, config.username)) return false;
  const uint64_t now = now_seconds();
  auto& users = config.connected_users;
  auto it = std::find_if(users.begin(), users.end(),
                         [&](const ConnectedUserRecord& u) { return ascii_iequal(u.username, trimmed); });
  if (it != users.end()) {
    it->last_connected = now;
    // A room code is added once per user, whatever its ASCII case, so "AB12" and "ab12" share one
    // entry. An empty code still refreshes the time.
    if (!room_code.empty() && std::none_of(it->shared_rooms.begin(), it->shared_rooms.end(),
                                           [&](const std::string& r) { return ascii_iequal(r, room_code); }))
      it->shared_rooms.emplace_back(room_code);
  } else {
    ConnectedUserRecord record;
    record.username = std::string(trimmed);
    record.last_connected = now;
    if (!room_code.empty()) record.shared_rooms.emplace_back(room_code);
    users.push_back(std::move(record));
  }
  // Sorting comes before the cut so that resize drops the users met longest ago.
  std::stable_sort(users.begin(), users.end(), [](const ConnectedUserRecord& a, const ConnectedUserRecord& b) {
    return a.last_connected > b.last_connected;
  });
  if (users.size() > kMaxConnectedUsers) users.resize(kMaxConnectedUsers);
  return true;
}

// Takes the front of the list, which note_user_interaction keeps newest first. Asking for 50 when
// 8 are stored returns 8.
std::vector<ConnectedUserRecord> HistoryManager::get_recent_connected_users(size_t count) const {
  const auto& users = config.connected_users;
  return {users.begin(), users.begin() + static_cast<std::ptrdiff_t>(std::min(count, users.size()))};
}

// The cache key is the trimmed code with its case unchanged. The new list replaces the earlier one
// entirely, even when it is empty; a blank code is ignored without a save.
void HistoryManager::cache_room_comments(std::string_view room_code, std::vector<CommentData> comments) {
  std::string_view code = trim_white_space(room_code);
  if (code.empty()) return;
  config.room_comments_cache[std::string(code)] = std::move(comments);
  save();
}

// ---------------------------------------------------------------------------------------------
// Remembered tool styles

std::string normalize_articulation(std::string_view text) {
  // Text outside the accepted set becomes empty instead of an error: " h " gives "H", while "HP"
  // gives "".
  std::string a = upper_case(trim_white_space(text));
  return a.empty() || a == "H" || a == "P" || a == "S" ? a : std::string();
}

// Colour and size are stored as given, without a range check. The next five setters follow the
// same pattern.
void HistoryManager::update_vemu_style(Color color, float size) {
  config.last_vemu_color = color;
  config.last_vemu_size = size;
  save();
}

void HistoryManager::update_lh_style(Color color, float size) {
  config.last_lh_color = color;
  config.last_lh_size = size;
  save();
}

void HistoryManager::update_string_style(Color color, float size) {
  config.last_string_color = color;
  config.last_string_size = size;
  save();
}

void HistoryManager::update_pen_style(Color color, float thickness) {
  config.last_pen_color = color;
  config.last_pen_thickness = thickness;
  save();
}

void HistoryManager::update_highlighter_style(Color color, float thickness) {
  config.last_highlighter_color = color;
  config.last_highlighter_thickness = thickness;
  save();
}

void HistoryManager::update_text_style(Color color, float size) {
  config.last_text_color = color;
  config.last_text_size = size;
  save();
}

void HistoryManager::update_barre_style(Color color, float thickness, std::string_view fraction,
                                        std::string_view prefix) {
  config.last_barre_color = color;
  config.last_barre_thickness = thickness;
  // Fraction and prefix are normalised before they are stored, so the file holds the normalised
  // form rather than the raw input; the thickness is taken as given.
  config.last_barre_fraction = client::barre_label::normalize_fraction(fraction);
  config.last_barre_prefix = client::barre_label::normalize_prefix(prefix);
  save();
}

void HistoryManager::update_ligado_style(Color color, float thickness, float text_size, std::string_view articulation) {
  config.last_ligado_color = color;
  config.last_ligado_thickness = thickness;
  config.last_ligado_text_size = text_size;
  config.last_ligado_articulation = normalize_articulation(articulation);
  save();
}

void HistoryManager::update_metric_ruler_style(const metric_ruler::MetricRulerConfig& ruler, Color color, float size) {
  // The ruler settings and the size are brought into range here, so later readers of config get
  // the corrected values and not the caller's.
  config.last_metric_ruler_config = metric_ruler::sanitized(ruler);
  config.last_metric_ruler_color = color;
  config.last_metric_ruler_size = metric_ruler::clamp_size(size);
  save();
}

void HistoryManager::update_violin_guide_style(const violin::ViolinGuideStyle& style, Color color, float width) {
  config.last_violin_guide_style = shared::violin::sanitized(style);
  config.last_violin_guide_color = color;
  config.last_violin_guide_width = shared::violin::clamp_width(width);
  save();
}

void HistoryManager::update_piano_guide_style(const piano::PianoGuideStyle& style, Color color, float width) {
  // The style is stored unchanged; only the width is clamped.
  config.last_piano_guide_style = style;
  config.last_piano_guide_color = color;
  config.last_piano_guide_width = shared::piano_guide::clamp_width(width);
  save();
}

void HistoryManager::update_violin_fingerboard_style(violin::FingerboardPreset preset, float scale, Color color) {
  config.last_violin_fingerboard_preset = preset;
  config.last_violin_fingerboard_scale = shared::violin::clamp_scale(scale);
  config.last_violin_fingerboard_color = color;
  save();
}

void HistoryManager::update_piano_keyboard_style(piano::KeyboardPreset preset, uint8_t octaves, piano::KeyLabels labels,
                                                 piano::KeyboardHand hand, float scale, Color color) {
  config.last_piano_keyboard_preset = preset;
  // Octaves and scale are the only numbers here and both are clamped; the preset, labels and hand
  // are stored as passed.
  config.last_piano_keyboard_octaves = shared::piano_keyboard::clamp_octaves(octaves);
  config.last_piano_keyboard_labels = labels;
  config.last_piano_keyboard_hand = hand;
  config.last_piano_keyboard_scale = shared::piano_keyboard::clamp_scale(scale);
  config.last_piano_keyboard_color = color;
  save();
}

void HistoryManager::update_violin_harmonic_style(const violin::HarmonicStyle& style, Color color) {
  config.last_violin_harmonic_style = shared::violin::sanitized(style);
  config.last_violin_harmonic_color = color;
  save();
}

void HistoryManager::update_voice_style(uint8_t voice_number, Color color, float size) {
  // The stored voice is the normalised one and may differ from the argument.
  config.last_voice = shared::markup_metrics::normalize_voice(voice_number);
  config.last_voice_color = color;
  config.last_voice_size = size;
  save();
}

void HistoryManager::update_fretboard_style(Color color, float size, uint8_t frets, std::vector<std::string> tuning) {
  config.last_fretboard_color = color;
  // Limits the size to 24 through 160: 10 is stored as 24 and 200 as 160.
  config.last_fretboard_size = std::clamp(size, 24.0f, 160.0f);
  config.last_fretboard_frets = shared::fretboard::clamp_frets(frets);
  config.last_fretboard_tuning = std::move(tuning);
  save();
}

void HistoryManager::update_magic_pen_tools(std::vector<std::string> tool_ids) {
  // Replaces the whole selection, so callers pass the complete list and an empty one clears it.
  config.magic_pen_tools = std::move(tool_ids);
  save();
}

void HistoryManager::update_blank_page_color(PaperColor color) {
  config.last_blank_page_color = color;
  save();
}

}  // namespace client::history
