// Where the bars put things in an 800 × 600 window (the real window's size), drawn by the real
// frame in the headless harness: one line per drawn item, "item CX CY LABEL", then "board_top Y" and
// "board_view X0 Y0 X1 Y1" (the pages' scroll area, the scroll bar left out).
// Usage: bar_layout PDF_OUT [TOOL [piano [WxH [MENU]]]]: writes a two-page score to PDF_OUT; TOOL is
// the armed tool's number (0 when absent), which decides whether an options bar shows under the
// rows; "piano" shows the piano row in place of the guitar row; WxH another window size; MENU the
// title of a menu to open, whose entries are listed too.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace app = client::app;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bar_layout PDF_OUT [TOOL]\n");
    return 2;
  }
  fixtures::write_file(argv[1], fixtures::pages_pdf(2));
  const auto tool = client::tools::tool_from_value(argc > 2 ? unsigned(std::atoi(argv[2])) : 0u);
  if (!tool) {
    std::fprintf(stderr, "no such tool\n");
    return 2;
  }
  float width = 800, height = 600;
  if (argc > 4 && std::sscanf(argv[4], "%fx%f", &width, &height) != 2) {
    std::fprintf(stderr, "bad window size\n");
    return 2;
  }
  harness::FrameHarness h{width, height};
  auto shell_owner = harness::sandboxed_shell(h);
  client::ui::AppShell& shell = *shell_owner;
  shell.app().mode.value = app::AppMode::LocalDocument{};
  auto& pages = shell.app().document.pages;
  pages.page_sizes.assign(2, {612.0f, 792.0f});
  for (int i = 0; i < 2; ++i) pages.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
  shell.app().current_tool = *tool;
  if (argc > 3 && std::string_view(argv[3]) == "piano") {
    auto& rows = shell.app().tools.switches;
    rows.show_guitar_toolbar = false;  // one instrument row at a time
    rows.show_piano_toolbar = true;
  }
  client::ui::toolbars::ItemLog log;
  client::ui::toolbars::set_item_log(&log);
  for (int i = 0; i < 4; ++i) h.frame(shell);
  if (argc > 5) {
    const auto* title = log.find(argv[5]);
    if (!title) {
      std::fprintf(stderr, "no menu %s\n", argv[5]);
      return 2;
    }
    h.click(title->rect.center().x, title->rect.center().y);
    for (int i = 0; i < 4; ++i) h.frame(shell);
  }
  for (const auto& item : log.items) {
    const auto c = item.rect.center();
    std::printf("item %d %d %s\n", int(c.x), int(c.y), item.label.c_str());
  }
  std::printf("board_top %d\n", int(shell.app().toolbars.top_bars_height + 0.5f));
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) {
      const ImRect v = w->InnerClipRect;
      std::printf("board_view %d %d %d %d\n", int(v.Min.x), int(v.Min.y), int(v.Max.x), int(v.Max.y));
    }
  client::ui::toolbars::set_item_log(nullptr);
  return 0;
}
