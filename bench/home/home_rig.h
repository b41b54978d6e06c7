// A sandboxed application object on the harness, drawn through the real frame prologue: what the home-screen benchmarks share.
#pragma once
#include <memory>

#include "client/ui/page_sink.h"
#include "tests/harness/shell_rig.h"

namespace bench_home {

struct HomeScreenRig {
  harness::FrameHarness h{1280, 800};
  std::unique_ptr<client::app::PdfViewerApp> app;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  HomeScreenRig() {
    app = harness::sandboxed_app(h);
    sink = std::make_unique<client::ui::GuiPageSink>(*app, h.textures());
    app->account.bootstrapped = true;
  }
  void frame() {
    h.frame([&] {
      client::ui::FrameEnv env{h.ctx(), *sink};
      (void)client::ui::frame_prologue(*app, env);
    });
  }
};

}  // namespace bench_home
