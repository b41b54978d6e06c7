/*
 * Holds the plain data of the violin marks on a page, with no logic beyond comparison and
 * family(). Each struct carries a type_name and a fields tuple that pairs key names with member
 * pointers, and codec_variant_names gives enumerators their text, so the records describe
 * themselves to a codec. A new member has to be added to fields too, or it counts in equality but
 * is absent from that list. Enumerator order matters: harmonic.cpp indexes tables by TouchInterval
 * and ViolinString, and family() compares ViolinSymbol values.
 */
#pragma once
// Records of the violin mark kinds: shift lines and bow rulers, fingerboard diagrams, harmonics
// and violin stamps, with their enumerations and styles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/basic.h"
#include "shared/model/xy_point.h"

namespace shared::violin {

using codec::field;
using model::Color;
using Point = model::XyPoint;

// ---------------------------------------------------------------------------------------------
// Violin guides

enum class ViolinGuideKind : uint32_t { Shift, BowRuler };
// The unnamed argument only selects the overload by its type; its value is not used. Names stand
// in enumerator order, so entry i belongs to value i and the two lists must change together.
constexpr std::array<std::string_view, 2> codec_variant_names(ViolinGuideKind) { return {"Shift", "BowRuler"}; }

enum class ShiftLineStyle : uint32_t { Dashed, Solid, Portamento };
constexpr std::array<std::string_view, 3> codec_variant_names(ShiftLineStyle) {
  return {"Dashed", "Solid", "Portamento"};
}

// Point is scoped to this enum, so it does not clash with the Point alias above, and Frog is
// likewise separate from ViolinSymbol::Frog.
enum class BowDivisionPreset : uint32_t { WholeBow, UpperHalf, LowerHalf, Middle, Frog, Point };
constexpr std::array<std::string_view, 6> codec_variant_names(BowDivisionPreset) {
  return {"WholeBow", "UpperHalf", "LowerHalf", "Middle", "Frog", "Point"};
}

enum class ContactPointZone : uint32_t { Tasto, Ordinario, Ponticello };
constexpr std::array<std::string_view, 3> codec_variant_names(ContactPointZone) {
  return {"Tasto", "Ordinario", "Ponticello"};
}

// Every JSON key may be missing and takes the default below.
struct ViolinGuideStyle {
  ShiftLineStyle line_style = ShiftLineStyle::Dashed;
  // An empty optional is a different state from 0: 0 names the open string, while empty names no
  // finger at all.
  std::optional<uint8_t> start_finger = 1;  // 0 open string, 1..4 fingers
  std::optional<uint8_t> end_finger = 1;
  bool show_guide_note = false;
  BowDivisionPreset division = BowDivisionPreset::WholeBow;
  ContactPointZone contact_point = ContactPointZone::Ordinario;
  uint8_t subdivisions = 4;

  static constexpr std::string_view type_name = "ViolinGuideStyle";
  // Goes with the rule above the struct: changing a member's default also changes how data that
  // lacks its key is read.
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("line_style", &ViolinGuideStyle::line_style),
      field("start_finger", &ViolinGuideStyle::start_finger),
      field("end_finger", &ViolinGuideStyle::end_finger),
      field("show_guide_note", &ViolinGuideStyle::show_guide_note),
      field("division", &ViolinGuideStyle::division),
      field("contact_point", &ViolinGuideStyle::contact_point),
      field("subdivisions", &ViolinGuideStyle::subdivisions)};
  bool operator==(const ViolinGuideStyle&) const = default;
};

struct ViolinGuideData {
  std::string id;  // "guide-" + UUID
  std::string author;
  uint16_t page_index = 0;
  ViolinGuideKind kind = ViolinGuideKind::Shift;
  Point start;
  // The struct does not enforce this, so code that writes a ruler's end must copy y itself: a
  // start at (0.2, 0.5) allows an end at (0.8, 0.5).
  Point end;  // a ruler keeps the start's y
  ViolinGuideStyle style;
  Color color;
  float width = 1.5f;

  static constexpr std::string_view type_name = "ViolinGuideData";
  static constexpr auto fields = std::tuple{
      field("id", &ViolinGuideData::id),       field("author", &ViolinGuideData::author),
      field("page_index", &ViolinGuideData::page_index), field("kind", &ViolinGuideData::kind),
      field("start", &ViolinGuideData::start), field("end", &ViolinGuideData::end),
      field("style", &ViolinGuideData::style), field("color", &ViolinGuideData::color),
      field("width", &ViolinGuideData::width)};
  // Width is compared exactly, without tolerance, so a NaN there makes a guide unequal even to its
  // own copy.
  bool operator==(const ViolinGuideData&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Fingerboard diagrams

struct FingerboardDot {
  // Slot 7 reaches the pitch of the next open string: on G it is 55 + 7 = 62, the open D.
  uint8_t slot = 0;    // semitones above the open string, 0..7
  uint8_t finger = 0;  // 0 open string, 1..4
  static constexpr std::string_view type_name = "FingerboardDot";
  static constexpr auto fields = std::tuple{field("slot", &FingerboardDot::slot), field("finger", &FingerboardDot::finger)};
  bool operator==(const FingerboardDot&) const = default;
};

struct HalfStepBracket {
  uint8_t string = 0;      // 0 G, 1 D, 2 A, 3 E
  // With slots ending at 7, the highest pair is 6 and 7, so the largest lower_slot is 6.
  uint8_t lower_slot = 0;  // joins lower_slot and lower_slot + 1
  static constexpr std::string_view type_name = "HalfStepBracket";
  static constexpr auto fields =
      std::tuple{field("string", &HalfStepBracket::string), field("lower_slot", &HalfStepBracket::lower_slot)};
  bool operator==(const HalfStepBracket&) const = default;
  // Orders by string first and then by lower slot, following member order: {0, 5} comes before {1,
  // 0}. Swapping the two members would change the sort order.
  auto operator<=>(const HalfStepBracket&) const = default;
};

enum class FingerboardPreset : uint32_t { FirstHigh2, FirstLow2, FirstLow1, FirstHigh3, Third, Fifth };
constexpr std::array<std::string_view, 6> codec_variant_names(FingerboardPreset) {
  return {"FirstHigh2", "FirstLow2", "FirstLow1", "FirstHigh3", "Third", "Fifth"};
}

struct ViolinFingerboardData {
  std::string id;  // "fingerboard-" + UUID
  std::string author;
  uint16_t page_index = 0;
  Point pos;  // top-left corner of the box
  // The index is the string number, the same numbering as HalfStepBracket::string and the
  // ViolinString values. There are always four lists, and a string without dots has an empty one.
  std::array<std::vector<FingerboardDot>, 4> string_dots;  // G, D, A, E
  std::vector<HalfStepBracket> half_step_brackets;
  uint8_t position_window = 1;
  float scale = 1.0f;
  Color color;

  static constexpr std::string_view type_name = "ViolinFingerboardData";
  static constexpr auto fields = std::tuple{
      field("id", &ViolinFingerboardData::id),
      field("author", &ViolinFingerboardData::author),
      field("page_index", &ViolinFingerboardData::page_index),
      field("pos", &ViolinFingerboardData::pos),
      field("string_dots", &ViolinFingerboardData::string_dots),
      field("half_step_brackets", &ViolinFingerboardData::half_step_brackets),
      field("position_window", &ViolinFingerboardData::position_window),
      field("scale", &ViolinFingerboardData::scale),
      field("color", &ViolinFingerboardData::color)};
  bool operator==(const ViolinFingerboardData&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Harmonics

enum class HarmonicType : uint32_t { Natural, Artificial };
constexpr std::array<std::string_view, 2> codec_variant_names(HarmonicType) { return {"Natural", "Artificial"}; }

// The values index the label, semitone and staff-step tables in harmonic.cpp, so a reordering must
// be repeated there. Fourth, value 2, sounds 24 semitones up and lies 3 staff steps above the
// stopped note. next() wraps from MajorThird to Octave.
enum class TouchInterval : uint32_t { Octave, Fifth, Fourth, MajorThird };
constexpr std::array<std::string_view, 4> codec_variant_names(TouchInterval) {
  return {"Octave", "Fifth", "Fourth", "MajorThird"};
}

// Ordered from low to high because open_pitch computes 55 + 7 * value: A is value 2, so 69.
enum class ViolinString : uint32_t { G, D, A, E };
constexpr std::array<std::string_view, 4> codec_variant_names(ViolinString) { return {"G", "D", "A", "E"}; }

// A MIDI note number (60 is middle C), the bare number in both forms.
using Pitch = uint8_t;

// Every JSON key may be missing and takes the default below.
struct HarmonicStyle {
  HarmonicType harmonic_type = HarmonicType::Natural;
  TouchInterval touch_interval = TouchInterval::Fourth;
  // Only a natural harmonic takes its pitch from string; an artificial one uses stopped_pitch,
  // which sanitized() clamps to 55..96. The defaults agree, since open A is also 69.
  ViolinString string = ViolinString::A;
  Pitch stopped_pitch = 69;
  bool show_sounding_pitch = true;

  static constexpr std::string_view type_name = "HarmonicStyle";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("harmonic_type", &HarmonicStyle::harmonic_type), field("touch_interval", &HarmonicStyle::touch_interval),
      field("string", &HarmonicStyle::string), field("stopped_pitch", &HarmonicStyle::stopped_pitch),
      field("show_sounding_pitch", &HarmonicStyle::show_sounding_pitch)};
  bool operator==(const HarmonicStyle&) const = default;
};

struct ViolinHarmonicData {
  std::string id;  // "harmonic-" + UUID
  std::string author;
  uint16_t page_index = 0;
  Point pos;
  HarmonicType harmonic_type = HarmonicType::Natural;
  // For an artificial harmonic this is the stopped note. While it is empty no sounding label is
  // drawn, whatever show_sounding_pitch says.
  std::optional<Pitch> stopped_pitch;  // for a natural harmonic the open string's pitch
  // Differs from the Fourth that HarmonicStyle starts with, but marks built by from_style take the
  // style's interval, so this default does not reach them.
  TouchInterval touch_interval = TouchInterval::Octave;
  bool show_sounding_pitch = true;
  Color color;

  static constexpr std::string_view type_name = "ViolinHarmonicData";
  static constexpr auto fields = std::tuple{
      field("id", &ViolinHarmonicData::id),
      field("author", &ViolinHarmonicData::author),
      field("page_index", &ViolinHarmonicData::page_index),
      field("pos", &ViolinHarmonicData::pos),
      field("harmonic_type", &ViolinHarmonicData::harmonic_type),
      field("stopped_pitch", &ViolinHarmonicData::stopped_pitch),
      field("touch_interval", &ViolinHarmonicData::touch_interval),
      field("show_sounding_pitch", &ViolinHarmonicData::show_sounding_pitch),
      field("color", &ViolinHarmonicData::color)};
  bool operator==(const ViolinHarmonicData&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Violin stamps

enum class ViolinSymbol : uint32_t {
  DownBow, UpBow, Retake, Frog, Tip,
  HalfPosition, Pos1, Pos2, Pos3, Pos4, Pos5, Pos6, Pos7,
  StringI, StringII, StringIII, StringIV, SulG, SulD, SulA, SulE,
  LeftHandPizz, SnapPizz, ColLegno, Ricochet, ConSord, SenzaSord,
};
constexpr std::array<std::string_view, 27> codec_variant_names(ViolinSymbol) {
  return {"DownBow",  "UpBow",    "Retake",    "Frog",     "Tip",      "HalfPosition", "Pos1",
          "Pos2",     "Pos3",     "Pos4",      "Pos5",     "Pos6",     "Pos7",         "StringI",
          "StringII", "StringIII", "StringIV", "SulG",     "SulD",     "SulA",         "SulE",
          "LeftHandPizz", "SnapPizz", "ColLegno", "Ricochet", "ConSord", "SenzaSord"};
}

enum class ViolinStampFamily : uint32_t { Bow, Position, String, Articulation };
// Relies on the symbols being declared in family blocks: 0..4 are bow marks, 5..12 positions,
// 13..20 strings and the rest articulations. Tip is 4, Pos7 is 12 and SulE is 20, so a symbol
// inserted before any of these shifts the limits, which must then be adjusted.
constexpr ViolinStampFamily family(ViolinSymbol s) {
  auto i = static_cast<uint32_t>(s);
  if (i <= 4) return ViolinStampFamily::Bow;
  if (i <= 12) return ViolinStampFamily::Position;
  if (i <= 20) return ViolinStampFamily::String;
  return ViolinStampFamily::Articulation;
}

struct ViolinStampData {
  std::string id;  // "violin-" + UUID
  std::string author;
  uint16_t page_index = 0;
  Point pos;  // centre of the symbol
  ViolinSymbol symbol = ViolinSymbol::DownBow;
  Color color;
  float size = 20.0f;

  static constexpr std::string_view type_name = "ViolinStampData";
  // Color and size also pass a function that returns a value, opaque black and 20; the unary +
  // turns the lambda into a plain function pointer. The 20 repeats the member's initialiser, so
  // change both together.
  static constexpr auto fields = std::tuple{
      field("id", &ViolinStampData::id),       field("author", &ViolinStampData::author),
      field("page_index", &ViolinStampData::page_index), field("pos", &ViolinStampData::pos),
      field("symbol", &ViolinStampData::symbol),
      field("color", &ViolinStampData::color, +[] { return Color{0, 0, 0, 255}; }),
      field("size", &ViolinStampData::size, +[] { return 20.0f; })};
  bool operator==(const ViolinStampData&) const = default;
};

}  // namespace shared::violin
