// The open control rows (inside the look's sources only).
#pragma once
#include <vector>

struct ImGuiWindow;

namespace client::theme {

struct RowState {
  ImGuiWindow* window;
  float x, top, height, right, left;
};

std::vector<RowState>& row_stack();
// The innermost row when it belongs to the current window.
RowState* current_row();

}  // namespace client::theme
