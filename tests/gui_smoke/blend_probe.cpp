// Paints fixed translucent rectangles through the real window shell, for the blending pixel check.
#include <imgui.h>

#include "platform/gui/glfw/window.h"

namespace {

class Probe : public platform::gui::ShellApp {
 public:
  void frame(platform::gui::GuiContext&) override {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled({0, 0}, {800, 600}, IM_COL32(0, 0, 0, 255));
    dl->AddRectFilled({0, 0}, {200, 200}, IM_COL32(255, 255, 255, 255));
    dl->AddRectFilled({0, 0}, {100, 100}, IM_COL32(255, 0, 0, 128));       // over white
    dl->AddRectFilled({300, 0}, {400, 100}, IM_COL32(0, 0, 255, 64));      // over black
    dl->AddRectFilled({300, 100}, {400, 200}, IM_COL32(200, 100, 50, 255));  // opaque
  }
  void save() override {}
};

}  // namespace

int main() {
  platform::gui::WindowOptions options;
  auto err = platform::gui::run_window(options, [](platform::gui::GuiContext&) { return std::make_unique<Probe>(); });
  return err ? 1 : 0;
}
