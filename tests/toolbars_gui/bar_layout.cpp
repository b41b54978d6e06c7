// Where the bars put things in an 800 × 600 window (the real window's size), drawn by the real
// frame in the headless harness: one line per drawn item, "item CX CY LABEL", then "board_top Y".
// Usage: bar_layout PDF_OUT [TOOL [piano [WxH]]]: writes a two-page score to PDF_OUT; TOOL is the
// armed tool's number (0 when absent), which decides whether an options bar shows under the rows;
// "piano" shows the piano row in place of the guitar row; WxH another window size.
#include <cstdio>
#include <cstdlib>
#include <string_view>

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
  shell.app().document.pages.page_sizes.assign(2, {612.0f, 792.0f});
  shell.app().current_tool = *tool;
  if (argc > 3 && std::string_view(argv[3]) == "piano") {
    auto& rows = shell.app().tools.switches;
    rows.show_guitar_toolbar = false;  // one instrument row at a time
    rows.show_piano_toolbar = true;
  }
  client::ui::toolbars::ItemLog log;
  client::ui::toolbars::set_item_log(&log);
  for (int i = 0; i < 4; ++i) h.frame(shell);
  for (const auto& item : log.items) {
    const auto c = item.rect.center();
    std::printf("item %d %d %s\n", int(c.x), int(c.y), item.label.c_str());
  }
  std::printf("board_top %d\n", int(shell.app().toolbars.top_bars_height + 0.5f));
  client::ui::toolbars::set_item_log(nullptr);
  return 0;
}
