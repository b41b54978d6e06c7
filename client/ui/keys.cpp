/*
 * Builds modifier sets for the shortcut tests and passes them to the frame's event list, which
 * consumes the press it matches.
 */
#include "client/ui/keys.h"

namespace client::ui {

bool consume_command(platform::gui::InputEvents& in, Key k, bool shift, bool alt) {
  Mods cmd = platform::gui::kCommand;
  cmd.shift = shift;
  cmd.alt = alt;
  Mods ctrl = platform::gui::kCtrl;
  ctrl.shift = shift;
  ctrl.alt = alt;
  // The second form is tried only when the first finds nothing, so a call stops at its first
  // match.
  return in.consume_shortcut(cmd, k) || in.consume_shortcut(ctrl, k);
}

int consume_next_command(platform::gui::InputEvents& in, std::initializer_list<Key> keys, bool shift, Mods* held) {
  Mods m = platform::gui::kCommand;  // Ctrl as well on this platform
  m.shift = shift;
  return in.consume_first(m, std::span<const Key>(keys.begin(), keys.size()), held);
}

bool consume_plain(platform::gui::InputEvents& in, Key k) { return in.consume_shortcut(platform::gui::kNoMods, k); }

}  // namespace client::ui
