/*
 * Writing and removing a live stroke each commit one transaction of their own. Writing serializes
 * the whole stroke by hand and stores it under the stroke's id, so a later call overwrites the
 * earlier copy and removal needs just the id.
 */
#include "client/sync/live_stroke.h"

#include "client/app/live_marks_state.h"
#include "client/app/pdf_viewer_app.h"
#include "client/app/pdf_viewer_app.h"
#include <bit>
#include <cstddef>
#include <cstring>

#include "shared/panic.h"

namespace client::sync {

namespace {

bool may_stream(const app::PdfViewerApp& app) { return app.mode.is_room() && !app.read_only; }

namespace sm = shared::model;
// The codec writes a point as x then y, each a native f32; an array of points is the same bytes.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(sm::PagePoint) == 8 && offsetof(sm::PagePoint, y) == 4);

void put(uint8_t*& p, const void* src, size_t n) {
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (n) std::memcpy(p, src, n);
  p += n;
}
void put_text(uint8_t*& p, const std::string& s) {
  const uint64_t n = s.size();
  put(p, &n, 8);
  put(p, s.data(), s.size());
}

}  // namespace

std::vector<uint8_t> encode_stroke(const sm::StrokeData& s) {
  const uint64_t count = s.points.size();
  // The exact size, since put() checks no bounds: a new field must be counted here too. A 3-byte
  // id, a 2-byte author and 10 points take 8+3+8+2+2+8+80+4+4 = 119 bytes.
  std::vector<uint8_t> out(8 + s.id.size() + 8 + s.author.size() + 2 + 8 + count * 8 + 4 + 4);
  uint8_t* p = out.data();
  put_text(p, s.id);
  put_text(p, s.author);
  put(p, &s.page_index, 2);
  put(p, &count, 8);
  put(p, s.points.data(), count * 8);
  const uint8_t rgba[4] = {s.color.r, s.color.g, s.color.b, s.color.a};
  put(p, rgba, 4);
  put(p, &s.thickness, 4);
  return out;
}

bool write_live_stroke(app::PdfViewerApp& app, const shared::model::StrokeData& stroke) {
  if (!may_stream(app)) return false;
  auto map = app.doc().get_or_insert_map("strokes_map");
  auto txn = app.doc().try_transact_mut(std::string(app::kLiveDrawOrigin));
  if (!txn) shared::panic("live stroke: a transaction is already open");
  txn->insert(map, stroke.id, encode_stroke(stroke));
  txn->commit();
  return true;
}

bool remove_live_stroke(app::PdfViewerApp& app, const std::string& id) {
  // Unlike writing, removal does not look at read_only.
  if (!app.mode.is_room()) return false;
  auto map = app.doc().get_map("strokes_map");
  if (!map) return false;
  auto txn = app.doc().try_transact_mut(std::string(app::kLiveDrawOrigin));
  if (!txn) shared::panic("live stroke: a transaction is already open");
  const bool had = txn->remove(*map, id);
  txn->commit();
  return had;
}

}  // namespace client::sync
