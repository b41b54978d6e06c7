/*
 * Runs the application under a test driver, with or without a window. The headless run sets up
 * ImGui with in-memory textures, then repeats: draw a frame, gather the stroke colours it logged,
 * and tick the driver until it yields an exit code. The windowed tick passes no colours and ends
 * the process itself.
 */
#include "client/ui/cross_run.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "client/actions/cross_test_driver.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "client/ui/page_sink.h"
#include "client/ui/startup.h"
#include "platform/gui/textures.h"
#include "shared/panic.h"
#include "shared/relay/relay_address.h"

namespace client::ui {

namespace stroke_colors {
// Shapes of other kinds add nothing, and repeats stay: three segments of one colour give three
// entries.
void walk(const theme::RecordedShape& shape, std::vector<shared::model::Color>& out) {
  using K = theme::RecordedShape::Kind;
  if (shape.kind == K::Segment || shape.kind == K::Polyline)
    out.push_back({shape.color.r, shape.color.g, shape.color.b, shape.color.a});
}
}  // namespace stroke_colors

int run_headless(const cross_test::CrossTestConfig& config) {
  // Done before any context or application exists; a failure returns 2.
  if (auto dir = cross_test::CrossTestConfig::isolate_local_state(); !dir) {  // 1
    std::cerr << kConfigFailurePrefix << dir.error() << std::endl;
    return 2;
  }
  platform::gui::MemoryTextures textures;  // outlives the context, whose handles release into it
  platform::gui::GuiContext ctx(shared::sys::system_clock(), nullptr);  // 2
  ctx.textures = &textures;
  ImGuiIO& io = ImGui::GetIO();
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ctx.fonts.build(*io.Fonts, 1.0f);
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);  // built, never uploaded
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
  theme::apply_style();

  int code = 1;
  {
    auto app = app::PdfViewerApp::new_sandboxed();  // 3
    app->document.headless = true;
    attach_gui_services(app->services(), ctx);
    GuiPageSink sink(*app, textures);
    app::CrossTestDriver::install(*app, config);  // 4
    std::cout << "[CROSS_TEST] headless desktop driver against " << shared::relay::crdt_server_url() << std::endl;
    theme::ShapeLog shapes;
    theme::set_shape_log(&shapes);
    for (;;) {  // 5
      // Emptied per frame, so the driver sees only the colours of the frame just drawn.
      shapes.clear();
      ctx.begin_frame(1280, 800);
      ImGui::NewFrame();
      FrameEnv env{ctx, sink};
      ui(*app, env);
      ImGui::Render();
      std::vector<shared::model::Color> painted;
      for (const auto& s : shapes.shapes) stroke_colors::walk(s, painted);
      if (!app->test_driver) shared::panic("the test driver left its slot");
      if (auto c = app::tick_test_driver(*app, painted)) {
        code = *c;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // The log lives in this block, so the theme must drop its pointer before the block ends.
    theme::set_shape_log(nullptr);
  }  // 6: the application and its test session go first
  return code;
}

// Does nothing when no driver is installed. On a result, std::exit ends the process without
// unwinding the stack, so the callers' locals are not destroyed.
void tick_windowed_driver(app::PdfViewerApp& app, platform::gui::GuiContext& ctx) {
  if (!app.test_driver) return;
  if (auto code = app::tick_test_driver(app, std::nullopt)) {
    std::cout.flush();
    std::exit(*code);
  }
  // Asks for another frame, so the driver keeps ticking without user input.
  ctx.repaint->request_after(std::chrono::milliseconds(16));
}

}  // namespace client::ui
