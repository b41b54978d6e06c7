/*
 * Creates the root maps in a fixed order and builds an undo manager over them, timed by a steady
 * millisecond clock.
 */
#include "client/model/undo_scope.h"

#include <chrono>

namespace client::model {

std::function<uint64_t()> undo_clock(std::shared_ptr<shared::sys::Clock> clock) {
  if (!clock) clock = shared::sys::system_clock();
  // The captured pointer keeps the clock alive as long as the returned function.
  return [clock] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock->steady_now().time_since_epoch()).count();
    // Readings of -5 and 0 both give 1; 250 gives 251.
    return static_cast<uint64_t>(ms > 0 ? ms : 0) + 1;
  };
}

std::unique_ptr<ydoc::UndoManager> create_undo_mgr(ydoc::Doc& doc, std::shared_ptr<shared::sys::Clock> clock) {
  std::array<ydoc::MapRef, kUndoScopeOrder.size()> maps;
  for (size_t i = 0; i < kUndoScopeOrder.size(); ++i) maps[i] = doc.get_or_insert_map(kUndoScopeOrder[i]);
  ydoc::UndoManager::Options opts;
  opts.capture_timeout_ms = kCaptureTimeoutMs;
  opts.clock = undo_clock(std::move(clock));
  auto mgr = std::make_unique<ydoc::UndoManager>(doc, maps[0], std::move(opts));
  // Map 0 went to the constructor; of 22 maps this adds 1 to 20, leaving out 21, the audio clips.
  for (size_t i = 1; i + 1 < maps.size(); ++i) mgr->add_to_scope(maps[i]);
  return mgr;
}

}  // namespace client::model
