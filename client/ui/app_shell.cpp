#include "client/ui/app_shell.h"

#include <imgui.h>

#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/actions/update_actions.h"
#include "client/export/export_action.h"
#include "client/pdf_merge/insertion.h"
#include "client/ui/cross_run.h"
#include "client/ui/frame.h"
#include "client/theme/controls.h"
#include "client/theme/style.h"
#include "client/ui/startup.h"
#include "client/ui/pending_phases.h"

namespace client::ui {

void attach_gui_services(app::AppServices& services, platform::gui::GuiContext& ctx) {
  std::weak_ptr<platform::gui::Repaint> r = ctx.repaint;
  services.repaint_after = [r](std::chrono::milliseconds d) {
    if (auto p = r.lock()) p->request_after(d);
  };
  services.copy_text = [c = &ctx](const std::string& text) {
    if (c->set_clipboard) c->set_clipboard(text);
  };
  ImGuiContext* imgui = ctx.imgui;
  services.content_width = [imgui] {
    ImGuiContext* prev = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imgui);
    const float w = ImGui::GetIO().DisplaySize.x;
    ImGui::SetCurrentContext(prev);
    return w;
  };
}

AppShell::AppShell(std::unique_ptr<app::PdfViewerApp> app, platform::gui::GuiContext& ctx)
    : app_(std::move(app)), sink_(*app_, *ctx.textures) {
  theme::decode_png_ahead(kDashboardLogo, embedded_icon_png());  // the home screen's first frame only uploads it
}

AppShell::~AppShell() {
  pdf::drop_document_pages(app_->document.pages);
  pdf::release_orphaned_textures(app_->document.pages, sink_);
}

void AppShell::frame(platform::gui::GuiContext& ctx) {
  app::FrameInput in;
  in.full_screen = ctx.shell_fullscreen;
  for (auto& f : ctx.dropped_files) in.dropped.emplace_back(std::filesystem::path(f));
  ctx.dropped_files.clear();
  app::update(*app_, in);
  FrameEnv env{ctx, sink_};
  ui(*app_, env);
  tick_windowed_driver(*app_, ctx);
}

void AppShell::fonts_ready() {
  // The body face is the default; the style may have been applied before the atlas was baked.
  const theme::FontId body = theme::text_style(theme::TextStyle::Body);
  if (ImFont* f = platform::gui::gui().fonts.font(body.family, body.size)) ImGui::GetIO().FontDefault = f;
}

void AppShell::save() { app::save(*app_); }

bool AppShell::close_requested() { return app::quit_application(*app_); }

void AppShell::window_lost() {
  // No frame runs again: the workers' jobs are waited for and completed here, then the document is
  // left as a Quit leaves it (what has a file of its own is saved there).
  pdf_merge::wait_for_splice(*app_);
  pdf_export::wait_for_export(*app_);
  (void)app::leave_document(*app_, app::LeaveReason::Quit);
}

}  // namespace client::ui
