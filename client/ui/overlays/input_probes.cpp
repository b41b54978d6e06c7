/*
 * Answers what the pointer and keys did in the current frame. Clicks, presses and pointer position
 * come from ImGui's per-button state, while Enter, Escape and typed text come from the platform
 * layer's input. The probes store nothing, so an answer holds only for the frame it is asked in.
 * KeysWithheld is the one part that writes: it blanks ImGui's key state for its lifetime and
 * leaves the platform input as it is.
 */
#include "client/ui/overlays/input_probes.h"

#include <algorithm>
#include <iterator>

#include "client/bidi/utf8.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

namespace {
constexpr int kButtons = 5;
}

bool button_clicked(int b) {
  const ImGuiIO& io = ImGui::GetIO();
  // The farthest distance from the press counts, not the release point, so dragging out and back
  // is no click. With a threshold of 6, straying 5 still clicks (25 < 36) and straying 6 does not.
  const float t = io.MouseDragThreshold;
  return io.MouseReleased[b] && io.MouseDragMaxDistanceSqr[b] < t * t;
}

bool clicked_anywhere() {
  for (int b = 0; b < kButtons; ++b)
    if (button_clicked(b)) return true;
  return false;
}

bool enter_without_shift() {
  const auto& in = platform::gui::gui().input;
  return (in.key_pressed(platform::gui::Key::Enter) || in.key_pressed(platform::gui::Key::KpEnter)) &&
         !in.mods().shift;
}

bool escape_pressed() { return platform::gui::gui().input.key_pressed(platform::gui::Key::Escape); }

std::optional<ImVec2> latest_pointer() {
  if (!ImGui::IsMousePosValid()) return std::nullopt;
  return ImGui::GetIO().MousePos;
}

bool any_button_down() {
  for (int b = 0; b < kButtons; ++b)
    if (ImGui::GetIO().MouseDown[b]) return true;
  return false;
}
bool any_button_pressed() {
  for (int b = 0; b < kButtons; ++b)
    if (ImGui::GetIO().MouseClicked[b]) return true;
  return false;
}
bool any_button_released() {
  for (int b = 0; b < kButtons; ++b)
    if (ImGui::GetIO().MouseReleased[b]) return true;
  return false;
}

DialPointerInput dial_pointer_input() {
  return {latest_pointer(), any_button_pressed(), any_button_released(), escape_pressed()};
}

bool clicked_outside(const theme::Rect& r) {
  if (!clicked_anywhere()) return false;
  const auto p = latest_pointer();
  return p && !r.expand(2.0f).contains(*p);
}

std::string typed_after_click() {
  std::string out;
  for (const auto& e : platform::gui::gui().input.frame_events()) {
    using K = platform::gui::InputEvent::Kind;
    // Any button change, press or release, drops the text gathered so far, so only what follows
    // the last one remains.
    if (e.kind == K::PointerButton) {
      out.clear();
    } else if (e.kind == K::Text && !e.consumed && e.ch >= 0x20 && e.ch != 0x7f) {
      client::bidi::append_utf8(out, e.ch);
    }
  }
  return out;
}

bool press_finished() { return any_button_released() || clicked_anywhere() || ImGui::GetIO().MouseReleased[1]; }

namespace {
// ImVector's own copy hands memcpy a null pointer when the source is empty.
void copy_chars(ImVector<ImWchar>& to, const ImVector<ImWchar>& from) {
  to.resize(from.Size);
  if (!from.empty()) std::copy(from.begin(), from.end(), to.begin());
}
}  // namespace

KeysWithheld::KeysWithheld(bool on) : on_(on) {
  if (!on_) return;
  ImGuiIO& io = ImGui::GetIO();
  std::copy(std::begin(io.KeysDown), std::end(io.KeysDown), down_);
  std::copy(std::begin(io.KeysDownDuration), std::end(io.KeysDownDuration), held_);
  copy_chars(typed_, io.InputQueueCharacters);
  // Saved above before being blanked here; a duration of -1 is ImGui's value for a key that is up.
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  std::fill(std::begin(io.KeysDownDuration), std::end(io.KeysDownDuration), -1.0f);
  io.InputQueueCharacters.resize(0);
}

KeysWithheld::~KeysWithheld() {
  // When off, nothing was saved, and copying back would overwrite the live keys with zeros.
  if (!on_) return;
  ImGuiIO& io = ImGui::GetIO();
  std::copy(std::begin(down_), std::end(down_), io.KeysDown);
  // Without its old duration a key still held would look freshly pressed in the next frame.
  std::copy(std::begin(held_), std::end(held_), io.KeysDownDuration);
  copy_chars(io.InputQueueCharacters, typed_);
}

}  // namespace client::ui
