/*
 * Places, finds, moves and restyles violin guides and metric rulers, which follow the same
 * pattern. A new mark takes the armed style, becomes the remembered target and is written; later
 * style changes go to the selected mark of that type or else to the remembered one. A selection
 * also records which part was grabbed, the start, the end or the body, and the moving code uses
 * that part to decide which points shift. Coordinates are stored as fractions of the page and
 * converted to page or screen units for hit tests.
 */
#include "client/model/map_value.h"
#include "client/tools/string_tools.h"
#include "shared/sys/uuid.h"

namespace client::app {

namespace {
constexpr std::string_view kGuides = "violin_guides_map";
}

std::optional<std::string> place_violin_guide(PdfViewerApp& app, vn::ViolinGuideKind kind, uint16_t page,
                                              vn::Point start, std::optional<vn::Point> end, float page_width,
                                              float page_height) {
  auto& s = strings(app);
  // A click without a drag passes the start as both points and leaves the end to placement_end.
  // When that gives no end, nothing is written and the remembered target stays as it was.
  auto stop = vn::placement_end(kind, start, end.value_or(start), page_width, page_height);
  if (!stop) return std::nullopt;
  vn::ViolinGuideData g;
  g.id = "guide-" + shared::sys::new_uuid_v4();
  g.author = app.user_name();
  g.page_index = page;
  g.kind = kind;
  g.start = start;
  g.end = *stop;
  g.style = vn::sanitized(s.guide_style);
  g.color = s.guide_color;
  g.width = vn::clamp_width(s.guide_width);
  markup(app).targets.violin_guide = g.id;
  write_violin_guide(app, g);
  return g.id;
}

void write_violin_guide(PdfViewerApp& app, const vn::ViolinGuideData& guide) { app.write_one_step(guide); }

void move_violin_guide_in(ydoc::TransactionMut& txn, ydoc::Doc& doc, sidecar::RecordMap<vn::ViolinGuideData>& mirror,
                          std::string_view id, vn::GuidePart part, float dx, float dy) {
  auto map = doc.get_map(kGuides);
  if (!map) return;
  auto g = model::decode_value<vn::ViolinGuideData>(txn.get(*map, id));
  if (!g) return;
  // The shift is worked out on the record as it stands in the transaction, not on the mirror, so
  // repeated moves within one transaction add up.
  const auto moved = vn::moved(*g, part, dx, dy);
  txn.insert(*map, id, shared::encode(moved));
  mirror.insert_or_assign(std::string(id), moved);
}

std::optional<vn::GuidePart> hit_violin_guide(const vn::ViolinGuideData& guide, float page_w, float page_h, float px,
                                              float py, float unit) {
  return vn::hit(guide, page_w, page_h, px, py, unit);
}

std::optional<SelectedItem> violin_guide_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page, float x,
                                            float y, float screen_w, float screen_h, float scale) {
  auto map = doc.get_map(kGuides);
  if (!map) return std::nullopt;
  // Hit tests run in page units without the zoom. At scale 2 a screen width of 1000 becomes 500
  // and one screen pixel becomes 0.5, so tolerances based on unit keep their size on screen.
  const float w = screen_w / scale, h = screen_h / scale, unit = 1.0f / scale;
  std::optional<SelectedItem> found;
  txn.for_each(*map, [&](std::string_view key, const ydoc::ValueView& v) {
    // The return ends this callback, not the walk, so the first guide hit in map order is kept and
    // later ones are passed over.
    if (found) return;
    auto g = model::decode_value<vn::ViolinGuideData>(v);
    if (!g || g->page_index != page) return;
    if (auto part = vn::hit(*g, w, h, x * w, y * h, unit)) found = selection_for(std::string(key), *part);
  });
  return found;
}

// Turns a grabbed part into a selection kind; selected_guide is its inverse, so a new part has to
// be added to both.
SelectedItem selection_for(std::string id, vn::GuidePart part) {
  switch (part) {
    case vn::GuidePart::Start: return {SelectedKind::ViolinGuideStart, std::move(id)};
    case vn::GuidePart::End: return {SelectedKind::ViolinGuideEnd, std::move(id)};
    case vn::GuidePart::Body: break;
  }
  return {SelectedKind::ViolinGuide, std::move(id)};
}

std::optional<std::pair<std::string, vn::GuidePart>> selected_guide(const SelectedItem& item) {
  switch (item.kind) {
    case SelectedKind::ViolinGuideStart: return std::pair{item.id, vn::GuidePart::Start};
    case SelectedKind::ViolinGuideEnd: return std::pair{item.id, vn::GuidePart::End};
    case SelectedKind::ViolinGuide: return std::pair{item.id, vn::GuidePart::Body};
    default: return std::nullopt;
  }
}

void adopt_violin_guide_style(PdfViewerApp& app, const std::optional<std::string>& id) {
  if (!id) return;
  const auto& mirror = app.sidecar().violin_guides;
  auto it = mirror.find(*id);
  if (it == mirror.end()) return;
  auto& s = strings(app);
  s.guide_style = it->second.style;
  s.guide_color = it->second.color;
  s.guide_width = it->second.width;
}

std::optional<std::string> violin_guide_target(PdfViewerApp& app) {
  if (app.selection)
    if (auto g = selected_guide(*app.selection)) return g->first;
  return markup(app).targets.violin_guide;
}

bool apply_violin_guide_arming(PdfViewerApp& app) {
  auto& s = strings(app);
  s.guide_style = vn::sanitized(s.guide_style);
  s.guide_width = vn::clamp_width(s.guide_width);
  // The style is saved before a target is looked for, so it is remembered for the next guide even
  // when there is none to restyle.
  app.history().update_violin_guide_style(s.guide_style, s.guide_color, s.guide_width);
  auto target = violin_guide_target(app);
  if (!target) return false;
  const auto& mirror = app.sidecar().violin_guides;
  auto it = mirror.find(*target);
  if (it == mirror.end()) return false;
  auto copy = it->second;
  copy.style = s.guide_style;
  copy.color = s.guide_color;
  copy.width = s.guide_width;
  // A NaN coordinate never equals itself, so such a guide is rewritten.
  if (copy == it->second) return false;
  write_violin_guide(app, copy);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Metric rulers

namespace {
constexpr std::string_view kRulers = "metric_rulers_map";
}

std::string place_metric_ruler(PdfViewerApp& app, uint16_t page, std::optional<mr::Point> drag, mr::Point start,
                               float scale) {
  auto& s = strings(app);
  mr::MetricRulerData r;
  r.id = shared::sys::new_uuid_v4();
  r.author = app.user_name();
  r.page_index = page;
  r.start = start;
  // Unlike a guide, a ruler is placed in any case: without a drag, placement_end is given the
  // start twice and supplies the end.
  r.end = mr::placement_end(start, drag.value_or(start), scale);
  r.config = mr::sanitized(s.ruler_config);
  r.size = mr::clamp_size(s.ruler_size);
  r.color = s.ruler_color;
  markup(app).targets.metric_ruler = r.id;
  write_metric_ruler(app, r);
  return r.id;
}

void write_metric_ruler(PdfViewerApp& app, const mr::MetricRulerData& ruler) {
  // No capture reset: a ruler joins a step recorded just before it that left the capture open.
  write_record(app, kRulers, ruler);
  // The mirror is updated here too, because apply_metric_ruler_arming looks for its target there
  // and would not find a ruler that was just placed.
  app.sidecar().metric_rulers.insert_or_assign(ruler.id, ruler);
}

std::optional<std::pair<std::string, RulerPart>> selected_ruler(const SelectedItem& item) {
  switch (item.kind) {
    case SelectedKind::MetricRulerStart: return std::pair{item.id, RulerPart::Start};
    case SelectedKind::MetricRulerEnd: return std::pair{item.id, RulerPart::End};
    case SelectedKind::MetricRuler: return std::pair{item.id, RulerPart::Body};
    default: return std::nullopt;
  }
}

std::optional<std::string> metric_ruler_target(PdfViewerApp& app) {
  if (app.selection)
    if (auto r = selected_ruler(*app.selection)) return r->first;
  return markup(app).targets.metric_ruler;
}

bool apply_metric_ruler_arming(PdfViewerApp& app) {
  auto& s = strings(app);
  s.ruler_config = mr::sanitized(s.ruler_config);
  s.ruler_size = mr::clamp_size(s.ruler_size);
  app.history().update_metric_ruler_style(s.ruler_config, s.ruler_color, s.ruler_size);
  auto target = metric_ruler_target(app);
  if (!target) return false;
  const auto& mirror = app.sidecar().metric_rulers;
  auto it = mirror.find(*target);
  if (it == mirror.end()) return false;
  auto copy = it->second;
  copy.config = s.ruler_config;
  copy.size = s.ruler_size;
  copy.color = s.ruler_color;
  write_metric_ruler(app, copy);  // written even when nothing changed
  return true;
}

// The page index is not checked, so callers pass rulers of the page under the pointer. px and py
// are fractions of the page, W and H its size on screen.
std::optional<SelectedItem> hit_ruler(const mr::MetricRulerData& r, float px, float py, float W, float H, float scale) {
  const float x = px * W, y = py * H;
  // The grips are tested in screen units, so their reach of 25 does not shrink with the zoom. On a
  // page 1000 wide, a start at 0.2 and a pointer at 0.22 on the same height are 20 apart, a hit.
  // Where both grips overlap, the start wins.
  if (std::hypot(x - r.start.x * W, y - r.start.y * H) < 25.0f) return SelectedItem(SelectedKind::MetricRulerStart, r.id);
  // The start's height is used for the end as well, since a ruler is level; move_ruler keeps both
  // heights equal.
  if (std::hypot(x - r.end.x * W, y - r.start.y * H) < 25.0f) return SelectedItem(SelectedKind::MetricRulerEnd, r.id);
  const float w = W / scale, h = H / scale;
  // The body is tested last and in page units, so a grip lying over it can still be grabbed.
  const auto rail = mr::rail_origin(r, w, h);
  if (mr::hit(r.config, r.size, rail.left, rail.length, {px * w, py * h})) return SelectedItem(SelectedKind::MetricRuler, r.id);
  return std::nullopt;
}

void move_ruler(mr::MetricRulerData& r, RulerPart part, float dx, float dy, size_t page_count) {
  // A body drag passes both tests and shifts both ends. Dragging the end by 0.1 turns 0.2 to 0.6
  // into 0.2 to 0.7.
  if (part != RulerPart::End) r.start.x += dx;
  if (part != RulerPart::Start) r.end.x += dx;
  // The height changes for every part, so dragging one grip up or down carries the whole ruler and
  // keeps it level.
  float y = r.start.y + dy;
  uint16_t page = r.page_index;
  adjust_page_and_y(page, y, page_count);
  r.page_index = page;
  r.start.y = y;
  r.end.y = y;
}

}  // namespace client::app
