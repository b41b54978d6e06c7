#pragma once
// Small rules the placing tools share: which mark the options bar edits, and a copy-change-write
// of one snapshot record that writes only when the record changed.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/pdf_viewer_app.h"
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

}  // namespace client::tools
