#pragma once
// Stand-ins for the tool style types the user state stores, until the tool libraries provide
// them: piano keyboard and guide, violin guide, fingerboard and harmonic, metric ruler, fretboard,
// barre label, voice highlight, magic pen and hands-free preferences. Same names, fields, JSON
// forms and rules; history_config.h picks them up through one alias per tool.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/history/text_rules.h"
#include "shared/codec/codec.h"

namespace client::history::pending {

using shared::codec::field;

// ---------------------------------------------------------------------------------------------
// Piano

namespace piano {

enum class KeyboardPreset : uint32_t { FiveFinger, TriadRoot, Triad1st, Triad2nd, Octave };
constexpr std::array<std::string_view, 5> codec_variant_names(KeyboardPreset) {
  return {"FiveFinger", "TriadRoot", "Triad1st", "Triad2nd", "Octave"};
}
enum class KeyLabels : uint32_t { Fingers, Pitches };
constexpr std::array<std::string_view, 2> codec_variant_names(KeyLabels) { return {"Fingers", "Pitches"}; }
enum class KeyboardHand : uint32_t { Right, Left };
constexpr std::array<std::string_view, 2> codec_variant_names(KeyboardHand) { return {"Right", "Left"}; }

enum class SubstitutionMark : uint32_t {
  Sub12, Sub21, Sub45, Sub54, Sub34, Sub43, Sub13, ThumbUnder, CrossOver3, CrossOver4
};
constexpr std::array<std::string_view, 10> codec_variant_names(SubstitutionMark) {
  return {"Sub12", "Sub21", "Sub45", "Sub54", "Sub34", "Sub43", "Sub13", "ThumbUnder", "CrossOver3", "CrossOver4"};
}
enum class HandMark : uint32_t { RightBracket, LeftBracket, ClefCrossUp, ClefCrossDown, ChordSplit };
constexpr std::array<std::string_view, 5> codec_variant_names(HandMark) {
  return {"RightBracket", "LeftBracket", "ClefCrossUp", "ClefCrossDown", "ChordSplit"};
}

struct PianoGuideStyle {
  bool half_pedal = false;
  bool dashed = false;
  SubstitutionMark substitution = SubstitutionMark::Sub12;
  HandMark hand = HandMark::RightBracket;

  static constexpr std::string_view type_name = "PianoGuideStyle";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields =
      std::tuple{field("half_pedal", &PianoGuideStyle::half_pedal), field("dashed", &PianoGuideStyle::dashed),
                 field("substitution", &PianoGuideStyle::substitution), field("hand", &PianoGuideStyle::hand)};
  bool operator==(const PianoGuideStyle&) const = default;
};

namespace keyboard {
inline uint8_t clamp_octaves(uint8_t n) { return n < 3 ? 2 : 3; }
inline float clamp_scale(float s) { return std::isfinite(s) ? std::clamp(s, 0.5f, 1.5f) : 1.0f; }
}  // namespace keyboard
namespace guide {
inline float clamp_width(float w) { return std::isfinite(w) ? std::clamp(w, 0.5f, 6.0f) : 1.5f; }
}  // namespace guide

}  // namespace piano

// ---------------------------------------------------------------------------------------------
// Violin

namespace violin {

enum class ShiftLineStyle : uint32_t { Dashed, Solid, Portamento };
constexpr std::array<std::string_view, 3> codec_variant_names(ShiftLineStyle) {
  return {"Dashed", "Solid", "Portamento"};
}
enum class BowDivisionPreset : uint32_t { WholeBow, UpperHalf, LowerHalf, Middle, Frog, Point };
constexpr std::array<std::string_view, 6> codec_variant_names(BowDivisionPreset) {
  return {"WholeBow", "UpperHalf", "LowerHalf", "Middle", "Frog", "Point"};
}
enum class ContactPointZone : uint32_t { Tasto, Ordinario, Ponticello };
constexpr std::array<std::string_view, 3> codec_variant_names(ContactPointZone) {
  return {"Tasto", "Ordinario", "Ponticello"};
}

struct ViolinGuideStyle {
  ShiftLineStyle line_style = ShiftLineStyle::Dashed;
  std::optional<uint8_t> start_finger = 1;
  std::optional<uint8_t> end_finger = 1;
  bool show_guide_note = false;
  BowDivisionPreset division = BowDivisionPreset::WholeBow;
  ContactPointZone contact_point = ContactPointZone::Ordinario;
  uint8_t subdivisions = 4;

  ViolinGuideStyle sanitized() const {
    ViolinGuideStyle s = *this;
    auto finger = [](std::optional<uint8_t> f) { return f && *f <= 4 ? f : std::nullopt; };
    s.start_finger = finger(start_finger);
    s.end_finger = finger(end_finger);
    s.subdivisions = std::clamp<uint8_t>(subdivisions, 1, 8);
    return s;
  }

  static constexpr std::string_view type_name = "ViolinGuideStyle";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("line_style", &ViolinGuideStyle::line_style),   field("start_finger", &ViolinGuideStyle::start_finger),
      field("end_finger", &ViolinGuideStyle::end_finger),   field("show_guide_note", &ViolinGuideStyle::show_guide_note),
      field("division", &ViolinGuideStyle::division),       field("contact_point", &ViolinGuideStyle::contact_point),
      field("subdivisions", &ViolinGuideStyle::subdivisions)};
  bool operator==(const ViolinGuideStyle&) const = default;
};

enum class FingerboardPreset : uint32_t { FirstHigh2, FirstLow2, FirstLow1, FirstHigh3, Third, Fifth };
constexpr std::array<std::string_view, 6> codec_variant_names(FingerboardPreset) {
  return {"FirstHigh2", "FirstLow2", "FirstLow1", "FirstHigh3", "Third", "Fifth"};
}

enum class HarmonicType : uint32_t { Natural, Artificial };
constexpr std::array<std::string_view, 2> codec_variant_names(HarmonicType) { return {"Natural", "Artificial"}; }
enum class TouchInterval : uint32_t { Octave, Fifth, Fourth, MajorThird };
constexpr std::array<std::string_view, 4> codec_variant_names(TouchInterval) {
  return {"Octave", "Fifth", "Fourth", "MajorThird"};
}
enum class ViolinString : uint32_t { G, D, A, E };
constexpr std::array<std::string_view, 4> codec_variant_names(ViolinString) { return {"G", "D", "A", "E"}; }

struct HarmonicStyle {
  HarmonicType harmonic_type = HarmonicType::Natural;
  TouchInterval touch_interval = TouchInterval::Fourth;
  ViolinString string = ViolinString::A;
  uint8_t stopped_pitch = 69;
  bool show_sounding_pitch = true;

  HarmonicStyle sanitized() const {
    HarmonicStyle s = *this;
    s.stopped_pitch = std::clamp<uint8_t>(stopped_pitch, 55, 96);
    return s;
  }

  static constexpr std::string_view type_name = "HarmonicStyle";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("harmonic_type", &HarmonicStyle::harmonic_type), field("touch_interval", &HarmonicStyle::touch_interval),
      field("string", &HarmonicStyle::string),               field("stopped_pitch", &HarmonicStyle::stopped_pitch),
      field("show_sounding_pitch", &HarmonicStyle::show_sounding_pitch)};
  bool operator==(const HarmonicStyle&) const = default;
};

namespace guide {
inline float clamp_width(float w) { return std::isfinite(w) ? std::clamp(w, 0.5f, 6.0f) : 1.5f; }
}  // namespace guide
namespace fingerboard {
inline float clamp_scale(float s) { return std::isfinite(s) ? std::clamp(s, 0.5f, 1.5f) : 1.0f; }
}  // namespace fingerboard

}  // namespace violin

// ---------------------------------------------------------------------------------------------
// Metric ruler

namespace metric_ruler {

enum class RulerSubdivision : uint32_t {
  Quarter, Eighth, Sixteenth, ThirtySecond, Triplet, Sextuplet, Quintuplet, Septuplet, Compound
};
constexpr std::array<std::string_view, 9> codec_variant_names(RulerSubdivision) {
  return {"Quarter", "Eighth", "Sixteenth", "ThirtySecond", "Triplet",
          "Sextuplet", "Quintuplet", "Septuplet", "Compound"};
}

struct PolyrhythmRatio {
  uint8_t top = 0;
  uint8_t bottom = 0;
  static constexpr std::string_view type_name = "PolyrhythmRatio";
  static constexpr auto fields = std::tuple{field("top", &PolyrhythmRatio::top), field("bottom", &PolyrhythmRatio::bottom)};
  bool operator==(const PolyrhythmRatio&) const = default;
};

inline uint8_t clamp_beats(uint8_t n) { return std::clamp<uint8_t>(n, 1, 12); }
inline float clamp_size(float s) { return std::isfinite(s) ? std::clamp(s, 6.0f, 36.0f) : 12.0f; }

struct MetricRulerConfig {
  uint8_t num_beats = 4;
  RulerSubdivision subdivision = RulerSubdivision::Eighth;
  std::optional<PolyrhythmRatio> polyrhythm;
  bool show_labels = false;
  bool hemiola = false;
  std::optional<std::string> modulation_badge;

  MetricRulerConfig sanitized() const {
    static constexpr std::array<std::string_view, 4> kBadges = {"\u266A = \u266A", "\u2669 = \u2669.",
                                                                "\u2669. = \u2669", "\u2669 = \u266A."};
    MetricRulerConfig s = *this;
    s.num_beats = clamp_beats(num_beats);
    if (s.polyrhythm) s.polyrhythm = PolyrhythmRatio{clamp_beats(s.polyrhythm->top), clamp_beats(s.polyrhythm->bottom)};
    if (s.modulation_badge && std::find(kBadges.begin(), kBadges.end(), *s.modulation_badge) == kBadges.end())
      s.modulation_badge.reset();
    return s;
  }

  static constexpr std::string_view type_name = "MetricRulerConfig";
  static constexpr auto fields = std::tuple{
      field("num_beats", &MetricRulerConfig::num_beats),     field("subdivision", &MetricRulerConfig::subdivision),
      field("polyrhythm", &MetricRulerConfig::polyrhythm),   field("show_labels", &MetricRulerConfig::show_labels),
      field("hemiola", &MetricRulerConfig::hemiola),         field("modulation_badge", &MetricRulerConfig::modulation_badge)};
  bool operator==(const MetricRulerConfig&) const = default;
};

}  // namespace metric_ruler

// ---------------------------------------------------------------------------------------------
// Guitar tools, voice highlight, magic pen

namespace fretboard {
inline uint8_t clamp_frets(uint8_t n) { return n < 5 ? 4 : 5; }
}  // namespace fretboard

namespace barre_label {
inline std::string normalize_prefix(std::string_view text) {
  std::string p = upper_case(trim_white_space(text));
  return p == "C" || p == "B" ? p : std::string("C");
}
inline std::string normalize_fraction(std::string_view text) {
  std::string_view f = trim_white_space(text);
  if (f == "\u00BD" || f == "\u2153" || f == "\u2154") return std::string(f);
  return {};
}
}  // namespace barre_label

namespace voice {
inline uint8_t normalize_voice(uint8_t v) { return v >= 1 && v <= 3 ? v : 1; }
}  // namespace voice

namespace magic_pen {
inline std::vector<std::string> default_tool_ids() { return {"eraser", "text", "comment", "audio", "mover"}; }
}  // namespace magic_pen

// ---------------------------------------------------------------------------------------------
// Hands-free preferences

namespace hands_free {

enum class GestureSensitivity : uint32_t { Low, Medium, High, UltraHigh, Maximum };
constexpr std::array<std::string_view, 5> codec_variant_names(GestureSensitivity) {
  return {"Low", "Medium", "High", "UltraHigh", "Maximum"};
}
enum class NavAction : uint32_t { ScrollDown, ScrollUp, PageDown, PageUp, Disabled };
constexpr std::array<std::string_view, 5> codec_variant_names(NavAction) {
  return {"ScrollDown", "ScrollUp", "PageDown", "PageUp", "Disabled"};
}

struct GestureSensitivities {
  GestureSensitivity long_blink = GestureSensitivity::Medium;
  GestureSensitivity lip_left = GestureSensitivity::Medium;
  GestureSensitivity lip_right = GestureSensitivity::Medium;
  static constexpr std::string_view type_name = "GestureSensitivities";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields =
      std::tuple{field("long_blink", &GestureSensitivities::long_blink), field("lip_left", &GestureSensitivities::lip_left),
                 field("lip_right", &GestureSensitivities::lip_right)};
  bool operator==(const GestureSensitivities&) const = default;
};

struct GestureActionMapping {
  NavAction long_blink = NavAction::PageDown;
  NavAction lip_right = NavAction::ScrollDown;
  NavAction lip_left = NavAction::ScrollUp;
  bool invert_lips = false;
  float scroll_percent = 0.3f;
  static constexpr std::string_view type_name = "GestureActionMapping";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("long_blink", &GestureActionMapping::long_blink), field("lip_right", &GestureActionMapping::lip_right),
      field("lip_left", &GestureActionMapping::lip_left),     field("invert_lips", &GestureActionMapping::invert_lips),
      field("scroll_percent", &GestureActionMapping::scroll_percent)};
  bool operator==(const GestureActionMapping&) const = default;
};

struct GestureConfig {
  GestureSensitivities sensitivity;
  GestureActionMapping mapping;
  static constexpr std::string_view type_name = "GestureConfig";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields =
      std::tuple{field("sensitivity", &GestureConfig::sensitivity), field("mapping", &GestureConfig::mapping)};
  bool operator==(const GestureConfig&) const = default;
};

// JSON {"config": ...}; `enabled` is not written and reads back as off. Read leniently: a value
// that does not convert gives the default preferences (see the Codec specialisation below).
struct HandsFreePrefs {
  GestureConfig config;
  bool enabled = false;
  bool operator==(const HandsFreePrefs&) const = default;
};

// The strict object form behind the lenient reader.
struct HandsFreePrefsForm {
  GestureConfig config;
  static constexpr std::string_view type_name = "HandsFreePrefs";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{field("config", &HandsFreePrefsForm::config)};
};

}  // namespace hands_free

}  // namespace client::history::pending

namespace shared::codec {

template <>
struct Codec<client::history::pending::hands_free::HandsFreePrefs> {
  using T = client::history::pending::hands_free::HandsFreePrefs;
  using Form = client::history::pending::hands_free::HandsFreePrefsForm;
  static size_t size(const T& v) { return Codec<Form>::size(Form{v.config}); }
  static void write(Writer& w, const T& v) { Codec<Form>::write(w, Form{v.config}); }
  static bool read(Reader& r, T& v) {
    Form f;
    if (!Codec<Form>::read(r, f)) return false;
    v = T{f.config, false};
    return true;
  }
  // The tape is well-formed already; any conversion failure yields the defaults.
  static void from_json(const JsonTape& t, size_t idx, T& v) {
    try {
      Form f;
      Codec<Form>::from_json(t, idx, f);
      v = T{f.config, false};
    } catch (const JsonDecodeError&) {
      v = T{};
    }
  }
  // A share that is not finite is written as its default so the file stays readable.
  static void to_json(JsonWriter& w, const T& v) {
    Form f{v.config};
    if (!std::isfinite(f.config.mapping.scroll_percent))
      f.config.mapping.scroll_percent = client::history::pending::hands_free::GestureActionMapping{}.scroll_percent;
    Codec<Form>::to_json(w, f);
  }
};

}  // namespace shared::codec
