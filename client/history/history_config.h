#pragma once
// The per-user state: one record of 65 keys, its strict JSON reader and its pretty writer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "client/history/history_item.h"
#include "shared/gesture/config.h"
#include "shared/metric_ruler/records.h"
#include "shared/model/basic.h"
#include "shared/model/records.h"
#include "shared/piano/records.h"
#include "shared/result.h"
#include "shared/violin/records.h"

namespace client::history {

namespace piano = shared::piano;
namespace violin = shared::violin;
namespace metric_ruler = shared::metric_ruler;
namespace hands_free = shared::gesture;

using shared::model::Color;
using shared::model::CommentData;

struct HistoryConfig;

namespace detail {
template <class P>
struct member_of;
template <class C, class V>
struct member_of<V C::*> {
  using type = V;
};
// The value a fresh record holds in the member P (defined below HistoryConfig).
template <auto P>
typename member_of<decltype(P)>::type fresh_value();
}  // namespace detail

// A key whose missing value is the fresh record's.
#define CANTELIOR_HISTORY_KEY(k) field(#k, &HistoryConfig::k, &detail::fresh_value<&HistoryConfig::k>)

struct HistoryConfig {
  // Account and recent lists
  std::string username;
  std::vector<HistoryItem> items;
  std::vector<ConnectedUserRecord> connected_users;
  bool hosted_migrated = true;
  std::optional<std::string> rooms_account;
  // Toolbar and bar switches
  bool show_guitar_toolbar = true;
  bool show_music_toolbar = false;
  bool show_violin_toolbar = false;
  bool violin_toolbar_grouped = false;
  bool show_piano_toolbar = false;
  bool piano_toolbar_grouped = false;
  bool show_tip_bar = true;
  bool show_bottom_bar = true;
  // Last tool styles
  Color last_vemu_color{0, 0, 0, 255};
  float last_vemu_size = 20.0f;
  Color last_lh_color{0, 0, 0, 255};
  float last_lh_size = 20.0f;
  Color last_string_color{0, 0, 0, 255};
  float last_string_size = 20.0f;
  Color last_pen_color{255, 0, 0, 255};
  float last_pen_thickness = 2.0f;
  Color last_highlighter_color{255, 255, 0, 128};
  float last_highlighter_thickness = 15.0f;
  Color last_barre_color{255, 0, 0, 255};
  float last_barre_thickness = 2.0f;
  std::string last_barre_fraction;
  std::string last_barre_prefix = "C";
  Color last_ligado_color{255, 0, 0, 255};
  float last_ligado_thickness = 2.0f;
  float last_ligado_text_size = 14.0f;
  std::string last_ligado_articulation;
  metric_ruler::MetricRulerConfig last_metric_ruler_config;
  Color last_metric_ruler_color{212, 175, 55, 255};
  float last_metric_ruler_size = 12.0f;
  violin::ViolinGuideStyle last_violin_guide_style;
  Color last_violin_guide_color{58, 58, 60, 255};
  float last_violin_guide_width = 1.5f;
  piano::PianoGuideStyle last_piano_guide_style;
  Color last_piano_guide_color{58, 58, 60, 255};
  float last_piano_guide_width = 1.5f;
  violin::FingerboardPreset last_violin_fingerboard_preset = violin::FingerboardPreset::FirstHigh2;
  float last_violin_fingerboard_scale = 1.0f;
  Color last_violin_fingerboard_color{58, 58, 60, 255};
  piano::KeyboardPreset last_piano_keyboard_preset = piano::KeyboardPreset::FiveFinger;
  uint8_t last_piano_keyboard_octaves = 2;
  piano::KeyLabels last_piano_keyboard_labels = piano::KeyLabels::Fingers;
  piano::KeyboardHand last_piano_keyboard_hand = piano::KeyboardHand::Right;
  float last_piano_keyboard_scale = 1.0f;
  Color last_piano_keyboard_color{58, 58, 60, 255};
  violin::HarmonicStyle last_violin_harmonic_style;
  Color last_violin_harmonic_color{0, 0, 0, 255};
  uint8_t last_voice = 1;
  Color last_voice_color{255, 107, 107, 128};
  float last_voice_size = 9.0f;
  Color last_fretboard_color{0, 0, 0, 255};
  float last_fretboard_size = 48.0f;
  uint8_t last_fretboard_frets = 4;
  std::vector<std::string> last_fretboard_tuning;
  Color last_text_color{255, 0, 0, 255};
  float last_text_size = 16.0f;
  Color last_comment_color{255, 0, 0, 255};
  PaperColor last_blank_page_color{255, 255, 255};
  // Caches and preferences
  std::map<std::string, std::vector<CommentData>> room_comments_cache;
  // The pen's General tools, as the magic pen's catalogue names them.
  std::vector<std::string> magic_pen_tools = {"eraser", "text", "comment", "audio", "mover"};
  hands_free::HandsFreePrefs hands_free;

  static constexpr std::string_view type_name = "HistoryConfig";
  // "username" and "items" are required; "hosted_migrated" reads as false when missing; every
  // other missing key takes the fresh record's value.
  static constexpr auto fields = std::tuple{
      field("username", &HistoryConfig::username),
      field("items", &HistoryConfig::items),
      CANTELIOR_HISTORY_KEY(connected_users),
      field("hosted_migrated", &HistoryConfig::hosted_migrated, +[] { return false; }),
      CANTELIOR_HISTORY_KEY(rooms_account),
      CANTELIOR_HISTORY_KEY(show_guitar_toolbar),
      CANTELIOR_HISTORY_KEY(show_music_toolbar),
      CANTELIOR_HISTORY_KEY(show_violin_toolbar),
      CANTELIOR_HISTORY_KEY(violin_toolbar_grouped),
      CANTELIOR_HISTORY_KEY(show_piano_toolbar),
      CANTELIOR_HISTORY_KEY(piano_toolbar_grouped),
      CANTELIOR_HISTORY_KEY(show_tip_bar),
      CANTELIOR_HISTORY_KEY(show_bottom_bar),
      CANTELIOR_HISTORY_KEY(last_vemu_color),
      CANTELIOR_HISTORY_KEY(last_vemu_size),
      CANTELIOR_HISTORY_KEY(last_lh_color),
      CANTELIOR_HISTORY_KEY(last_lh_size),
      CANTELIOR_HISTORY_KEY(last_string_color),
      CANTELIOR_HISTORY_KEY(last_string_size),
      CANTELIOR_HISTORY_KEY(last_pen_color),
      CANTELIOR_HISTORY_KEY(last_pen_thickness),
      CANTELIOR_HISTORY_KEY(last_highlighter_color),
      CANTELIOR_HISTORY_KEY(last_highlighter_thickness),
      CANTELIOR_HISTORY_KEY(last_barre_color),
      CANTELIOR_HISTORY_KEY(last_barre_thickness),
      CANTELIOR_HISTORY_KEY(last_barre_fraction),
      CANTELIOR_HISTORY_KEY(last_barre_prefix),
      CANTELIOR_HISTORY_KEY(last_ligado_color),
      CANTELIOR_HISTORY_KEY(last_ligado_thickness),
      CANTELIOR_HISTORY_KEY(last_ligado_text_size),
      CANTELIOR_HISTORY_KEY(last_ligado_articulation),
      CANTELIOR_HISTORY_KEY(last_metric_ruler_config),
      CANTELIOR_HISTORY_KEY(last_metric_ruler_color),
      CANTELIOR_HISTORY_KEY(last_metric_ruler_size),
      CANTELIOR_HISTORY_KEY(last_violin_guide_style),
      CANTELIOR_HISTORY_KEY(last_violin_guide_color),
      CANTELIOR_HISTORY_KEY(last_violin_guide_width),
      CANTELIOR_HISTORY_KEY(last_piano_guide_style),
      CANTELIOR_HISTORY_KEY(last_piano_guide_color),
      CANTELIOR_HISTORY_KEY(last_piano_guide_width),
      CANTELIOR_HISTORY_KEY(last_violin_fingerboard_preset),
      CANTELIOR_HISTORY_KEY(last_violin_fingerboard_scale),
      CANTELIOR_HISTORY_KEY(last_violin_fingerboard_color),
      CANTELIOR_HISTORY_KEY(last_piano_keyboard_preset),
      CANTELIOR_HISTORY_KEY(last_piano_keyboard_octaves),
      CANTELIOR_HISTORY_KEY(last_piano_keyboard_labels),
      CANTELIOR_HISTORY_KEY(last_piano_keyboard_hand),
      CANTELIOR_HISTORY_KEY(last_piano_keyboard_scale),
      CANTELIOR_HISTORY_KEY(last_piano_keyboard_color),
      CANTELIOR_HISTORY_KEY(last_violin_harmonic_style),
      CANTELIOR_HISTORY_KEY(last_violin_harmonic_color),
      CANTELIOR_HISTORY_KEY(last_voice),
      CANTELIOR_HISTORY_KEY(last_voice_color),
      CANTELIOR_HISTORY_KEY(last_voice_size),
      CANTELIOR_HISTORY_KEY(last_fretboard_color),
      CANTELIOR_HISTORY_KEY(last_fretboard_size),
      CANTELIOR_HISTORY_KEY(last_fretboard_frets),
      CANTELIOR_HISTORY_KEY(last_fretboard_tuning),
      CANTELIOR_HISTORY_KEY(last_text_color),
      CANTELIOR_HISTORY_KEY(last_text_size),
      CANTELIOR_HISTORY_KEY(last_comment_color),
      CANTELIOR_HISTORY_KEY(last_blank_page_color),
      CANTELIOR_HISTORY_KEY(room_comments_cache),
      CANTELIOR_HISTORY_KEY(magic_pen_tools),
      CANTELIOR_HISTORY_KEY(hands_free)};

  bool operator==(const HistoryConfig&) const = default;
};

#undef CANTELIOR_HISTORY_KEY

inline constexpr size_t kHistoryKeyCount = std::tuple_size_v<decltype(HistoryConfig::fields)>;
static_assert(kHistoryKeyCount == 65);

namespace detail {
template <auto P>
typename member_of<decltype(P)>::type fresh_value() {
  static const HistoryConfig fresh{};
  return fresh.*P;
}
}  // namespace detail

// Reads the whole file text: an object of the keys (or the array of their values in key
// order, 2 to 65 of them). Any error fails the whole read.
shared::Result<HistoryConfig> read_history_config(std::string_view text);

// Writes the record as pretty JSON: two-space indent, every key in order, no final newline.
// Keeps its output buffer and the text of every room's cached comments between calls, so a
// save re-serialises only the rooms whose comments changed.
class HistoryWriter {
 public:
  const std::string& write(const HistoryConfig& config);

 private:
  struct CachedRoom {
    std::vector<CommentData> comments;  // what `text` was made from
    std::string text;                   // the list as laid out inside the file
    bool used = false;
    bool valid_utf8 = true;
  };
  // The room's cached text, made again when its comments differ from those it was made from.
  const CachedRoom& room(const std::string& code, const std::vector<CommentData>& comments);

  std::string out_;
  std::string scratch_;
  std::unordered_map<std::string, CachedRoom> rooms_;
};

// One-off form of HistoryWriter::write.
std::string write_history_config(const HistoryConfig& config);

}  // namespace client::history
