// What the window shell (or the headless harness) drives once per frame.
#pragma once
#include "platform/gui/gui_context.h"

namespace platform::gui {

// What the shell drives.
class ShellApp {
 public:
  virtual ~ShellApp() = default;
  // One frame, between ImGui::NewFrame and ImGui::Render.
  virtual void frame(GuiContext& ctx) = 0;
  // Every 30 s and once more before the object is dropped.
  virtual void save() = 0;
  // The font atlas is in place (the window shell bakes it while the application is made); called
  // once, before the first frame.
  virtual void fonts_ready() {}
  // The window is asked to close (close button, or the application's own request). False keeps it open.
  virtual bool close_requested() { return true; }
  // The display is gone (no more frames): the work in hand ends as a Quit's would, without asking.
  virtual void window_lost() {}
};

}  // namespace platform::gui
