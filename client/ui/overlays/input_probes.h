// Reads of the current frame's pointer and key input that the in-page editors, the dials and the
// frame prologue share, and the keys withheld from the editors while input is blocked.
#pragma once
#include <imgui.h>

#include <optional>
#include <string>

#include "client/theme/painter.h"

namespace client::ui {

// A click of button b completed this frame: released without having been dragged.
bool button_clicked(int b);
// A click of any pointer button completed this frame.
bool clicked_anywhere();
// Enter pressed this frame with Shift not held.
bool enter_without_shift();
// Escape pressed this frame (not consumed).
bool escape_pressed();

struct DialPointerInput {
  std::optional<ImVec2> pointer;
  bool pressed = false;
  bool released = false;
  bool escape = false;
};
DialPointerInput dial_pointer_input();

// A click of any button completed this frame with the pointer known and outside `r` grown by 2
// points on every side (the grown edges count as inside).
bool clicked_outside(const theme::Rect& r);
// Any button released, any click completed, or a secondary click this frame.
bool press_finished();

// The text typed in this frame after its last pointer button change, or all of it without one (UTF-8).
std::string typed_after_click();

// The latest pointer position, when known.
std::optional<ImVec2> latest_pointer();
bool any_button_down();
bool any_button_pressed();
bool any_button_released();

// While a worker holds the document the editors take no key: in its scope ImGui sees no key down
// and no character typed.
class KeysWithheld {
 public:
  explicit KeysWithheld(bool on);
  ~KeysWithheld();
  KeysWithheld(const KeysWithheld&) = delete;
  KeysWithheld& operator=(const KeysWithheld&) = delete;

 private:
  bool on_;
  bool down_[IM_ARRAYSIZE(ImGuiIO::KeysDown)] = {};
  float held_[IM_ARRAYSIZE(ImGuiIO::KeysDownDuration)] = {};
  ImVector<ImWchar> typed_;
};

}  // namespace client::ui
