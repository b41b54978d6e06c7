// Where the "Auto Page Turn" page and the About window put things in a W × H window, drawn by
// the real frame in the headless harness: "gear", "switch" (the enable switch's track), "chip1"
// to "chip5" (the scroll chips), "box" (Long Blink's action box), "list" (its list's first row),
// "help" and "about" (the menu and its entry) as centres "NAME CX CY", and "version X0 Y0 X1 Y1"
// (the installed version's text in the About window).
// Usage: hands_free_layout PDF_OUT W H (writes a two-page score to PDF_OUT).
#include "client/actions/toolbar_ops.h"
#include "tests/preferences_gui/layout_rig.h"

namespace app = client::app;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: hands_free_layout PDF_OUT W H\n");
    return 2;
  }
  prefs_gui::LayoutRig rig(argv);
  auto& h = rig.h;
  auto& s = rig.s;
  auto& log = rig.log;
  auto frames = [&](int n) { rig.frames(n); };
  frames(4);
  auto centre = [](const char* name, ImVec2 c) { std::printf("%s %d %d\n", name, int(c.x), int(c.y)); };
  if (const auto* gear = log.find("\u2699")) centre("gear", gear->rect.center());
  const ImVec2 help = log.find("Help") ? log.find("Help")->rect.center() : ImVec2(-1, -1);
  centre("help", help);
  auto text = [&](std::string_view t, size_t nth = 0) -> const client::theme::RecordedShape* {
    for (const auto* r : h.texts(t))
      if (r->text == t && nth-- == 0) return r;
    return nullptr;
  };

  app::open_preferences(s);
  frames(3);
  if (const auto* sw = text("Enable Hands-Free Page Turning"))
    centre("switch", ImVec2(sw->rect.min.x - 10 - 18, sw->rect.center().y));
  const char* chips[] = {"10%", "20%", "30% (Default)", "50%", "100%"};
  for (int i = 0; i < 5; ++i)
    if (const auto* c = text(chips[i])) centre(("chip" + std::to_string(i + 1)).c_str(), c->rect.center());
  if (const auto* box = text("Action:")) {
    const ImVec2 c(box->rect.min.x - 10 + 100, box->rect.center().y);
    centre("box", c);
    h.click(c.x, c.y);
    frames(4);
    for (const auto* r : h.texts("Page Down"))
      if (r->size == 12.5f) centre("list", ImVec2(r->rect.min.x - 10 + 100, r->rect.center().y));
  }
  s.status.windows.preferences_open = false;

  h.click(help.x, help.y);
  frames(4);
  if (const auto* about = log.find("About Cantelior")) centre("about", about->rect.center());
  s.status.windows.about_open = true;
  frames(4);
  if (const auto* v = text("0.1.43"))
    std::printf("version %d %d %d %d\n", int(v->rect.min.x), int(v->rect.min.y), int(v->rect.max.x + 1),
                int(v->rect.max.y + 1));
  return 0;
}
