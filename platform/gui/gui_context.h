// What the GUI layer keeps per ImGui context (reached through io.UserData): the input-event list,
// the fonts, the textures, the repaint signal, the shell clock, requests to the window shell and
// the per-id memory that screens keep between frames.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gui/font_atlas.h"
#include "platform/gui/input_events.h"
#include "platform/gui/repaint.h"
#include "platform/gui/textures.h"
#include "shared/sys/clock.h"

struct ImGuiContext;

namespace platform::gui {

// What the application asks of the window shell; the shell reads it after each frame.
struct ShellRequests {
  bool close = false;
  std::optional<bool> fullscreen;  // enter (true) or leave (false)
};

struct GuiContext {
  GuiContext(std::shared_ptr<shared::sys::Clock> clock, std::function<void()> wake);
  ~GuiContext();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  ImGuiContext* imgui = nullptr;
  InputEvents input;
  FontAtlas fonts;
  Textures* textures = nullptr;
  std::shared_ptr<shared::sys::Clock> clock;
  std::shared_ptr<Repaint> repaint;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point frame_time;
  ShellRequests requests;
  std::optional<bool> shell_fullscreen;  // the window's full-screen state, when the shell reports one
  uint64_t frame_count = 0;
  std::vector<std::string> dropped_files;  // dropped onto the window since the last frame
  // The desktop clipboard: the window shell reaches it, the harness fakes it. ImGui's fields paste
  // from and copy to it (install_clipboard), and so does the application.
  std::function<void(const std::string&)> set_clipboard;
  std::function<std::string()> get_clipboard;
  std::string clipboard_read;  // the text handed to ImGui by a paste of this frame, until it ends

  // Per-id memory (ImGui ids), kept for the context's life.
  std::unordered_map<unsigned, double> values;
  std::unordered_map<unsigned, TextureHandle> textures_by_id;

  // Points the context at another store. The handles kept for ids release into the store that
  // made them, so they go first; a store outlives the context or is replaced before it ends.
  void use_textures(Textures* store) {
    textures_by_id.clear();
    textures = store;
  }

  // Seconds on the shell clock since the context was made.
  double time() const { return std::chrono::duration<double>(frame_time - start).count(); }
  std::function<void()> repaint_handle() const { return repaint->handle(repaint); }

  // Starts a frame: time step from the shell clock, the pending events into the frame list and into ImGui.
  // `display` is the screen size in points.
  void begin_frame(float display_w, float display_h);
};

// The current ImGui context's GuiContext.
GuiContext& gui();

// ImGui's key map for our key codes (text editing, navigation inside widgets).
void install_key_map();
// ImGui's clipboard functions over the context's clipboard (a platform backend installs its own).
void install_clipboard(GuiContext& ctx);

}  // namespace platform::gui
