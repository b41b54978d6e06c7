// Our per-frame input-event list. Window callbacks (or a test script) push events; each frame takes
// the oldest of them as far as ImGui, which reads the pointer's, a key's or a button's state once a
// frame, can tell them apart: what a slow hand could have done within one frame (the rules are at
// frame_length). The rest waits for the next frame, in order. The frame's list is what shortcut tests read and consume,
// and what is fed to ImGui. A consumed press is invisible to every later reader of the frame,
// ImGui's widgets included.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct ImGuiIO;

namespace platform::gui {

// Key codes: the values are GLFW's (so the window needs no table); the harness uses the same.
enum class Key : int16_t {
  None = -1,
  Space = 32, Apostrophe = 39, Comma = 44, Minus = 45, Period = 46, Slash = 47,
  Num0 = 48, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Semicolon = 59, Equal = 61,
  A = 65, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Escape = 256, Enter = 257, Tab = 258, Backspace = 259, Insert = 260, Delete = 261,
  Right = 262, Left = 263, Down = 264, Up = 265, PageUp = 266, PageDown = 267, Home = 268, End = 269,
  F1 = 290, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  KpSubtract = 333, KpAdd = 334, KpEnter = 335, KpEqual = 336,
  LeftShift = 340, LeftControl = 341, LeftAlt = 342, LeftSuper = 343,
  RightShift = 344, RightControl = 345, RightAlt = 346, RightSuper = 347,
};
inline constexpr int kKeyCount = 512;

struct Mods {
  bool ctrl = false, shift = false, alt = false, super = false;
  bool operator==(const Mods&) const = default;
};
// The platform's command modifier: Ctrl on Linux.
inline constexpr Mods kCommand{.ctrl = true};
inline constexpr Mods kCtrl{.ctrl = true};
inline constexpr Mods kNoMods{};

// Scroll distance of one wheel notch, in points.
inline constexpr float kPointsPerNotch = 50.0f;

struct InputEvent {
  enum class Kind : uint8_t { Key, Text, PointerMove, PointerButton, Scroll, PointerGone, FocusLost };
  Kind kind = Kind::Key;
  Key key = Key::None;
  bool down = false;    // Key, PointerButton: pressed (true) or released
  bool repeat = false;  // Key: a repeat of a held key
  Mods mods;            // modifiers at the event
  char32_t ch = 0;      // Text
  int button = 0;       // PointerButton: 0 primary, 1 secondary, 2 middle
  float x = 0, y = 0;   // PointerMove, PointerButton: position; Scroll: delta in points (y up positive)
  bool consumed = false;
};

// Whether an unconsumed press of `k` fits a shortcut named `named`: Shift and Alt must be held
// when named and may be held when not; Ctrl (the command modifier) must be held exactly as named.
bool fits_shortcut(const InputEvent& e, Mods named, Key k);

class InputEvents {
 public:
  // Writers (window callbacks on the interface thread, or a test script).
  void push(const InputEvent& e) { pending_.push_back(e); }
  void key(Key k, bool down, Mods m, bool repeat = false);
  void text(char32_t c);
  void pointer_move(float x, float y);
  void pointer_button(int button, bool down, Mods m);
  void scroll(float dx_points, float dy_points, Mods m);
  // Events not taken by a frame yet: the next frame is due at once.
  bool has_pending() const { return !pending_.empty(); }

  // Starts a frame: as many pending events as one frame takes become the frame's list (the
  // previous list is dropped).
  void begin_frame();
  std::span<const InputEvent> frame_events() const { return frame_; }

  // Modifiers held now (after the frame's events).
  Mods mods() const { return mods_; }
  bool key_down(Key k) const;
  // The pointer position (points), when known.
  bool pointer_known() const { return pointer_known_; }
  float pointer_x() const { return px_; }
  float pointer_y() const { return py_; }
  // Where the latest press of `button` taken into a frame was (points).
  struct Point {
    float x = 0, y = 0;
  };
  Point press_point(int button) const { return button >= 0 && button < 5 ? press_[button] : Point{}; }

  // A press (or repeat) of the key in this frame that no one consumed.
  bool key_pressed(Key k) const;
  // Consumes the first unconsumed press of `k` whose modifiers fit `named`: Shift and Alt must be
  // held when named and may be held when not; Ctrl (the command modifier) must be held exactly as named.
  bool consume_shortcut(Mods named, Key k);
  // The same over several keys at once, in the order they were pressed: consumes the earliest
  // press that one of `keys` matches and gives that key's position in `keys` (-1: none). Where
  // one press fits several keys' rules, the first of them wins. `held`: the press's modifiers.
  int consume_first(Mods named, std::span<const Key> keys, Mods* held = nullptr);
  // Consumes the frame's event `i` (of frame_events), a press the caller matched itself.
  void consume_at(size_t i);

  // The frame's vertical scroll in points (unconsumed), and taking it.
  float scroll_y() const;
  float scroll_x() const;
  void consume_scroll();

  // Before ImGui::NewFrame: keys, modifiers, text, pointer and wheel of this frame into io.
  void feed_imgui(ImGuiIO& io);
  // The ImGui side of a consumption made during the frame (also called by consume_shortcut).
  void hide_from_imgui(Key k);
  void set_imgui(ImGuiIO* io) { io_ = io; }

 private:
  // How many of the pending events the next frame takes.
  size_t frame_length() const;

  std::vector<InputEvent> pending_, frame_;
  Mods mods_;
  bool down_[kKeyCount] = {};
  bool hidden_[kKeyCount] = {};  // consumed: ImGui sees the key up until it is released
  bool buttons_[5] = {};
  Point press_[5];
  bool pointer_known_ = false;
  float px_ = 0, py_ = 0;
  float queued_x_ = 0, queued_y_ = 0;  // the pointer as of the latest pushed move
  bool scroll_taken_ = false;
  ImGuiIO* io_ = nullptr;
};

}  // namespace platform::gui
