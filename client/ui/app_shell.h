// The application as the window shell (or the harness) drives it: `update` before the frame,
// `ui` for the frame, `save` on the shell's timer and at exit, the leaving rule on close.
#pragma once
#include <memory>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/page_sink.h"
#include "platform/gui/shell_app.h"

namespace client::ui {

// The services the object needs from the window: repaints and the content width.
void attach_gui_services(app::AppServices& services, platform::gui::GuiContext& ctx);

class AppShell final : public platform::gui::ShellApp {
 public:
  AppShell(std::unique_ptr<app::PdfViewerApp> app, platform::gui::GuiContext& ctx);
  // Releases the page textures the document still holds.
  ~AppShell() override;
  void frame(platform::gui::GuiContext& ctx) override;
  void save() override;
  bool close_requested() override;
  void window_lost() override;
  void fonts_ready() override;

  app::PdfViewerApp& app() { return *app_; }

 private:
  std::unique_ptr<app::PdfViewerApp> app_;
  GuiPageSink sink_;
};

}  // namespace client::ui
