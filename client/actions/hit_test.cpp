/*
 * Finds the mark under the pointer by trying one kind of record after another on a single page. A
 * Probe holds the pointer and page size in both screen points and page units, because the tests
 * differ in which they use. Two sources offer the same walk, one decoding the document's maps and
 * one reading the record cache, so both overloads share the tests in run. Once the shared result
 * is filled, later kinds are skipped, so the order of the scans decides which of two overlapping
 * marks wins.
 */
#include "client/actions/hit_test.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/model/map_value.h"
#include "client/tools/piano_guide.h"
#include "client/tools/string_tools.h"
#include "shared/fretboard/geometry.h"
#include "shared/markup_metrics/markup_metrics.h"
#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/model/stamps.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/marks.h"
#include "shared/piano/records.h"
#include "shared/piano/stamps.h"
#include "shared/tools/ligado_layout.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"
#include "shared/violin/records.h"
#include "shared/violin/stamp.h"

namespace client::app {

namespace {

using shared::tools::Point;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace ll = shared::ligado_layout;
namespace mm = shared::markup_metrics;
namespace sm = shared::model;

// Reach of end handles and pins in screen points. It is not multiplied by the scale, so the grab
// area stays the same size on screen at every zoom; a distance of exactly 25 misses.
constexpr float kHandle = 25.0f;
constexpr float kLine = 15.0f;

float dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The geometry of one call.
struct Probe {
  uint16_t page;
  float x, y, w, h, scale;
  Point p;       // screen points from the page's corner
  float pw, ph;  // page size in page units
  Point q;       // page units
  float unit;    // page units per screen point

  Point screen(sm::PagePoint v) const { return {v.x * w, v.y * h}; }
};

// Walks a root map's entries in map order, decoding each one.
struct DocSource {
  const ydoc::Doc& doc;
  const ydoc::ReadTxn& txn;
  template <class T, class F>
  void each(uint16_t page, F&& f) {
    // A root map the document does not have counts as no records of that kind.
    auto map = doc.get_map(model::kRecordRootMaps[PdfViewerApp::kind_index<T>()]);
    if (!map) return;
    bool done = false;
    txn.for_each(*map, [&](std::string_view key, const ydoc::ValueView& v) {
      // The callback returns nothing and so cannot end the walk; after a hit the remaining entries
      // are passed over without being decoded.
      if (done) return;
      auto rec = model::decode_value<T>(v);
      // The page is known only after decoding, so records on other pages cost a decode too.
      if (rec && rec->page_index == page) done = f(*rec, key);
    });
  }
};

// The same walk over the decoded-record cache (records that do not decode are already left out).
struct CacheSource {
  model::RecordCache& cache;
  const ydoc::Doc& doc;
  const ydoc::ReadTxn& txn;
  template <class T, class F>
  void each(uint16_t page, F&& f) {
    bool done = false;
    const auto& kind = cache.get<PdfViewerApp::kind_index<T>()>(doc, txn);
    // Named by the map key, which erase and move act on (a record's id may differ from it).
    kind.for_page_indexed(page, [&](uint32_t i, const T& r) {
      if (!done) done = f(r, std::string_view(kind.keys[i]));
    });
  }
};

}  // namespace

namespace {

// The bounding box of a few points, to skip distance tests that cannot pass: a point farther
// than the tolerance plus a point of slack from the box along either axis is farther than the
// tolerance from anything inside it. A box with a non-finite corner skips nothing.
struct Box {
  // Starts inside out, so the first point sets all four sides. With no points it stays inverted
  // and far_from is true for a finite pointer, which makes an empty point list a miss.
  float lo_x = std::numeric_limits<float>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
  bool finite = true;
  void add(Point p) {
    // std::min and std::max would pass over a NaN here and leave a box that looks valid, so this
    // flag is what keeps the shortcut from being used.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite = false;
    lo_x = std::min(lo_x, p.x);
    lo_y = std::min(lo_y, p.y);
    hi_x = std::max(hi_x, p.x);
    hi_y = std::max(hi_y, p.y);
  }
  bool far_from(Point p, float tol) const {
    // With a left edge at 100 and a tolerance of 15, a pointer at 83 is skipped and one at 85 goes
    // on to the exact test.
    const float m = tol + 1.0f;
    return finite && (p.x < lo_x - m || p.x > hi_x + m || p.y < lo_y - m || p.y > hi_y + m);
  }
};

// Tries one kind. The test returns a selection or nothing, and a filled result ends the walk; if
// an earlier kind has already filled out, the records are not read at all.
template <class T, class Src, class Test>
void scan(Src& src, const Probe& pr, std::optional<SelectedItem>& out, Test&& test) {
  if (out) return;
  src.template each<T>(pr.page, [&](const T& r, std::string_view key) {
    out = test(r, key);
    return out.has_value();
  });
}

std::optional<SelectedItem> item(SelectedKind k, std::string_view key) { return SelectedItem(k, std::string(key)); }

// Hits within a circle of half the stamp's size around its position, grown with the zoom: size 20
// at scale 1.5 reaches 15 screen points, and exactly 15 misses.
template <class T, class Src>
void stamp_kind(Src& src, SelectedKind kind, const Probe& pr, std::optional<SelectedItem>& out) {
  scan<T>(src, pr, out, [&](const T& r, std::string_view key) -> std::optional<SelectedItem> {
    if (dist(pr.screen(r.pos), pr.p) < r.size * pr.scale * 0.5f) return item(kind, key);
    return std::nullopt;
  });
}

// Pins use the fixed handle reach whatever the zoom.
template <class T, class Src>
void pin_kind(Src& src, SelectedKind kind, const Probe& pr, std::optional<SelectedItem>& out) {
  scan<T>(src, pr, out, [&](const T& r, std::string_view key) -> std::optional<SelectedItem> {
    if (dist(pr.screen(r.pos), pr.p) < kHandle) return item(kind, key);
    return std::nullopt;
  });
}

template <class Src>
std::optional<SelectedItem> run(Src& src, uint16_t page_index, float x, float y, float w, float h, float scale) {
  // The initialisers follow the order of Probe's fields, and q is filled afterwards because it
  // needs pw and ph. The scale must not be zero. With x 0.5, w 1200 and scale 2, p.x is 600, pw is
  // 600, q.x is 300 and unit is 0.5.
  Probe pr{page_index, x, y, w, h, scale, {x * w, y * h}, w / scale, h / scale, {}, 1.0f / scale};
  pr.q = {x * pr.pw, y * pr.ph};
  std::optional<SelectedItem> out;

  // 1 barres: both ends as handles before the line
  scan<sm::BarreData>(src, pr, out, [&](const sm::BarreData& r, std::string_view key) {
    const Point a = pr.screen(r.start), b = pr.screen(r.end);
    // The handles reach farther than the line (25 against 15 points), so near an end the end wins
    // over the whole barre. On a barre so short that both ends are in reach, the start wins.
    if (dist(a, pr.p) < kHandle) return item(SelectedKind::BarreStart, key);
    if (dist(b, pr.p) < kHandle) return item(SelectedKind::BarreEnd, key);
    if (ll::dist_to_segment(pr.p, a, b) < kLine) return item(SelectedKind::Barre, key);
    return std::optional<SelectedItem>{};
  });
  // 2 metric rulers
  scan<shared::metric_ruler::MetricRulerData>(src, pr, out,
      [&](const shared::metric_ruler::MetricRulerData& r, std::string_view) { return hit_ruler(r, x, y, w, h, scale); });
  // 3 violin guides
  scan<shared::violin::ViolinGuideData>(src, pr, out,
      [&](const shared::violin::ViolinGuideData& r, std::string_view key) -> std::optional<SelectedItem> {
        // The test works in page units and names the part it met, which selection_for turns into a
        // selection; unit tells it how many page units one screen point covers.
        if (auto part = shared::violin::hit(r, pr.pw, pr.ph, pr.q.x, pr.q.y, pr.unit))
          return selection_for(std::string(key), *part);
        return std::nullopt;
      });
  // 4 piano guides
  scan<shared::piano::PianoGuideData>(src, pr, out,
      [&](const shared::piano::PianoGuideData& r, std::string_view key) -> std::optional<SelectedItem> {
        if (auto part = shared::piano_guide::hit(r, pr.pw, pr.ph, pr.q.x, pr.q.y, pr.unit))
          return tools::piano_guide::selection_for(std::string(key), *part);
        return std::nullopt;
      });
  // 5 ligados: the apex before the ends
  scan<sm::LigadoData>(src, pr, out, [&](const sm::LigadoData& r, std::string_view key) {
    const Point a = pr.screen(r.start), b = pr.screen(r.end);
    // The bow is a fraction of the page height, so it is scaled by h like a y coordinate: 0.05 on
    // an 800-point page is 40 points.
    const float bow = r.bow * h;
    // On a short ligado the three handle circles overlap; if the ends were asked first they would
    // take the pointer and the bow would be hard to grab.
    if (dist(ll::apex(a, b, bow), pr.p) < kHandle) return item(SelectedKind::LigadoHandle, key);
    if (dist(a, pr.p) < kHandle) return item(SelectedKind::LigadoStart, key);
    if (dist(b, pr.p) < kHandle) return item(SelectedKind::LigadoEnd, key);
    // The curve lies inside the triangle of its ends and control point.
    Box box;
    box.add(a);
    box.add(b);
    box.add(ll::control_point(a, b, bow));
    if (!box.far_from(pr.p, kLine) && ll::distance(a, b, bow, pr.p) < kLine) return item(SelectedKind::Ligado, key);
    return std::optional<SelectedItem>{};
  });
  // 6 voice highlights (inclusive)
  {
    thread_local std::vector<mm::Vec2> pts;  // kept between calls: no allocation once grown
    scan<sm::VoiceHighlightData>(src, pr, out,
                                 [&](const sm::VoiceHighlightData& r, std::string_view key) {
                                   // The buffer still holds the previous record's points, so it
                                   // must be emptied before use.
                                   pts.clear();
                                   Box box;
                                   for (const auto& v : r.points) {
                                     pts.push_back({v.x * w, v.y * h});
                                     box.add({pts.back().x, pts.back().y});
                                   }
                                   // The box gets the full scaled size plus the same 4-point
                                   // margin that voice_hit receives: size 10 at scale 2 gives 24,
                                   // and far_from adds one more point of slack.
                                   if (box.far_from(pr.p, r.size * scale + 4.0f)) return std::optional<SelectedItem>{};
                                   if (mm::voice_hit(pts, {pr.p.x, pr.p.y}, r.size * scale, 4.0f))
                                     return item(SelectedKind::VoiceHighlight, key);
                                   return std::optional<SelectedItem>{};
                                 });
  }
  // 7-11 guitar stamps
  stamp_kind<sm::VemuStampData>(src, SelectedKind::VemuStamp, pr, out);
  stamp_kind<sm::LhStampData>(src, SelectedKind::LhStamp, pr, out);
  stamp_kind<sm::StringStampData>(src, SelectedKind::StringStamp, pr, out);
  stamp_kind<sm::AccidentalStampData>(src, SelectedKind::AccidentalStamp, pr, out);
  stamp_kind<sm::NotationStampData>(src, SelectedKind::NotationStamp, pr, out);
  // 12 violin stamps, any family
  scan<shared::violin::ViolinStampData>(src, pr, out,
      [&](const shared::violin::ViolinStampData& r, std::string_view key) -> std::optional<SelectedItem> {
        if (shared::violin::hit(r.symbol, {r.pos.x * w, r.pos.y * h}, r.size * scale, pr.p))
          return item(SelectedKind::ViolinStamp, key);
        return std::nullopt;
      });
  // 13 piano stamps
  scan<shared::piano::PianoStampData>(src, pr, out,
      [&](const shared::piano::PianoStampData& r, std::string_view key) -> std::optional<SelectedItem> {
        const Point c = pr.screen(r.pos);
        // Centre, size and pointer are all in screen points here, so the size is multiplied by the
        // scale.
        if (shared::piano_stamp::hit(r, c.x, c.y, r.size * scale, pr.p.x, pr.p.y))
          return item(SelectedKind::PianoStamp, key);
        return std::nullopt;
      });
  // 14 piano marks
  scan<shared::piano::PianoMarkData>(src, pr, out,
      [&](const shared::piano::PianoMarkData& r, std::string_view key) -> std::optional<SelectedItem> {
        const Point c = pr.screen(r.pos);
        if (shared::piano_interactive::hit(r.mark, c.x, c.y, r.size * scale, pr.p.x, pr.p.y))
          return item(SelectedKind::PianoMark, key);
        return std::nullopt;
      });
  // 15 harmonics
  scan<shared::violin::ViolinHarmonicData>(src, pr, out,
      [&](const shared::violin::ViolinHarmonicData& r, std::string_view key) -> std::optional<SelectedItem> {
        if (shared::violin::hit(r, pr.pw, pr.ph, pr.q.x, pr.q.y, pr.unit))
          return item(SelectedKind::ViolinHarmonic, key);
        return std::nullopt;
      });
  // 16 violin fingerboards
  scan<shared::violin::ViolinFingerboardData>(src, pr, out,
      [&](const shared::violin::ViolinFingerboardData& r, std::string_view key) -> std::optional<SelectedItem> {
        if (shared::violin::hit(r, pr.pw, pr.ph, pr.q, pr.unit)) return item(SelectedKind::ViolinFingerboard, key);
        return std::nullopt;
      });
  // 17 piano keyboards
  scan<shared::piano::PianoKeyboardData>(src, pr, out,
      [&](const shared::piano::PianoKeyboardData& r, std::string_view key) -> std::optional<SelectedItem> {
        if (shared::piano_keyboard::hit(r, pr.pw, pr.ph, pr.q.x, pr.q.y, pr.unit))
          return item(SelectedKind::PianoKeyboard, key);
        return std::nullopt;
      });
  // 18 fretboard diagrams, page units
  scan<sm::FretboardDiagramData>(src, pr, out,
      [&](const sm::FretboardDiagramData& r, std::string_view key) -> std::optional<SelectedItem> {
        // The diagram's origin is taken to page units to match q, so its size goes in unscaled: a
        // position of 0.25 on a page 600 units wide gives an x of 150.
        const Point o{r.pos.x * pr.pw, r.pos.y * pr.ph};
        if (shared::fretboard::diagram_hit(r.num_frets, r.starting_fret, r.tuning, pr.q, o, r.size))
          return item(SelectedKind::FretboardDiagram, key);
        return std::nullopt;
      });
  // 19-20 pins
  pin_kind<sm::CommentData>(src, SelectedKind::Comment, pr, out);
  pin_kind<sm::AudioData>(src, SelectedKind::Audio, pr, out);
  // 21 texts, page units (inclusive)
  scan<sm::TextData>(src, pr, out,
                     [&](const sm::TextData& r, std::string_view key) -> std::optional<SelectedItem> {
                       // The test runs in page units, so the text size is passed without the
                       // scale.
                       if (mm::text_hit(r.text, pr.q.x, pr.q.y, r.pos.x * pr.pw, r.pos.y * pr.ph, r.size))
                         return item(SelectedKind::Text, key);
                       return std::nullopt;
                     });
  // 22 strokes; a single point has no segment
  scan<sm::StrokeData>(src, pr, out,
                       [&](const sm::StrokeData& r, std::string_view key) -> std::optional<SelectedItem> {
                         // Half the drawn thickness plus 3 points, but at least 4 so that a
                         // hairline can still be picked: thickness 1 at scale 1 gives 3.5 and
                         // becomes 4, thickness 4 at scale 2 gives 7.
                         const float tol = std::max(r.thickness * scale * 0.5f + 3.0f, 4.0f);
                         // Starting at 1 pairs each point with the one before it and also leaves
                         // out strokes with no points.
                         for (size_t i = 1; i < r.points.size(); ++i) {
                           const Point a = pr.screen(r.points[i - 1]), b = pr.screen(r.points[i]);
                           Box box;
                           box.add(a);
                           box.add(b);
                           if (!box.far_from(pr.p, tol) && ll::dist_to_segment(pr.p, a, b) < tol)
                             return item(SelectedKind::Stroke, key);
                         }
                         return std::nullopt;
                       });
  return out;
}

}  // namespace

std::optional<SelectedItem> hit_test(const ydoc::Doc& doc, const ydoc::ReadTxn& txn, uint16_t page_index, float x,
                                     float y, float w, float h, float scale) {
  // Nothing decoded is kept between calls on this path, so each call decodes again.
  DocSource src{doc, txn};
  return run(src, page_index, x, y, w, h, scale);
}

std::optional<SelectedItem> hit_test(model::RecordCache& cache, const ydoc::Doc& doc, const ydoc::ReadTxn& txn,
                                     uint16_t page_index, float x, float y, float w, float h, float scale) {
  CacheSource src{cache, doc, txn};
  return run(src, page_index, x, y, w, h, scale);
}

}  // namespace client::app
