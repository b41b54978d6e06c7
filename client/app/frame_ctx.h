#pragma once
// The per-frame context the frame prologue hands to the workspace.

namespace client::app {

struct FrameCtx {
  // Set after an operation reported that it wrote to the shared document; the frame epilogue
  // then sends one update to the room.
  bool changed = false;
};

}  // namespace client::app
