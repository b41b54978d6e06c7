#pragma once
// Small rules the placing tools share: which mark the options bar edits, and a copy-change-write
// of one snapshot record that writes only when the record changed.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/model/map_value.h"
#include "shared/safety.h"
#include "shared/tools/selection.h"

namespace client::tools {

// The selected mark when it is of `kind`; with nothing selected, the last placed mark of `kind`.
inline std::optional<std::string> edit_target(const app::PdfViewerApp& app, shared::tools::SelectedKind kind) {
  if (app.selection) {
    if (app.selection->kind == kind) return app.selection->id;
    return std::nullopt;
  }
  if (app.last_placed && app.last_placed->kind == kind) return app.last_placed->id;
  return std::nullopt;
}

// Applies `change` to a copy of the snapshot's record `id` and hands a changed copy to `write`.
template <class T, class Write>
bool update_record(std::map<std::string, T>& snapshot, std::string_view id,
                   const std::function<std::optional<T>(const T&)>& change, Write&& write) {
  auto it = snapshot.find(std::string(id));
  if (it == snapshot.end()) return false;
  auto next = change(it->second);
  if (!next || *next == it->second) return false;
  write(*next);
  return true;
}

// Moves a record placed at one point (`pos`) by a page-normalised delta, across pages, in the
// open transaction and in the snapshot.
template <class T>
void move_point_record(ydoc::Doc& doc, ydoc::TransactionMut& txn, std::string_view map_name,
                       std::map<std::string, T>& snapshot, std::string_view id, size_t page_count, float dx,
                       float dy) {
  auto map = doc.get_map(map_name);
  if (!map) return;
  auto d = model::decode_value<T>(txn.get(*map, id));
  if (!d) return;
  d->pos.x += dx;
  d->pos.y += dy;
  app::adjust_page_and_y(d->page_index, d->pos.y, page_count);
  txn.insert(*map, id, shared::encode(*d));
  snapshot.insert_or_assign(std::string(id), std::move(*d));
}

}  // namespace client::tools
