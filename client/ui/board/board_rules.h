// The board's rules without the toolkit: keyboard scroll steps, the page scale, visibility, the
// jump-settle test, the scroll-pad hysteresis, followed zoom, which marks the armed tool owns, and
// when a viewport message goes to the room and what it carries.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "client/app/board_state.h"
#include "client/app/presence_state.h"
#include "client/sidecar/sidecar_state.h"
#include "client/app/tool_type.h"
#include "platform/gui/input_events.h"
#include "shared/messages/messages.h"
#include "shared/tools/selection.h"

namespace client::ui::board {

// A screen rectangle: top-left corner and size.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  // Edges count.
  bool contains(float px, float py) const { return px >= x && px <= right() && py >= y && py <= bottom(); }
};

// Width × height of the overlap, 0 when none.
float overlap_area(const Box& a, const Box& b);

// Displayed width over width in points when finite and > 0, else 1.
float point_scale(float displayed_width, float width_pt);

// This frame's keyboard scroll in points: unmodified, unconsumed presses and repeats of the arrow
// and page keys.
float keyboard_scroll_delta(std::span<const platform::gui::InputEvent> events, float visible_height);
// offset + delta within 0 … max(content − visible, 0).
float clamp_scroll(float offset, float delta, float content_height, float visible_height);

// Whether a pending jump to a page has settled this frame.
bool jump_settled(const std::optional<std::pair<size_t, float>>& anchor, size_t page, float page_top, float visible_top,
                  bool is_best_page);

// The scroll pad with its hysteresis: the pad to keep (within 1.5 of the last one the last one
// stays) and the offset shift that keeps the pages in place when the applied pad changes by more
// than 0.5. Updates `last_pad` and `applied`.
float take_scroll_pad(std::optional<float>& last_pad, float& applied, float new_pad);

// Followed zoom: visible width / (span × page width) within 0.25 … 5, or none when a value is not > 0.
std::optional<float> followed_zoom(float visible_width, std::optional<std::pair<float, float>> span, float page_width_pt);

// Pending peer span and screen size become current when none is, or when the view offset moved
// by more than 0.5 in x or y since the previous frame; remembers the offset.
void promote_pending_viewer_geometry(app::PresenceState& p, std::optional<std::pair<float, float>>& last_offset,
                                     std::pair<float, float> offset);

// Whether the armed tool owns the mark `hit`; family and kind tests read the snapshot's maps, and a
// mark missing there is not owned.
bool tool_owns(tools::ToolType tool, const shared::tools::SelectedItem& hit, const sidecar::SidecarState& snapshot);

// One frame's viewport, as the board saw it.
struct ViewportFrame {
  bool broadcasting = false;
  size_t page = 0;                // the best page
  std::optional<Box> page_rect;   // that page's rectangle, when laid out
  Box visible;
  std::optional<std::pair<size_t, std::pair<float, float>>> cursor;  // hovered page and pointer fractions
  std::chrono::steady_clock::time_point now;
  bool member_arrived = false;  // someone joined the room since the last send
};

// What goes out when the rules say so.
struct ViewportSend {
  size_t page = 0;
  std::pair<float, float> center{0.5f, 0.5f};
  std::optional<std::pair<float, float>> span;
  size_t cursor_page = 0;
  std::optional<std::pair<float, float>> cursor_pos;
  std::pair<float, float> board_size{0, 0};
  bool broadcasting = false;
};

// None while nothing calls for a send.
std::optional<ViewportSend> decide_viewport_send(const ViewportFrame& f, const app::SentViewport& last);
// The values to remember after sending.
void remember_sent(app::SentViewport& last, const ViewportSend& s, std::chrono::steady_clock::time_point now);
// The room message.
shared::messages::ViewportUpdate viewport_message(const ViewportSend& s, const std::string& room_code,
                                                  const std::string& user);

// The current search hit's alpha: trunc(|sin 10t| × 150).
int search_pulse_alpha(double t_seconds);

}  // namespace client::ui::board
