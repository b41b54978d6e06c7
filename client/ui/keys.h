// Shortcut tests of the frame phases over the frame's input-event list. A shortcut with the
// command modifier is tried twice, first with the command modifier and then with Ctrl (both Ctrl
// here); the first form that matches consumes the press.
#pragma once
#include "platform/gui/input_events.h"

namespace client::ui {

using platform::gui::Key;
using platform::gui::Mods;

// Command (or Ctrl) + key, with Shift and Alt as named (extra Shift/Alt may be held).
bool consume_command(platform::gui::InputEvents& in, Key k, bool shift = false, bool alt = false);
// A key without Ctrl (Shift and Alt may be held).
bool consume_plain(platform::gui::InputEvents& in, Key k);

}  // namespace client::ui
