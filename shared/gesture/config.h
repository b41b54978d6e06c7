#pragma once
// The hands-free settings kept in the user state: which gesture does what, and how sensitive
// each gesture is. JSON objects (or arrays of their values in key order).
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "shared/codec/codec.h"
#include "shared/result.h"

namespace shared::gesture {

using shared::codec::field;

enum class GestureSensitivity : uint32_t { Low, Medium, High, UltraHigh, Maximum };
constexpr std::array<std::string_view, 5> codec_variant_names(GestureSensitivity) {
  return {"Low", "Medium", "High", "UltraHigh", "Maximum"};
}
enum class NavAction : uint32_t { ScrollDown, ScrollUp, PageDown, PageUp, Disabled };
constexpr std::array<std::string_view, 5> codec_variant_names(NavAction) {
  return {"ScrollDown", "ScrollUp", "PageDown", "PageUp", "Disabled"};
}

enum class GestureType { LongBlink, LipRight, LipLeft };

// One column of the threshold table.
struct Thresholds {
  float blink_closed;
  float blink_open;
  uint64_t blink_hold_ms;
  float lip_trigger;
  float lip_relaxed;
  uint64_t lip_hold_ms;
  uint64_t cooldown_ms;
};

constexpr Thresholds thresholds(GestureSensitivity s) {
  switch (s) {
    case GestureSensitivity::Low: return {0.65f, 0.20f, 900, 0.55f, 0.20f, 350, 1000};
    case GestureSensitivity::Medium: return {0.50f, 0.20f, 700, 0.40f, 0.20f, 250, 1000};
    case GestureSensitivity::High: return {0.35f, 0.15f, 550, 0.25f, 0.15f, 180, 800};
    case GestureSensitivity::UltraHigh: return {0.22f, 0.12f, 450, 0.12f, 0.08f, 120, 700};
    case GestureSensitivity::Maximum: break;
  }
  return {0.15f, 0.07f, 420, 0.05f, 0.025f, 100, 700};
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
  float scroll_percent = 0.3f;  // stored as given; limited when used
  static constexpr std::string_view type_name = "GestureActionMapping";
  static constexpr bool missing_takes_default = true;
  static constexpr auto fields = std::tuple{
      field("long_blink", &GestureActionMapping::long_blink), field("lip_right", &GestureActionMapping::lip_right),
      field("lip_left", &GestureActionMapping::lip_left),     field("invert_lips", &GestureActionMapping::invert_lips),
      field("scroll_percent", &GestureActionMapping::scroll_percent)};
  bool operator==(const GestureActionMapping&) const = default;

  NavAction action_for(GestureType g) const {
    switch (g) {
      case GestureType::LongBlink: return long_blink;
      case GestureType::LipRight: return lip_right;
      case GestureType::LipLeft: return lip_left;
    }
    return NavAction::Disabled;
  }
  // Not a number: 0.3; otherwise 0.05..1.0.
  float clamped_scroll_percent() const {
    if (std::isnan(scroll_percent)) return 0.3f;
    return scroll_percent < 0.05f ? 0.05f : scroll_percent > 1.0f ? 1.0f : scroll_percent;
  }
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

// JSON {"config": ...}. `enabled` is the user state's on/off switch: never written, read as off.
// Read leniently (see the Codec specialisation below).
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

// Any JSON text: a value that does not convert gives the default preferences; only text that
// is not JSON is an error.
shared::Result<HandsFreePrefs> lenient(std::string_view json);

}  // namespace shared::gesture

namespace shared::codec {

template <>
struct Codec<shared::gesture::HandsFreePrefs> {
  using T = shared::gesture::HandsFreePrefs;
  using Form = shared::gesture::HandsFreePrefsForm;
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
      f.config.mapping.scroll_percent = shared::gesture::GestureActionMapping{}.scroll_percent;
    Codec<Form>::to_json(w, f);
  }
};

}  // namespace shared::codec
