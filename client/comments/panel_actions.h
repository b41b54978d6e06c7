#pragma once
// What the comments panel's cards do to the application object: card order, read marks, the
// in-card edit, delete with its confirmation, and going to a comment. Read-only members get no
// edit or delete: their local document would differ from the room.
#include <chrono>
#include <string_view>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/comments/panel_rules.h"

namespace client::app {

void sort_comments(std::vector<shared::model::CommentData>& comments, CommentSortMode mode);
std::string_view sort_mode_label(CommentSortMode mode);
inline constexpr CommentSortMode kSortModes[] = {CommentSortMode::Newest, CommentSortMode::Oldest,
                                                 CommentSortMode::Position};

// The snapshot's comments in the panel's order: copies, or pointers into the snapshot (valid
// until it next changes).
std::vector<shared::model::CommentData> panel_comments(const PdfViewerApp& app);
void panel_comment_order(const PdfViewerApp& app, std::vector<const shared::model::CommentData*>& out);

// Edit and Delete are offered: the user's own comment, outside a read-only room.
bool card_offers_edit(const PdfViewerApp& app, const shared::model::CommentData& c);
bool is_read(const PdfViewerApp& app, std::string_view id);
void toggle_read(PdfViewerApp& app, std::string_view id);

// Edit: the buffer takes the text, the card edits, a pending confirmation goes.
void begin_panel_edit(PdfViewerApp& app, const shared::model::CommentData& c);
// Save: the text goes in through update_comment_text and is broadcast when that worked; the editor
// closes either way. While read-only nothing is written.
void save_panel_edit(PdfViewerApp& app);
void cancel_panel_edit(PdfViewerApp& app);
// Delete: the first click asks for confirmation (moving it from any other card); the click on
// "Confirm?" deletes and broadcasts. True when a comment was removed.
bool click_panel_delete(PdfViewerApp& app, std::string_view id);

// Going to a comment: marked read, the panel closes, the board jumps to it.
void go_to_comment_from_panel(PdfViewerApp& app, const shared::model::CommentData& c);

// The board scrolls to the page, which becomes current; the flash waits for the board to arrive.
void jump_to_comment(PdfViewerApp& app, uint16_t page, shared::model::PagePoint pos);
// The board's step each frame: with no page jump pending any more and the jump's page within the
// document, the waiting comment jump becomes a flash. True when one started.
bool release_comment_jump_flash(PdfViewerApp& app, size_t page_count, std::chrono::steady_clock::time_point now);
void trigger_comment_jump_flash(PdfViewerApp& app, uint16_t page, std::chrono::steady_clock::time_point at, float x,
                                float y);

}  // namespace client::app
