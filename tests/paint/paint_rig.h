// A page painted in a headless frame: an application object in its own folder, one window as the
// board column, and the page's rectangle. Marks are written with the one-step write.
#pragma once
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/board/paint_markups.h"
#include "tests/harness/frame_harness.h"

namespace paint_test {

using client::theme::RecordedShape;
using Kind = RecordedShape::Kind;

struct Rig {
  harness::FrameHarness h{1280, 1000};
  std::unique_ptr<client::app::PdfViewerApp> app;
  client::ui::PageCtx page;
  client::app::FrameCtx frame;
  client::model::RecordCache* cache = nullptr;  // null: the application's own
  bool antialias = false;

  explicit Rig(std::string user = "me") {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = std::move(user);
    app = client::app::PdfViewerApp::with_session(std::move(session));
    app->document.headless = true;
    page.rect = {ImVec2(100, 50), ImVec2(100 + 595, 50 + 842)};
    page.scale = 1.0f;
    page.page_index = 0;
  }

  // One frame painting the page (and `extra` inside the same column window).
  void paint(const std::function<void(client::theme::Painter&)>& extra = {}) {
    h.frame([&] {
      ImGui::GetStyle().AntiAliasedLines = antialias;
      ImGui::GetStyle().AntiAliasedFill = antialias;
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(h.width(), h.height()));
      ImGui::Begin("column", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
      client::ui::ColumnArea col;
      col.window = ImGui::GetCurrentWindow();
      col.draw_list = ImGui::GetWindowDrawList();
      col.clip = {ImVec2(0, 0), ImVec2(h.width(), h.height())};
      frame = {};
      if (cache)
        client::ui::paint_page_markups(*app, col, h.ctx(), frame, page, *cache);
      else
        client::ui::paint_page_markups(*app, col, h.ctx(), frame, page);
      if (extra) {
        client::theme::Painter p(col.draw_list);
        extra(p);
      }
      ImGui::End();
    });
  }

  const std::vector<RecordedShape>& shapes() const { return h.shapes(); }
};

inline shared::model::PagePoint pp(float x, float y) { return {x, y}; }

// A printable line per recorded shape (kind, numbers, colours, text), for whole-list comparisons.
std::string describe(const RecordedShape& s);
std::string describe_all(const std::vector<RecordedShape>& shapes);

}  // namespace paint_test
