#include "client/ui/overlays/basic_tools.h"

#include <imgui.h>

#include "client/ui/overlays/page_steps.h"
#include "platform/gui/gui_context.h"

namespace client::ui {

app::ToolInput tool_input(const PageCtx& page) {
  const ImGuiIO& io = ImGui::GetIO();
  const auto& input = platform::gui::gui().input;
  // Where the press event was, not where the pointer went in its frame.
  auto press_at = [&](int b) -> shared::tools::Point { return {input.press_point(b).x, input.press_point(b).y}; };
  app::ToolInput in;
  in.page = page_input(page);
  in.on_own_mark = page.claimed;
  for (int b = 0; b < 3 && !in.press; ++b)
    if (io.MouseDown[b] && io.MouseClickedTime[b] >= 0.0) in.press = press_at(b);
  if (!in.press) in.press = in.page.interact_pos;  // a click: the release position
  if (io.MouseDown[0] || io.MouseReleased[0]) in.primary_press = press_at(0);
  return in;
}

void page_basic_tools(app::PdfViewerApp& app, ColumnArea&, app::FrameCtx& ctx, PageCtx& page) {
  app::page_basic_tools(app, ctx, tool_input(page));
}

}  // namespace client::ui
