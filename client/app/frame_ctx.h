#pragma once
// The per-frame context the frame prologue hands to the workspace; it lives for one frame.
#include <optional>
#include <string>

#include "shared/model/records.h"

namespace client::app {

struct FrameCtx {
  std::optional<shared::model::CommentData> comment_edit_request;  // "Edit" on an own comment
  std::optional<std::string> comment_delete_request;                // "Confirm?" pressed
  std::optional<std::string> comment_confirm_request;               // "Delete" pressed
  bool input_blocked = false;
  // Set after an operation reported that it wrote to the shared document; the frame epilogue
  // then sends one update to the room.
  bool changed = false;
};

}  // namespace client::app
