// A single-line text field of the page dialogs under a fixed identity, at a given font size,
// padding and border, whose shown text can be rewritten while it is being edited.
#pragma once
#include <imgui.h>

#include <optional>
#include <string>

#include "client/theme/palette.h"
#include "client/theme/ui.h"

namespace client::ui::dialogs {

struct FieldLook {
  float width = 120;
  float font_size = 15;
  ImVec2 padding{8, 6};
  theme::Color border = theme::EDGE;
  float border_width = 1;
  const char* hint = nullptr;
  bool centred = false;  // the text centred (the padding grows to centre it)
};

// Edits `text` at the cursor (or the open control row). While the field is active, `shown` (when
// given) replaces what ImGui holds in its own buffer, so a value the caller corrected shows from
// the next frame on; a frame with a keystroke keeps the keystroke.
theme::Response text_field(ImGuiID id, std::string& text, const FieldLook& look,
                           const std::optional<std::string>& shown = std::nullopt);

}  // namespace client::ui::dialogs
