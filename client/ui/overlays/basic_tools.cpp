#include "client/ui/overlays/basic_tools.h"

#include <imgui.h>

#include "client/ui/overlays/page_steps.h"

namespace client::ui {

app::ToolInput tool_input(const PageCtx& page) {
  const ImGuiIO& io = ImGui::GetIO();
  app::ToolInput in;
  in.page = page_input(page);
  in.on_own_mark = page.claimed;
  for (int b = 0; b < 3 && !in.press; ++b)
    if (io.MouseDown[b] && io.MouseClickedTime[b] >= 0.0) in.press = {io.MouseClickedPos[b].x, io.MouseClickedPos[b].y};
  if (!in.press) in.press = in.page.interact_pos;  // a click: the release position
  if (io.MouseDown[0] || io.MouseReleased[0]) in.primary_press = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  return in;
}

void page_basic_tools(app::PdfViewerApp& app, ColumnArea&, app::FrameCtx& ctx, PageCtx& page) {
  app::page_basic_tools(app, ctx, tool_input(page));
}

}  // namespace client::ui
