#include "platform/gui/input_events.h"

#include <imgui.h>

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
}

void InputEvents::pointer_button(int button, bool down, Mods m) {
  InputEvent e;
  e.kind = InputEvent::Kind::PointerButton;
  e.button = button;
  e.down = down;
  e.mods = m;
  e.x = px_;
  e.y = py_;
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

void InputEvents::begin_frame() {
  frame_.swap(pending_);
  pending_.clear();  // keeps its capacity: no allocation once warm
  scroll_taken_ = false;
}

bool InputEvents::key_down(Key k) const { return valid(k) && down_[idx(k)]; }

bool InputEvents::key_pressed(Key k) const {
  for (const auto& e : frame_)
    if (e.kind == InputEvent::Kind::Key && e.key == k && e.down && !e.consumed) return true;
  return false;
}

namespace {
bool fits(const InputEvent& e, Mods named, Key k) {
  if (e.kind != InputEvent::Kind::Key || e.key != k || !e.down || e.consumed) return false;
  if (named.shift && !e.mods.shift) return false;
  if (named.alt && !e.mods.alt) return false;
  return named.ctrl == e.mods.ctrl;
}
}  // namespace

bool InputEvents::consume_shortcut(Mods named, Key k) { return consume_first(named, std::span<const Key>(&k, 1)) == 0; }

int InputEvents::consume_first(Mods named, std::span<const Key> keys, Mods* held) {
  for (auto& e : frame_)
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!fits(e, named, keys[i])) continue;
      e.consumed = true;
      hide_from_imgui(keys[i]);
      if (held) *held = e.mods;
      return static_cast<int>(i);
    }
  return -1;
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
  release_next_[idx(k)] = false;
  if (io_) {
    io_->KeysDown[idx(k)] = false;
    io_->KeysDownDuration[idx(k)] = -1.0f;
  }
}

void InputEvents::feed_imgui(ImGuiIO& io) {
  io_ = &io;
  for (int i = 0; i < kKeyCount; ++i)
    if (release_next_[i]) {
      io.KeysDown[i] = false;
      release_next_[i] = false;
    }
  for (int b = 0; b < 5; ++b)
    if (button_release_next_[b]) {
      io.MouseDown[b] = false;
      button_release_next_[b] = false;
    }
  bool pressed_now[kKeyCount] = {};
  bool button_pressed_now[5] = {};
  for (const auto& e : frame_) {
    switch (e.kind) {
      case InputEvent::Kind::Key: {
        if (!valid(e.key)) break;
        const int k = idx(e.key);
        if (e.down) {
          down_[k] = true;
          if (!e.repeat) pressed_now[k] = true;
          if (!hidden_[k]) io.KeysDown[k] = true;
        } else {
          down_[k] = false;
          hidden_[k] = false;
          if (pressed_now[k] && io.KeysDown[k])
            release_next_[k] = true;
          else
            io.KeysDown[k] = false;
        }
        if (is_modifier(e.key)) {
          mods_.ctrl = down_[idx(Key::LeftControl)] || down_[idx(Key::RightControl)];
          mods_.shift = down_[idx(Key::LeftShift)] || down_[idx(Key::RightShift)];
          mods_.alt = down_[idx(Key::LeftAlt)] || down_[idx(Key::RightAlt)];
          mods_.super = down_[idx(Key::LeftSuper)] || down_[idx(Key::RightSuper)];
        } else {
          mods_ = e.mods;
        }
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
        if (e.button < 0 || e.button >= 5) break;
        mods_ = e.mods;
        if (e.down) {
          buttons_[e.button] = true;
          button_pressed_now[e.button] = true;
          io.MouseDown[e.button] = true;
        } else {
          buttons_[e.button] = false;
          if (button_pressed_now[e.button])
            button_release_next_[e.button] = true;
          else
            io.MouseDown[e.button] = false;
        }
        break;
      case InputEvent::Kind::Scroll:
        mods_ = e.mods;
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
        mods_ = {};
        break;
    }
  }
  io.MousePos = pointer_known_ ? ImVec2(px_, py_) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.KeyCtrl = mods_.ctrl;
  io.KeyShift = mods_.shift;
  io.KeyAlt = mods_.alt;
  io.KeySuper = mods_.super;
}

}  // namespace platform::gui
