/*
 * Keeps three places in step for each change: the document's map, the sidecar snapshot and the
 * current room's comment cache. The map is written first and the cache refreshed last.
 */
#include "client/comments/comment_records.h"

#include "client/app/markup_ops.h"
#include "client/history/text_rules.h"
#include "client/model/map_value.h"

namespace client::app {

using shared::model::CommentData;

namespace {
constexpr std::string_view kCommentsMap = "comments_map";
}

std::optional<CommentData> get_comment(const PdfViewerApp& app, std::string_view id) {
  auto txn = open_read(app.doc());
  return model::read_record<CommentData>(app.doc(), txn, kCommentsMap, id);
}

bool update_comment_text(PdfViewerApp& app, std::string_view id, std::string_view text) {
  auto rec = get_comment(app, id);
  if (!rec) return false;
  rec->text = std::string(history::trim_white_space(text));
  // Stored under the id it was read by, whatever the record's own id field says.
  auto map = app.doc().get_or_insert_map(kCommentsMap);
  {
    auto txn = open_write(app.doc());
    // Encoding has to come before the record is moved into the sidecar below.
    txn.insert(map, id, shared::encode(*rec));
    txn.commit();
  }
  app.sidecar().comments.insert_or_assign(std::string(id), std::move(*rec));
  cache_current_room_comments(app);
  return true;
}

bool delete_comment(PdfViewerApp& app, std::string_view id_view) {
  const std::string id(id_view);  // the view may point into the record this erases
  bool removed = false;
  if (auto map = app.doc().get_map(kCommentsMap)) {
    auto txn = open_write(app.doc());
    removed = txn.remove(*map, id);
    txn.commit();
  }
  // Runs even when the map did not hold the id, so a leftover snapshot entry goes away although
  // the result is false.
  app.sidecar().comments.erase(id);
  cache_current_room_comments(app);
  auto& page = app.tools.page;
  // Compared by id, so a popup or edit area open on another comment stays open.
  if (page.open_comment_id == id) page.open_comment_id.reset();
  if (page.editing_comment_id == id) page.editing_comment_id.reset();
  return removed;
}

}  // namespace client::app
