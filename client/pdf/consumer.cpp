#include "client/pdf/consumer.h"

#include <utility>

namespace client::pdf {
namespace {

RgbaImage white_pixel() {
  RgbaImage img;
  img.width = img.height = 1;
  img.pixels = {255, 255, 255, 255};
  return img;
}

void release_all(std::vector<TextureId>& list, PageSink& sink) {
  for (TextureId t : list) sink.release_texture(t);
  list.clear();
}

void pump_document(PageStreams& s, PageSink& sink, const shared::sys::Clock& clock) {
  if (!s.pdf_rx) return;
  const auto now = clock.steady_now();
  if (s.load_started) {
    // Waiting for another job's PDFium lock is not hanging: with a watch, the 10 s run from the
    // instant the stream took the lock, and not at all before.
    std::optional<std::chrono::steady_clock::time_point> since = s.load_started;
    if (s.pdf_rx->watch) {
      since = s.pdf_rx->watch->lock_taken();
      if (since && *since < *s.load_started) since = s.load_started;
    }
    if (since && now - *since > kLoadWatchdog) {
      sink.report_crash("PDF Load Error: Worker thread hung (Gatekeeper block or infinite loop).");
      s.pdf_rx.reset();
      s.pdf_data.reset();
      s.load_failed = std::exchange(s.awaiting_sizes, false);
      s.load_started.reset();
      sink.set_toast("Failed to load PDF: thread hung (possibly blocked by macOS Gatekeeper)", now);
      return;
    }
  }
  while (s.pdf_rx) {
    PdfLoadMessage msg;
    const shared::RecvStatus st = s.pdf_rx->rx.try_recv(msg);
    if (st == shared::RecvStatus::Empty) return;
    if (st == shared::RecvStatus::Disconnected) {
      sink.report_crash("PDF Load Error: Worker thread panicked and disconnected.");
      s.pdf_rx.reset();
      s.pdf_data.reset();
      s.load_failed = std::exchange(s.awaiting_sizes, false);
      s.load_started.reset();
      sink.set_toast("Failed to load PDF: thread panicked", now);
      return;
    }
    if (auto* sizes = std::get_if<PdfLoadMessage::Sizes>(&msg.value)) {
      s.load_started.reset();
      s.awaiting_sizes = false;
      s.page_sizes = std::move(sizes->sizes);
      release_all(s.page_textures, sink);
      for (size_t i = 0; i < s.page_sizes.size(); ++i)
        s.page_textures.push_back(sink.upload_texture("pdf_page_" + std::to_string(i) + "_ph", white_pixel()));
    } else if (auto* page = std::get_if<PdfLoadMessage::Page>(&msg.value)) {
      s.load_started.reset();
      if (s.pdf_rx->watch) s.pdf_rx->watch->note_taken(page->image.pixels.size());
      if (page->index < s.page_textures.size()) {
        // A texture that cannot be made leaves the page what it had.
        if (TextureId t = sink.upload_texture("pdf_page_" + std::to_string(page->index), std::move(page->image))) {
          sink.release_texture(s.page_textures[page->index]);
          s.page_textures[page->index] = t;
        }
      }
    } else if (std::holds_alternative<PdfLoadMessage::Finished>(msg.value)) {
      s.pdf_rx.reset();
    } else if (auto* err = std::get_if<PdfLoadMessage::Error>(&msg.value)) {
      sink.report_crash("PDF Load Error: " + err->text);
      s.pdf_rx.reset();
      s.pdf_data.reset();
      s.load_failed = std::exchange(s.awaiting_sizes, false);
      sink.set_toast("Failed to load PDF: " + err->text, now);
    }
  }
}

void pump_preview(PageStreams& s, PageSink& sink) {
  while (s.merge_preview_rx) {
    PdfLoadMessage msg;
    const shared::RecvStatus st = s.merge_preview_rx->rx.try_recv(msg);
    if (st == shared::RecvStatus::Empty) return;
    if (st == shared::RecvStatus::Disconnected) {
      s.merge_preview_rx.reset();
      return;
    }
    if (auto* sizes = std::get_if<PdfLoadMessage::Sizes>(&msg.value)) {
      s.merge_page_count = sizes->sizes.size();
      s.merge_page_sizes = sizes->sizes;
      release_all(s.merge_previews, sink);
      for (size_t i = 0; i < s.merge_page_count; ++i)
        s.merge_previews.push_back(sink.upload_texture("merge_preview_" + std::to_string(i) + "_ph", white_pixel()));
    } else if (auto* page = std::get_if<PdfLoadMessage::Page>(&msg.value)) {
      if (s.merge_preview_rx->watch) s.merge_preview_rx->watch->note_taken(page->image.pixels.size());
      if (page->index < s.merge_previews.size()) {
        if (TextureId t = sink.upload_texture("merge_preview_" + std::to_string(page->index), std::move(page->image))) {
          sink.release_texture(s.merge_previews[page->index]);
          s.merge_previews[page->index] = t;
        }
      }
    } else if (std::holds_alternative<PdfLoadMessage::Finished>(msg.value)) {
      s.merge_preview_rx.reset();
    } else if (auto* err = std::get_if<PdfLoadMessage::Error>(&msg.value)) {
      s.merge_preview_rx.reset();
      s.merge_error = "Could not read that PDF: " + err->text;
    }
  }
}

StreamSlot new_slot(shared::Sender<PdfLoadMessage>& tx_out, StreamStart& start,
                    std::shared_ptr<const shared::sys::Clock> clock) {
  auto [tx, rx] = shared::channel<PdfLoadMessage>();
  tx_out = std::move(tx);
  auto watch = std::make_shared<StreamWatch>();
  start.options.watch = watch;
  start.options.clock = std::move(clock);
  return StreamSlot{std::move(rx), std::move(watch)};
}

}  // namespace

void pump_rasterised_pages(PageStreams& s, PageSink& sink, const shared::sys::Clock& clock) {
  pump_document(s, sink, clock);
  pump_preview(s, sink);
}

void start_document_stream(PageStreams& s, std::vector<uint8_t> bytes, float zoom, CurrentPageCell cell,
                           std::shared_ptr<const shared::sys::Clock> clock, StreamStart start) {
  shared::Sender<PdfLoadMessage> tx;
  s.load_started = clock->steady_now();
  s.awaiting_sizes = true;
  s.load_failed = false;
  s.pdf_rx = new_slot(tx, start, std::move(clock));
  s.pdf_data = std::make_shared<const std::vector<uint8_t>>(bytes);
  spawn_stream(std::move(bytes), std::move(tx), std::move(start.repaint), zoom * 2.f, true, std::move(cell),
               kDocumentErrorPrefix, std::move(start.options));
}

void start_zoom_stream(PageStreams& s, float zoom, const std::string& document_path, CurrentPageCell cell,
                       std::shared_ptr<const shared::sys::Clock> clock, StreamStart start) {
  shared::Sender<PdfLoadMessage> tx;
  s.load_started = clock->steady_now();
  s.pdf_rx = new_slot(tx, start, std::move(clock));
  if (s.pdf_data) {
    spawn_stream(std::vector<uint8_t>(*s.pdf_data), std::move(tx), std::move(start.repaint), zoom * 2.f, false,
                 std::move(cell), kDocumentErrorPrefix, std::move(start.options));
  } else {
    spawn_stream_from_file(document_path, std::move(tx), std::move(start.repaint), zoom * 2.f, false, std::move(cell),
                           kDocumentErrorPrefix, std::move(start.options));
  }
}

void start_preview_stream(PageStreams& s, std::vector<uint8_t> bytes, StreamStart start) {
  shared::Sender<PdfLoadMessage> tx;
  s.merge_preview_rx = new_slot(tx, start, nullptr);
  spawn_stream(std::move(bytes), std::move(tx), std::move(start.repaint), 0.35f, true, make_current_page_cell(0), "",
               std::move(start.options));
}

}  // namespace client::pdf
