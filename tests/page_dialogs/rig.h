// A page dialog on the frame harness: an application object, a frame environment whose sink
// keeps textures in memory, and clicks that hover one frame and press and release on the next two.
#pragma once
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <set>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"
#include "tests/harness/frame_harness.h"

namespace dialogs_test {

namespace app = client::app;
using client::theme::Color;
using client::theme::RecordedShape;

struct MemorySink final : client::pdf::PageSink {
  std::set<client::pdf::TextureId> released;
  client::pdf::TextureId next = 5000;
  client::pdf::TextureId upload_texture(const std::string&, client::pdf::RgbaImage) override { return next++; }
  void release_texture(client::pdf::TextureId id) override { released.insert(id); }
  void set_toast(const std::string&, std::chrono::steady_clock::time_point) override {}
  void report_crash(const std::string&) override {}
};

struct Rig {
  harness::FrameHarness h;
  MemorySink sink;
  client::ui::FrameEnv env{h.ctx(), sink};
  std::unique_ptr<app::PdfViewerApp> a;
  std::function<void()> body;

  explicit Rig(float w = 1280, float hgt = 800) : h(w, hgt) {
    auto session = app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    a = app::PdfViewerApp::with_session(std::move(session));
    a->document.headless = true;
  }
  void frame() { h.frame(body); }
  void click(ImVec2 p) {
    h.pointer(p.x, p.y);
    frame();
    h.button(0, true);
    frame();
    h.button(0, false);
    frame();
  }
  // A tap, then a frame without it (ImGui takes taps on consecutive frames for one held key).
  void key(platform::gui::Key k) {
    h.tap(k);
    frame();
    frame();
  }
  // The first recorded text run equal to `text` (none: null).
  const RecordedShape* text(std::string_view t) const {
    for (const auto* s : h.texts(t))
      if (s->text == t) return s;
    return nullptr;
  }
  ImGuiWindow* window(const char* name) const { return ImGui::FindWindowByName(name); }
  // The text ImGui holds for an active text field.
  std::string active_field_text() const {
    ImGuiInputTextState* st = ImGui::GetInputTextState(ImGui::GetActiveID());
    return st ? std::string(st->TextA.Data ? st->TextA.Data : "") : std::string("<inactive>");
  }
};

inline bool same(Color a, Color b) { return a == b; }

}  // namespace dialogs_test
