// The options bar's Xvfb check, its fixture and click points.
//   options_layout setup PDF VEMU   writes a two-page score and an annotation file with one red
//                                   stroke (thickness 2) on page 1, then prints, as the real frame
//                                   lays them out at 800 × 600: "mover X Y" (the Mover button),
//                                   "stroke X Y" (a point on the stroke), "rail X Y" (the left end of
//                                   the "Thickness" handle travel with the stroke selected), "badge X Y"
//                                   (a point inside the active badge), "band Y" (the stroke's y) and
//                                   "pen_thickness T" (the user state's default pen thickness)
//   options_layout thickness VEMU   prints the thickness of the file's first stroke
#include <cstdio>
#include <string>

#include "client/app/pdf_viewer_app.h"
#include "client/sidecar/sidecar_file.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace app = client::app;
namespace sc = client::sidecar;

namespace {

sc::SidecarState with_stroke() {
  sc::SidecarState s;
  shared::model::StrokeData st;
  st.id = "stroke-1";
  st.author = "someone";
  for (int i = 0; i <= 20; ++i) st.points.push_back({0.2f + 0.02f * float(i), 0.3f});
  st.color = {230, 20, 20, 255};
  st.thickness = 2;
  s.strokes[st.id] = st;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "thickness" && argc == 3) {
    auto f = sc::read_sidecar_file(argv[2]);
    if (!f || f->state.strokes.empty()) return 1;
    std::printf("%g\n", double(f->state.strokes.begin()->second.thickness));
    return 0;
  }
  if (verb != "setup" || argc != 4) {
    std::fprintf(stderr, "usage: options_layout setup PDF VEMU | thickness VEMU\n");
    return 2;
  }
  fixtures::write_file(argv[2], fixtures::pages_pdf(2));
  if (!sc::write_sidecar_file(argv[3], with_stroke())) return 1;
  harness::FrameHarness h{800, 600};
  auto shell_owner = harness::sandboxed_shell(h);
  client::ui::AppShell& shell = *shell_owner;
  auto& s = shell.app();
  s.mode.value = app::AppMode::LocalDocument{};
  s.document.pages.page_sizes.assign(2, {612.0f, 792.0f});
  for (int i = 0; i < 2; ++i)
    s.document.pages.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
  s.adopt_snapshot(with_stroke(), true);
  s.zoom = 800.0f / 612.0f;  // the zoom a document named at start-up opens with
  client::ui::toolbars::ItemLog log;
  client::ui::toolbars::set_item_log(&log);
  for (int i = 0; i < 4; ++i) h.frame(shell);
  if (const auto* mover = log.find("Mover (V)")) {
    const auto c = mover->rect.center();
    std::printf("mover %d %d\n", int(c.x), int(c.y));
  }
  client::ui::toolbars::set_item_log(nullptr);
  s.current_tool = client::tools::ToolType::Mover;
  for (int i = 0; i < 2; ++i) h.frame(shell);
  if (s.document.page_rects.empty()) return 1;
  const auto& pr = s.document.page_rects[0];  // min x, min y, max x, max y
  const float band = pr[1] + 0.3f * (pr[3] - pr[1]);
  std::printf("stroke %d %d\n", int(pr[0] + 0.4f * (pr[2] - pr[0])), int(band));
  std::printf("band %d\n", int(band));
  s.selection = shared::tools::SelectedItem{shared::tools::SelectedKind::Stroke, "stroke-1"};
  for (int i = 0; i < 2; ++i) h.frame(shell);
  for (const auto* t : h.texts("\u270E Customizing Stroke"))
    std::printf("badge %d %d\n", int(t->rect.min.x - 3), int(t->rect.center().y));
  for (const auto& sh : h.shapes())
    if (sh.kind == client::theme::RecordedShape::Kind::RectFill && std::abs(sh.rect.width() - 76) < 0.01f) {
      std::printf("rail %d %d\n", int(sh.rect.min.x + 7), int(sh.rect.center().y));
      break;
    }
  std::printf("pen_thickness %g\n", double(s.history().config.last_pen_thickness));
  return 0;
}
