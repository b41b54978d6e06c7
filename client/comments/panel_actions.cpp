/*
 * Carries out the comments panel's actions on the app's state: ordering, read marks, editing,
 * deleting and jumping to a comment. Edits and deletions go through comment_records and are
 * broadcast only when those report success. A jump takes two stages: jump_to_comment records the
 * target and asks for a scroll, and release_comment_jump_flash later turns that target into a
 * flash.
 */
#include "client/comments/panel_actions.h"

#include "client/comments/comment_records.h"

#include <algorithm>
#include <cmath>

#include "client/app/markup_ops.h"
#include "shared/flash/flash.h"

namespace client::app {

using shared::model::CommentData;

// A template so that records and pointers to records are sorted through the same choice of mode.
template <class T>
static void sort_in(std::vector<T>& v, CommentSortMode mode) {
  switch (mode) {
    case CommentSortMode::Newest: sort_newest_first(v); break;
    case CommentSortMode::Oldest: sort_oldest_first(v); break;
    case CommentSortMode::Position: sort_by_position(v); break;
  }
}

void sort_comments(std::vector<CommentData>& v, CommentSortMode mode) { sort_in(v, mode); }

std::string_view sort_mode_label(CommentSortMode mode) {
  switch (mode) {
    case CommentSortMode::Newest: return "Newest";
    case CommentSortMode::Oldest: return "Oldest";
    case CommentSortMode::Position: return "Position";
  }
  // Reached only by a value outside the enum, which the switch does not cover.
  return "Newest";
}

// The pointers lead into the sidecar's own records, so none may be used after its comment is
// erased, for example by delete_comment. Reusing the same vector keeps its capacity.
void panel_comment_order(const PdfViewerApp& app, std::vector<const CommentData*>& out) {
  out.clear();
  out.reserve(app.sidecar().comments.size());
  for (const auto& [id, c] : app.sidecar().comments) out.push_back(&c);
  sort_in(out, app.status.comments.comment_sort_mode);
}

// Returns copies, which stay valid when the sidecar changes.
std::vector<CommentData> panel_comments(const PdfViewerApp& app) {
  std::vector<const CommentData*> order;
  panel_comment_order(app, order);
  std::vector<CommentData> v;
  v.reserve(order.size());
  for (const CommentData* c : order) v.push_back(*c);
  return v;
}

bool card_offers_edit(const PdfViewerApp& app, const CommentData& c) {
  return !app.read_only && comment_is_mine(c, app.user_name());
}

bool is_read(const PdfViewerApp& app, std::string_view id) {
  const auto& r = app.status.comments.read_comment_ids;
  thread_local std::string key;  // a lookup per card and frame allocates nothing
  key.assign(id);
  return r.find(key) != r.end();
}

void toggle_read(PdfViewerApp& app, std::string_view id) {
  auto& r = app.status.comments.read_comment_ids;
  if (auto it = r.find(std::string(id)); it != r.end()) {
    r.erase(it);
  } else {
    r.insert(std::string(id));
  }
}

void begin_panel_edit(PdfViewerApp& app, const CommentData& c) {
  auto& p = app.status.comments;
  p.panel_edit_buffer = c.text;
  p.panel_edit_comment_id = c.id;
  // Drops an armed deletion, so the next delete click only arms it again.
  p.pending_delete_comment_id.reset();
}

void save_panel_edit(PdfViewerApp& app) {
  auto& p = app.status.comments;
  // In read-only mode the text is not stored, but the edit still closes below.
  if (p.panel_edit_comment_id && !app.read_only) {
    const std::string text = p.panel_edit_buffer;
    if (update_comment_text(app, *p.panel_edit_comment_id, text)) broadcast_crdt_update(app);
  }
  p.panel_edit_comment_id.reset();
}

void cancel_panel_edit(PdfViewerApp& app) { app.status.comments.panel_edit_comment_id.reset(); }

// The first click arms the id and the second click on the same id deletes it. Clicking A, then B,
// then B again deletes only B, because the click on B replaced the armed A.
bool click_panel_delete(PdfViewerApp& app, std::string_view id) {
  auto& pending = app.status.comments.pending_delete_comment_id;
  if (pending != id) {
    pending = std::string(id);
    return false;
  }
  // Disarmed before the read-only check, so a refused deletion also has to start over with two
  // clicks.
  pending.reset();
  if (app.read_only) return false;
  const bool removed = delete_comment(app, id);
  if (removed) broadcast_crdt_update(app);
  return removed;
}

void go_to_comment_from_panel(PdfViewerApp& app, const CommentData& c) {
  app.status.comments.read_comment_ids.insert(c.id);
  app.status.comments.show_comments_panel = false;
  jump_to_comment(app, c.page_index, c.pos);
}

void jump_to_comment(PdfViewerApp& app, uint16_t page, shared::model::PagePoint pos) {
  app.board.pending_page_scroll = page;
  app.board.current_page = page;
  app.status.comments.pending_comment_jump = std::pair{page, std::pair{pos.x, pos.y}};
}

bool release_comment_jump_flash(PdfViewerApp& app, size_t page_count, std::chrono::steady_clock::time_point now) {
  auto& jump = app.status.comments.pending_comment_jump;
  // While the scroll is pending or the page is out of range, the jump is kept, so a later call can
  // still release it.
  if (page_count == 0 || app.board.pending_page_scroll || !jump || jump->first >= page_count) return false;
  // Copied out first, because the reset destroys the stored value.
  const auto [page, at] = *jump;
  jump.reset();
  trigger_comment_jump_flash(app, page, now, at.first, at.second);
  // Means the jump was used up; it is true even if the flash was dropped for its coordinates.
  return true;
}

void trigger_comment_jump_flash(PdfViewerApp& app, uint16_t page, std::chrono::steady_clock::time_point at, float x,
                                float y) {
  // When sanitize gives no result, no flash is added; otherwise its returned coordinates are used,
  // not the raw ones.
  const auto c = shared::flash::sanitize(x, y, shared::flash::kDefaultRadius);
  if (!c) return;
  FlashIndicator f;
  f.user = app.user_name();
  f.start = at;
  f.page = page;
  f.x = c->x;
  f.y = c->y;
  f.radius = shared::flash::kDefaultRadius;
  f.comment_jump = true;
  app.presence.flashes.push_back(std::move(f));
}

}  // namespace client::app
