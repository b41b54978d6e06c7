#pragma once
// The open document's comments: read one, change its text, delete it. Each change is one write
// transaction of "comments_map" mirrored into the snapshot, then the room's comment cache is
// refreshed. Nothing here sends to the room: after a true result the caller broadcasts or marks
// the frame changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/records.h"

namespace client::app {

class PdfViewerApp;

// None for a missing map or id, a value that is not a byte buffer, or bytes that do not decode.
std::optional<shared::model::CommentData> get_comment(const PdfViewerApp& app, std::string_view id);

// Stores the text trimmed of white space (an empty result included); every other field stays.
// False, with nothing written, when the comment cannot be read.
bool update_comment_text(PdfViewerApp& app, std::string_view id, std::string_view text);

// Removes the id from "comments_map" and from the snapshot, refreshes the room's cache and closes
// this comment's popup and edit area; the selection stays. True when the map held the id.
bool delete_comment(PdfViewerApp& app, std::string_view id);

}  // namespace client::app
