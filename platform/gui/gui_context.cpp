/*
 * Ties one ImGui context to the GuiContext that owns it. The constructor stores the object's
 * address in the io's UserData, which gui() reads back, so gui() answers for whichever ImGui
 * context is current. Each begin_frame reads the clock once and uses that time for the step, the
 * repaint deadline and time(), then passes queued input to ImGui; it must run before
 * ImGui::NewFrame.
 */
#include "platform/gui/gui_context.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "shared/panic.h"

namespace platform::gui {

// The member clock is declared before repaint, so it is already set when repaint takes it; c has
// been moved from by then.
GuiContext::GuiContext(std::shared_ptr<shared::sys::Clock> c, std::function<void()> wake)
    : clock(std::move(c)), repaint(std::make_shared<Repaint>(clock, std::move(wake))) {
  start = frame_time = clock->steady_now();
  imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.UserData = this;
  install_key_map();
  install_clipboard(*this);
  input.set_imgui(&io);
  // A paste reads the text within the frame: it goes when the frame ends.
  ImGuiContextHook drop_paste;
  drop_paste.Type = ImGuiContextHookType_EndFramePost;
  drop_paste.UserData = this;
  drop_paste.Callback = [](ImGuiContext*, ImGuiContextHook* hook) {
    // Swapping with a temporary frees the pasted text's buffer, where clear() would keep its
    // capacity.
    std::string().swap(static_cast<GuiContext*>(hook->UserData)->clipboard_read);
  };
  ImGui::AddContextHook(imgui, &drop_paste);
}

GuiContext::~GuiContext() {
  textures_by_id.clear();
  if (ImGui::GetCurrentContext() == imgui) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(imgui);
}

void GuiContext::begin_frame(float display_w, float display_h) {
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  const auto now = clock->steady_now();
  float dt = std::chrono::duration<float>(now - frame_time).count();
  // Two frames at the same clock reading give 0 and so step 0.0001 s, though time() does not
  // advance.
  if (!(dt > 0)) dt = 1e-4f;  // ImGui needs a positive step
  io.DeltaTime = dt;
  frame_time = now;
  // Done before the application draws, so a repaint requested during the frame survives it.
  repaint->take_due(now);
  io.DisplaySize = ImVec2(display_w, display_h);
  // Builds the frame's list that feed_imgui then reads, so the order matters.
  input.begin_frame();
  input.feed_imgui(io);
  ++frame_count;
}

GuiContext& gui() {
  auto* ctx = static_cast<GuiContext*>(ImGui::GetIO().UserData);
  if (!ctx) shared::panic("no GUI context");
  return *ctx;
}

void install_clipboard(GuiContext& ctx) {
  ImGuiIO& io = ImGui::GetIO();
  io.ClipboardUserData = &ctx;
  io.GetClipboardTextFn = [](void* user) -> const char* {
    auto& c = *static_cast<GuiContext*>(user);
    // ImGui gets a bare pointer, so the text must live in a member beyond this call.
    c.clipboard_read = c.get_clipboard ? c.get_clipboard() : std::string();
    return c.clipboard_read.c_str();
  };
  io.SetClipboardTextFn = [](void* user, const char* text) {
    auto& c = *static_cast<GuiContext*>(user);
    if (c.set_clipboard) c.set_clipboard(text ? text : "");
  };
}

// Maps ImGui's keys to indices into KeysDown, which feed_imgui fills by Key value: Tab is read
// from KeysDown[258].
void install_key_map() {
  ImGuiIO& io = ImGui::GetIO();
  auto k = [](Key key) { return static_cast<int>(key); };
  io.KeyMap[ImGuiKey_Tab] = k(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = k(Key::Left);
  io.KeyMap[ImGuiKey_RightArrow] = k(Key::Right);
  io.KeyMap[ImGuiKey_UpArrow] = k(Key::Up);
  io.KeyMap[ImGuiKey_DownArrow] = k(Key::Down);
  io.KeyMap[ImGuiKey_PageUp] = k(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = k(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = k(Key::Home);
  io.KeyMap[ImGuiKey_End] = k(Key::End);
  io.KeyMap[ImGuiKey_Insert] = k(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = k(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = k(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = k(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = k(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = k(Key::Escape);
  io.KeyMap[ImGuiKey_KeyPadEnter] = k(Key::KpEnter);
  io.KeyMap[ImGuiKey_A] = k(Key::A);
  io.KeyMap[ImGuiKey_C] = k(Key::C);
  io.KeyMap[ImGuiKey_V] = k(Key::V);
  io.KeyMap[ImGuiKey_X] = k(Key::X);
  io.KeyMap[ImGuiKey_Y] = k(Key::Y);
  io.KeyMap[ImGuiKey_Z] = k(Key::Z);
}

}  // namespace platform::gui
