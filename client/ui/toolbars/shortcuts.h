#pragma once
// The menus' keyboard shortcuts in one table: menu_shortcuts acts on them, and while a worker
// holds the document the frame's prologue says why those it refuses do nothing.
#include <span>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/frame.h"
#include "platform/gui/input_events.h"

namespace client::ui::toolbars {

struct Shortcut {
  const char* name;  // as a user types it: "Ctrl+Shift+S"
  platform::gui::Key key;
  // Ctrl as named; Shift and Alt when named (more may be held). A tested row takes any modifiers.
  platform::gui::Mods mods;
  bool (*offered)(const app::PdfViewerApp&);  // whether it acts now; null: always
  void (*act)(app::PdfViewerApp&, FrameEnv&);
  bool worker_refuses;  // a running worker refuses it where it is offered
  bool tested = false;  // tested, never consumed
};

// In the order a press tries them.
std::span<const Shortcut> shortcuts();

// The row a press goes to: the first it fits that is offered now, else the first it fits (and
// then it does nothing); null when it fits none.
const Shortcut* shortcut_for(const app::PdfViewerApp& app, const platform::gui::InputEvent& e);
bool offered(const Shortcut& s, const app::PdfViewerApp& app);

}  // namespace client::ui::toolbars
