#pragma once
// Records of the line-like guitar marks and the fretboard diagram: barres, ligados (slurs),
// voice highlights and fretboard diagrams. No JSON key has a default, except that a missing
// "barre" of a fretboard diagram means no barre.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/basic.h"

namespace shared::model {

struct BarreData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  PagePoint start;
  PagePoint end;
  std::string label;  // e.g. "½C.VII"
  Color color;
  float thickness = 0;

  static constexpr std::string_view type_name = "BarreData";
  static constexpr auto fields = std::tuple{
      field("id", &BarreData::id),       field("author", &BarreData::author), field("page_index", &BarreData::page_index),
      field("start", &BarreData::start), field("end", &BarreData::end),       field("label", &BarreData::label),
      field("color", &BarreData::color), field("thickness", &BarreData::thickness)};
  bool operator==(const BarreData&) const = default;
};

struct LigadoData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  PagePoint start;
  PagePoint end;
  float bow = 0;             // signed arc height as a fraction of the page height; + is downward
  std::string articulation;  // "", "H", "P" or "S" as the tools write it
  Color color;
  float thickness = 0;
  float text_size = 0;

  static constexpr std::string_view type_name = "LigadoData";
  static constexpr auto fields = std::tuple{
      field("id", &LigadoData::id),
      field("author", &LigadoData::author),
      field("page_index", &LigadoData::page_index),
      field("start", &LigadoData::start),
      field("end", &LigadoData::end),
      field("bow", &LigadoData::bow),
      field("articulation", &LigadoData::articulation),
      field("color", &LigadoData::color),
      field("thickness", &LigadoData::thickness),
      field("text_size", &LigadoData::text_size)};
  bool operator==(const LigadoData&) const = default;
};

// The colour comes last, after the size.
struct VoiceHighlightData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  std::vector<PagePoint> points;
  uint8_t voice = 1;  // 1 melody, 2 bass, 3 inner; readers take anything else as 1
  float size = 0;
  Color color;

  static constexpr std::string_view type_name = "VoiceHighlightData";
  static constexpr auto fields = std::tuple{
      field("id", &VoiceHighlightData::id),         field("author", &VoiceHighlightData::author),
      field("page_index", &VoiceHighlightData::page_index), field("points", &VoiceHighlightData::points),
      field("voice", &VoiceHighlightData::voice),   field("size", &VoiceHighlightData::size),
      field("color", &VoiceHighlightData::color)};
  bool operator==(const VoiceHighlightData&) const = default;
};

// (string, row, finger); strings 1 (highest) to 6, rows counted from the grid's first fret.
using FretDot = std::array<uint8_t, 3>;
// (row, first string, last string).
using FretBarre = std::array<uint8_t, 3>;

struct FretboardDiagramData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;  // top-left corner of the box
  uint8_t starting_fret = 1;
  uint8_t num_frets = 4;
  std::vector<FretDot> dots;
  std::array<uint8_t, 6> open_mute{};  // per string 1..6: 0 nothing, 1 open, 2 muted
  std::optional<FretBarre> barre;
  std::vector<std::string> tuning;  // string 1 to 6; empty means standard
  float size = 0;
  Color color;

  static constexpr std::string_view type_name = "FretboardDiagramData";
  static constexpr auto fields = std::tuple{
      field("id", &FretboardDiagramData::id),
      field("author", &FretboardDiagramData::author),
      field("page_index", &FretboardDiagramData::page_index),
      field("pos", &FretboardDiagramData::pos),
      field("starting_fret", &FretboardDiagramData::starting_fret),
      field("num_frets", &FretboardDiagramData::num_frets),
      field("dots", &FretboardDiagramData::dots),
      field("open_mute", &FretboardDiagramData::open_mute),
      field("barre", &FretboardDiagramData::barre),
      field("tuning", &FretboardDiagramData::tuning),
      field("size", &FretboardDiagramData::size),
      field("color", &FretboardDiagramData::color)};
  bool operator==(const FretboardDiagramData&) const = default;
};

}  // namespace shared::model
