// The pieces of the "Auto Page Turn" page: one block per facial gesture (its action list, its
// sensitivity chips and, while the camera runs, its live meters).
#pragma once
#include <array>
#include <string_view>

#include "client/theme/ui.h"
#include "shared/gesture/config.h"
#include "shared/gesture/engine.h"

namespace client::ui::preferences {

using shared::gesture::GestureConfig;
using shared::gesture::GestureLevels;
using shared::gesture::GestureSensitivity;
using shared::gesture::NavAction;

// One of the three gestures and what its block shows and edits.
struct Gesture {
  shared::gesture::GestureType type;

  std::string_view title() const;
  std::string_view hint() const;
  NavAction& action(GestureConfig& config) const;
  GestureSensitivity& sensitivity(GestureConfig& config) const;
};

inline constexpr std::array<Gesture, 3> kGestures = {{{shared::gesture::GestureType::LongBlink},
                                                       {shared::gesture::GestureType::LipRight},
                                                       {shared::gesture::GestureType::LipLeft}}};

// The five actions in the order the list shows them.
inline constexpr std::array<NavAction, 5> kActionOptions = {NavAction::PageDown, NavAction::PageUp,
                                                            NavAction::ScrollDown, NavAction::ScrollUp,
                                                            NavAction::Disabled};
inline constexpr std::array<float, 5> kScrollPresets = {0.1f, 0.2f, 0.3f, 0.5f, 1.0f};

std::string_view action_label(NavAction action);
std::string_view sensitivity_label(GestureSensitivity s);

// Peak readings in the order the application keeps them: eyes closed, lips left, lips right.
using Peaks = std::array<float, 3>;

// One gesture's block; `levels` only while the camera runs.
void gesture_block(const Gesture& gesture, GestureConfig& config, const GestureLevels* levels, const Peaks& peaks);
// The action chooser: a 200 × 30 box and, while open, the list below it. `id` names the list.
void draw_action_dropdown(theme::IdSource id, NavAction& action);
// One live meter row: label, bar with the peak and threshold marks, the reading.
void meter(std::string_view label, float level, float peak, float threshold);

}  // namespace client::ui::preferences
