#include "platform/gui/input_events.h"

#include <imgui.h>

#include <algorithm>
#include <bitset>

namespace platform::gui {

namespace {
bool valid(Key k) { return static_cast<int>(k) >= 0 && static_cast<int>(k) < kKeyCount; }
int idx(Key k) { return static_cast<int>(k); }
bool is_modifier(Key k) {
  switch (k) {
    case Key::LeftShift: case Key::RightShift: case Key::LeftControl: case Key::RightControl:
    case Key::LeftAlt: case Key::RightAlt: case Key::LeftSuper: case Key::RightSuper:
      return true;
    default:
      return false;
  }
}

// The modifiers held after `e`, from `held` before it; `down`: the keys' state after it.
Mods mods_after(Mods held, const InputEvent& e, const bool (&down)[kKeyCount]) {
  auto d = [&](Key k) { return down[idx(k)]; };
  switch (e.kind) {
    case InputEvent::Kind::Key:
      if (!is_modifier(e.key)) return e.mods;
      return Mods{.ctrl = d(Key::LeftControl) || d(Key::RightControl),
                  .shift = d(Key::LeftShift) || d(Key::RightShift),
                  .alt = d(Key::LeftAlt) || d(Key::RightAlt),
                  .super = d(Key::LeftSuper) || d(Key::RightSuper)};
    case InputEvent::Kind::PointerButton:
    case InputEvent::Kind::Scroll:
      return e.mods;
    case InputEvent::Kind::FocusLost:
      return {};
    default:
      return held;
  }
}
}  // namespace

void InputEvents::key(Key k, bool down, Mods m, bool repeat) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.key = k;
  e.down = down;
  e.repeat = repeat;
  e.mods = m;
  pending_.push_back(e);
}

void InputEvents::text(char32_t c) {
  InputEvent e;
  e.kind = InputEvent::Kind::Text;
  e.ch = c;
  pending_.push_back(e);
}

void InputEvents::pointer_move(float x, float y) {
  InputEvent e;
  e.kind = InputEvent::Kind::PointerMove;
  e.x = x;
  e.y = y;
  pending_.push_back(e);
  queued_x_ = x;
  queued_y_ = y;
}

void InputEvents::pointer_button(int button, bool down, Mods m) {
  InputEvent e;
  e.kind = InputEvent::Kind::PointerButton;
  e.button = button;
  e.down = down;
  e.mods = m;
  e.x = queued_x_;
  e.y = queued_y_;
  pending_.push_back(e);
}

void InputEvents::scroll(float dx, float dy, Mods m) {
  InputEvent e;
  e.kind = InputEvent::Kind::Scroll;
  e.x = dx;
  e.y = dy;
  e.mods = m;
  pending_.push_back(e);
}

// A frame takes what a slow hand could have done within one frame, as ImGui reads it (one state
// of the pointer, each button and each key a frame; a frame's characters before its keys; a text
// field acts on one key a frame):
// - a pointer move waits after a button's change, and a button's change after a move;
// - a key's change waits after that key's change, a character or a button's change, and a key's
//   press after another key's press (modifiers aside);
// - a character waits after a key's change (while a text field has the keyboard), a button's
//   change or a move;
// - the modifiers do not change once a key's press, a button or the wheel went with them.
size_t InputEvents::frame_length() const {
  std::bitset<kKeyCount> keys;
  std::bitset<5> buttons;
  bool down[kKeyCount];
  std::copy(std::begin(down_), std::end(down_), std::begin(down));
  Mods held = mods_;
  bool fixed = false;  // a key's press, a button or the wheel went with the modifiers held
  bool moved = false, typed = false, pressed = false;
  const bool text_field = io_ && io_->WantTextInput;  // as of the last frame
  for (size_t i = 0; i < pending_.size(); ++i) {
    const InputEvent& e = pending_[i];
    switch (e.kind) {
      case InputEvent::Kind::Key:
        if (!valid(e.key)) continue;
        if (e.repeat) break;  // a repeat changes nothing ImGui reads
        if (keys[idx(e.key)] || typed || buttons.any()) return i;
        if (e.down && !is_modifier(e.key) && pressed) return i;
        break;
      case InputEvent::Kind::Text:
        if ((text_field && keys.any()) || buttons.any() || moved) return i;
        typed = true;
        break;
      case InputEvent::Kind::PointerButton:
        if (e.button < 0 || e.button >= 5) continue;
        if (buttons[e.button] || moved) return i;
        break;
      case InputEvent::Kind::PointerMove:
      case InputEvent::Kind::PointerGone:
        if (buttons.any()) return i;
        moved = true;
        break;
      case InputEvent::Kind::FocusLost:
        // Every key and button goes up: after this frame's changes, and with none after it.
        return keys.any() || buttons.any() ? i : i + 1;
      default:
        break;
    }
    if (e.kind == InputEvent::Kind::Key) down[idx(e.key)] = e.down;
    const Mods m = mods_after(held, e, down);
    if (fixed && m != held) return i;
    held = m;
    if (e.kind == InputEvent::Kind::Key) {
      if (e.repeat) {
        fixed = true;
        continue;
      }
      keys.set(idx(e.key));
      if (e.down && !is_modifier(e.key)) fixed = pressed = true;  // a key's release reads no modifiers
    } else if (e.kind == InputEvent::Kind::PointerButton) {
      buttons.set(e.button);
      fixed = true;
    } else if (e.kind == InputEvent::Kind::Scroll) {
      fixed = true;
    }
  }
  return pending_.size();
}

void InputEvents::begin_frame() {
  const auto taken = pending_.begin() + static_cast<std::ptrdiff_t>(frame_length());
  frame_.assign(pending_.begin(), taken);  // both keep their capacity: no allocation once warm
  pending_.erase(pending_.begin(), taken);
  scroll_taken_ = false;
}

bool InputEvents::key_down(Key k) const { return valid(k) && down_[idx(k)]; }

bool InputEvents::key_pressed(Key k) const {
  for (const auto& e : frame_)
    if (e.kind == InputEvent::Kind::Key && e.key == k && e.down && !e.consumed) return true;
  return false;
}

bool fits_shortcut(const InputEvent& e, Mods named, Key k) {
  if (e.kind != InputEvent::Kind::Key || e.key != k || !e.down || e.consumed) return false;
  if (named.shift && !e.mods.shift) return false;
  if (named.alt && !e.mods.alt) return false;
  return named.ctrl == e.mods.ctrl;
}

bool InputEvents::consume_shortcut(Mods named, Key k) { return consume_first(named, std::span<const Key>(&k, 1)) == 0; }

int InputEvents::consume_first(Mods named, std::span<const Key> keys, Mods* held) {
  for (auto& e : frame_)
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!fits_shortcut(e, named, keys[i])) continue;
      e.consumed = true;
      hide_from_imgui(keys[i]);
      if (held) *held = e.mods;
      return static_cast<int>(i);
    }
  return -1;
}


void InputEvents::consume_at(size_t i) {
  if (i >= frame_.size() || frame_[i].consumed) return;
  frame_[i].consumed = true;
  if (frame_[i].kind == InputEvent::Kind::Key) hide_from_imgui(frame_[i].key);
}

float InputEvents::scroll_y() const {
  if (scroll_taken_) return 0;
  float s = 0;
  for (const auto& e : frame_)
    if (e.kind == InputEvent::Kind::Scroll && !e.consumed) s += e.y;
  return s;
}

float InputEvents::scroll_x() const {
  if (scroll_taken_) return 0;
  float s = 0;
  for (const auto& e : frame_)
    if (e.kind == InputEvent::Kind::Scroll && !e.consumed) s += e.x;
  return s;
}

void InputEvents::consume_scroll() {
  scroll_taken_ = true;
  for (auto& e : frame_)
    if (e.kind == InputEvent::Kind::Scroll) e.consumed = true;
  if (io_) io_->MouseWheel = io_->MouseWheelH = 0;
}

void InputEvents::hide_from_imgui(Key k) {
  if (!valid(k)) return;
  hidden_[idx(k)] = down_[idx(k)];
  if (io_) {
    io_->KeysDown[idx(k)] = false;
    io_->KeysDownDuration[idx(k)] = -1.0f;
  }
}

void InputEvents::feed_imgui(ImGuiIO& io) {
  io_ = &io;
  for (const auto& e : frame_) {
    switch (e.kind) {
      case InputEvent::Kind::Key: {
        if (!valid(e.key)) continue;
        const int k = idx(e.key);
        down_[k] = e.down;
        if (!e.down) hidden_[k] = false;
        io.KeysDown[k] = e.down && !hidden_[k];
        break;
      }
      case InputEvent::Kind::Text:
        if (e.ch >= 0x20 && e.ch != 0x7f) io.AddInputCharacter(static_cast<unsigned int>(e.ch));
        break;
      case InputEvent::Kind::PointerMove:
        pointer_known_ = true;
        px_ = e.x;
        py_ = e.y;
        break;
      case InputEvent::Kind::PointerButton:
        if (e.button < 0 || e.button >= 5) continue;
        buttons_[e.button] = io.MouseDown[e.button] = e.down;
        if (e.down) press_[e.button] = {e.x, e.y};
        break;
      case InputEvent::Kind::Scroll:
        io.MouseWheel += e.y / kPointsPerNotch;
        io.MouseWheelH += e.x / kPointsPerNotch;
        break;
      case InputEvent::Kind::PointerGone:
        pointer_known_ = false;
        break;
      case InputEvent::Kind::FocusLost:
        for (int i = 0; i < kKeyCount; ++i) {
          down_[i] = hidden_[i] = false;
          io.KeysDown[i] = false;
        }
        for (int b = 0; b < 5; ++b) buttons_[b] = io.MouseDown[b] = false;
        break;
    }
    mods_ = mods_after(mods_, e, down_);
  }
  io.MousePos = pointer_known_ ? ImVec2(px_, py_) : ImVec2(-FLT_MAX, -FLT_MAX);
  // The buttons as of this frame's share of the queue: the window's backend reads the device's
  // state now, which may already hold a release still queued for a later frame.
  for (int b = 0; b < 5; ++b) io.MouseDown[b] = buttons_[b];
  io.KeyCtrl = mods_.ctrl;
  io.KeyShift = mods_.shift;
  io.KeyAlt = mods_.alt;
  io.KeySuper = mods_.super;
}

}  // namespace platform::gui
