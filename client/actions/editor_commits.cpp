/*
 * Turns what the in-page editors and the barre dial hold into stored marks. The matching function
 * takes the editor's state, builds a record with a fresh id or updates the stored one, and sets
 * the frame's `changed`. A new record goes into the sidecar and, through write_record, into its
 * named map; the magic pen is then told which mark resulted, or that there was none. Inside a
 * frame the sending is left to the caller, while commit_open_editors works with a context of its
 * own and therefore broadcasts itself.
 */
#include "client/actions/editor_commits.h"

#include "client/app/markup_ops.h"
#include "client/model/barre_label.h"
#include "client/comments/comment_records.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"
#include "shared/pdf/trim.h"
#include "shared/sys/uuid.h"

namespace client::app {

namespace {

using tools::ToolType;

// Trailing white space removed; leading white space stays.
std::string_view trim_end(std::string_view s) {
  const std::string_view t = shared::pdf::trim_unicode(s);
  // Text that is all white space ends here, before any pointers are subtracted. Otherwise the cut
  // is the offset of the trimmed part plus its length: for "  ab " that is 2 + 2, which leaves "
  // ab".
  if (t.empty()) return {};
  return s.substr(0, size_t(t.data() - s.data()) + t.size());
}

}  // namespace

// With both flags set submit wins here, whereas finish_comment_input lets cancel win.
void finish_text_input(PdfViewerApp& app, FrameCtx& ctx, bool submitted, bool cancelled) {
  auto& m = markup(app);
  if (!submitted && !cancelled) return;
  // A stored text confirmed as it was opened is not written again: no update, no undo step.
  if (m.editing_text && m.text_buffer == m.text_opened) {
    // Only an edit of a stored text can end here; a new text has no opened state to compare with
    // and goes on to the checks below.
    cancel_text_edit(app);
    return;
  }
  // The text is stored as typed, at the place the editor last showed it.
  auto place = m.text_place;
  std::optional<PagePlace> moved;
  const auto shown = std::exchange(m.text_shown, std::nullopt);
  // The shown place counts only if it was recorded for this very buffer and on the same page.
  // Otherwise `moved` stays empty: an edit then passes no position, and a new text lands at
  // text_place. The exchange has already emptied text_shown, so an old place cannot reach the next
  // text.
  if (shown && shown->buffer == m.text_buffer && place && shown->place.first == place->first &&
      shown->place != *place)
    moved = shown->place;
  const std::string text(trim_end(m.text_buffer));
  if (m.editing_text) {
    if (submitted) {
      if (commit_text_edit(app, text, moved ? std::optional(moved->second) : std::nullopt)) ctx.changed = true;
    } else {
      cancel_text_edit(app);
    }
    return;
  }
  if (moved) place = moved;
  m.text_place.reset();
  // A text of nothing but white space counts as no text, so submitting it writes no record, just
  // like a cancel.
  if (!submitted || text.empty() || !place) {
    // The buffer stays; the text tool empties it when it opens the next editor.
    finish_magic_pen(app, ToolType::Text, std::nullopt);
    return;
  }
  shared::model::TextData rec;
  rec.id = shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = place->first;
  rec.pos = place->second;
  rec.text = text;
  rec.color = m.text_style.color;
  rec.size = m.text_style.size;
  // Mirrored in every mode, so a Save in a room keeps it.
  app.sidecar().texts.insert_or_assign(rec.id, rec);
  write_record(app, "texts_map", rec);
  ctx.changed = true;
  finish_magic_pen(app, ToolType::Text, SelectedItem(shared::tools::SelectedKind::Text, rec.id));
}

void finish_comment_input(PdfViewerApp& app, FrameCtx& ctx, bool submitted, bool cancelled) {
  auto& m = markup(app);
  if (!submitted && !cancelled) return;
  const auto place = m.comment_place;
  // Cleared before the outcome is known, so a blank or cancelled comment closes the editor too;
  // `place` keeps the copy used below.
  m.comment_place.reset();
  const std::string text(shared::pdf::trim_unicode(app.tools.page.comment_buffer));
  if (cancelled || text.empty() || !place) {
    finish_magic_pen(app, ToolType::Comment, std::nullopt);
    return;
  }
  shared::model::CommentData rec;
  rec.id = shared::sys::new_uuid_v4();
  rec.author = app.user_name();
  rec.page_index = place->first;
  rec.pos = place->second;
  rec.text = text;
  rec.color = m.comment_color;
  rec.timestamp = app.clock()->wall_millis();
  app.sidecar().comments.insert_or_assign(rec.id, rec);
  cache_current_room_comments(app);
  write_record(app, "comments_map", rec);
  ctx.changed = true;
  finish_magic_pen(app, ToolType::Comment, SelectedItem(shared::tools::SelectedKind::Comment, rec.id));
}

void finish_comment_edit(PdfViewerApp& app, FrameCtx& ctx, std::string_view id, bool saved, bool cancelled) {
  auto& editing = app.tools.page.editing_comment_id;
  if (saved) {
    const std::string text = app.tools.page.comment_buffer;
    // A false result leaves `changed` alone, yet the editor still closes. The update comes before
    // the reset because `id` may be a view of the field being reset.
    if (update_comment_text(app, id, text)) {
      cache_current_room_comments(app);
      ctx.changed = true;
    }
    editing.reset();
  } else if (cancelled) {
    editing.reset();
  }
}

void finish_fretboard_editor(PdfViewerApp& app, FrameCtx& ctx) {
  if (commit_fretboard_editor(app)) ctx.changed = true;
  // Read after the commit, so that an id the commit puts there is the one handed to the pen.
  const auto& last = markup(app).last_fretboard;
  finish_magic_pen(app, ToolType::Fretboard,
                   last ? std::optional(SelectedItem(shared::tools::SelectedKind::FretboardDiagram, *last))
                        : std::nullopt);
}

void commit_typed_editors(PdfViewerApp& app, FrameCtx& ctx) {
  auto& m = markup(app);
  if (m.text_place || m.editing_text) finish_text_input(app, ctx, true, false);
  if (m.comment_place) finish_comment_input(app, ctx, true, false);
  // The optional is copied, because finish_comment_edit resets the field while it still holds a
  // view of the id.
  if (const auto id = app.tools.page.editing_comment_id) finish_comment_edit(app, ctx, *id, true, false);
}

bool commit_open_editors(PdfViewerApp& app) {
  // One context collects the changes of all the editors, so a single broadcast covers them, and
  // none is sent when nothing changed.
  FrameCtx ctx;
  auto& m = markup(app);
  commit_typed_editors(app, ctx);
  if (m.fretboard_editor) finish_fretboard_editor(app, ctx);
  if (strings(app).fingerboard_editor) finish_violin_fingerboard_editor(app, ctx);
  if (tools::piano_keyboard::commit_piano_keyboard_editor(app)) ctx.changed = true;
  if (ctx.changed) broadcast_crdt_update(app);
  return ctx.changed;
}

std::optional<BarreDialTarget> barre_dial_target(PdfViewerApp& app, uint16_t page) {
  const auto& dial = strings(app).barre_dial;
  if (dial.edited_id) {
    const auto& barres = app.sidecar().barres;
    auto it = barres.find(*dial.edited_id);
    // An edited barre that is gone or lies on another page gives no target; the pending barre is
    // not tried in its place.
    if (it == barres.end() || it->second.page_index != page) return std::nullopt;
    return BarreDialTarget{it->second.start, it->second.end, it->first};
  }
  if (dial.pending && dial.pending->page == page) return BarreDialTarget{dial.pending->start, dial.pending->end, {}};
  return std::nullopt;
}

bool barre_dial_waits(PdfViewerApp& app) {
  const auto& dial = strings(app).barre_dial;
  if (!dial.shown) return false;
  // The shown flag alone is not enough: once the edited barre has been removed there is nothing
  // left for a click to answer.
  if (dial.edited_id) return app.sidecar().barres.contains(*dial.edited_id);
  return dial.pending.has_value();
}

std::string pick_barre_position(PdfViewerApp& app, FrameCtx& ctx, uint16_t page, const BarreDialTarget& target,
                                uint8_t position) {
  const auto& style = app.live.barre_style;
  const std::string label = barre_label::compose(style.fraction, style.prefix, position);
  shared::model::BarreData rec;
  const auto& barres = app.sidecar().barres;
  // A target id that is no longer stored takes the second branch: the barre is written anew at the
  // target's ends, with a fresh id and the current style.
  if (auto it = target.id ? barres.find(*target.id) : barres.end(); it != barres.end()) {
    rec = it->second;  // a relabel keeps everything but the label
  } else {
    rec.id = shared::sys::new_uuid_v4();
    rec.author = app.user_name();
    rec.page_index = page;
    rec.start = target.start;
    rec.end = target.end;
    rec.color = style.color;
    rec.thickness = style.thickness;
  }
  rec.label = label;
  // Mirrored in every mode: a room's Save keeps the barre, and a later relabel finds it.
  app.sidecar().barres.insert_or_assign(rec.id, rec);
  write_record(app, "barres_map", rec);
  ctx.changed = true;
  markup(app).targets.barre = rec.id;
  close_barre_dial(app);
  finish_magic_pen(app, ToolType::Barre, SelectedItem(shared::tools::SelectedKind::Barre, rec.id));
  return rec.id;
}

void dismiss_barre_dial(PdfViewerApp& app) {
  close_barre_dial(app);
  finish_magic_pen(app, ToolType::Barre, std::nullopt);
}

}  // namespace client::app
