/*
 * Turns a follower's zoom into a share of the page width, so that it means the same in windows of
 * different widths. A zoom change only records the span and its time in app.presence; the
 * per-frame settle_zoom_span writes it once the zooming has paused, while snapping to the
 * presenter writes without that wait. Both end in write_viewer_zoom_span, which picks the room
 * document or, for a read-only member, this device.
 */
#include "client/actions/zoom_span.h"

#include <chrono>
#include <cmath>
#include <string>

#include "client/sync/room_sync.h"
#include "shared/panic.h"

namespace client::app {

namespace {

constexpr auto kSpanSettle = std::chrono::milliseconds(500);
constexpr const char* kMeta = "room_metadata";

std::string span_key(const PdfViewerApp& app) { return "viewer_zoom_span:" + app.user_name(); }

bool positive_finite(float v) { return std::isfinite(v) && v > 0; }

// The presenter's span x when it is a positive finite normal number.
std::optional<float> presenter_span(const PdfViewerApp& app) {
  const auto& f = app.presence.followed_span;
  // isnormal turns away zero, subnormal, infinite and NaN spans; the sign test turns away negative
  // ones.
  if (!f || !std::isnormal(f->first) || !(f->first > 0)) return std::nullopt;
  return f->first;
}

}  // namespace

std::optional<float> span_for_zoom(const PdfViewerApp& app, float zoom) {
  const auto& vp = app.board.viewport_size;
  const auto& sizes = app.document.pages.page_sizes;
  const size_t page = app.presence.followed_page.value_or(app.board.current_page);
  if (!vp || page >= sizes.size()) return std::nullopt;
  const float w = vp->first, pw = sizes[page][0];
  if (!positive_finite(w) || !positive_finite(zoom) || !positive_finite(pw)) return std::nullopt;
  // A viewport 900 wide at zoom 1.5 on a page 600 wide gives 900 / 900 = 1, the whole width; zoom
  // 3 gives 0.5. The check after it catches a product that overflowed or underflowed.
  const float span = w / (zoom * pw);
  if (!positive_finite(span)) return std::nullopt;
  return span;
}

void note_user_zoom_change(PdfViewerApp& app) {
  if (!app.presence.follow_presenter) return;
  if (auto span = span_for_zoom(app, app.zoom)) {
    app.presence.own_zoom_span = *span;
    app.presence.own_zoom_span_changed = app.clock()->steady_now();
  }
}

std::optional<float> read_viewer_zoom_span(const PdfViewerApp& app) {
  if (const auto kept = app.presence.local_zoom_span) return kept;
  auto txn = app.doc().try_transact();
  if (!txn) return std::nullopt;
  auto meta = app.doc().get_map(kMeta);
  if (!meta) return std::nullopt;
  auto v = txn->get(*meta, span_key(app));
  if (!v || !v->is_number()) return std::nullopt;
  const float span = static_cast<float>(*v->number);
  if (!positive_finite(span)) return std::nullopt;
  return span;
}

void write_viewer_zoom_span(PdfViewerApp& app) {
  auto& p = app.presence;
  const auto span = p.own_zoom_span;
  if (!span) return;
  // A read-only member's span stays on this device: the relay would drop the write.
  if (app.read_only) {
    p.local_zoom_span = span;
    return;
  }
  // Dropped because read_viewer_zoom_span prefers the local copy, which would hide the value
  // stored below.
  p.local_zoom_span.reset();
  {
    auto meta = app.doc().get_or_insert_map(kMeta);
    auto txn = app.doc().try_transact_mut();
    if (!txn) shared::panic("zoom span: the document is held by another transaction");
    txn->insert_number(meta, span_key(app), static_cast<double>(*span));
    txn->commit();
  }
  sync::broadcast_crdt_update(app);
}

bool zoom_differs_from_presenter(const PdfViewerApp& app) {
  const auto presenter = presenter_span(app);
  const auto own = app.presence.own_zoom_span;
  // With the presenter at 0.8 the margin is 0.008: an own span of 0.805 counts as equal, 0.81 as
  // different.
  return presenter && own && std::fabs(*own - *presenter) > 0.01f * *presenter;
}

void snap_to_presenter_zoom(PdfViewerApp& app) {
  const auto presenter = presenter_span(app);
  if (!presenter) return;
  app.presence.own_zoom_span = *presenter;
  // A pending stamp would make settle_zoom_span write the same span a second time.
  app.presence.own_zoom_span_changed.reset();
  write_viewer_zoom_span(app);
}

bool settle_zoom_span(PdfViewerApp& app) {
  auto& changed = app.presence.own_zoom_span_changed;
  // Each noted change restarts the wait: changes at 0, 300 and 600 ms give one write, on the first
  // frame after 1100 ms.
  if (!changed || app.clock()->steady_now() - *changed <= kSpanSettle) return false;
  changed.reset();
  write_viewer_zoom_span(app);
  return true;
}

}  // namespace client::app
