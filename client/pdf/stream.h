#pragma once
// The page rasterisation stream: binds PDFium, opens a document, optionally announces the page
// sizes, then renders pages, sending each image over a queue the moment it is ready: every page
// once, nearest to the current page first, or, with a demand (page_demand.h), the pages of the
// reader's window as it asks for them, for as long as the stream is followed.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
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
#include "shared/sys/clock.h"

namespace client::pdf {

// width × height pixels of r, g, b, a (straight alpha), rows from the top.
struct RgbaImage {
  uint32_t width = 0, height = 0;
  PixelBytes pixels;
  uint32_t reduced_by = 1;  // 1: as rendered; k: a copy reduced k times in each direction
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
  // A part of page `index` ahead of its whole image: `image` holds the pixels from (x, y) of the
  // page's full image of full_width × full_height, which follows as a Page.
  struct Part {
    size_t index = 0;
    uint32_t x = 0, y = 0;
    uint32_t full_width = 0, full_height = 0;
    RgbaImage image;
  };
  std::variant<Sizes, Page, Finished, Error, Part> value;
};

// Parts are cut on this grid of the full image (the GUI's tiles), with one pixel more on each side
// where the image goes on, so that each cell they cover comes with the border its tile needs.
inline constexpr uint32_t kPartGrid = 254;
struct PixelRect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};
// The pixels of a full_width × full_height image to render for the part (fractions) of a page:
// the grid cells it meets, each with its border.
PixelRect part_pixels(float x0, float y0, float x1, float y1, uint32_t full_width, uint32_t full_height);

// The page the user is on, shared with the streams (relaxed atomic: a stale value only
// changes the order of the remaining pages).
using CurrentPageCell = std::shared_ptr<std::atomic<size_t>>;
inline CurrentPageCell make_current_page_cell(size_t v = 0) { return std::make_shared<std::atomic<size_t>>(v); }

// Asks for the next frame; callable from any thread.
using RepaintHandle = std::function<void()>;

// What a stream tells its consumer besides messages: the instant it took the PDFium lock, read
// from the consumer's clock. The consumer measures the watchdog from that instant, whether or
// not a frame ran in between. It also counts the page bytes sent and not yet taken: a stream
// renders ahead of the frames by at most kQueuedPageBytes, so a large score at a high zoom never
// piles up rendered pages faster than the board turns them into textures. The limit holds also
// while another job waits for the library: the stream lets go of the lock between pages instead.
inline constexpr uint64_t kQueuedPageBytes = uint64_t(256) << 20;

class StreamWatch {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  void note_sent(uint64_t bytes) { queued_.fetch_add(bytes, std::memory_order_acq_rel); }
  void note_taken(uint64_t bytes) { queued_.fetch_sub(bytes, std::memory_order_acq_rel); }
  uint64_t queued() const { return queued_.load(std::memory_order_acquire); }
  void note_lock_taken(Instant at) { taken_.store(at.time_since_epoch().count(), std::memory_order_release); }
  std::optional<Instant> lock_taken() const {
    const auto v = taken_.load(std::memory_order_acquire);
    if (v == kNotYet) return std::nullopt;
    return Instant(Instant::duration(v));
  }

 private:
  static constexpr Instant::rep kNotYet = std::numeric_limits<Instant::rep>::min();
  std::atomic<Instant::rep> taken_{kNotYet};
  std::atomic<uint64_t> queued_{0};
};

class PageDemand;

using StreamBinder =
    std::function<shared::Result<platform::pdfium::Bound, platform::pdfium::BindError>(const platform::pdfium::BindHooks&)>;

// What a texture of w × h takes in a texture budget (the GUI may hold it as tiles); null:
// w × h × 4. Safe on any thread.
using TextureBytes = uint64_t (*)(uint32_t w, uint32_t h);

struct StreamOptions {
  StreamBinder bind;                    // default: list-first bind
  // Set: the pages the demand's window asks for, at their level, until the stream is let go.
  std::shared_ptr<PageDemand> demand;
  uint64_t lead_bytes = kQueuedPageBytes;  // with a watch: how far the stream runs ahead
  std::shared_ptr<StreamWatch> watch;   // told the instant the lock is taken
  std::shared_ptr<const shared::sys::Clock> clock;  // that instant's clock; default: the system's
  // With a demand: nothing is rendered until the demand is given a window (else the stream starts
  // with the current page's).
  bool await_window = false;
};

// Runs a whole stream on the calling thread. Returns the bind or open error without sending anything.
shared::Status<std::string> load_pdf_streaming(std::span<const uint8_t> bytes, const shared::Sender<PdfLoadMessage>& sender,
                                               const RepaintHandle& repaint, float scale, bool send_sizes,
                                               const CurrentPageCell& current_page_cell,
                                               const StreamOptions& options = {});

// Starts a detached stream thread that shares `bytes`.
void spawn_stream(std::shared_ptr<const std::vector<uint8_t>> bytes, shared::Sender<PdfLoadMessage> sender,
                  RepaintHandle repaint, float scale, bool send_sizes, CurrentPageCell cell, std::string error_prefix,
                  StreamOptions options = {});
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
