#include <imgui.h>

#include <cmath>

#include "client/actions/documents.h"
#include "client/theme/painter.h"
#include "client/theme/style.h"
#include "client/ui/frame.h"
#include "client/ui/panels.h"

namespace client::ui {

using platform::gui::Family;

void show_status_message(app::PdfViewerApp& app, FrameEnv& env) {
  if (app::StatusMessage* m = app::visible_status(app)) {
    // A message set before the window could draw (an open at start-up) still shows its full time.
    if (!m->drawn) {
      m->drawn = true;
      m->at = app.clock()->steady_now();
    }
    paint_status_message(m->text.data(), m->text.size());
    env.gui.repaint->request();
  }
}

void wait_screen(FrameEnv& env) {
  begin_central_panel("##wait", theme::visuals().panel_fill);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  theme::Painter p(ImGui::GetWindowDrawList());
  const float cx = vp->Pos.x + vp->Size.x * 0.5f;
  float y = vp->Pos.y + vp->Size.y * 0.35f;
  // A spinner 45 points in size: a three-quarter arc that turns once a second.
  const float r = 45.0f * 0.5f;
  const ImVec2 c(cx, y + r);
  const float start = float(std::fmod(env.gui.time(), 1.0)) * 6.2831853f;
  ImVec2 pts[33];
  for (int i = 0; i <= 32; ++i) {
    const float a = start + 4.712389f * float(i) / 32.0f;
    pts[i] = ImVec2(c.x + std::cos(a) * (r - 2), c.y + std::sin(a) * (r - 2));
  }
  p.polyline(pts, false, {3.0f, theme::visuals().noninteractive.fg_stroke.color});
  y += 45.0f + 20.0f;
  const char* text = "Converting image to PDF while you wait...";
  const auto f = theme::text_style(theme::TextStyle::Heading);
  const ImVec2 ts = theme::text_size(f.family, f.size, text);
  p.text(ImVec2(cx - ts.x * 0.5f, y), f.family, f.size, theme::visuals().noninteractive.fg_stroke.color, text);
  end_central_panel();
}

void home_screen(app::PdfViewerApp&, FrameEnv&) {
  begin_central_panel("##home", theme::visuals().panel_fill);
  end_central_panel();
}

}  // namespace client::ui
