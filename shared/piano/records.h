/*
 * Defines the plain data behind the piano marks, together with the tables that describe it by
 * name. A record lists its members in a static fields tuple, pairing a key text with a member
 * pointer, and an enumeration has a codec_variant_names overload giving its names in value order.
 * A new member therefore has to be added in two places, the struct and its tuple. Enumerator
 * values matter beyond storage, because the stamp and mark code uses them as table indexes and
 * dial slots.
 */
#pragma once
// Records of the four piano mark kinds: piano stamps, touch and harmony marks, keyboard
// diagrams and piano guides, with their enumerations and styles.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/model/basic.h"

namespace shared::piano {

using codec::field;
using model::Color;
using model::PagePoint;

namespace detail {
// Functions rather than constants, because the field lists below pass their addresses as the third
// argument of field().
inline Color black() { return Color{0, 0, 0, 255}; }
inline float size20() { return 20.0f; }
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Piano stamps

enum class PianoSymbol : uint32_t {
  // The order carries meaning: family() splits at value 5, the symbol table in stamps.cpp is
  // indexed by value, and the two dials map to 0..4 and 5..9. A symbol inserted in the middle
  // would shift those mappings.
  Finger1, Finger2, Finger3, Finger4, Finger5, PedalDown, PedalUp, UnaCorda, TreCorde, Sostenuto,
};
// Names stand in enumerator order, so entry 5 is PedalDown, whose value is 5. The unnamed
// parameter just selects the overload for the enumeration type.
constexpr std::array<std::string_view, 10> codec_variant_names(PianoSymbol) {
  return {"Finger1", "Finger2", "Finger3",  "Finger4",  "Finger5",
          "PedalDown", "PedalUp", "UnaCorda", "TreCorde", "Sostenuto"};
}

enum class PianoStampFamily : uint32_t { Fingering, Pedal };
// Values 0 to 4 are the fingers; Finger5 is 4 and still Fingering, PedalDown is 5 and already
// Pedal. A value outside the enumeration also counts as Pedal.
constexpr PianoStampFamily family(PianoSymbol s) {
  return static_cast<uint32_t>(s) < 5 ? PianoStampFamily::Fingering : PianoStampFamily::Pedal;
}

enum class HandPrefix : uint32_t { None, Right, Left };
constexpr std::array<std::string_view, 3> codec_variant_names(HandPrefix) { return {"None", "Right", "Left"}; }

// One placed fingering or pedal sign. The label and box code reads hand and editorial for finger
// symbols and ignores both for pedal symbols, so a pedal stamp may hold them without visible
// effect.
struct PianoStampData {
  std::string id;  // "piano-" + UUID
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;  // centre of the text box
  PianoSymbol symbol = PianoSymbol::Finger1;
  HandPrefix hand = HandPrefix::None;
  // Puts the finger label in parentheses, which also widens its box by two characters.
  bool editorial = false;
  Color color;
  float size = 20.0f;

  static constexpr std::string_view type_name = "PianoStampData";
  static constexpr auto fields = std::tuple{
      field("id", &PianoStampData::id),
      field("author", &PianoStampData::author),
      field("page_index", &PianoStampData::page_index),
      field("pos", &PianoStampData::pos),
      field("symbol", &PianoStampData::symbol),
      field("hand", &PianoStampData::hand, +[] { return HandPrefix::None; }),
      field("editorial", &PianoStampData::editorial, +[] { return false; }),
      field("color", &PianoStampData::color, &detail::black),
      field("size", &PianoStampData::size, &detail::size20)};
  // Compares the id and the position as well as the look, so two identical stamps with different
  // ids are unequal. A NaN size makes a record unequal even to itself.
  bool operator==(const PianoStampData&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Touch and harmony marks

enum class TouchMark : uint32_t { ArmDrop, WristLift, DropRoll, Cantabile };
constexpr std::array<std::string_view, 4> codec_variant_names(TouchMark) {
  return {"ArmDrop", "WristLift", "DropRoll", "Cantabile"};
}

// Doubles as the slot number on the harmony dial's numeral ring: slot 5 resolves to V7.
enum class Numeral : uint32_t { I, Ii, Iii, IV, V, V7, Vi, ViiDim };
constexpr std::array<std::string_view, 8> codec_variant_names(Numeral) {
  return {"I", "Ii", "Iii", "IV", "V", "V7", "Vi", "ViiDim"};
}

// Doubles as the slot number on the figure ring, 0 to 6. Cad64 has the same digits as SixFour and
// differs by the added "cad." text.
enum class Figure : uint32_t { Six, SixFour, Seven, SixFive, FourThree, FourTwo, Cad64 };
constexpr std::array<std::string_view, 7> codec_variant_names(Figure) {
  return {"Six", "SixFour", "Seven", "SixFive", "FourThree", "FourTwo", "Cad64"};
}

// None has to stay at 0: the letter table starts with its empty text, and next() counts on from it
// modulo 5.
enum class VoiceBalance : uint32_t { None, Soprano, Alto, Tenor, Bass };
constexpr std::array<std::string_view, 5> codec_variant_names(VoiceBalance) {
  return {"None", "Soprano", "Alto", "Tenor", "Bass"};
}

struct HarmonyMark {
  Numeral numeral = Numeral::I;
  // Empty does not mean that nothing is drawn: a V7 numeral without a figure still shows its 7.
  std::optional<Figure> figure;
  VoiceBalance voice = VoiceBalance::None;

  static constexpr std::string_view type_name = "HarmonyMark";
  static constexpr auto fields = std::tuple{
      field("numeral", &HarmonyMark::numeral),
      field("figure", &HarmonyMark::figure, +[] { return std::optional<Figure>{}; }),
      field("voice", &HarmonyMark::voice, +[] { return VoiceBalance::None; })};
  bool operator==(const HarmonyMark&) const = default;
};

// Wraps the enumeration in a type of its own so that the variant alternative can carry a name and
// a field list.
struct TouchVariant {
  TouchMark touch = TouchMark::ArmDrop;
  static constexpr std::string_view variant_name = "Touch";
  static constexpr bool transparent = true;
  static constexpr auto fields = std::tuple{field("0", &TouchVariant::touch)};
  bool operator==(const TouchVariant&) const = default;
};

struct HarmonyVariant {
  HarmonyMark harmony;
  static constexpr std::string_view variant_name = "Harmony";
  static constexpr bool transparent = true;
  static constexpr auto fields = std::tuple{field("0", &HarmonyVariant::harmony)};
  bool operator==(const HarmonyVariant&) const = default;
};

// Variant 0 Touch, variant 1 Harmony.
using PianoMark = std::variant<TouchVariant, HarmonyVariant>;
// Depends on TouchVariant being the first alternative. If the two were swapped, with_voice() would
// ask for a harmony that is not there and std::get would throw.
inline bool is_touch(const PianoMark& m) { return m.index() == 0; }

struct PianoMarkData {
  std::string id;  // "pianomark-" + UUID
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;  // centre
  // A default-built variant holds its first alternative, so a fresh record is a touch mark with
  // ArmDrop.
  PianoMark mark;
  Color color;
  float size = 20.0f;

  static constexpr std::string_view type_name = "PianoMarkData";
  static constexpr auto fields = std::tuple{
      field("id", &PianoMarkData::id),       field("author", &PianoMarkData::author),
      field("page_index", &PianoMarkData::page_index), field("pos", &PianoMarkData::pos),
      field("mark", &PianoMarkData::mark),   field("color", &PianoMarkData::color, &detail::black),
      field("size", &PianoMarkData::size, &detail::size20)};
  bool operator==(const PianoMarkData&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Keyboard diagrams

struct KeyDot {
  uint8_t key = 0;     // semitones above the diagram's lowest C
  uint8_t finger = 1;  // 1 thumb .. 5 little finger
  static constexpr std::string_view type_name = "KeyDot";
  static constexpr auto fields = std::tuple{field("key", &KeyDot::key), field("finger", &KeyDot::finger)};
  bool operator==(const KeyDot&) const = default;
};

enum class KeyLabels : uint32_t { Fingers, Pitches };
constexpr std::array<std::string_view, 2> codec_variant_names(KeyLabels) { return {"Fingers", "Pitches"}; }

enum class KeyboardHand : uint32_t { Right, Left };
constexpr std::array<std::string_view, 2> codec_variant_names(KeyboardHand) { return {"Right", "Left"}; }

enum class KeyboardPreset : uint32_t { FiveFinger, TriadRoot, Triad1st, Triad2nd, Octave };
constexpr std::array<std::string_view, 5> codec_variant_names(KeyboardPreset) {
  return {"FiveFinger", "TriadRoot", "Triad1st", "Triad2nd", "Octave"};
}

// Anchored at its top-left corner, unlike stamps and marks, which are placed by their centre. No
// entry in the field list carries a value function here, not even color or scale.
struct PianoKeyboardData {
  std::string id;  // "keyboard-" + UUID
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;  // top-left corner of the box
  // The helpers in keyboard.h read a value below 3 as two octaves and anything else as three.
  uint8_t octaves = 2;
  // An empty list is what is_blank() reports as a blank diagram, whatever the other members hold.
  std::vector<KeyDot> keys;
  KeyLabels labels = KeyLabels::Fingers;
  KeyboardHand hand = KeyboardHand::Right;
  float scale = 1.0f;
  Color color;

  static constexpr std::string_view type_name = "PianoKeyboardData";
  static constexpr auto fields = std::tuple{
      field("id", &PianoKeyboardData::id),         field("author", &PianoKeyboardData::author),
      field("page_index", &PianoKeyboardData::page_index), field("pos", &PianoKeyboardData::pos),
      field("octaves", &PianoKeyboardData::octaves), field("keys", &PianoKeyboardData::keys),
      field("labels", &PianoKeyboardData::labels), field("hand", &PianoKeyboardData::hand),
      field("scale", &PianoKeyboardData::scale),   field("color", &PianoKeyboardData::color)};
  bool operator==(const PianoKeyboardData&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Piano guides

enum class PianoGuideKind : uint32_t { PedalLine, Substitution, HandDistribution };
constexpr std::array<std::string_view, 3> codec_variant_names(PianoGuideKind) {
  return {"PedalLine", "Substitution", "HandDistribution"};
}

enum class SubstitutionMark : uint32_t {
  Sub12, Sub21, Sub45, Sub54, Sub34, Sub43, Sub13, ThumbUnder, CrossOver3, CrossOver4,
};
constexpr std::array<std::string_view, 10> codec_variant_names(SubstitutionMark) {
  return {"Sub12", "Sub21", "Sub45", "Sub54", "Sub34", "Sub43", "Sub13", "ThumbUnder", "CrossOver3", "CrossOver4"};
}

enum class HandMark : uint32_t { RightBracket, LeftBracket, ClefCrossUp, ClefCrossDown, ChordSplit };
constexpr std::array<std::string_view, 5> codec_variant_names(HandMark) {
  return {"RightBracket", "LeftBracket", "ClefCrossUp", "ClefCrossDown", "ChordSplit"};
}

// Every key may be missing and takes the default below.
struct PianoGuideStyle {
  bool half_pedal = false;
  bool dashed = false;
  SubstitutionMark substitution = SubstitutionMark::Sub12;
  HandMark hand = HandMark::RightBracket;

  static constexpr std::string_view type_name = "PianoGuideStyle";
  // Replaces per-field value functions, so the member initialisers above are what a missing key
  // yields. Changing an initialiser also changes how data without that key reads.
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("half_pedal", &PianoGuideStyle::half_pedal), field("dashed", &PianoGuideStyle::dashed),
      field("substitution", &PianoGuideStyle::substitution), field("hand", &PianoGuideStyle::hand)};
  bool operator==(const PianoGuideStyle&) const = default;
};

// A guide between two page points. Notches are relative, so they move with the ends: 0.25 on a
// guide 200 long lies 50 from its left end, and stretching it to 400 puts the notch at 100.
struct PianoGuideData {
  std::string id;  // "piano-guide-" + UUID
  std::string author;
  uint16_t page_index = 0;
  PianoGuideKind kind = PianoGuideKind::PedalLine;
  PagePoint start;
  PagePoint end;
  std::vector<float> notches;  // fractions of the length from the left end, ascending
  PianoGuideStyle style;
  Color color;
  // Starts at 0 with no fallback in the field list, unlike the size of stamps and marks, which
  // starts at 20.
  float width = 0;

  static constexpr std::string_view type_name = "PianoGuideData";
  static constexpr auto fields = std::tuple{
      field("id", &PianoGuideData::id),         field("author", &PianoGuideData::author),
      field("page_index", &PianoGuideData::page_index), field("kind", &PianoGuideData::kind),
      field("start", &PianoGuideData::start),   field("end", &PianoGuideData::end),
      field("notches", &PianoGuideData::notches), field("style", &PianoGuideData::style),
      field("color", &PianoGuideData::color),   field("width", &PianoGuideData::width)};
  bool operator==(const PianoGuideData&) const = default;
};

}  // namespace shared::piano
