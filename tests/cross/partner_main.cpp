// The partner in a window of its own (the windowed cross run under Xvfb):
// cross_partner STATUS_FILE TOKEN. Joins the relay of CRDT_SERVER_URL; exits 0 once it has left.
#include <iostream>

#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "platform/gui/glfw/window.h"
#include "tests/cross/partner.h"

namespace {

class PartnerWindow final : public platform::gui::ShellApp {
 public:
  // The application goes to the shell first; the partner then works on the same object through
  // shell_.app().
  PartnerWindow(std::unique_ptr<client::app::PdfViewerApp> app, platform::gui::GuiContext& ctx,
                const std::string& status, const std::string& token)
      : shell_(std::move(app), ctx), partner_(shell_.app(), status, token) {}
  void frame(platform::gui::GuiContext& ctx) override {
    shell_.frame(ctx);
    if (partner_.step()) ctx.requests.close = true;
    // The partner advances only inside frame(), so each frame has to ask for the next one; an idle
    // window would otherwise leave it standing.
    ctx.repaint->request_after(std::chrono::milliseconds(16));
  }
  void save() override {}
  // Closing is agreed to at once, and save() does nothing, as the partner has no work to keep.
  bool close_requested() override { return true; }

 private:
  // Members are built in the order of declaration, and partner_ takes a reference to the shell's
  // application, so shell_ has to stay first.
  client::ui::AppShell shell_;
  cross_partner::Partner partner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cross_partner STATUS_FILE TOKEN\n";
    return 2;
  }
  const std::string status = argv[1], token = argv[2];
  platform::gui::WindowOptions options;
  options.title = "iOSClient";
  options.width = 800;
  options.height = 600;
  auto err = platform::gui::run_window(options, [&](platform::gui::GuiContext& ctx) -> std::unique_ptr<platform::gui::ShellApp> {
    client::theme::apply_style();
    auto session = client::app::AppSession::fresh();
    // The name is set before the application is built from the session. The desktop looks for this
    // name in the roster and as the author of the marks.
    session.user_name = "iOSClient";
    auto app = client::app::PdfViewerApp::with_session(std::move(session));
    client::ui::attach_gui_services(app->services(), ctx);
    return std::make_unique<PartnerWindow>(std::move(app), ctx, status, token);
  });
  if (err) {
    std::cerr << *err << '\n';
    return 1;
  }
  return 0;
}
