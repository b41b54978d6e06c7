// Where the gear, the "Display & Board" tab and the "Bottom Bar" switch are in a W × H window,
// drawn by the real frame in the headless harness: "gear CX CY", "tab CX CY", "switch CX CY" and
// "bottom_bar_height H". Usage: prefs_layout PDF_OUT W H (writes a two-page score to PDF_OUT).
#include <cstdio>
#include <cstdlib>

#include "client/app/pdf_viewer_app.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace app = client::app;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: prefs_layout PDF_OUT W H\n");
    return 2;
  }
  fixtures::write_file(argv[1], fixtures::pages_pdf(2));
  harness::FrameHarness h{float(std::atof(argv[2])), float(std::atof(argv[3]))};
  auto shell_owner = harness::sandboxed_shell(h);
  client::ui::AppShell& shell = *shell_owner;
  auto& s = shell.app();
  s.mode.value = app::AppMode::LocalDocument{};
  s.document.pages.page_sizes.assign(2, {612.0f, 792.0f});
  client::ui::toolbars::ItemLog log;
  client::ui::toolbars::set_item_log(&log);
  for (int i = 0; i < 4; ++i) h.frame(shell);
  if (const auto* gear = log.find("\u2699")) {
    const auto c = gear->rect.center();
    std::printf("gear %d %d\n", int(c.x), int(c.y));
  }
  std::printf("bottom_bar_height %d\n", int(s.toolbars.bottom_bar_height + 0.5f));
  client::ui::toolbars::set_item_log(nullptr);
  auto print_text = [&](const char* name, std::string_view text) {
    for (const auto* t : h.texts(text))
      if (t->text == text) {
        const auto c = t->rect.center();
        std::printf("%s %d %d\n", name, int(c.x), int(c.y));
        return;
      }
  };
  app::open_preferences(s);
  h.frame(shell);
  print_text("tab", "Display & Board");
  s.status.windows.preferences_tab = app::SettingsTab::DisplayBoard;
  h.frame(shell);
  print_text("switch", "Bottom Bar");
  return 0;
}
