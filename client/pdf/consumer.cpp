#include "client/pdf/consumer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace client::pdf {
namespace {

using Duration = std::chrono::steady_clock::duration;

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

// The threads freeing what was let go, each with its end; joined once ended, or all by
// finish_freeing. Never destroyed: a thread may end after every other static.
struct Freeing {
  std::mutex m;
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> threads;
};
Freeing& freeing() {
  static Freeing* f = new Freeing;
  return *f;
}

// Queues and images that are let go are freed on a thread of their own: hundreds of megabytes
// of page images must not stall the frame that closes or replaces a document.
template <class... T>
void free_elsewhere(T&&... things) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::thread> done;
  {
    Freeing& f = freeing();
    std::lock_guard lk(f.m);
    std::erase_if(f.threads, [&](auto& t) {
      if (!t.second->load(std::memory_order_acquire)) return false;
      done.push_back(std::move(t.first));
      return true;
    });
    try {
      f.threads.emplace_back(std::thread([ended, ... held = std::move(things)]() mutable {
                               { auto gone = std::tuple(std::move(held)...); }
                               ended->store(true, std::memory_order_release);
                             }),
                             ended);
    } catch (const std::system_error&) {
      // No thread: they are freed here.
    }
  }
  for (auto& t : done) t.join();  // each has ended its work
}

// What one frame may still spend on uploads, and the upload speed learnt from earlier frames.
struct UploadTime {
  const shared::sys::Clock& clock;
  double& ns_per_byte;
  Duration spent{0}, longest{0};
  int taken = 0;
  // One image always goes, so a frame slower than the budget still makes progress.
  bool left() const { return taken == 0 || spent + longest <= kFrameUploadBudget; }
  Duration remaining() const { return spent < kFrameUploadBudget ? kFrameUploadBudget - spent : Duration{0}; }
  Duration predicted(size_t bytes) const { return Duration(int64_t(ns_per_byte * double(bytes))); }
  template <class F>
  auto measure(size_t bytes, F&& upload) {
    const auto t0 = clock.steady_now();
    auto r = upload();
    const Duration d = clock.steady_now() - t0;
    spent += d;
    longest = std::max(longest, d);
    ++taken;
    if (bytes > 4096) {
      const double v = double(d.count()) / double(bytes);
      ns_per_byte = v > ns_per_byte ? v : (3 * ns_per_byte + v) / 4;  // slower at once, faster slowly
    }
    return r;
  }
};

// The image of one page replaces the page's texture; one that cannot be made leaves what it had.
bool put_page(std::vector<TextureId>& list, const char* prefix, PdfLoadMessage::Page& page, PageSink& sink,
              UploadTime& time) {
  if (page.index >= list.size()) return false;
  const size_t bytes = page.image.pixels.size();
  const TextureId t = time.measure(
      bytes, [&] { return sink.upload_texture(prefix + std::to_string(page.index), std::move(page.image)); });
  if (!t) return false;
  sink.release_texture(list[page.index]);
  list[page.index] = t;
  return true;
}

PageLevel level_of(const RgbaImage& img) { return img.reduced_by > 1 ? PageLevel::Reduced : PageLevel::Full; }

// The document's page `index` now shows an image of `level` from the current stream.
void note_held(PageStreams& s, size_t index, PageLevel level) {
  if (s.page_levels.size() < s.page_textures.size()) {
    s.page_levels.resize(s.page_textures.size(), PageLevel::None);
    s.page_streams.resize(s.page_textures.size(), 0);
  }
  if (index >= s.page_levels.size()) return;
  s.page_levels[index] = level;
  s.page_streams[index] = s.stream_number;
}

// What the consumer holds of the current stream's image of `index`.
PageLevel held_from_stream(const PageStreams& s, size_t index) {
  if (index >= s.page_levels.size() || s.page_streams[index] != s.stream_number) return PageLevel::None;
  return s.page_levels[index];
}

// Writes the tiles of the staged image while the frame's upload time lasts; false: more to come,
// true: complete.
// `written`: the tiles of the page's next image that its part already gave (skipped, and marked
// as they go up).
bool write_staged_tiles(PageStreams::Staged& st, PageSink& sink, UploadTime& time, bool& failed,
                        std::vector<bool>* written) {
  while (st.tiles_done < st.tiles) {
    const size_t k = st.tiles_done;
    if (written && k < written->size() && (*written)[k]) {
      ++st.tiles_done;
      continue;
    }
    if (!time.left()) return false;
    // Tiles are not counted in the upload speed: a new one costs far more than a reused one.
    if (!time.measure(0, [&] { return sink.write_tile(st.texture, st.page.image, k); })) {
      failed = true;
      return true;
    }
    if (written && k < written->size()) (*written)[k] = true;
    ++st.tiles_done;
  }
  return true;
}

// Page `index`'s next image, when it has one.
PageStreams::PageNext* next_of(PageStreams& s, size_t index) {
  return index < s.page_next.size() && s.page_next[index].texture ? &s.page_next[index] : nullptr;
}

// The page's image came another way: a next image begun for it goes.
void drop_next(PageStreams& s, PageSink& sink, size_t index) {
  if (PageStreams::PageNext* n = next_of(s, index)) {
    sink.release_texture(n->texture);
    *n = {};
  }
}

// Page `index`'s next image for an image of w × h, begun when it has none; null when the image
// is not held as tiles, or the page's next image has another size and is going up.
PageStreams::PageNext* next_for(PageStreams& s, PageSink& sink, size_t index, uint32_t w, uint32_t h) {
  if (index >= s.page_textures.size()) return nullptr;
  if (s.page_next.size() < s.page_textures.size()) s.page_next.resize(s.page_textures.size());
  PageStreams::PageNext& n = s.page_next[index];
  if (n.texture && (n.width != w || n.height != h)) {
    if (s.pdf_staged && s.pdf_staged->next && s.pdf_staged->page.index == index) return nullptr;
    sink.release_texture(n.texture);
    n = {};
  }
  if (!n.texture) {
    RgbaImage shape;
    shape.width = w;
    shape.height = h;
    const size_t tiles = sink.tile_count(shape);
    if (!tiles) return nullptr;
    const TextureId t = sink.begin_texture("pdf_page_" + std::to_string(index), shape);
    if (!t) return nullptr;
    n = {t, w, h, std::vector<bool>(tiles, false)};
  }
  return &n;
}

// The parts waiting, tile by tile, into their pages' next images; a part of a page that holds its
// full image from this stream already, or that cannot be held as tiles, is dropped.
void upload_parts(PageStreams& s, PageSink& sink, UploadTime& time) {
  while (!s.pdf_parts.empty() && time.left()) {
    PdfLoadMessage::Part& part = s.pdf_parts.front();
    PageStreams::PageNext* n = nullptr;
    if (held_from_stream(s, part.index) < PageLevel::Full)
      n = next_for(s, sink, part.index, part.full_width, part.full_height);
    if (n && s.part_tiles.empty())
      s.part_tiles = tiles_inside({part.x, part.y, part.image.width, part.image.height}, n->width, n->height);
    while (n && s.part_tiles_done < s.part_tiles.size()) {
      const size_t k = s.part_tiles[s.part_tiles_done];
      if (k < n->written.size() && !n->written[k]) {
        if (!time.left()) return;
        if (time.measure(0, [&] { return sink.write_tile_part(n->texture, part.image, part.x, part.y, k); }))
          n->written[k] = true;
      }
      ++s.part_tiles_done;
    }
    if (n) n->shown = true;
    if (s.pdf_rx && s.pdf_rx->watch) s.pdf_rx->watch->note_taken(part.image.pixels.size());
    s.pdf_parts.pop_front();
    s.part_tiles.clear();
    s.part_tiles_done = 0;
  }
}

// Writes the next band (or the next tiles) of the staged image; true once it is complete (or
// given up).
bool continue_staged(PageStreams& s, PageSink& sink, UploadTime& time) {
  auto& st = *s.pdf_staged;
  const RgbaImage& img = st.page.image;
  bool failed = false;
  PageStreams::PageNext* next = st.next ? next_of(s, st.page.index) : nullptr;
  if (st.tiles) {
    if (!write_staged_tiles(st, sink, time, failed, next ? &next->written : nullptr)) return false;
  } else {
    const size_t row_bytes = size_t(img.width) * 4;
    const double fit = double(time.remaining().count()) / (std::max(s.upload_ns_per_byte, 1e-6) * double(row_bytes));
    const uint32_t rows =
        std::min<uint32_t>(img.height - st.rows_done, std::max<uint32_t>(8, uint32_t(std::min(fit, 1e9))));
    failed = !time.measure(size_t(rows) * row_bytes, [&] { return sink.write_rows(st.texture, img, st.rows_done, rows); });
    if (!failed) st.rows_done += rows;
    if (!failed && st.rows_done < img.height) return false;
  }
  if (next) *next = {};  // its texture now is the page's, or goes
  if (failed) {
    sink.release_texture(st.texture);
    return true;
  }
  const size_t index = st.page.index;
  if (index < s.page_textures.size()) {
    sink.release_texture(s.page_textures[index]);
    s.page_textures[index] = st.texture;
    note_held(s, index, level_of(img));
    if (!st.next) drop_next(s, sink, index);
  } else {
    sink.release_texture(st.texture);
  }
  return true;
}

// The document's waiting images within the frame's upload time, in the order they came.
void upload_document_pages(PageStreams& s, PageSink& sink, UploadTime& time) {
  upload_parts(s, sink, time);  // what the reader waits for, first
  auto taken = [&](size_t bytes) {
    if (s.pdf_rx && s.pdf_rx->watch) s.pdf_rx->watch->note_taken(bytes);
  };
  while (time.left()) {
    if (s.pdf_staged) {
      if (time.taken > 0 && time.remaining() <= Duration{0}) return;
      if (!continue_staged(s, sink, time)) return;
      taken(s.pdf_staged->page.image.pixels.size());
      s.pdf_staged.reset();
      continue;
    }
    if (s.pdf_pending.empty()) return;
    PdfLoadMessage::Page& next = s.pdf_pending.front();
    const size_t bytes = next.image.pixels.size();
    const size_t tiles = sink.tile_count(next.image);
    const Duration predicted = tiles ? Duration{0} : time.predicted(bytes);
    if (time.taken > 0 && predicted > time.remaining()) return;  // the next frame has room
    PdfLoadMessage::Page page = std::move(next);
    s.pdf_pending.pop_front();
    if ((tiles || predicted > kFrameUploadBudget) && page.index < s.page_textures.size()) {
      // A page whose part on screen came first fills the rest of that image, shown as it goes up.
      if (tiles && next_of(s, page.index) && level_of(page.image) == PageLevel::Full) {
        if (PageStreams::PageNext* n = next_for(s, sink, page.index, page.image.width, page.image.height)) {
          const TextureId t = n->texture;
          s.pdf_staged = PageStreams::Staged{std::move(page), t, 0, tiles, 0, true};
          continue;
        }
      }
      // Tiles one by one, or more than a whole frame's share in bands, over the next frames.
      const std::string name = "pdf_page_" + std::to_string(page.index);
      if (const TextureId t = sink.begin_texture(name, page.image)) {
        s.pdf_staged = PageStreams::Staged{std::move(page), t, 0, tiles, 0};
        continue;
      }
    }
    const PageLevel level = level_of(page.image);
    if (put_page(s.page_textures, "pdf_page_", page, sink, time)) {
      note_held(s, page.index, level);
      drop_next(s, sink, page.index);
    }
    taken(bytes);
  }
}

// Pages a window's stream could not render are named once the window's other pages are in, as a
// finished stream names its failures.
void name_failures(PageStreams& s, PageDemand& demand, PageSink& sink, std::chrono::steady_clock::time_point now) {
  for (size_t page : demand.take_failures()) s.pdf_failed.push_back(page + 1);
  if (!s.pdf_failed.empty() && demand.settled()) {
    sink.set_toast(failed_pages_text(s.pdf_failed), now);
    s.pdf_failed.clear();
  }
}

// The window of the board's last view, once it has shown the pages the sizes give.
std::optional<PageWindow> view_window(const PageStreams& s) {
  const size_t n = s.page_textures.size();
  if (n == 0 || !s.view || s.page_sizes.size() < n) return std::nullopt;
  PageWindow w = page_window(std::span<const PageSize>(s.page_sizes.data(), n), *s.view, s.view_tops);
  w.scale_cap = s.view->zoom * 2.f;
  return w;
}

// The window of the board's view goes to the document's stream; what lies outside it is let go:
// textures beyond their page's level become placeholders, and waiting images are dropped. Only
// while the document's stream renders for a window and the board has shown a view (before, the
// stream keeps to the current page, and while the board holds its pages back, to nothing new).
void keep_window(PageStreams& s, PageSink& sink, std::chrono::steady_clock::time_point now) {
  if (!s.pdf_rx || !s.pdf_rx->demand) return;
  PageDemand& demand = *s.pdf_rx->demand;
  const size_t n = s.page_textures.size();
  const auto window = s.hold_view ? std::nullopt : view_window(s);
  if (!window) {
    // No view yet: the current page and its neighbours, unless the board holds its pages back.
    if (!s.hold_view && n > 0 && !demand.has_window())
      demand.seed_window(page_window_at(s.page_cell ? s.page_cell->load(std::memory_order_relaxed) : 0, n));
    return name_failures(s, demand, sink, now);
  }
  s.window = *window;
  demand.set_window(s.window);
  auto taken = [&](size_t bytes) {
    if (s.pdf_rx->watch) s.pdf_rx->watch->note_taken(bytes);
  };
  for (size_t i = 0; i < std::min(n, s.page_levels.size()); ++i) {
    if (s.page_levels[i] <= s.window.level(i)) continue;
    const bool mine = s.page_streams[i] == s.stream_number;
    sink.release_texture(s.page_textures[i]);
    s.page_textures[i] = sink.upload_texture("pdf_page_" + std::to_string(i) + "_ph", white_pixel());
    s.page_levels[i] = PageLevel::None;
    if (mine) demand.lower(i, PageLevel::None);
  }
  std::deque<PdfLoadMessage::Page> dropped;
  for (auto it = s.pdf_pending.begin(); it != s.pdf_pending.end();) {
    if (level_of(it->image) <= s.window.level(it->index)) {
      ++it;
      continue;
    }
    taken(it->image.pixels.size());
    demand.lower(it->index, held_from_stream(s, it->index));
    dropped.push_back(std::move(*it));
    it = s.pdf_pending.erase(it);
  }
  if (s.pdf_staged && level_of(s.pdf_staged->page.image) > s.window.level(s.pdf_staged->page.index)) {
    const size_t index = s.pdf_staged->page.index;
    if (s.pdf_staged->next) s.page_next[index] = {};  // its texture goes here
    sink.release_texture(s.pdf_staged->texture);
    taken(s.pdf_staged->page.image.pixels.size());
    dropped.push_back(std::move(s.pdf_staged->page));
    s.pdf_staged.reset();
    demand.lower(index, held_from_stream(s, index));
  }
  if (!dropped.empty()) free_elsewhere(std::move(dropped));
  // Parts of pages no longer wanted at full resolution, and their next images.
  for (size_t i = 0; i < s.page_next.size(); ++i) {
    if (!s.page_next[i].texture || s.window.level(i) == PageLevel::Full) continue;
    sink.release_texture(s.page_next[i].texture);
    s.page_next[i] = {};
  }
  for (size_t k = 0; k < s.pdf_parts.size();) {
    if (s.window.level(s.pdf_parts[k].index) == PageLevel::Full) {
      ++k;
      continue;
    }
    taken(s.pdf_parts[k].image.pixels.size());
    demand.lower(s.pdf_parts[k].index, held_from_stream(s, s.pdf_parts[k].index));
    if (k == 0) s.part_tiles.clear(), s.part_tiles_done = 0;
    s.pdf_parts.erase(s.pdf_parts.begin() + std::ptrdiff_t(k));
  }
  name_failures(s, demand, sink, now);
}

void drop_document(PageStreams& s) {
  drop_document_stream(s);
  s.pdf_data.reset();
}

// "Failed to load song.pdf: " and why, without the stream's and PDFium's own leads.
std::string load_failure_text(const PageStreams& s, std::string_view why) {
  if (why.starts_with(kDocumentErrorPrefix)) why.remove_prefix(std::string_view(kDocumentErrorPrefix).size());
  if (why.starts_with(platform::pdfium::kOpenErrorLead)) why.remove_prefix(platform::pdfium::kOpenErrorLead.size());
  return "Failed to load " + (s.document_name.empty() ? std::string("PDF") : s.document_name) + ": " + std::string(why);
}

// Reads every waiting message of the document slot.
void read_document_queue(PageStreams& s, PageSink& sink, std::chrono::steady_clock::time_point now) {
  while (s.pdf_rx) {
    PdfLoadMessage msg;
    const shared::RecvStatus st = s.pdf_rx->rx.try_recv(msg);
    if (st == shared::RecvStatus::Empty) return;
    if (st == shared::RecvStatus::Disconnected) {
      sink.report_crash("PDF Load Error: Worker thread panicked and disconnected.");
      s.load_failed = std::exchange(s.awaiting_sizes, false);
      drop_document(s);
      s.load_started.reset();
      sink.set_toast(load_failure_text(s, "thread panicked"), now);
      return;
    }
    if (auto* sizes = std::get_if<PdfLoadMessage::Sizes>(&msg.value)) {
      s.load_started.reset();
      s.awaiting_sizes = false;
      s.page_sizes = std::move(sizes->sizes);
      s.pdf_arrived.clear();
      release_all(s.page_textures, sink);
      for (size_t i = 0; i < s.page_sizes.size(); ++i)
        s.page_textures.push_back(sink.upload_texture("pdf_page_" + std::to_string(i) + "_ph", white_pixel()));
      s.page_levels.assign(s.page_textures.size(), PageLevel::None);
      s.page_streams.assign(s.page_textures.size(), 0);
      s.view.reset();  // the board shows the new pages from the next frame
    } else if (auto* page = std::get_if<PdfLoadMessage::Page>(&msg.value)) {
      s.load_started.reset();
      auto& arrived = s.pdf_arrived;
      if (page->index < s.page_textures.size()) {
        arrived.resize(s.page_textures.size());
        arrived[page->index] = true;
      }
      s.pdf_pending.push_back(std::move(*page));
    } else if (auto* part = std::get_if<PdfLoadMessage::Part>(&msg.value)) {
      s.load_started.reset();
      s.pdf_parts.push_back(std::move(*part));
    } else if (std::holds_alternative<PdfLoadMessage::Finished>(msg.value)) {
      // Pages that never came failed to render: they keep their placeholders, and the toast names them.
      // (A window's stream names its failures as they come.)
      std::vector<size_t> failed;
      const auto& arrived = s.pdf_arrived;
      for (size_t i = 0; i < s.page_textures.size() && !s.pdf_rx->demand; ++i)
        if (i >= arrived.size() || !arrived[i]) failed.push_back(i + 1);
      if (!failed.empty()) sink.set_toast(failed_pages_text(failed), now);
      s.pdf_rx.reset();  // the images already read still go up
    } else if (auto* err = std::get_if<PdfLoadMessage::Error>(&msg.value)) {
      sink.report_crash("PDF Load Error: " + err->text);
      s.load_failed = std::exchange(s.awaiting_sizes, false);
      drop_document(s);
      sink.set_toast(load_failure_text(s, err->text), now);
    }
  }
}

void pump_document(PageStreams& s, PageSink& sink, const shared::sys::Clock& clock, UploadTime& time) {
  const auto now = clock.steady_now();
  read_document_queue(s, sink, now);
  // A stream whose window holds nothing more to render is alive, if idle.
  if (s.pdf_rx && s.pdf_rx->demand && s.load_started && s.pdf_rx->demand->settled()) s.load_started.reset();
  if (s.pdf_rx && s.load_started) {
    // Nothing has come yet. Waiting for another job's PDFium lock is not hanging: with a watch,
    // the 10 s run from the instant the stream took the lock, and not at all before.
    std::optional<std::chrono::steady_clock::time_point> since = s.load_started;
    if (s.pdf_rx->watch) {
      since = s.pdf_rx->watch->lock_taken();
      if (since && *since < *s.load_started) since = s.load_started;
    }
    if (since && now - *since > kLoadWatchdog) {
      sink.report_crash("PDF Load Error: Worker thread hung (Gatekeeper block or infinite loop).");
      s.load_failed = std::exchange(s.awaiting_sizes, false);
      drop_document(s);
      s.load_started.reset();
      sink.set_toast(load_failure_text(s, "thread hung (possibly blocked by macOS Gatekeeper)"), now);
      return;
    }
  }
  keep_window(s, sink, now);
  upload_document_pages(s, sink, time);
}

// The preview stream is given the window of the strip's view (its tiles as a column of pages);
// previews beyond their level in it become placeholders, and waiting images outside it are dropped.
void keep_preview_window(PageStreams& s, PageSink& sink) {
  if (!s.merge_preview_rx || !s.merge_preview_rx->demand || !s.merge_view) return;
  const size_t n = s.merge_previews.size();
  if (n == 0 || s.merge_levels.size() != n) return;
  PageDemand& demand = *s.merge_preview_rx->demand;
  const std::vector<PageSize> tiles(n, PageSize{1, 1});
  PageWindow w = page_window(tiles, *s.merge_view);
  w.view_parts.clear();  // previews come whole
  demand.set_window(w);
  for (size_t i = 0; i < n; ++i) {
    if (s.merge_levels[i] <= w.level(i)) continue;
    sink.release_texture(s.merge_previews[i]);
    s.merge_previews[i] = sink.upload_texture("merge_preview_" + std::to_string(i) + "_ph", white_pixel());
    s.merge_levels[i] = PageLevel::None;
    demand.lower(i, PageLevel::None);
  }
  const auto& watch = s.merge_preview_rx->watch;
  for (auto it = s.merge_pending.begin(); it != s.merge_pending.end();) {
    if (level_of(it->image) <= w.level(it->index)) {
      ++it;
      continue;
    }
    if (watch) watch->note_taken(it->image.pixels.size());
    demand.lower(it->index, it->index < n ? s.merge_levels[it->index] : PageLevel::None);
    it = s.merge_pending.erase(it);
  }
}

void pump_preview(PageStreams& s, PageSink& sink, UploadTime& time) {
  while (s.merge_preview_rx) {
    PdfLoadMessage msg;
    const shared::RecvStatus st = s.merge_preview_rx->rx.try_recv(msg);
    if (st == shared::RecvStatus::Empty) break;
    if (st == shared::RecvStatus::Disconnected) {
      s.merge_preview_rx.reset();
      break;
    }
    if (auto* sizes = std::get_if<PdfLoadMessage::Sizes>(&msg.value)) {
      s.merge_page_count = sizes->sizes.size();
      s.merge_page_sizes = sizes->sizes;
      release_all(s.merge_previews, sink);
      s.merge_pending.clear();
      for (size_t i = 0; i < s.merge_page_count; ++i)
        s.merge_previews.push_back(sink.upload_texture("merge_preview_" + std::to_string(i) + "_ph", white_pixel()));
      s.merge_levels.assign(s.merge_page_count, PageLevel::None);
    } else if (auto* page = std::get_if<PdfLoadMessage::Page>(&msg.value)) {
      s.merge_pending.push_back(std::move(*page));
    } else if (std::holds_alternative<PdfLoadMessage::Finished>(msg.value)) {
      s.merge_preview_rx.reset();
    } else if (auto* err = std::get_if<PdfLoadMessage::Error>(&msg.value)) {
      s.merge_preview_rx.reset();
      s.merge_pending.clear();
      s.merge_error = "Could not read that PDF: " + err->text;
    }
  }
  keep_preview_window(s, sink);
  while (!s.merge_pending.empty() && time.left()) {
    PdfLoadMessage::Page page = std::move(s.merge_pending.front());
    s.merge_pending.pop_front();
    const size_t bytes = page.image.pixels.size();
    const PageLevel level = level_of(page.image);
    if (put_page(s.merge_previews, "merge_preview_", page, sink, time) && page.index < s.merge_levels.size())
      s.merge_levels[page.index] = level;
    if (s.merge_preview_rx && s.merge_preview_rx->watch) s.merge_preview_rx->watch->note_taken(bytes);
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

std::string failed_pages_text(const std::vector<size_t>& pages) {
  if (pages.empty()) return "";
  if (pages.size() == 1) return "Could not render page " + std::to_string(pages[0]);
  constexpr size_t kNamed = 5;
  std::string t = "Could not render pages ";
  const size_t named = std::min(pages.size(), kNamed);
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) t += i + 1 == named && pages.size() == named ? " and " : ", ";
    t += std::to_string(pages[i]);
  }
  if (pages.size() > named) t += " and " + std::to_string(pages.size() - named) + " more";
  return t;
}

void release_orphaned_textures(PageStreams& s, PageSink& sink) { release_all(s.orphaned_textures, sink); }

void pump_rasterised_pages(PageStreams& s, PageSink& sink, const shared::sys::Clock& clock) {
  release_orphaned_textures(s, sink);
  UploadTime time{clock, s.upload_ns_per_byte};
  pump_document(s, sink, clock, time);
  pump_preview(s, sink, time);
  if (!s.pdf_pending.empty() || !s.pdf_parts.empty() || s.pdf_staged || !s.merge_pending.empty()) sink.request_frame();
}

std::vector<size_t> tiles_inside(const PixelRect& part, uint32_t w, uint32_t h) {
  std::vector<size_t> out;
  if (w == 0 || h == 0) return out;
  const uint32_t cols = (w + kPartGrid - 1) / kPartGrid, rows = (h + kPartGrid - 1) / kPartGrid;
  // Cell c of an axis of n pixels needs [c·grid − 1, (c + 1)·grid + 1) within the image.
  auto inside = [](uint32_t c, uint32_t n, uint32_t lo, uint32_t len) {
    const uint32_t a = c * kPartGrid, b = std::min(n, a + kPartGrid);
    return (a ? a - 1 : 0) >= lo && uint64_t(std::min(n, b + 1)) <= uint64_t(lo) + len;
  };
  for (uint32_t ty = 0; ty < rows; ++ty) {
    if (!inside(ty, h, part.y, part.h)) continue;
    for (uint32_t tx = 0; tx < cols; ++tx)
      if (inside(tx, w, part.x, part.w)) out.push_back(size_t(ty) * cols + tx);
  }
  return out;
}

bool document_pages_arriving(const PageStreams& s) {
  if (!s.pdf_pending.empty() || !s.pdf_parts.empty() || s.pdf_staged) return true;
  if (!s.pdf_rx) return false;
  if (!s.pdf_rx->demand) return true;
  return !s.pdf_rx->demand->settled() || (s.pdf_rx->watch && s.pdf_rx->watch->queued() > 0);
}

void drop_document_stream(PageStreams& s) {
  std::optional<PdfLoadMessage::Page> staged;
  if (s.pdf_staged) {
    if (!s.pdf_staged->next) s.orphaned_textures.push_back(s.pdf_staged->texture);  // else with the next images
    staged = std::move(s.pdf_staged->page);
    s.pdf_staged.reset();
  }
  // The pages' next images were shown this frame: they go with the orphans.
  for (auto& n : s.page_next)
    if (n.texture) s.orphaned_textures.push_back(n.texture);
  s.page_next.clear();
  if (!s.pdf_parts.empty()) free_elsewhere(std::move(s.pdf_parts));
  s.pdf_parts.clear();
  s.part_tiles.clear();
  s.part_tiles_done = 0;
  if (s.pdf_rx && s.pdf_rx->demand) s.pdf_rx->demand->close();
  s.pdf_failed.clear();
  if (s.pdf_rx || !s.pdf_pending.empty() || staged)
    free_elsewhere(std::move(s.pdf_rx), std::move(s.pdf_pending), std::move(staged));
  s.pdf_rx.reset();
  s.pdf_pending.clear();
  s.pdf_arrived.clear();
}

void drop_document_pages(PageStreams& s) {
  drop_document_stream(s);
  s.orphaned_textures.insert(s.orphaned_textures.end(), s.page_textures.begin(), s.page_textures.end());
  s.page_textures.clear();
  s.page_levels.clear();
  s.page_streams.clear();
  s.view.reset();
}

void start_document_stream(PageStreams& s, std::vector<uint8_t> bytes, float zoom, CurrentPageCell cell,
                           std::shared_ptr<const shared::sys::Clock> clock, StreamStart start) {
  shared::Sender<PdfLoadMessage> tx;
  drop_document_stream(s);
  s.load_started = clock->steady_now();
  s.awaiting_sizes = true;
  s.load_failed = false;
  s.pdf_rx = new_slot(tx, start, std::move(clock));
  s.pdf_rx->demand = start.options.demand = std::make_shared<PageDemand>();
  start.options.lead_bytes = std::min(start.options.lead_bytes, kWindowLeadBytes);
  start.options.await_window = true;  // given by keep_window: the board may hold its pages back
  s.page_cell = cell;
  ++s.stream_number;
  s.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  spawn_stream(s.pdf_data, std::move(tx), std::move(start.repaint), zoom * 2.f, true, std::move(cell),
               kDocumentErrorPrefix, std::move(start.options));
}

void start_zoom_stream(PageStreams& s, float zoom, const std::string& document_path, CurrentPageCell cell,
                       std::shared_ptr<const shared::sys::Clock> clock, StreamStart start) {
  shared::Sender<PdfLoadMessage> tx;
  drop_document_stream(s);
  s.load_started = clock->steady_now();
  s.pdf_rx = new_slot(tx, start, std::move(clock));
  s.pdf_rx->demand = start.options.demand = std::make_shared<PageDemand>();
  // The view's window from the start, so the parts on screen come first.
  if (const auto w = s.hold_view ? std::nullopt : view_window(s)) s.pdf_rx->demand->set_window(*w);
  start.options.lead_bytes = std::min(start.options.lead_bytes, kWindowLeadBytes);
  start.options.await_window = s.hold_view;  // given by keep_window once the board shows its view
  s.page_cell = cell;
  ++s.stream_number;
  // A first load whose sizes have not come is taken over, sizes and all.
  const bool sizes = s.awaiting_sizes;
  if (s.pdf_data) {
    spawn_stream(s.pdf_data, std::move(tx), std::move(start.repaint), zoom * 2.f, sizes, std::move(cell),
                 kDocumentErrorPrefix, std::move(start.options));
  } else {
    spawn_stream_from_file(document_path, std::move(tx), std::move(start.repaint), zoom * 2.f, sizes, std::move(cell),
                           kDocumentErrorPrefix, std::move(start.options));
  }
}

void start_preview_stream(PageStreams& s, std::vector<uint8_t> bytes, StreamStart start) {
  shared::Sender<PdfLoadMessage> tx;
  s.merge_pending.clear();
  s.merge_view.reset();  // the new source's strip starts at its first tile
  if (s.merge_preview_rx && s.merge_preview_rx->demand) s.merge_preview_rx->demand->close();
  s.merge_preview_rx = new_slot(tx, start, nullptr);
  s.merge_preview_rx->demand = start.options.demand = std::make_shared<PageDemand>();
  spawn_stream(std::move(bytes), std::move(tx), std::move(start.repaint), 0.35f, true, make_current_page_cell(0), "",
               std::move(start.options));
}

void finish_freeing() {
  std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> all;
  {
    Freeing& f = freeing();
    std::lock_guard lk(f.m);
    all.swap(f.threads);
  }
  for (auto& t : all) t.first.join();
}

}  // namespace client::pdf
