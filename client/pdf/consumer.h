#pragma once
// The interface-thread side of the page streams: one document slot and one add-pages preview
// slot, emptied without waiting once per frame into textures, the size list, toasts and crash reports.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/pdf/page_demand.h"
#include "client/pdf/page_window.h"
#include "client/pdf/stream.h"
#include "shared/channel.h"
#include "shared/sys/clock.h"

namespace client::pdf {

using TextureId = uint64_t;

// Textures, toasts and crash reports as the consumer needs them; the GUI provides the real one.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // Linear filtering for magnification and minification, edges clamped.
  virtual TextureId upload_texture(const std::string& name, RgbaImage image) = 0;
  virtual void release_texture(TextureId id) = 0;
  virtual void set_toast(const std::string& text, std::chrono::steady_clock::time_point at) = 0;
  virtual void report_crash(const std::string& text) = 0;
  // Asks for the next frame: page images are still waiting.
  virtual void request_frame() {}
  // An image too large for one frame's upload time goes up in bands: `begin_texture` makes its
  // texture with undefined contents (0: not possible, it then goes up whole), `write_rows`
  // fills `rows` rows from `y` over later frames. It replaces the page's texture once complete.
  virtual TextureId begin_texture(const std::string& name, const RgbaImage& image) {
    (void)name, (void)image;
    return 0;
  }
  virtual bool write_rows(TextureId id, const RgbaImage& image, uint32_t y, uint32_t rows) {
    (void)id, (void)image, (void)y, (void)rows;
    return false;
  }
  // Images the sink holds as tiles (`tile_count` above 0) always go up a tile at a time:
  // `begin_texture` makes the texture without tiles, `write_tile` makes and fills tile k.
  virtual size_t tile_count(const RgbaImage& image) {
    (void)image;
    return 0;
  }
  virtual bool write_tile(TextureId id, const RgbaImage& image, size_t k) {
    (void)id, (void)image, (void)k;
    return false;
  }
  // Tile k of a texture begun for an image, from `part` of that image whose top left pixel is
  // (x, y) of it; false when the part lacks the tile's pixels (or the write failed).
  virtual bool write_tile_part(TextureId id, const RgbaImage& part, uint32_t x, uint32_t y, size_t k) {
    (void)id, (void)part, (void)x, (void)y, (void)k;
    return false;
  }
};

// The tiles (row by row, kPartGrid pixels apart) of a width × height image whose pixels, border
// included, lie inside `part`.
std::vector<size_t> tiles_inside(const PixelRect& part, uint32_t width, uint32_t height);

struct StreamSlot {
  StreamSlot(shared::Receiver<PdfLoadMessage> r, std::shared_ptr<StreamWatch> w, std::shared_ptr<PageDemand> d = nullptr)
      : rx(std::move(r)), watch(std::move(w)), demand(std::move(d)) {}
  shared::Receiver<PdfLoadMessage> rx;
  std::shared_ptr<StreamWatch> watch;
  // Set for the document's streams: they render the pages of the window (page_window.h).
  std::shared_ptr<PageDemand> demand;
};

// The toast for pages a finished stream could not render (1-based numbers; none: empty).
std::string failed_pages_text(const std::vector<size_t>& pages);

// The fields of the application object that the streams fill.
struct PageStreams {
  std::vector<PageSize> page_sizes;
  std::vector<TextureId> page_textures;
  // What each page's texture is (none: a placeholder) and the stream it came from.
  std::vector<PageLevel> page_levels;
  std::vector<uint32_t> page_streams;
  uint32_t stream_number = 0;  // counts the document's streams
  // The board's view of the pages, written every frame, and the window of images kept for it.
  std::optional<PageView> view;
  std::vector<float> view_tops;  // each page's top in the view's layout, below the first page's
  PageWindow window;
  // The board holds its pages back (until a followed place lands): the document's stream is given
  // no window, so nothing is rendered for a view that is about to change.
  bool hold_view = false;
  CurrentPageCell page_cell;  // the document stream's current page, for the window before any view
  std::optional<StreamSlot> pdf_rx;
  std::optional<StreamSlot> merge_preview_rx;
  // Page images read from a queue and not yet made into textures (the frame's upload time ran
  // out); they belong to the slot's stream and go when it is replaced.
  std::deque<PdfLoadMessage::Page> pdf_pending;
  std::deque<PdfLoadMessage::Page> merge_pending;
  std::vector<bool> pdf_arrived;  // pages whose image the document's stream sent, to name those that failed
  std::vector<size_t> pdf_failed;  // pages (1-based) a window's stream could not render, not yet named
  // A page's next image while its tiles go up, drawn over the page's texture: first the tiles of
  // its part on screen, then the rest from its whole image. Texture 0: none.
  struct PageNext {
    TextureId texture = 0;
    uint32_t width = 0, height = 0;
    std::vector<bool> written;  // by tile
    bool shown = false;         // drawn once its first part's tiles are all up, never piece by piece
  };
  std::vector<PageNext> page_next;  // by page; empty until a part came
  // Parts read from the queue and the tiles of the first that are still to go up.
  std::deque<PdfLoadMessage::Part> pdf_parts;
  std::vector<size_t> part_tiles;
  size_t part_tiles_done = 0;
  // The page image going up in bands or tiles, its texture and the rows or tiles written so far.
  struct Staged {
    PdfLoadMessage::Page page;
    TextureId texture = 0;
    uint32_t rows_done = 0;
    size_t tiles = 0, tiles_done = 0;  // tiles: 0 when it goes in bands
    bool next = false;                 // the texture is the page's next image (page_next)
  };
  std::optional<Staged> pdf_staged;
  std::vector<TextureId> orphaned_textures;  // begun for a stream that was let go; released next frame
  double upload_ns_per_byte = 0.25;           // upload speed, learnt from each upload
  TextureBytes texture_bytes = nullptr;  // how the page-texture budget counts a texture (null: w × h × 4)
  std::shared_ptr<const std::vector<uint8_t>> pdf_data;  // null: no bytes held
  std::string document_name;  // the file's name in load-failure messages; empty: "PDF"
  std::optional<std::chrono::steady_clock::time_point> load_started;
  // The document stream's page sizes have not arrived yet; set when it ended in a failure before.
  bool awaiting_sizes = false;
  bool load_failed = false;
  std::vector<TextureId> merge_previews;
  std::vector<PageLevel> merge_levels;  // what each preview's texture is (none: a placeholder)
  size_t merge_page_count = 0;
  std::vector<PageSize> merge_page_sizes;  // the preview stream's sizes (the tiles' proportions)
  // The add-pages dialog's view of its strip, written every frame it is drawn: the tiles as a
  // column of 1 × 1 pages at `zoom` (a tile's width), `gap` apart, `top` the strip's scroll and
  // `height` its visible width. The preview stream keeps images for the window of this view.
  std::optional<PageView> merge_view;
  std::optional<std::string> merge_error;
};

inline constexpr std::chrono::seconds kLoadWatchdog{10};
// How far a document's stream renders ahead of the uploads: about one page at the highest zoom, so
// the next page is ready when one is in, and a window's worth never waits in memory at once.
inline constexpr uint64_t kWindowLeadBytes = uint64_t(64) << 20;
// Upload time a frame spends on page images, read from the clock around each upload.
inline constexpr std::chrono::microseconds kFrameUploadBudget{4000};

// Once per frame: the document slot first (with its watchdog), then the preview slot. Every
// waiting message is read at once (sizes, the end and errors take effect now); a stream with a
// demand is given the window of its view, and images outside it are freed or dropped; page
// images then become textures nearest-first until the frame's upload time is spent, the rest in
// later frames.
void pump_rasterised_pages(PageStreams& s, PageSink& sink, const shared::sys::Clock& clock);

// Whether the document's pages are still arriving: images not yet uploaded, or a stream followed
// that has pages of its window still to render or to deliver.
bool document_pages_arriving(const PageStreams& s);
// Stops following the document's stream: its queue and waiting images are freed off the
// interface thread.
void drop_document_stream(PageStreams& s);
// The document ends: its stream is dropped and every page texture it holds is let go, to be
// released by the next frame.
void drop_document_pages(PageStreams& s);
// Waits for the threads still freeing dropped queues and images: none of them outlives the app.
void finish_freeing();
// Releases the textures let go of; every frame does, on any screen.
void release_orphaned_textures(PageStreams& s, PageSink& sink);

// Starters. Each makes a new queue whose receiving end replaces the slot's (abandoning the old stream).
struct StreamStart {
  RepaintHandle repaint;
  StreamOptions options;  // watch and clock are filled in by the starter
};
// Opening a document: scale zoom × 2, sizes first, the application's cell; the pages of the window
// (before the board's first view, those of the current page, unless the board holds its pages back).
void start_document_stream(PageStreams& s, std::vector<uint8_t> bytes, float zoom, CurrentPageCell cell,
                           std::shared_ptr<const shared::sys::Clock> clock, StreamStart start);
// A zoom change: sizes only while the first load's have not come; the held bytes, else the file at
// `document_path`; the pages of the window.
void start_zoom_stream(PageStreams& s, float zoom, const std::string& document_path, CurrentPageCell cell,
                       std::shared_ptr<const shared::sys::Clock> clock, StreamStart start);
// The add-pages preview: scale 0.35, a cell of its own at 0, the bare error description; the
// pages of the window of the strip's view.
void start_preview_stream(PageStreams& s, std::vector<uint8_t> bytes, StreamStart start);

inline constexpr const char* kDocumentErrorPrefix = "Pdfium Error: ";

}  // namespace client::pdf
