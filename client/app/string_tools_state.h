#pragma once
// What the application object keeps for the string and rhythm tools: their armed styles, the open
// fingerboard editor, the notation dial, the barre dial and the magic pen's list and state.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "client/barre_label/barre_label.h"
#include "client/tools/magic_pen_list.h"
#include "client/tools/stamp_gesture_state.h"
#include "shared/metric_ruler/records.h"
#include "shared/model/basic.h"
#include "shared/model/stamps.h"
#include "shared/violin/records.h"

namespace client::app {

struct ViolinFingerboardEditor {
  shared::violin::ViolinFingerboardData data;
  std::optional<std::string> id;  // none for a diagram not stored yet
  uint16_t page_index = 0;
  bool settled = false;
  bool operator==(const ViolinFingerboardEditor&) const = default;
};

struct NotationDial {
  struct NewStamp {
    bool operator==(const NewStamp&) const = default;
  };
  struct Existing {
    std::string id;
    bool operator==(const Existing&) const = default;
  };
  std::optional<std::variant<NewStamp, Existing>> target;  // none: closed
  shared::model::PagePoint press;
  uint16_t page = 0;
  bool released = false;
  std::optional<std::pair<float, float>> drawn_center;  // screen point of this frame
  bool is_open() const { return target.has_value(); }
};

// The magic pen's own state, advanced by the pen's page code.
struct MagicPenSession {
  struct Idle {};
  struct DialOpen {};
  struct AwaitingTool {
    tools::ToolType tool = tools::ToolType::None;
  };
  struct Delegating {
    tools::ToolType tool = tools::ToolType::None;
    uint16_t page = 0;
    shared::model::PagePoint point;
    bool pressed = false;
    bool dragged = false;
    bool released = false;
    // A delegated barre's second point (the first is `point`), page-normalised, left by the pen's
    // page code for the barre dial; the next upkeep turns it into the dial's pending barre.
    std::optional<shared::model::PagePoint> barre_anchor;
  };
  std::variant<Idle, DialOpen, AwaitingTool, Delegating> phase = Idle{};
  bool hold = false;  // ignore the pointer until no button is down
  std::array<std::optional<shared::model::PagePoint>, 4> gesture_points;

  bool idle() const { return std::holds_alternative<Idle>(phase); }
  // The tool a waiting or delegating phase holds.
  std::optional<tools::ToolType> held_tool() const {
    if (auto* a = std::get_if<AwaitingTool>(&phase)) return a->tool;
    if (auto* d = std::get_if<Delegating>(&phase)) return d->tool;
    return std::nullopt;
  }
  void reset() {
    phase = Idle{};
    gesture_points = {};
  }
};

struct StringToolsState {
  bool loaded = false;

  shared::violin::ViolinGuideStyle guide_style;
  shared::model::Color guide_color{58, 58, 60, 255};
  float guide_width = 1.5f;

  shared::violin::HarmonicStyle harmonic_style;
  shared::model::Color harmonic_color{0, 0, 0, 255};

  std::array<shared::violin::ViolinSymbol, 4> violin_symbols = {
      shared::violin::ViolinSymbol::DownBow, shared::violin::ViolinSymbol::HalfPosition,
      shared::violin::ViolinSymbol::StringI, shared::violin::ViolinSymbol::LeftHandPizz};

  shared::metric_ruler::MetricRulerConfig ruler_config;
  shared::model::Color ruler_color{212, 175, 55, 255};
  float ruler_size = 12.0f;

  shared::violin::FingerboardPreset fingerboard_preset = shared::violin::FingerboardPreset::FirstHigh2;
  float fingerboard_scale = 1.0f;
  shared::model::Color fingerboard_color{58, 58, 60, 255};
  std::optional<ViolinFingerboardEditor> fingerboard_editor;

  NotationDial notation;

  barre_label::BarreDialState barre_dial;
  tools::StampGesture stamp_gesture;  // the stamp dials' press-hold-flick

  magic_pen::ToolList magic_pen_tools = magic_pen::default_tools();
  MagicPenSession magic_pen;
};

}  // namespace client::app
