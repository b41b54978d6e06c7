#include "client/sync/live_stroke.h"

#include "client/app/page_tools.h"
#include "client/app/pdf_viewer_app.h"
#include "shared/panic.h"

namespace client::sync {

namespace {
bool may_stream(const app::PdfViewerApp& app) { return app.mode.is_room() && !app.read_only; }
}  // namespace

bool write_live_stroke(app::PdfViewerApp& app, const shared::model::StrokeData& stroke) {
  if (!may_stream(app)) return false;
  auto map = app.doc().get_or_insert_map("strokes_map");
  auto txn = app.doc().try_transact_mut(std::string(app::kLiveDrawOrigin));
  if (!txn) shared::panic("live stroke: a transaction is already open");
  txn->insert(map, stroke.id, shared::encode(stroke));
  txn->commit();
  return true;
}

bool remove_live_stroke(app::PdfViewerApp& app, const std::string& id) {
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
