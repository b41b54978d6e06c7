/*
 * Forwards the close button, chevron and check mark to the theme's controls, which decide their
 * look; only the chevron passes its caller's colour on.
 */
#include "client/ui/comments/icons_local.h"

#include "client/theme/controls.h"
#include "client/theme/icons.h"

namespace client::ui::comments {

bool close_icon_button(const char* id, float size, theme::Color) {
  return theme::close_button_sized(size, id).clicked;  // the look's close button, in its grey
}

void chevron(theme::Painter& p, ImVec2 c, bool open, theme::Color color) { theme::paint_chevron(p, c, open, color); }

void check_mark(theme::Painter& p, ImVec2 c, theme::Color) { theme::paint_check(p, c); }

}  // namespace client::ui::comments
