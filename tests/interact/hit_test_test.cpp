// The mark under the pointer: kind order, strict and inclusive tolerances, pages, zoom and
// records that do not decode.
#include "client/actions/hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/model/record_cache.h"
#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/model/stamps.h"
#include "shared/safety.h"

namespace {

using shared::model::PagePoint;
using shared::tools::SelectedItem;
using shared::tools::SelectedKind;
namespace sm = shared::model;

// A page of 512 x 1024 points: fractions of it are exact in binary.
constexpr float kPw = 512, kPh = 1024;
// An ordered comparison with NaN is false, so `distance < tolerance` rejects such a record, while
// an early exit written as `distance >= tolerance` would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One document with one cache that lives as long as it does. Because `at` reads both ways on each
// call, a cache entry left over from an earlier state shows up as a mismatch with the direct
// reading.
struct Doc {
  ydoc::Doc doc{ydoc::DocOptions{.client_id = 1}};
  client::model::RecordCache cache;

  // Stores the record under its own id, so two records in one map need different ids to coexist.
  // The write transaction ends with the method, before `at` opens its read transaction.
  template <class T>
  void put(std::string_view map, const T& r) {
    auto m = doc.get_or_insert_map(map);
    auto t = doc.transact_mut();
    t.insert(m, r.id, shared::encode(r));
  }
  void put_raw(std::string_view map, std::string_view key, std::vector<uint8_t> bytes) {
    auto m = doc.get_or_insert_map(map);
    auto t = doc.transact_mut();
    t.insert(m, key, bytes);
  }
  // The value has another type than the byte arrays `put` writes, so a reader has to check the
  // type before it can decode.
  void put_text(std::string_view map, std::string_view key) {
    auto m = doc.get_or_insert_map(map);
    auto t = doc.transact_mut();
    t.insert_text(m, key, "not a record");
  }
  // Pointer in screen points from the page corner at the given zoom; both readings must agree.
  std::optional<SelectedItem> at(float sx, float sy, float zoom = 1.0f, uint16_t page = 0) {
    // The page grows with the zoom while the marks keep their fractions. At zoom 2 it is 1024 x
    // 2048, so the pointer (224, 200) lands on the same place as (112, 100) at zoom 1, 12 page
    // points from a handle at (100, 100).
    const float w = kPw * zoom, h = kPh * zoom;
    auto t = doc.transact();
    auto a = client::app::hit_test(doc, t, page, sx / w, sy / h, w, h, zoom);
    // Same arguments and same transaction as the direct call, so a difference can come only from
    // reading through the cache.
    auto b = client::app::hit_test(cache, doc, t, page, sx / w, sy / h, w, h, zoom);
    EXPECT_EQ(a.has_value(), b.has_value());
    // Values are compared only when both readings hit. A hit on one side alone is already reported
    // by the presence check, and dereferencing the empty optional would be undefined.
    if (a && b) EXPECT_EQ(*a, *b);
    return a;
  }
};

// Page-normalised point of a screen point at zoom 1.
PagePoint pt(float sx, float sy) { return {sx / kPw, sy / kPh}; }

sm::BarreData barre(std::string id, PagePoint a, PagePoint b, uint16_t page = 0) {
  sm::BarreData r;
  r.id = std::move(id);
  r.page_index = page;
  r.start = a;
  r.end = b;
  r.thickness = 2;
  return r;
}
sm::StrokeData stroke(std::string id, std::vector<PagePoint> pts, float thickness = 1, uint16_t page = 0) {
  sm::StrokeData r;
  r.id = std::move(id);
  r.page_index = page;
  r.points = std::move(pts);
  r.thickness = thickness;
  return r;
}
// `bow` is a fraction of the page height, not of the chord: 64 / kPh bends the curve by 64 points
// at zoom 1. The page index keeps its default.
sm::LigadoData ligado(std::string id, PagePoint a, PagePoint b, float bow) {
  sm::LigadoData r;
  r.id = std::move(id);
  r.start = a;
  r.end = b;
  r.bow = bow;
  r.thickness = 2;
  return r;
}
sm::TextData text(std::string id, PagePoint pos, std::string s, float size) {
  sm::TextData r;
  r.id = std::move(id);
  r.pos = pos;
  r.text = std::move(s);
  r.size = size;
  return r;
}
template <class T>
T pinned(std::string id, PagePoint pos) {
  T r;
  r.id = std::move(id);
  r.pos = pos;
  return r;
}

// Wrapped in an optional so that a wanted mark and `std::nullopt` compare with the result of `at`
// through the same ==.
std::optional<SelectedItem> sel(SelectedKind k, std::string id) { return SelectedItem(k, std::move(id)); }

TEST(HitTest, EmptyDocumentAndFarPointerGiveNone) {
  Doc d;
  EXPECT_FALSE(d.at(100, 100));
  d.put("barres_map", barre("b", pt(100, 100), pt(300, 100)));
  // The pointer is 500 points below the barre, far outside both the 25 of a handle and the 15 of
  // the line.
  EXPECT_FALSE(d.at(400, 600));
}

// One row: marks to store, the pointer, the zoom and the answer.
struct Row {
  const char* name;
  std::function<void(Doc&)> setup;
  // Screen points at the row's own zoom, while the setups give places at zoom 1: a mark put at
  // (100, 100) is under (200, 200) in a row with zoom 2.
  float x, y, zoom;
  std::optional<SelectedItem> want;
};

TEST(HitTest, KindsPartsAndTolerances) {
  const std::vector<Row> rows = {
      {"barre over a stroke wins", [](Doc& d) {
         d.put("strokes_map", stroke("s", {pt(50, 200), pt(450, 200)}));
         d.put("barres_map", barre("b", pt(50, 200), pt(450, 200)));
       }, 250, 200, 1, sel(SelectedKind::Barre, "b")},
      {"barre start handle beats the line", [](Doc& d) { d.put("barres_map", barre("b", pt(100, 100), pt(400, 100))); },
       110, 100, 1, sel(SelectedKind::BarreStart, "b")},
      {"barre end handle", [](Doc& d) { d.put("barres_map", barre("b", pt(100, 100), pt(400, 100))); }, 400, 124, 1,
       sel(SelectedKind::BarreEnd, "b")},
      {"barre handle is strict at 25", [](Doc& d) { d.put("barres_map", barre("b", pt(100, 100), pt(400, 400))); },
       75, 100, 1, std::nullopt},
      {"barre line under 15", [](Doc& d) { d.put("barres_map", barre("b", pt(100, 100), pt(400, 100))); }, 250, 114,
       1, sel(SelectedKind::Barre, "b")},
      {"barre line strict at 15", [](Doc& d) { d.put("barres_map", barre("b", pt(100, 100), pt(400, 100))); }, 250,
       115, 1, std::nullopt},
      {"zero-length barre is its start", [](Doc& d) { d.put("barres_map", barre("b", pt(200, 200), pt(200, 200))); },
       210, 200, 1, sel(SelectedKind::BarreStart, "b")},
      {"handles keep screen size at zoom 2", [](Doc& d) { d.put("barres_map", barre("b", pt(100, 100), pt(400, 100))); },
       224, 200, 2, sel(SelectedKind::BarreStart, "b")},
      {"ruler end handle sits on the start's height", [](Doc& d) {
         shared::metric_ruler::MetricRulerData r;
         r.id = "r";
         r.start = {100 / kPw, 100 / kPh};
         // The stored end is at y 600, yet the pointer at y 110 hits it: the handle takes its x
         // from `end` and its y from `start`, so it sits at (400, 100), 10 points away.
         r.end = {400 / kPw, 600 / kPh};
         r.size = 12;
         d.put("metric_rulers_map", r);
       }, 400, 110, 1, sel(SelectedKind::MetricRulerEnd, "r")},
      {"ligado with bow 0: the apex is the midpoint, before the ends", [](Doc& d) {
         // The chord is only 30 points long, so the pointer on its midpoint is also 15 from each
         // end. The answer shows that the apex is tried first.
         d.put("ligados_map", ligado("l", pt(200, 300), pt(230, 300), 0));
       }, 215, 300, 1, sel(SelectedKind::LigadoHandle, "l")},
      {"ligado apex follows the bow", [](Doc& d) {
         // A positive bow goes down the page: the apex is at x (100 + 400) / 2 = 250 and y 300 +
         // 64 = 364. The next row points a quarter of the way along, where a parabola has 4 * 0.25
         // * 0.75 = 0.75 of the bow, so y is 300 + 48 = 348.
         d.put("ligados_map", ligado("l", pt(100, 300), pt(400, 300), 64 / kPh));
       }, 250, 364, 1, sel(SelectedKind::LigadoHandle, "l")},
      {"ligado curve", [](Doc& d) { d.put("ligados_map", ligado("l", pt(100, 300), pt(400, 300), 64 / kPh)); }, 175,
       348, 1, sel(SelectedKind::Ligado, "l")},
      {"ligado bow is a fraction of the page height at zoom 2", [](Doc& d) {
         // The page is 2048 high here, so the bow is 128 screen points and the apex is at (500,
         // 600 + 128). A bow left at 64 would put it at y 664, 64 points from the pointer.
         d.put("ligados_map", ligado("l", pt(100, 300), pt(400, 300), 64 / kPh));
       }, 500, 728, 2, sel(SelectedKind::LigadoHandle, "l")},
      {"comment pin over a text", [](Doc& d) {
         d.put("texts_map", text("t", pt(200, 200), "hello", 20));
         // The pointer is about 7 points from the pin and also inside the text's corner, so kind
         // order decides.
         d.put("comments_map", pinned<sm::CommentData>("c", pt(210, 210)));
       }, 215, 215, 1, sel(SelectedKind::Comment, "c")},
      {"audio pin strict at 25", [](Doc& d) { d.put("audios_map", pinned<sm::AudioData>("a", pt(200, 200))); }, 225,
       200, 1, std::nullopt},
      {"text edge exactly 5 out is a hit", [](Doc& d) { d.put("texts_map", text("t", pt(200, 200), "hi", 20)); }, 195,
       210, 1, sel(SelectedKind::Text, "t")},
      {"text margin is in page units: 10 screen points at zoom 2",
       [](Doc& d) { d.put("texts_map", text("t", pt(200, 200), "hi", 20)); }, 390, 420, 2,
       sel(SelectedKind::Text, "t")},
      {"text 5.5 out misses", [](Doc& d) { d.put("texts_map", text("t", pt(200, 200), "hi", 20)); }, 194.5, 210, 1,
       std::nullopt},
      {"thin stroke hit within 4", [](Doc& d) { d.put("strokes_map", stroke("s", {pt(100, 100), pt(300, 100)})); },
       200, 103.75, 1, sel(SelectedKind::Stroke, "s")},
      {"thin stroke strict at 4", [](Doc& d) { d.put("strokes_map", stroke("s", {pt(100, 100), pt(300, 100)})); }, 200,
       104, 1, std::nullopt},
      {"thick stroke tolerance grows with zoom", [](Doc& d) {
         // The line is at y 200 on screen and the pointer 12 below it. The 4 points that a thin
         // stroke allows would miss, so the hit depends on the thickness.
         d.put("strokes_map", stroke("s", {pt(100, 100), pt(300, 100)}, 10));
       }, 400, 212, 2, sel(SelectedKind::Stroke, "s")},
      {"one-point stroke is never hit", [](Doc& d) { d.put("strokes_map", stroke("s", {pt(100, 100)}, 20)); }, 100,
       100, 1, std::nullopt},
      {"stamp within half its size", [](Doc& d) {
         auto s = pinned<sm::VemuStampData>("v", pt(200, 200));
         s.size = 20;
         d.put("vemu_stamps_map", s);
       }, 209, 200, 1, sel(SelectedKind::VemuStamp, "v")},
      {"stamp strict at half its size", [](Doc& d) {
         auto s = pinned<sm::NotationStampData>("n", pt(200, 200));
         // Half of 20 is 10, exactly the pointer's distance. The comparison is strict, so this
         // misses where the 9 of the row above hits.
         s.size = 20;
         d.put("notation_stamps_map", s);
       }, 210, 200, 1, std::nullopt},
      {"voice highlight inclusive at size + 4", [](Doc& d) {
         sm::VoiceHighlightData v;
         v.id = "vh";
         // A single point is enough for a highlight, unlike a stroke, which needs a segment. The
         // reach is 10 + 4 = 14 and the pointer is exactly 14 below, which counts.
         v.points = {pt(200, 200)};
         v.size = 10;
         d.put("voice_highlights_map", v);
       }, 200, 214, 1, sel(SelectedKind::VoiceHighlight, "vh")},
      {"voice highlight beyond size + 4", [](Doc& d) {
         sm::VoiceHighlightData v;
         v.id = "vh";
         v.points = {pt(200, 200)};
         v.size = 10;
         d.put("voice_highlights_map", v);
       }, 200, 214.25, 1, std::nullopt},
      {"ligado before voice before stamps before pins before texts before strokes", [](Doc& d) {
         // Each mark here covers (200, 200), and they are stored in roughly the reverse of their
         // priority. The ligado has no bow, so its apex is its midpoint, right under the pointer.
         d.put("strokes_map", stroke("s", {pt(190, 200), pt(210, 200)}));
         d.put("texts_map", text("t", pt(195, 195), "x", 20));
         d.put("audios_map", pinned<sm::AudioData>("a", pt(200, 200)));
         auto st = pinned<sm::AccidentalStampData>("acc", pt(200, 200));
         st.size = 40;
         d.put("accidental_stamps_map", st);
         d.put("ligados_map", ligado("l", pt(100, 200), pt(300, 200), 0));
       }, 200, 200, 1, sel(SelectedKind::LigadoHandle, "l")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh document and cache for each row, so no mark or cached record carries over to the
    // next.
    Doc d;
    row.setup(d);
    EXPECT_EQ(d.at(row.x, row.y, row.zoom), row.want);
  }
}

TEST(HitTest, OtherPagesAreNeverHit) {
  Doc d;
  d.put("barres_map", barre("b", pt(100, 100), pt(400, 100), 1));
  // The stroke shares the barre's x range but lies on page 2, 200 points lower. Asking for either
  // place on a neighbouring page must give nothing, even though the coordinates match.
  d.put("strokes_map", stroke("s", {pt(100, 300), pt(400, 300)}, 1, 2));
  EXPECT_FALSE(d.at(250, 100, 1, 0));
  EXPECT_EQ(d.at(250, 100, 1, 1), sel(SelectedKind::Barre, "b"));
  EXPECT_FALSE(d.at(250, 300, 1, 1));
  EXPECT_EQ(d.at(250, 300, 1, 2), sel(SelectedKind::Stroke, "s"));
}

// Undecodable bytes, a text value and NaN coordinates in every kind scanned before the stroke:
// none of them is hit and the scan goes on to the stroke under them.
TEST(HitTest, BadRecordsAreNeverHitAndStopNothing) {
  Doc d;
  for (std::string_view map : client::model::kRecordRootMaps) {
    d.put_raw(map, "garbage", {0xff, 0x01, 0x02});
    d.put_text(map, "text");
  }
  // The records from here to the NaN stroke are ordinary ones apart from their numbers, so they
  // test the geometry rather than the handling of broken bytes.
  d.put("barres_map", barre("nan", {kNaN, kNaN}, {kNaN, kNaN}));
  d.put("ligados_map", ligado("nan", {kNaN, 0.2f}, {0.5f, kNaN}, kNaN));
  auto st = pinned<sm::VemuStampData>("nan", {kNaN, kNaN});
  st.size = kNaN;
  d.put("vemu_stamps_map", st);
  d.put("texts_map", text("nan", {kNaN, kNaN}, "x", kNaN));
  // The first point is valid and shared with the good stroke, so a single NaN end must be enough
  // to keep the segment from being hit.
  d.put("strokes_map", stroke("nan", {pt(100, 100), {kNaN, kNaN}}, kNaN));
  d.put("strokes_map", stroke("s", {pt(100, 100), pt(300, 100)}));
  EXPECT_EQ(d.at(200, 101), sel(SelectedKind::Stroke, "s"));
  // Nothing valid is near this pointer. A NaN mark that matched everywhere would be caught here.
  EXPECT_FALSE(d.at(400, 400));
}

// The cached reading follows every change of the maps: a local insert and removal, and a peer's
// update that adds a mark and one that removes it.
TEST(HitTest, CachedRecordsFollowRemovalsAndPeers) {
  Doc d;
  // Reads the empty document first, so the cache has already seen an empty map when the stroke
  // arrives and must notice the insert.
  EXPECT_FALSE(d.at(200, 101));
  d.put("strokes_map", stroke("s", {pt(100, 100), pt(300, 100)}));
  EXPECT_EQ(d.at(200, 101), sel(SelectedKind::Stroke, "s"));
  {
    auto m = d.doc.get_or_insert_map("strokes_map");
    auto t = d.doc.transact_mut();
    t.remove(m, "s");
  }
  EXPECT_FALSE(d.at(200, 101));
  // The client id differs from the 1 of `Doc`, because two replicas that write under one id would
  // produce clashing operations.
  ydoc::Doc peer{ydoc::DocOptions{.client_id = 2}};
  ASSERT_TRUE(peer.apply_update(d.doc.encode_state_as_update()));
  {
    auto m = peer.get_or_insert_map("barres_map");
    auto t = peer.transact_mut();
    t.insert(m, "b", shared::encode(barre("b", pt(100, 500), pt(400, 500))));
  }
  ASSERT_TRUE(d.doc.apply_update(peer.encode_state_as_update(d.doc.state_vector())));
  EXPECT_EQ(d.at(250, 500), sel(SelectedKind::Barre, "b"));
  // Taken after the barre has arrived and before the peer removes it, so the update built against
  // it has the removal to deliver, not the barre again.
  const auto sv = d.doc.state_vector();
  {
    auto m = peer.get_or_insert_map("barres_map");
    auto t = peer.transact_mut();
    t.remove(m, "b");
  }
  ASSERT_TRUE(d.doc.apply_update(peer.encode_state_as_update(sv)));
  EXPECT_FALSE(d.at(250, 500));
}

TEST(HitTest, SelectedItemIdOfEveryVariant) {
  // Runs up to the kind count, so a kind added to the enum is covered as long as the count
  // follows. The id differs for each kind, so a stale or shared answer would not match.
  for (size_t k = 0; k < shared::tools::kSelectedKindCount; ++k) {
    const SelectedItem s(static_cast<SelectedKind>(k), "id-" + std::to_string(k));
    EXPECT_EQ(client::app::selected_item_id(s), "id-" + std::to_string(k));
  }
  // A notch also carries the index 3, which must not leak into the id: the answer names the guide
  // alone.
  EXPECT_EQ(client::app::selected_item_id(SelectedItem::piano_guide_notch("g", 3)), "g");
}

}  // namespace
