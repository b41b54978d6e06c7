#pragma once
// The page rasterisation stream: binds PDFium, opens a document, optionally announces the page
// sizes, then renders every page once, nearest to the current page first, sending each image
// over a queue the moment it is ready.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "client/pdf/pixel_buffer.h"
#include "platform/pdfium/pdfium.h"
#include "shared/channel.h"
#include "shared/result.h"

namespace client::pdf {

// width × height pixels of r, g, b, a (straight alpha), rows from the top.
struct RgbaImage {
  uint32_t width = 0, height = 0;
  PixelBytes pixels;
};

using PageSize = std::array<float, 2>;  // points

struct PdfLoadMessage {
  struct Sizes {
    std::vector<PageSize> sizes;
  };
  struct Page {
    size_t index = 0;
    RgbaImage image;
  };
  struct Finished {};
  struct Error {
    std::string text;
  };
  std::variant<Sizes, Page, Finished, Error> value;
};

// The page the user is on, shared with the streams (relaxed atomic: a stale value only
// changes the order of the remaining pages).
using CurrentPageCell = std::shared_ptr<std::atomic<size_t>>;
inline CurrentPageCell make_current_page_cell(size_t v = 0) { return std::make_shared<std::atomic<size_t>>(v); }

// Asks for the next frame; callable from any thread.
using RepaintHandle = std::function<void()>;

// What a stream tells its consumer besides messages: whether it holds the PDFium lock yet.
struct StreamWatch {
  std::atomic<bool> lock_held{false};
};

using StreamBinder =
    std::function<shared::Result<platform::pdfium::Bound, platform::pdfium::BindError>(const platform::pdfium::BindHooks&)>;

struct StreamOptions {
  StreamBinder bind;                    // default: list-first bind
  std::shared_ptr<StreamWatch> watch;   // flagged once the lock is held
};

// Runs a whole stream on the calling thread. Returns the bind or open error without sending anything.
shared::Status<std::string> load_pdf_streaming(std::span<const uint8_t> bytes, const shared::Sender<PdfLoadMessage>& sender,
                                               const RepaintHandle& repaint, float scale, bool send_sizes,
                                               const CurrentPageCell& current_page_cell,
                                               const StreamOptions& options = {});

// Starts a detached stream thread that owns `bytes`. A returned error goes out as one Error
// message: `error_prefix` followed by the description.
void spawn_stream(std::vector<uint8_t> bytes, shared::Sender<PdfLoadMessage> sender, RepaintHandle repaint, float scale,
                  bool send_sizes, CurrentPageCell cell, std::string error_prefix, StreamOptions options = {});
// The same, reading the document's file on the thread first; a failed read ends it without a message.
void spawn_stream_from_file(std::string path, shared::Sender<PdfLoadMessage> sender, RepaintHandle repaint, float scale,
                            bool send_sizes, CurrentPageCell cell, std::string error_prefix, StreamOptions options = {});

// Width in pixels a page is rendered at: the larger side capped at 4096, within 1 … 65535.
int target_width(float width_pt, float height_pt, float scale);
// Height that goes with the width, from the page's aspect ratio (within 1 … 65535); 0 when the page has no size.
int render_height(float width_pt, float height_pt, int target_width);
// The not yet rendered page nearest to `current` (ties to the lower index).
std::optional<size_t> pick_next(const std::vector<bool>& rendered, size_t current);

}  // namespace client::pdf
