#pragma once
// The board's fields on the application object: the current page, page jumps, the visible size of
// the board, and what the last viewport message carried.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace client::app {

// The viewport values last sent to the room, used only to decide when to send again.
struct SentViewport {
  std::optional<std::chrono::steady_clock::time_point> at;  // none before the first send
  std::optional<size_t> page;
  std::optional<std::pair<float, float>> center;
  // The cursor record: never sent, or (page, optional pointer position as page fractions).
  bool cursor_sent = false;
  size_t cursor_page = 0;
  std::optional<std::pair<float, float>> cursor_pos;
  std::optional<std::pair<float, float>> board_size;
  std::optional<std::pair<float, float>> span;
};

struct BoardState {
  // The page last found most visible; published to the loader's cell once per frame.
  size_t current_page = 0;
  // A page others ask the board to bring to the top of the view (menu keys, comment jumps, page
  // insertion, room state); cleared once the jump has settled.
  std::optional<size_t> pending_page_scroll;
  // (page, page top) of the previous frame's jump step.
  std::optional<std::pair<size_t, float>> scroll_anchor;
  // The scroll area's visible width and height, written every frame.
  std::optional<std::pair<float, float>> viewport_size;
  // The view offset of the previous frame (pending peer geometry is promoted when it moves).
  std::optional<std::pair<float, float>> last_view_offset;
  // The board's top edge on screen, the window size it was seen at, for how many frames, and
  // whether some top has held for two frames at that size (before that the bars are settling).
  // `owed`: how far the scroll, at the score's top, could not follow the board up (zero or less).
  struct Top {
    float y = 0;
    std::pair<float, float> window;
    int frames = 0;
    bool settled = false;
    float owed = 0;
  };
  std::optional<Top> last_top;
  // Where a zoom change holds the page still, in screen points (none: the centre of the view),
  // and the zoom the board last laid the pages out at: the board keeps the page point there.
  struct ZoomAnchor {
    std::optional<std::pair<float, float>> at;
    float from_zoom = 1.0f;
  };
  std::optional<ZoomAnchor> zoom_anchor;
  // A pan in progress: the button that drags it, the press point and the scroll at the press (screen
  // points); `released`: its button came up this frame, which still pans and takes no tool.
  struct Pan {
    int button = 2;
    std::pair<float, float> press;
    std::pair<float, float> scroll;
    bool released = false;
  };
  std::optional<Pan> pan;
  SentViewport last_sent;
  // Counts the documents ended: the interface drops what it keeps for one (typing in the bars'
  // fields) when it changes.
  uint64_t document = 0;
  // The scroll area goes to the top of the first page when the document's pages first show.
  bool scroll_to_top = true;
};

}  // namespace client::app
