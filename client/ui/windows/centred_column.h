#pragma once
// One centred column inside a shell window: each item is placed in the middle of the column. A
// window that sizes itself to its content is as wide as its widest item of the last frame (a
// change of width asks for one more frame); a window of fixed width centres in its own width.
#include <string_view>

#include "client/theme/controls.h"
#include "client/theme/ui.h"

namespace client::ui {

class CentredColumn {
 public:
  // `fixed_width` 0: the column is as wide as its widest item.
  explicit CentredColumn(std::string_view id, float fixed_width = 0);
  ~CentredColumn();
  CentredColumn(const CentredColumn&) = delete;
  CentredColumn& operator=(const CentredColumn&) = delete;

  // Moves the cursor so the next item, `width` wide, sits in the middle.
  void centre(float width);
  float width() const { return width_; }
  // Text, wrapped at `wrap` points when above 0, as one block in the middle.
  theme::Response text(std::string_view s, float size, theme::Color color, float wrap = 0);
  theme::Response button(const theme::Button& b, bool enabled = true);

 private:
  unsigned key_;
  float left_, width_, widest_ = 0;
  bool fixed_;
};

// The width `add` gives a button.
float button_width(const theme::Button& b);

}  // namespace client::ui
