// Shortcut tests of the frame phases over the frame's input-event list. A shortcut with the
// command modifier is tried twice, first with the command modifier and then with Ctrl (both Ctrl
// here); the first form that matches consumes the press.
#pragma once
#include <initializer_list>

#include "platform/gui/input_events.h"

namespace client::ui {

using platform::gui::Key;
using platform::gui::Mods;

// Command (or Ctrl) + key, with Shift and Alt as named (extra Shift/Alt may be held).
bool consume_command(platform::gui::InputEvents& in, Key k, bool shift = false, bool alt = false);
// Command (or Ctrl) + one of `keys`, the earliest press first: the key's position in `keys`, or
// -1 when none is left. Called until -1, every press of the frame is acted on. `held`: the
// press's modifiers.
int consume_next_command(platform::gui::InputEvents& in, std::initializer_list<Key> keys, bool shift = false,
                         Mods* held = nullptr);
// A key without Ctrl (Shift and Alt may be held).
bool consume_plain(platform::gui::InputEvents& in, Key k);

}  // namespace client::ui
