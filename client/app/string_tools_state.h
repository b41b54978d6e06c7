#pragma once
// What the application object keeps for the string and rhythm tools: their armed styles, the open
// fingerboard editor, the notation dial, the barre dial and the magic pen's list and state.
#include <array>
#include <cstdint>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "client/model/barre_label.h"
#include "client/app/magic_pen_list.h"
#include "client/app/stamp_gesture_state.h"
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

// The magic pen's session: its phase, the press's dwell travel and the latch.
struct MagicPenSession {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  // The tool dial, open at the press point.
  struct Dial {
    shared::model::PagePoint center;
    uint16_t page = 0;
    bool held = true;
    bool awaiting_click = false;
    bool operator==(const Dial&) const = default;
  };
  // The glyph ring of a guitar stamp tool picked from the dial.
  struct StampRing {
    shared::model::PagePoint center;
    uint16_t page = 0;
    tools::ToolType tool = tools::ToolType::None;
    bool awaiting_click = false;
    bool operator==(const StampRing&) const = default;
  };
  // A tool picked from the dial at work; a delegated barre leaves its second point as `anchor`.
  struct Delegating {
    std::optional<shared::model::PagePoint> anchor;
    shared::model::PagePoint center;
    uint16_t page = 0;
    bool pressed = false;
    bool dragged = false;
    bool done = false;
    tools::ToolType tool = tools::ToolType::None;
    bool operator==(const Delegating&) const = default;
  };
  std::variant<Idle, Dial, StampRing, Delegating> phase = Idle{};
  float travel = 0.0f;  // greatest distance from the press origin during this press, screen points
  bool hold = false;    // the latch: the pen consumed a press; page tools skip every page
  // The instant the primary button went down, on the application's clock: how long a press is
  // held is measured from it, not summed from frame times.
  std::optional<std::chrono::steady_clock::time_point> press_at;

  bool idle() const { return std::holds_alternative<Idle>(phase); }
  bool is_delegating() const { return std::holds_alternative<Delegating>(phase); }
  // The tool a stamp ring or a delegation holds.
  std::optional<tools::ToolType> held_tool() const {
    if (auto* r = std::get_if<StampRing>(&phase)) return r->tool;
    if (auto* d = std::get_if<Delegating>(&phase)) return d->tool;
    return std::nullopt;
  }
  // The tool that should be armed: the delegated one, except that Notation keeps the pen armed.
  tools::ToolType expected_tool() const {
    if (auto* d = std::get_if<Delegating>(&phase))
      return d->tool == tools::ToolType::Notation ? tools::ToolType::MagicPen : d->tool;
    return tools::ToolType::MagicPen;
  }
  void reset() { phase = Idle{}; }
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
