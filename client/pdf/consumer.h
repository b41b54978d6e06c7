#pragma once
// The interface-thread side of the page streams: one document slot and one add-pages preview
// slot, emptied without waiting once per frame into textures, the size list, toasts and crash reports.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
};

struct StreamSlot {
  shared::Receiver<PdfLoadMessage> rx;
  std::shared_ptr<StreamWatch> watch;
};

// The fields of the application object that the streams fill.
struct PageStreams {
  std::vector<PageSize> page_sizes;
  std::vector<TextureId> page_textures;
  std::optional<StreamSlot> pdf_rx;
  std::optional<StreamSlot> merge_preview_rx;
  std::shared_ptr<const std::vector<uint8_t>> pdf_data;  // null: no bytes held
  std::optional<std::chrono::steady_clock::time_point> load_started;
  // The document stream's page sizes have not arrived yet; set when it ended in a failure before.
  bool awaiting_sizes = false;
  bool load_failed = false;
  std::vector<TextureId> merge_previews;
  size_t merge_page_count = 0;
  std::vector<PageSize> merge_page_sizes;  // the preview stream's sizes (the tiles' proportions)
  std::optional<std::string> merge_error;
};

inline constexpr std::chrono::seconds kLoadWatchdog{10};

// Once per frame: the document slot first (with its watchdog), then the preview slot.
void pump_rasterised_pages(PageStreams& s, PageSink& sink, const shared::sys::Clock& clock);

// Starters. Each makes a new queue whose receiving end replaces the slot's (abandoning the old stream).
struct StreamStart {
  RepaintHandle repaint;
  StreamOptions options;  // watch and clock are filled in by the starter
};
// Opening a document: scale zoom × 2, sizes first, the application's cell.
void start_document_stream(PageStreams& s, std::vector<uint8_t> bytes, float zoom, CurrentPageCell cell,
                           std::shared_ptr<const shared::sys::Clock> clock, StreamStart start);
// A zoom change: no sizes; the held bytes, else the file at `document_path`.
void start_zoom_stream(PageStreams& s, float zoom, const std::string& document_path, CurrentPageCell cell,
                       std::shared_ptr<const shared::sys::Clock> clock, StreamStart start);
// The add-pages preview: scale 0.35, a cell of its own at 0, the bare error description.
void start_preview_stream(PageStreams& s, std::vector<uint8_t> bytes, StreamStart start);

inline constexpr const char* kDocumentErrorPrefix = "Pdfium Error: ";

}  // namespace client::pdf
