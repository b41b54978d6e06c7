#pragma once
// The write of one mark that is an undo step of its own: the capture is reset before and after
// one write transaction, then the snapshot's map of the kind is updated.
#include <map>
#include <string>
#include <string_view>

#include "shared/panic.h"
#include "shared/safety.h"
#include "ydoc/ydoc.h"

namespace client::model {

template <class T>
void write_one_step(ydoc::Doc& doc, ydoc::UndoManager& undo, std::string_view map_name, const T& record,
                    std::map<std::string, T>& mirror) {
  undo.stop_capturing();
  auto map = doc.get_or_insert_map(map_name);
  {
    auto txn = doc.try_transact_mut();
    if (!txn) shared::panic("one-step write: a transaction is already open");
    auto bytes = shared::encode(record);
    txn->insert(map, record.id, bytes);
    txn->commit();
  }
  undo.stop_capturing();
  mirror.insert_or_assign(record.id, record);
}

// The same with the kind's sanitising rule applied first.
template <class T, class Sanitize>
void write_one_step(ydoc::Doc& doc, ydoc::UndoManager& undo, std::string_view map_name, const T& record,
                    std::map<std::string, T>& mirror, Sanitize&& sanitize) {
  write_one_step(doc, undo, map_name, static_cast<const T&>(sanitize(record)), mirror);
}

}  // namespace client::model
