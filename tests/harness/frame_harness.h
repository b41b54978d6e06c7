// The headless frame harness: a real ImGui context and GuiContext without a window, a fake clock,
// the real font atlas (built, not uploaded), scripted input through the same event list the window
// fills, and N frames of any frame body (the application's update/ui included). After each frame
// the draw lists, the recorded shapes and text runs, and whatever the body touched can be inspected.
#pragma once
#include <imgui.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/theme/painter.h"
#include "platform/gui/shell_app.h"
#include "platform/gui/gui_context.h"

namespace harness {

using platform::gui::Key;
using platform::gui::Mods;

class FrameHarness {
 public:
  explicit FrameHarness(float width = 1280, float height = 800, bool apply_look = true);
  ~FrameHarness();

  platform::gui::GuiContext& ctx() { return *ctx_; }
  shared::sys::FakeClock& clock() { return *clock_; }
  const std::shared_ptr<shared::sys::FakeClock>& clock_ptr() const { return clock_; }
  platform::gui::InputEvents& input() { return ctx_->input; }
  platform::gui::MemoryTextures& textures() { return textures_; }
  void set_display(float w, float h) { width_ = w, height_ = h; }
  float width() const { return width_; }
  float height() const { return height_; }

  // Script for the next frame.
  void tap(Key k, Mods m = {});  // the modifiers down, the key down and up, the modifiers up
  void press(Key k, Mods m = {});
  void release(Key k, Mods m = {});
  void type(std::string_view utf8);
  void pointer(float x, float y);
  // Pointer to (x, y) in the next frame, the button down in the frame after and up in the third:
  // run three frames for the click, a fourth to see what it changed drawn.
  void click(float x, float y, int button = 0);
  void button(int button, bool down);
  void scroll(float dy_points, Mods m = {});

  // One frame of `body` after advancing the clock by `step` (the first frame does not advance).
  void frame(const std::function<void()>& body, std::chrono::milliseconds step = std::chrono::milliseconds(16));
  void frames(int n, const std::function<void()>& body, std::chrono::milliseconds step = std::chrono::milliseconds(16));
  // The same for an application driven through the shell interface.
  void frame(platform::gui::ShellApp& app, std::chrono::milliseconds step = std::chrono::milliseconds(16));

  // After a frame.
  ImDrawData* draw_data() const { return ImGui::GetDrawData(); }
  const std::vector<client::theme::RecordedShape>& shapes() const { return log_.shapes; }
  // Recorded text runs containing `needle`.
  std::vector<const client::theme::RecordedShape*> texts(std::string_view needle) const;
  // Every vertex colour drawn inside `rect` (any draw list), for checks on fills.
  std::vector<uint32_t> vertex_colors_in(ImVec2 min, ImVec2 max) const;
  // The topmost (last drawn) vertex-coloured triangle covering point p: its colour, or 0.
  uint32_t color_at(ImVec2 p) const;
  // What the frames put on the clipboard, oldest first.
  const std::vector<std::string>& clipboard() const { return clipboard_; }
  // The clipboard as another program leaves it: what a paste reads from now on.
  void put_clipboard(std::string text) { clipboard_now_ = std::move(text); }
  bool repaint_requested() const { return ctx_->repaint->deadline().has_value(); }

 private:
  std::shared_ptr<shared::sys::FakeClock> clock_;
  std::unique_ptr<platform::gui::GuiContext> ctx_;
  platform::gui::MemoryTextures textures_;
  client::theme::ShapeLog log_;
  // Events held back for later frames: [0] goes into the frame after the next, and so on.
  std::vector<platform::gui::InputEvent>& later(size_t frames_after_next);
  std::deque<std::vector<platform::gui::InputEvent>> later_;
  std::vector<std::string> clipboard_;
  std::string clipboard_now_;
  float width_, height_;
  bool first_ = true;
};

}  // namespace harness
