// Where the gear, the "Display & Board" tab and the "Bottom Bar" switch are in a W × H window,
// drawn by the real frame in the headless harness: "gear CX CY", "tab CX CY", "switch CX CY" and
// "bottom_bar_height H". Usage: prefs_layout PDF_OUT W H (writes a two-page score to PDF_OUT).
#include "client/actions/toolbar_ops.h"
#include "client/ui/frame.h"
#include "tests/preferences_gui/layout_rig.h"

namespace app = client::app;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: prefs_layout PDF_OUT W H\n");
    return 2;
  }
  prefs_gui::LayoutRig rig(argv);
  auto& h = rig.h;
  auto& shell = rig.shell;
  auto& s = rig.s;
  auto& log = rig.log;
  for (int i = 0; i < 4; ++i) h.frame(shell);
  if (const auto* gear = log.find("\u2699")) {
    const auto c = gear->rect.center();
    std::printf("gear %d %d\n", int(c.x), int(c.y));
  }
  std::printf("bottom_bar_height %d\n", int(s.toolbars.bottom_bar_height + 0.5f));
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
