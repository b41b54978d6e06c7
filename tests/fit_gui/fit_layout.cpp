// Where things must show in the default 800 × 600 window, drawn by the real frame in the headless
// harness over a two-page score (612 × 792 points):
//   fit_layout PDF_OUT toolbox [W H]  "NAME X0 Y0 X1 Y1" for Comment, Mover, Undo and the zoom field, and
//                                     "board_top Y" (in a W x H window when given)
//   fit_layout PDF_OUT fretboard X Y  G, a click at (X, Y): "area X0 Y0 X1 Y1" (the editor),
//                                     "row CX CY" (string 3 on the grid's last row), "line Y X0 X1"
//                                     (the grid's last fret line), "pos X Y" (the click on page 1)
//                                     and "zoom Z" (the board's zoom, 1 as after Ctrl+0)
//   fit_layout PDF_OUT prefs          the gear, then the Auto Page Turn page scrolled to its end at
//                                     "page CX CY", Lip Left's action box "box CX CY" opened, and
//                                     the list's last row "disabled X0 Y0 X1 Y1"
//   fit_layout PDF_OUT windows W H    also writes the score's annotation file (a Hebrew comment by
//                                     "bo" near page 1's right edge, two of "ana"'s) and, in a W × H
//                                     window with user "ana" and the violin row: "pin CX CY" (the
//                                     Hebrew comment's pin), "page CX CY" (a free place on page 1),
//                                     "file CX CY" and, with File open, "add CX CY" (Add Pages...)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/sidecar/sidecar_file.h"
#include "client/ui/app_shell.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "shared/fretboard/geometry.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace app = client::app;
namespace fb = shared::fretboard;

namespace {

void rect(const char* name, float x0, float y0, float x1, float y1) {
  std::printf("%s %d %d %d %d\n", name, int(x0), int(y0), int(x1 + 0.5f), int(y1 + 0.5f));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fit_layout PDF_OUT toolbox [W H]|fretboard X Y|prefs\n");
    return 2;
  }
  const std::string_view what = argv[2];
  fixtures::write_file(argv[1], fixtures::pages_pdf(2));
  const bool windows = what == "windows" && argc == 5;
  const bool sized = windows || (what == "toolbox" && argc == 5);
  harness::FrameHarness h{sized ? float(std::atof(argv[3])) : 800, sized ? float(std::atof(argv[4])) : 600};
  auto shell_owner = harness::sandboxed_shell(h, windows ? "ana" : "");
  client::ui::AppShell& shell = *shell_owner;
  app::PdfViewerApp& s = shell.app();
  s.mode.value = app::AppMode::LocalDocument{};
  s.document.pages.page_sizes.assign(2, {612.0f, 792.0f});
  for (int i = 0; i < 2; ++i)  // blank page images, so the pages take input as the real ones do
    s.document.pages.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
  if (windows) {
    s.tools.switches.show_guitar_toolbar = false;
    s.tools.switches.show_violin_toolbar = true;
  }
  client::ui::toolbars::ItemLog log;
  client::ui::toolbars::set_item_log(&log);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      log.items.clear();
      h.frame(shell);
    }
  };
  frames(4);

  if (what == "toolbox") {
    for (const char* label : {"Comment (C)", "Mover (V)", "Undo", "zoom percent"})
      if (const auto* i = log.find(label)) {
        std::string name(label);
        name = name.substr(0, name.find(' '));
        rect(name.c_str(), i->rect.min.x, i->rect.min.y, i->rect.max.x, i->rect.max.y);
      }
    std::printf("board_top %d\n", int(s.toolbars.top_bars_height + 0.5f));
  } else if (what == "fretboard" && argc == 5) {
    const float x = float(std::atof(argv[3])), y = float(std::atof(argv[4]));
    h.tap(platform::gui::Key::G);
    frames(2);
    h.pointer(x, y);
    frames(1);
    h.click(x, y);
    frames(4);
    const auto& ed = app::markup(s).fretboard_editor;
    if (!ed) {
      std::fprintf(stderr, "no fretboard editor\n");
      return 1;
    }
    for (ImGuiWindow* w : GImGui->Windows) {
      if (!w->Active || std::string_view(w->Name).find("fretboard_editor") == std::string_view::npos) continue;
      const auto& d = ed->diagram;
      const float size = fb::editor_size(d.size), pad = 0.13f * size;
      const auto g = fb::grid_origin(d.starting_fret, d.tuning, size);
      const float ox = w->Pos.x + pad + g.x, oy = w->Pos.y + pad + g.y;
      rect("area", w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
      std::printf("row %d %d\n", int(ox + fb::string_x(3, size)), int(oy + fb::dot_y(d.num_frets - 1, size)));
      std::printf("line %d %d %d\n", int(oy + fb::fret_y(d.num_frets, size) + 0.5f), int(ox + fb::string_x(6, size)),
                  int(ox + fb::string_x(1, size) + 0.5f));
      std::printf("pos %.3f %.3f\n", d.pos.x, d.pos.y);
      std::printf("zoom %.2f\n", s.zoom);
    }
  } else if (what == "prefs") {
    const auto* gear = log.find("\u2699");
    if (!gear) return 1;
    const ImVec2 g = gear->rect.center();
    std::printf("gear %d %d\n", int(g.x), int(g.y));
    h.click(g.x, g.y);
    frames(4);
    // The page area: the right-hand part of the window's body.
    const ImGuiWindow* page = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).find("##prefs_page") != std::string_view::npos) page = w;
    if (!page) return 1;
    const ImVec2 pc(page->Pos.x + page->Size.x * 0.5f, page->Pos.y + page->Size.y * 0.5f);
    std::printf("page %d %d\n", int(pc.x), int(pc.y));
    h.pointer(pc.x, pc.y);
    frames(1);
    for (int i = 0; i < 30; ++i) {
      h.scroll(-100);
      frames(1);
    }
    frames(2);
    // Lip Left's box: the last "Action:" label.
    const client::theme::RecordedShape* box = nullptr;
    for (const auto* t : h.texts("Action:"))
      if (t->text == "Action:") box = t;
    if (!box) return 1;
    const ImVec2 b(box->rect.min.x - 10 + 100, box->rect.center().y);
    std::printf("box %d %d\n", int(b.x), int(b.y));
    h.click(b.x, b.y);
    frames(4);
    for (const auto* t : h.texts("Disabled"))
      if (t->text == "Disabled" && t->size == 12.5f)
        rect("disabled", t->rect.min.x - 10, t->rect.center().y - 13, t->rect.min.x - 10 + 200, t->rect.center().y + 13);
  } else if (windows) {
    // The Hebrew comment's pin 150 points left of the window's right edge (or 20 inside the page's),
    // 150 under the bars.
    const auto& r = s.document.page_rects.at(0);
    const float top = s.toolbars.top_bars_height;
    const float pin_x = std::min(h.width() - 150, r[2] - 20);
    const shared::model::PagePoint pin{(pin_x - r[0]) / (r[2] - r[0]), (top + 150 - r[1]) / (r[3] - r[1])};
    using shared::model::CommentData;
    s.write_one_step(CommentData{"c1", "bo", 0, pin, "\u05E9\u05DC\u05D5\u05DD \u05DC\u05DB\u05D5\u05DC\u05DD",
                                 {0, 0, 0, 255}, 1'700'000'000'000});
    s.write_one_step(CommentData{"c2", "ana", 0, {0.2f, 0.5f}, "Breathe before the run", {0, 0, 0, 255}, 1'700'000'100'000});
    s.write_one_step(CommentData{"c3", "ana", 0, {0.2f, 0.6f}, "Lighter bow here", {0, 0, 0, 255}, 1'700'000'200'000});
    s.refresh_snapshot_from_doc();
    auto state = s.sidecar();
    state.pdf_path.reset();
    state.embedded_pdf.reset();
    std::filesystem::path vemu(argv[1]);
    vemu.replace_extension(".vemu");
    if (!client::sidecar::write_sidecar_file(vemu, state)) return 1;
    std::printf("pin %d %d\n", int(pin_x), int(top + 150));
    std::printf("page %d %d\n", int((r[0] + r[2]) * 0.5f), int(top + 300));
    if (const auto* file = log.find("File")) {
      const ImVec2 c = file->rect.center();
      std::printf("file %d %d\n", int(c.x), int(c.y));
      h.click(c.x, c.y);
      frames(4);
      if (const auto* add = log.find("Add Pages..."))
        std::printf("add %d %d\n", int(add->rect.center().x), int(add->rect.center().y));
    }
    if (const auto* gear = log.find("\u2699")) std::printf("gear %d %d\n", int(gear->rect.center().x), int(gear->rect.center().y));
  } else {
    std::fprintf(stderr, "unknown layout %s\n", argv[2]);
    return 2;
  }
  client::ui::toolbars::set_item_log(nullptr);
  return 0;
}
