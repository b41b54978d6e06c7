/*
 * Turns finished drags into piano guide records and edits those records afterwards. A drag either
 * writes its guide at once or, for kinds with a dial, parks it in the markup state until the dial
 * is answered, resolved or cancelled. The armed style, color and width live in that same state:
 * new guides take them from there, and toolbar changes are pushed from there onto the target
 * guide. Hit tests read the document map, while style adoption and updates start from the sidecar
 * snapshot. For that reason move_in, which writes inside the caller's transaction, has to refresh
 * both.
 */
#include "client/tools/piano_guide.h"

#include "client/app/markup_ops.h"
#include "client/tools/tool_edit.h"
#include "client/tools/piano_keyboard.h"
#include "shared/sys/uuid.h"

namespace client::tools::piano_guide {

using shared::tools::SelectedKind;
namespace pg = shared::piano_guide;

namespace {
constexpr std::string_view kMap = "piano_guides_map";
}

// Also serves as the test for whether a tool draws guides: a number outside these three, such as
// 30, gives nullopt.
std::optional<PianoGuideKind> piano_guide_kind(uint8_t tool) {
  switch (tool) {
    case 28: return PianoGuideKind::Substitution;
    case 29: return PianoGuideKind::PedalLine;
    case 31: return PianoGuideKind::HandDistribution;
    default: return std::nullopt;
  }
}

std::pair<std::string_view, std::string_view> piano_guide_tool(PianoGuideKind kind) {
  switch (kind) {
    case PianoGuideKind::PedalLine: return {"Pedal Line", "_/\\_"};
    // The literal is split because a hex escape swallows every hex digit that follows it. Joined
    // up, the 4 would become part of the last escape, which then would not fit in a char.
    case PianoGuideKind::Substitution: return {"Substitution", "5\xE2\x80\x93" "4"};
    case PianoGuideKind::HandDistribution: return {"Hands", "R|L"};
  }
  return {};
}

void write_piano_guide(PdfViewerApp& app, const PianoGuideData& guide) { app.write_one_step(guide); }

// Takes color and width from the armed state but the style from the caller. The new id becomes the
// remembered target, so a style change made with no guide selected still reaches this guide.
std::string write_new_piano_guide(PdfViewerApp& app, PianoGuideKind kind, uint16_t page_index,
                                  const PianoGuideStyle& style, PagePoint start, PagePoint end) {
  auto& m = app::markup(app);
  PianoGuideData g;
  g.id = "piano-guide-" + shared::sys::new_uuid_v4();
  g.author = app.user_name();
  g.page_index = page_index;
  g.kind = kind;
  g.start = start;
  g.end = end;
  g.style = style;
  g.color = m.piano.guide_color;
  // Clamped here as well because the armed width is only brought into range when
  // remember_piano_guide_style runs.
  g.width = pg::clamp_width(m.piano.guide_width);
  m.targets.piano_guide = g.id;
  write_piano_guide(app, g);
  return g.id;
}

// An empty result has two meanings: the drag gave no valid end and nothing happened, or the guide
// is now pending and waits for its dial. Only kinds with a dial length of 0 are written here and
// return an id.
std::optional<std::string> finish_piano_guide_drag(PdfViewerApp& app, PianoGuideKind kind, uint16_t page_index,
                                                   std::optional<PagePoint> release, PagePoint start, float w,
                                                   float h) {
  // A drag without a release position is treated as released where it started; placement_end then
  // decides whether that still makes a guide.
  auto end = pg::placement_end(kind, start, release.value_or(start), w, h);
  if (!end) return std::nullopt;
  auto& m = app::markup(app);
  if (pg::dial_len(kind) == 0) return write_new_piano_guide(app, kind, page_index, m.piano.guide_style, start, *end);
  m.pending_guide = app::PendingPianoGuide{std::nullopt, start, *end, page_index, kind};
  return std::nullopt;
}

// Writes the pending guide with the style armed now, not the one armed when the drag ended. That
// is how a dial pick made in between gets into the record.
std::optional<std::string> resolve_piano_guide_dial(PdfViewerApp& app) {
  auto& m = app::markup(app);
  auto p = std::move(m.pending_guide);
  // A moved-from optional still holds a value, so without this reset a second call would write
  // another guide.
  m.pending_guide.reset();
  if (!p) return std::nullopt;
  return write_new_piano_guide(app, p->kind, p->page_index, m.piano.guide_style, p->start, p->end);
}

// With no guide pending, the armed style stays untouched. Otherwise the order matters: the pick
// must be in the armed style before resolve_piano_guide_dial reads it.
std::optional<std::string> answer_piano_guide_dial(PdfViewerApp& app, size_t slot) {
  auto& m = app::markup(app);
  if (!m.pending_guide) return std::nullopt;
  m.piano.guide_style = pg::with_dial_pick(m.piano.guide_style, m.pending_guide->kind, slot);
  remember_piano_guide_style(app);
  return resolve_piano_guide_dial(app);
}

void cancel_piano_guide_dial(PdfViewerApp& app) { app::markup(app).pending_guide.reset(); }

bool update_piano_guide(PdfViewerApp& app, std::string_view id,
                        const std::function<std::optional<PianoGuideData>(const PianoGuideData&)>& change) {
  return update_record(app.sidecar().piano_guides, id, change, [&](const PianoGuideData& d) { write_piano_guide(app, d); });
}

// x and y are fractions of the page. Dividing by scale turns the screen size into page units: with
// w = 1200 and scale = 2, W is 600, x = 0.5 lands at 300, and the last argument, one screen point,
// is 0.5 units.
std::optional<PianoGuidePart> hit_piano_guide(const PianoGuideData& guide, uint16_t page_index, float x, float y,
                                              float w, float h, float scale) {
  if (guide.page_index != page_index) return std::nullopt;
  const float W = w / scale, H = h / scale;
  return pg::hit(guide, W, H, x * W, y * H, 1.0f / scale);
}

std::optional<std::pair<PianoGuideData, PianoGuidePart>> piano_guide_hit(const ydoc::Doc& doc,
                                                                         const ydoc::ReadTxn& txn, uint16_t page_index,
                                                                         float x, float y, float w, float h,
                                                                         float scale) {
  auto map = doc.get_map(kMap);
  if (!map) return std::nullopt;
  std::optional<std::pair<PianoGuideData, PianoGuidePart>> found;
  txn.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
    // The remaining entries are still visited, so this check keeps the first hit in map order.
    // Records that do not decode are passed over.
    if (found) return;
    auto g = model::decode_value<PianoGuideData>(v);
    if (!g) return;
    if (auto part = hit_piano_guide(*g, page_index, x, y, w, h, scale)) found.emplace(std::move(*g), *part);
  });
  return found;
}

SelectedItem selection_for(std::string id, PianoGuidePart part) {
  switch (part.kind) {
    case PianoGuidePart::Kind::Start: return SelectedItem(SelectedKind::PianoGuideStart, std::move(id));
    case PianoGuidePart::Kind::End: return SelectedItem(SelectedKind::PianoGuideEnd, std::move(id));
    case PianoGuidePart::Kind::Notch: return SelectedItem::piano_guide_notch(std::move(id), part.notch);
    case PianoGuidePart::Kind::Body: break;
  }
  return SelectedItem(SelectedKind::PianoGuide, std::move(id));
}

// Reverses selection_for, including the notch index. Selections of other kinds give nullopt.
std::optional<std::pair<std::string, PianoGuidePart>> selected_piano_guide(const SelectedItem& s) {
  switch (s.kind) {
    case SelectedKind::PianoGuideStart: return std::pair{s.id, PianoGuidePart::start()};
    case SelectedKind::PianoGuideEnd: return std::pair{s.id, PianoGuidePart::end()};
    case SelectedKind::PianoGuide: return std::pair{s.id, PianoGuidePart::body()};
    case SelectedKind::PianoGuideNotch: return std::pair{s.id, PianoGuidePart::at_notch(s.notch)};
    default: return std::nullopt;
  }
}

std::optional<SelectedItem> piano_guide_at(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page_index,
                                           float x, float y, float w, float h, float scale) {
  auto hit = piano_guide_hit(doc, txn, page_index, x, y, w, h, scale);
  if (!hit) return std::nullopt;
  return selection_for(std::move(hit->first.id), hit->second);
}

// Writes into the caller's open transaction instead of going through write_piano_guide, so
// committing is up to the caller. If the map or the record is missing, neither document nor
// snapshot changes.
void move_in(ydoc::Doc& doc, ydoc::TransactionMut& txn, sidecar::RecordMap<PianoGuideData>& snapshot,
             std::string_view id, PianoGuidePart part, float dx, float dy) {
  auto map = doc.get_map(kMap);
  if (!map) return;
  auto g = model::decode_value<PianoGuideData>(txn.get(*map, id));
  if (!g) return;
  auto moved = pg::moved(*g, part, dx, dy);
  // Encoding has to come before the next line, which moves the record into the snapshot.
  txn.insert(*map, id, shared::encode(moved));
  snapshot.insert_or_assign(std::string(id), std::move(moved));
}

// A click on a notch removes it, and a click on the body adds one at that x. Clicks on either end,
// on another kind of guide or on nothing return false and leave the selection alone.
bool pedal_line_click(PdfViewerApp& app, uint16_t page_index, float x, float y, float w, float h, float scale,
                      app::FrameCtx& frame) {
  std::optional<std::pair<PianoGuideData, PianoGuidePart>> hit;
  {
    auto txn = app::open_read(app.doc());
    hit = piano_guide_hit(app.doc(), txn, page_index, x, y, w, h, scale);
  }  // ended before the update opens its write transaction
  if (!hit || hit->first.kind != PianoGuideKind::PedalLine) return false;
  const auto& [guide, part] = *hit;
  bool wrote = false;
  if (part.kind == PianoGuidePart::Kind::Notch) {
    const size_t i = part.notch;
    wrote = update_piano_guide(app, guide.id, [i](const PianoGuideData& g) { return pg::without_notch(g, i); });
  } else if (part.kind == PianoGuidePart::Kind::Body) {
    const float W = w / scale, H = h / scale;
    const float f = pg::notch_fraction_at(guide, W, H, x * W);
    wrote = update_piano_guide(app, guide.id, [f](const PianoGuideData& g) { return pg::with_notch_at(g, f); });
  }
  if (!wrote) return false;
  // Selects the guide as a whole, so the selection does not keep the index of a notch that has
  // just been removed.
  app.selection = SelectedItem(SelectedKind::PianoGuide, guide.id);
  frame.changed = true;
  return true;
}

std::optional<std::string> piano_guide_target(PdfViewerApp& app) {
  if (app.selection)
    if (auto s = selected_piano_guide(*app.selection)) return s->first;
  return app::markup(app).targets.piano_guide;
}

// Copies the two flags one by one, so the other fields of the armed style survive. An unknown id
// changes nothing.
void adopt_piano_guide_style(PdfViewerApp& app, std::string_view id) {
  auto it = app.sidecar().piano_guides.find(std::string(id));
  if (it == app.sidecar().piano_guides.end()) return;
  auto& p = app::markup(app).piano;
  p.guide_style.half_pedal = it->second.style.half_pedal;
  p.guide_style.dashed = it->second.style.dashed;
  p.guide_color = it->second.color;
  p.guide_width = it->second.width;
}

// The clamped width goes back into the armed state first, so the stored value and the one in use
// agree.
void remember_piano_guide_style(PdfViewerApp& app) {
  auto& p = app::markup(app).piano;
  p.guide_width = pg::clamp_width(p.guide_width);
  app.history().update_piano_guide_style(p.guide_style, p.guide_color, p.guide_width);
}

// The armed style is stored even when there is no target to update; false then means only that no
// guide was changed.
bool apply_piano_guide_arming(PdfViewerApp& app) {
  remember_piano_guide_style(app);
  auto target = piano_guide_target(app);
  if (!target) return false;
  // Must be read after remember_piano_guide_style, so that the guide receives the clamped width.
  const auto p = app::markup(app).piano;
  return update_piano_guide(app, *target, [&p](const PianoGuideData& g) -> std::optional<PianoGuideData> {
    PianoGuideData out = g;
    out.color = p.guide_color;
    out.width = p.guide_width;
    // Each flag is copied only to the kind it applies to; a hand distribution guide takes just
    // color and width.
    if (g.kind == PianoGuideKind::PedalLine) out.style.half_pedal = p.guide_style.half_pedal;
    if (g.kind == PianoGuideKind::Substitution) out.style.dashed = p.guide_style.dashed;
    return out;
  });
}

}  // namespace client::tools::piano_guide
