#include "client/pdf/stream.h"

#include "client/pdf/page_demand.h"
#include "client/pdf/worker_gate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "client/pdf/pixel_cache.h"
#include "shared/panic.h"
#include "shared/sys/heap.h"

namespace client::pdf {
namespace pf = platform::pdfium;
namespace c = platform::pdfium::c;

int target_width(float w_pt, float h_pt, float scale) {
  const float w = w_pt * scale, h = h_pt * scale;
  float tw = w;
  if (w > 4096.f || h > 4096.f) {
    float m = std::max(w, h);
    if (std::isnan(m)) m = w;
    tw = 4096.f / m * w;
  }
  if (!(tw > 0.f)) tw = 0.f;  // NaN and negatives
  if (tw > 65535.f) tw = 65535.f;
  int t = static_cast<int>(tw);
  return t == 0 ? 1 : t;
}

int render_height(float w_pt, float h_pt, int tw) {
  if (!(w_pt > 0.f) || !(h_pt > 0.f) || !std::isfinite(w_pt) || !std::isfinite(h_pt)) return 0;
  const float h = std::round(h_pt * (static_cast<float>(tw) / w_pt));
  if (!(h >= 1.f)) return 1;
  return h > 65535.f ? 65535 : static_cast<int>(h);
}

std::optional<size_t> pick_next(const std::vector<bool>& rendered, size_t current) {
  std::optional<size_t> best;
  size_t best_d = 0;
  for (size_t i = 0; i < rendered.size(); ++i) {
    if (rendered[i]) continue;
    const size_t d = i > current ? i - current : current - i;
    if (d == 0) return i;
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

PixelRect part_pixels(float x0, float y0, float x1, float y1, uint32_t fw, uint32_t fh) {
  // One axis: the cells [a, b) meets, widened by the border, within the image.
  auto span = [](float f0, float f1, uint32_t n) -> std::pair<uint32_t, uint32_t> {
    if (n == 0) return {0, 0};
    const auto at = [n](float f) { return std::isfinite(f) ? std::clamp(double(f), 0.0, 1.0) * n : 0.0; };
    const double a = at(f0), b = std::max(a, at(f1));
    const uint32_t last = (n - 1) / kPartGrid;
    const uint32_t c0 = std::min(uint32_t(a) / kPartGrid, last);
    const uint32_t c1 = std::clamp((uint32_t(std::ceil(b)) + kPartGrid - 1) / kPartGrid, c0 + 1, last + 1);
    uint32_t lo = c0 * kPartGrid, hi = std::min(c1 * kPartGrid, n);
    if (lo > 0) --lo;
    if (hi < n) ++hi;
    return {lo, hi};
  };
  const auto [xa, xb] = span(x0, x1, fw);
  const auto [ya, yb] = span(y0, y1, fh);
  return {xa, ya, xb - xa, yb - ya};
}

namespace {

// How often a stream with nothing to render looks for a job that waits for the library it holds,
// or for its end; how long it rests before it lets go of the document, and how often it looks for
// its end after that (a new window and the document's end wake it at once, so an idle app uses no
// processor time to speak of).
constexpr std::chrono::milliseconds kDemandPoll{20};
constexpr std::chrono::seconds kStreamRest{3};
constexpr std::chrono::milliseconds kRestingPoll{1000};

constexpr int kRenderFlags = c::kRenderAnnot | c::kRenderReverseByteOrder;  // 0x11

// The document's form layer, when it has interactive forms; left before the document closes.
class FormLayer {
 public:
  FormLayer(const pf::Api& api, const pf::Document& doc) : api_(api) {
    if (api_.FPDF_GetFormType(doc.handle()) == c::kFormTypeNone) return;
    std::memset(&info_, 0, sizeof info_);
    info_.version = 1;
    form_ = api_.FPDFDOC_InitFormFillEnvironment(doc.handle(), &info_);
    if (form_) api_.FPDF_SetFormFieldHighlightAlpha(form_, 0);
  }
  ~FormLayer() {
    if (form_) api_.FPDFDOC_ExitFormFillEnvironment(form_);
  }
  FormLayer(const FormLayer&) = delete;
  c::FPDF_FORMHANDLE handle() const { return form_; }

 private:
  const pf::Api& api_;
  c::FPDF_FORMFILLINFO info_{};
  c::FPDF_FORMHANDLE form_ = nullptr;
};

// Renders one page straight into the pixel buffer that goes into the message.
std::optional<RgbaImage> render_page(const pf::Library& lib, const pf::Document& doc, const FormLayer& form, int index,
                                     float scale, PageLevel level = PageLevel::Full) {
  const pf::Api& api = lib.api();
  pf::Page page = lib.load_page(doc, index);
  if (!page) return std::nullopt;
  const float w_pt = page.width(), h_pt = page.height();
  const int tw = level_width(w_pt, h_pt, scale, level);
  const int th = render_height(w_pt, h_pt, tw);
  if (th <= 0) return std::nullopt;
  RgbaImage img;
  if (level == PageLevel::Reduced) img.reduced_by = kReducedBy;
  img.width = static_cast<uint32_t>(tw);
  img.height = static_cast<uint32_t>(th);
  img.pixels.resize(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4);
  c::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(tw, th, c::kBitmapBGRA, img.pixels.data(), tw * 4);
  if (!bmp) return std::nullopt;
  // Opaque white; PDFium's own fill keeps the bitmap in cache for the render that follows.
  api.FPDFBitmap_FillRect(bmp, 0, 0, tw, th, 0xFFFFFFFF);
  if (form.handle()) api.FORM_OnAfterLoadPage(page.handle(), form.handle());
  api.FPDF_RenderPageBitmap(bmp, page.handle(), 0, 0, tw, th, 0, kRenderFlags);
  if (form.handle()) {
    api.FPDF_FFLDraw(form.handle(), bmp, page.handle(), 0, 0, tw, th, 0, kRenderFlags);
    api.FORM_OnBeforeClosePage(page.handle(), form.handle());
  }
  api.FPDFBitmap_Destroy(bmp);
  return img;
}

// Renders the part of a page on screen at full resolution: the pixels `part_pixels` gives of
// the page's full image, exactly as the whole page's render lays them.
std::optional<PdfLoadMessage::Part> render_part(const pf::Library& lib, const pf::Document& doc, const FormLayer& form,
                                                int index, float scale, const PagePart& part) {
  const pf::Api& api = lib.api();
  pf::Page page = lib.load_page(doc, index);
  if (!page) return std::nullopt;
  const float w_pt = page.width(), h_pt = page.height();
  const int tw = level_width(w_pt, h_pt, scale, PageLevel::Full);
  const int th = render_height(w_pt, h_pt, tw);
  if (th <= 0) return std::nullopt;
  const PixelRect r = part_pixels(part.x0, part.y0, part.x1, part.y1, uint32_t(tw), uint32_t(th));
  if (r.w == 0 || r.h == 0) return std::nullopt;
  PdfLoadMessage::Part out{size_t(index), r.x, r.y, uint32_t(tw), uint32_t(th), {}};
  RgbaImage& img = out.image;
  img.width = r.w;
  img.height = r.h;
  img.pixels.resize(size_t(r.w) * r.h * 4);
  c::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(int(r.w), int(r.h), c::kBitmapBGRA, img.pixels.data(), int(r.w) * 4);
  if (!bmp) return std::nullopt;
  api.FPDFBitmap_FillRect(bmp, 0, 0, int(r.w), int(r.h), 0xFFFFFFFF);
  if (form.handle()) api.FORM_OnAfterLoadPage(page.handle(), form.handle());
  // The page's box as the whole render scales it, moved so the part's corner is the bitmap's.
  const c::FS_MATRIX m{float(tw) / w_pt, 0, 0, float(th) / h_pt, -float(r.x), -float(r.y)};
  const c::FS_RECTF clip{0, 0, float(r.w), float(r.h)};
  api.FPDF_RenderPageBitmapWithMatrix(bmp, page.handle(), &m, &clip, kRenderFlags);
  if (form.handle()) {
    api.FPDF_FFLDraw(form.handle(), bmp, page.handle(), -int(r.x), -int(r.y), tw, th, 0, kRenderFlags);
    api.FORM_OnBeforeClosePage(page.handle(), form.handle());
  }
  api.FPDFBitmap_Destroy(bmp);
  return out;
}

void run_stream_thread(std::span<const uint8_t> bytes, const shared::Sender<PdfLoadMessage>& sender,
                       const RepaintHandle& repaint, float scale, bool send_sizes, const CurrentPageCell& cell,
                       const std::string& error_prefix, const StreamOptions& options) {
  shared::Status<std::string> st = shared::fail("");
  try {
    st = load_pdf_streaming(bytes, sender, repaint, scale, send_sizes, cell, options);
  } catch (const shared::Panic&) {
    throw;
  } catch (const std::exception& e) {
    shared::panic(std::string("page stream: ") + e.what());
  }
  if (!st) {
    sender.send(PdfLoadMessage{PdfLoadMessage::Error{error_prefix + st.error()}});
    if (repaint) repaint();
  }
}

// The library, the open document and its form layer: what a stream holds between its bind and
// its end, or until it lets another job have the library.
struct Session {
  pf::Bound lib;
  std::optional<pf::Document> doc;
  std::unique_ptr<FormLayer> form;  // goes before the document, which goes before the library
};

shared::Status<std::string> open_session(Session& s, std::span<const uint8_t> bytes, const StreamOptions& options) {
  pf::BindHooks hooks;
  if (options.watch)
    hooks.on_lock_held = [w = options.watch, c = options.clock] {
      w->note_lock_taken(c ? c->steady_now() : std::chrono::steady_clock::now());
    };
  auto bound = options.bind ? options.bind(hooks) : pf::bind_pdfium(hooks);
  if (!bound) return shared::fail(bound.error().description);
  s.lib = std::move(*bound);
  auto opened = s.lib->open(bytes);
  if (!opened) return shared::fail(opened.error().description());
  s.doc.emplace(std::move(*opened));
  s.form = std::make_unique<FormLayer>(s.lib->api(), *s.doc);
  return shared::Ok{};
}

}  // namespace

shared::Status<std::string> load_pdf_streaming(std::span<const uint8_t> bytes, const shared::Sender<PdfLoadMessage>& sender,
                                               const RepaintHandle& repaint, float scale, bool send_sizes,
                                               const CurrentPageCell& current_page_cell, const StreamOptions& options) {
  auto ask_repaint = [&] {
    if (repaint) repaint();
  };
  auto session = std::make_unique<Session>();
  if (auto st = open_session(*session, bytes, options); !st) return st;
  const int count = std::clamp(session->doc->page_count(), 0, 65535);
  // Until the consumer gives the view's window: the current page and its neighbours.
  if (options.demand && count > 0 && !options.await_window)
    options.demand->seed_window(page_window_at(
        current_page_cell ? current_page_cell->load(std::memory_order_relaxed) : 0, size_t(count)));

  if (send_sizes) {
    const pf::Api& api = session->lib->api();
    std::vector<PageSize> sizes;
    sizes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      float s[2];
      if (!api.FPDF_GetPageSizeByIndexF(session->doc->handle(), i, s)) break;
      sizes.push_back({s[0], s[1]});
    }
    sender.send(PdfLoadMessage{PdfLoadMessage::Sizes{std::move(sizes)}});
    ask_repaint();
  }

  auto going_on = [&] { return sender.connected() && !workers_stopping(); };
  // Between pages a job waiting for the library gets it; the stream binds again after it.
  auto yield_to_waiter = [&] {
    if (session && pf::lock_wanted()) session.reset();
  };
  // The library again after a job had it (or after a rest); false: the stream ends.
  auto reopen = [&] {
    if (session) return true;
    // Until the waiter holds the lock, so this bind does not take it back first.
    while (pf::lock_wanted() && going_on()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!going_on()) return false;
    session = std::make_unique<Session>();
    if (open_session(*session, bytes, options)) return true;
    session.reset();
    return false;
  };
  // Waits while the frames are behind (one page always goes: a page larger than the limit must
  // not stall the stream), without holding the library against a waiter; false: abandoned.
  auto send_image = [&](size_t bytes, PdfLoadMessage&& msg) {
    if (options.watch) {
      while (options.watch->queued() > 0 && options.watch->queued() + bytes > options.lead_bytes && going_on()) {
        yield_to_waiter();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      options.watch->note_sent(bytes);
    }
    if (!sender.send(std::move(msg))) return false;
    ask_repaint();
    yield_to_waiter();
    return true;
  };
  auto send_page = [&](size_t index, RgbaImage&& img) {
    const size_t bytes = img.pixels.size();
    return send_image(bytes, PdfLoadMessage{PdfLoadMessage::Page{index, std::move(img)}});
  };
  auto current = [&] { return current_page_cell ? current_page_cell->load(std::memory_order_relaxed) : 0; };

  if (options.demand && count > 0) {
    PageDemand& demand = *options.demand;
    auto idle_since = std::chrono::steady_clock::now();
    bool rested = false;
    while (going_on()) {
      auto job = demand.next(rested ? kRestingPoll : kDemandPoll);
      if (!job) {
        yield_to_waiter();
        if (!rested && std::chrono::steady_clock::now() - idle_since > kStreamRest) {
          // At rest: the document, the cached page buffers and the heap's free pages go back.
          session.reset();
          pixel_cache::clear();
          shared::sys::give_back_free_heap();
          rested = true;
        }
        continue;
      }
      rested = false;
      if (job->page >= size_t(count) || !reopen()) {
        demand.done(*job, false);
        if (!session && !going_on()) break;
        continue;
      }
      const float at = job->scale_cap > 0 ? std::min(scale, job->scale_cap) : scale;
      if (job->part) {
        auto part = render_part(*session->lib, *session->doc, *session->form, int(job->page), at, *job->part);
        const size_t bytes = part ? part->image.pixels.size() : 0;
        const bool sent = part && send_image(bytes, PdfLoadMessage{std::move(*part)});
        demand.done(*job, bool(part));
        if (part && !sent) break;  // abandoned
        idle_since = std::chrono::steady_clock::now();
        continue;
      }
      auto img = render_page(*session->lib, *session->doc, *session->form, int(job->page), at, job->level);
      const bool sent = img && send_page(job->page, std::move(*img));
      demand.done(*job, bool(img));
      if (img && !sent) break;  // abandoned
      idle_since = std::chrono::steady_clock::now();
    }
  } else {
    std::vector<bool> rendered(static_cast<size_t>(count), false);
    for (int n = 0; n < count && !workers_stopping(); ++n) {
      if (!reopen()) break;
      auto pick = pick_next(rendered, current());
      if (!pick) break;
      rendered[*pick] = true;
      auto img = render_page(*session->lib, *session->doc, *session->form, static_cast<int>(*pick), scale);
      if (!img) continue;
      if (!send_page(*pick, std::move(*img))) break;  // abandoned
    }
  }
  sender.send(PdfLoadMessage{PdfLoadMessage::Finished{}});
  ask_repaint();
  return shared::Ok{};
}

void spawn_stream(std::shared_ptr<const std::vector<uint8_t>> bytes, shared::Sender<PdfLoadMessage> sender,
                  RepaintHandle repaint, float scale, bool send_sizes, CurrentPageCell cell, std::string error_prefix,
                  StreamOptions options) {
  if (!bytes) bytes = std::make_shared<const std::vector<uint8_t>>();
  std::thread([ticket = std::make_shared<WorkerTicket>(), cache = std::make_unique<pixel_cache::Holder>(),
               bytes = std::move(bytes), sender = std::move(sender), repaint = std::move(repaint), scale, send_sizes,
               cell = std::move(cell), prefix = std::move(error_prefix), options = std::move(options)]() mutable {
    shared::run_guarded([&] { run_stream_thread(*bytes, sender, repaint, scale, send_sizes, cell, prefix, options); });
    cache.reset();  // after everything the stream itself held
  }).detach();
}

void spawn_stream(std::vector<uint8_t> bytes, shared::Sender<PdfLoadMessage> sender, RepaintHandle repaint, float scale,
                  bool send_sizes, CurrentPageCell cell, std::string error_prefix, StreamOptions options) {
  spawn_stream(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), std::move(sender), std::move(repaint),
               scale, send_sizes, std::move(cell), std::move(error_prefix), std::move(options));
}

void spawn_stream_from_file(std::string path, shared::Sender<PdfLoadMessage> sender, RepaintHandle repaint, float scale,
                            bool send_sizes, CurrentPageCell cell, std::string error_prefix, StreamOptions options) {
  std::thread([ticket = std::make_shared<WorkerTicket>(), cache = std::make_unique<pixel_cache::Holder>(),
               path = std::move(path), sender = std::move(sender), repaint = std::move(repaint), scale, send_sizes,
               cell = std::move(cell), prefix = std::move(error_prefix), options = std::move(options)]() mutable {
    shared::run_guarded([&] {
      std::ifstream f(path, std::ios::binary);
      if (!f) return;
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
      if (f.bad()) return;
      run_stream_thread(bytes, sender, repaint, scale, send_sizes, cell, prefix, options);
    });
    cache.reset();
  }).detach();
}

}  // namespace client::pdf
