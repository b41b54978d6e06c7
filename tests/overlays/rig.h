#pragma once
// The real application frame on the headless harness with blank pages delivered, and pointer
// gestures spread over frames (move, press, release each on a frame of their own).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "client/app/markup_ops.h"
#include "client/ui/app_shell.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "tests/harness/frame_harness.h"

namespace overlays_test {

using namespace std::chrono_literals;
using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;
using shared::model::PagePoint;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
using client::tools::ToolType;

inline bool inside(const ImRect& outer, const ImRect& r) {
  return r.Min.x >= outer.Min.x - 0.5f && r.Min.y >= outer.Min.y - 0.5f && r.Max.x <= outer.Max.x + 0.5f &&
         r.Max.y <= outer.Max.y + 0.5f;
}

struct Rig {
  FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  std::unique_ptr<shared::Receiver<shared::messages::MessagePayload>> sent;

  explicit Rig(size_t pages = 2, float w = 800, float ht = 1000, ImVec2 window = {1280, 800}) : h(window.x, window.y) {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = "ana";
    auto a = client::app::PdfViewerApp::with_session(std::move(session));
    a->document.headless = true;
    a->mode.value = client::app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(a->services(), h.ctx());
    shell = std::make_unique<client::ui::AppShell>(std::move(a), h.ctx());
    auto& pg = app().document.pages;
    for (size_t i = 0; i < pages; ++i) {
      pg.page_sizes.push_back({w, ht});
      pg.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    }
    frames(2);
  }
  client::app::PdfViewerApp& app() { return shell->app(); }
  client::app::MarkupState& m() { return client::app::markup(app()); }
  void join_room() {
    app().mode.value = client::app::AppMode::Room{"ROOM1", std::nullopt};
    auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
    app().room_sync.outgoing = std::move(tx);
    sent = std::make_unique<shared::Receiver<shared::messages::MessagePayload>>(std::move(rx));
  }
  // As the window does: while events wait for a later frame, the next frame follows at once.
  void frame(std::chrono::milliseconds step = 16ms) {
    h.frame([&] { shell->frame(h.ctx()); }, step);
    for (int i = 0; i < 64 && h.input().has_pending(); ++i) h.frame([&] { shell->frame(h.ctx()); }, 1ms);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The page's screen rectangle of the last frame.
  ImRect page(size_t i) {
    const auto& r = app().document.page_rects.at(i);
    return ImRect(r[0], r[1], r[2], r[3]);
  }
  // The part of the window the board shows, between the bars.
  ImRect board() {
    return ImRect(0, app().toolbars.top_bars_height, h.width(), h.height() - app().toolbars.bottom_bar_height);
  }
  // The board's visible rectangle (without its scroll bars).
  ImRect visible() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).find("board_scroll") != std::string_view::npos) return w->InnerClipRect;
    return board();
  }
  // The page point `up` points above the board's bottom edge, at x across page 0, which must run
  // well past the window.
  PagePoint low_on_page(float x, float up) {
    const ImRect p = page(0), b = board();
    EXPECT_GT(p.Max.y, b.Max.y + 300) << "the page does not run past the window";
    return {x, (b.Max.y - up - p.Min.y) / p.GetHeight()};
  }
  ImVec2 at(size_t i, float x, float y) {
    const ImRect r = page(i);
    return ImVec2(r.Min.x + x * r.GetWidth(), r.Min.y + y * r.GetHeight());
  }
  void move(ImVec2 p) {
    h.pointer(p.x, p.y);
    frame();
  }
  // Hover, press and release on three frames.
  void click(ImVec2 p, int button = 0) {
    move(p);
    h.button(button, true);
    frame();
    h.button(button, false);
    frame();
  }
  void key(Key k, Mods mods = {}) {
    h.tap(k, mods);
    frame();
  }
  // Empties the focused text field through the keyboard.
  void clear_field() {
    key(Key::A, {.ctrl = true});
    key(Key::Backspace);
  }
  // The editor area whose window name holds `name` (shown in the last frame).
  ImGuiWindow* area(const char* name) {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::string_view(w->Name).find(name) != std::string_view::npos && w->Active) return w;
    return nullptr;
  }
  std::optional<ImRect> area_rect(const char* name) {
    ImGuiWindow* w = area(name);
    if (!w) return std::nullopt;
    return ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
  }
  template <class T>
  std::optional<T> stored(std::string_view map, std::string_view id) {
    return client::app::read_stored<T>(app(), map, id);
  }
};

}  // namespace overlays_test
