#pragma once
// Stand-in for the hands-free preferences the user state stores, until their owner provides them.
// Same names, fields and JSON forms as their owner describes them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "shared/codec/codec.h"

namespace client::history::pending {

using shared::codec::field;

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
