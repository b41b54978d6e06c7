// Comment markdown on screen: `render` draws a body block by block (right-to-left blocks laid
// out from the right edge), and the comment composer is a framed editor with the formatting
// toolbar and Save and Cancel. Links open through the desktop's URL opener.
#pragma once
#include <imgui.h>

#include <string>
#include <string_view>

#include "client/ui/comments/bidi_layout.h"

namespace client::ui::markdown {

// Draws the body below the cursor across `width` points (0: the available width).
void render(std::string_view body, float width = 0);

struct ComposerOutput {
  bidi::TextEditResponse editor;  // the text editor's response
  bool markup_applied = false;    // a toolbar button changed the body this frame
  bool save_clicked = false;
  bool cancel_clicked = false;
};

// The composer on `body` (edited in place), its content `width` wide inside its frame's margins.
// Keys are the caller's: it reacts only to its buttons; `editor.enter` reports Enter without Shift.
ComposerOutput render_comment_composer(const char* id, std::string& body, std::string_view hint, float width);
// The content width of a composer whose frame is `outer` wide.
float composer_width_within(float outer);

}  // namespace client::ui::markdown
