/*
 * Turns one frame of page input into erasing, opening an editor by double-click, or moving the
 * selected mark. page_mover runs these phases in that order, and each checks the armed tool or the
 * selection for itself. Screen positions become fractions of the page rectangle before they reach
 * hit testing or a record. move_record changes the stored record and its sidecar mirror together,
 * inside the transaction the drag opened. An erase sends the whole document at once, while a drag
 * flags the frame as changed when it stops.
 */
#include "client/actions/page_mover.h"

#include <algorithm>

#include "client/actions/hit_test.h"
#include "client/app/markup_ops.h"
#include "client/model/map_value.h"
#include "client/tools/piano_guide.h"
#include "client/tools/piano_interactive.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/piano_stamp.h"
#include "client/tools/string_tools.h"
#include "shared/messages/messages.h"

namespace client::app {

namespace {

using shared::tools::Point;
using shared::tools::SelectedKind;
namespace sm = shared::model;
using enum tools::ToolType;

// Prefers the position of the interaction and falls back to the last known pointer, so the result
// is empty only when both are.
std::optional<Point> pointer_of(const PageInput& in) { return in.interact_pos ? in.interact_pos : in.latest_pointer; }

// Width and height are divisors further on, so both must be above zero. A NaN size fails the
// comparison and is refused too.
bool usable(const shared::tools::Rect& r) { return r.max.x - r.min.x > 0.0f && r.max.y - r.min.y > 0.0f; }

// Takes the caller's transaction instead of opening its own, because the callers already hold a
// write transaction on the document. The page must have passed usable, since the position is
// divided by its size.
std::optional<SelectedItem> hit_at(PdfViewerApp& app, const ydoc::ReadTxn& txn, const PageInput& in, Point p) {
  const float w = in.rect.max.x - in.rect.min.x, h = in.rect.max.y - in.rect.min.y;
  return hit_test(app.record_cache, app.doc(), txn, in.page_index, (p.x - in.rect.min.x) / w, (p.y - in.rect.min.y) / h, w, h,
                  in.scale);
}

// Reads the record under `id`, lets `move` change it and writes it back with its mirror.
template <class T, class F>
bool move_record(PdfViewerApp& app, ydoc::TransactionMut& txn, std::string_view map_name, const std::string& id,
                 F&& move) {
  // A missing map or a record that does not decode returns false before anything is written.
  auto map = app.doc().get_map(map_name);
  if (!map) return false;
  auto rec = model::decode_value<T>(txn.get(*map, id));
  if (!rec) return false;
  move(*rec);
  // Encode before the next line moves the record into the mirror; after that move its contents are
  // gone.
  txn.insert(*map, id, shared::encode(*rec));
  snapshot_map<T>(app.sidecar()).insert_or_assign(id, std::move(*rec));
  return true;
}

// Page crossing: the reference y decides; the same correction goes to every y of the mark.
template <class T>
float cross(T& rec, float ref_y, size_t pages) {
  // Works on copies, then stores the page and returns only the shift in y. Adding one shift to
  // each y keeps the mark's shape. If a reference of 1.01 came back as 0.01, the result would be
  // -1.
  uint16_t page = rec.page_index;
  float y = ref_y;
  adjust_page_and_y(page, y, pages);
  rec.page_index = page;
  return y - ref_y;
}

template <class T>
void move_points(T& r, float dx, float dy, size_t pages) {
  // The mean height of the moved points decides the page, so one point over the edge does not
  // carry the mark across. Heights of 0.96 and 0.98 moved by 0.04 give a mean of 1.01. With no
  // points the divisor is 1, not 0.
  float sum = 0;
  for (auto& p : r.points) {
    p.x += dx;
    p.y += dy;
    sum += p.y;
  }
  const float c = cross(r, sum / float(std::max<size_t>(r.points.size(), 1)), pages);
  for (auto& p : r.points) p.y += c;
}

template <class T>
void move_pos(T& r, float dx, float dy, size_t pages) {
  r.pos.x += dx;
  r.pos.y += dy;
  // The position is its own reference here, so adding the returned shift gives exactly the
  // adjusted y.
  r.pos.y += cross(r, r.pos.y, pages);
}

void eraser(PdfViewerApp& app, const PageInput& in) {
  // Besides clicks and drags, a pressed button over the page counts, so sweeping across marks
  // erases them one frame after another.
  const bool runs = in.drag_started || in.keyboard_click || (in.clicked && in.primary_clicked) || in.dragged ||
                    (in.hovered && in.primary_down);
  if (!runs) return;
  const auto p = pointer_of(in);
  if (!p) return;
  std::optional<SelectedItem> erased;
  bool comment = false;
  {
    auto txn = open_write(app.doc());
    auto hit = hit_at(app, txn, in, *p);
    // The hit is removed from the document and the sidecar in one call. The result tells
    // forget_removed_mark whether it was a comment.
    if (app.current_tool == Eraser && hit) {
      comment = remove_markup(txn, app.doc(), app.sidecar(), *hit);
      erased = std::move(hit);
    }
    txn.commit();
  }
  // Reached after the block has closed the transaction, so the state sent below already contains
  // the erase. Without a hit nothing is sent.
  if (!erased) return;
  send_whole_state(app);
  forget_removed_mark(app, erased->id, comment);
}

void double_click(PdfViewerApp& app, const PageInput& in) {
  if (!in.clicked || !in.double_clicked || !in.interact_pos) return;
  const bool mover = app.current_tool == Mover;
  // Mover opens barres, comments and notation stamps; the Notation tool opens notation stamps
  // only, as the mover tests below show.
  if (!mover && app.current_tool != Notation) return;
  std::optional<SelectedItem> hit;
  {
    auto txn = open_write(app.doc());
    hit = hit_at(app, txn, in, *in.interact_pos);
    txn.commit();
  }
  if (!hit) return;
  auto& page = app.tools.page;
  if (mover && hit->kind == SelectedKind::Barre) {
    auto& dial = app.strings.barre_dial;
    // Start from an empty dial, so that a start point or pending barre from an earlier gesture
    // does not mix with the edited one.
    dial = {};
    dial.edited_id = hit->id;
  } else if (mover && hit->kind == SelectedKind::Comment) {
    // Another member's comment stays theirs: only the author edits it.
    auto it = app.sidecar().comments.find(hit->id);
    // Ownership is judged from the snapshot; a comment missing there cannot be edited either.
    if (it == app.sidecar().comments.end() || it->second.author != app.user_name()) return;
    page.editing_comment_id = hit->id;
    page.comment_buffer = it->second.text;
    page.open_comment_id.reset();
  } else if (hit->kind == SelectedKind::NotationStamp) {
    auto rec = read_stored<sm::NotationStampData>(app, "notation_stamps_map", hit->id);
    if (rec) open_notation_dial_on(app, hit->id, rec->page_index, rec->pos);
  }
}

void drag(PdfViewerApp& app, FrameCtx& ctx, const PageInput& in) {
  // Only the area on which the drag began reports it, so the step is measured on that page.
  auto& m = markup(app);
  if (!app.selection || app.current_tool == Eraser) return;
  // Set before the zero-step return below, so a drag that ends without movement in its last frame
  // still counts as a change.
  if (in.drag_stopped) ctx.changed = true;
  if (!in.dragged && !in.drag_stopped) return;
  // Converts the step to page fractions: 30 screen points on a page 600 wide move the mark by
  // 0.05.
  const float dx = in.drag_delta.x / (in.rect.max.x - in.rect.min.x);
  const float dy = in.drag_delta.y / (in.rect.max.y - in.rect.min.y);
  if (dx == 0.0f && dy == 0.0f) return;
  // Page indexes are 16-bit, so the count is capped to that range.
  const size_t pages = std::min<size_t>(app.document.pages.page_textures.size(), UINT16_MAX);
  // A copy, so the kind and the id referenced below do not depend on app.selection staying as it
  // is.
  const SelectedItem s = *app.selection;
  const std::string& id = s.id;
  bool comment_moved = false;
  auto txn = open_write(app.doc());
  switch (s.kind) {
    case SelectedKind::Stroke:
      move_record<sm::StrokeData>(app, txn, "strokes_map", id, [&](auto& r) { move_points(r, dx, dy, pages); });
      break;
    case SelectedKind::VoiceHighlight:
      move_record<sm::VoiceHighlightData>(app, txn, "voice_highlights_map", id,
                                          [&](auto& r) { move_points(r, dx, dy, pages); });
      break;
    case SelectedKind::Text:
      move_record<sm::TextData>(app, txn, "texts_map", id, [&](auto& r) {
        move_pos(r, dx, dy, pages);
        // The open text editor follows its text. The place is read after move_pos, so it includes
        // any change of page.
        if (m.editing_text == id) m.text_place = PagePlace{r.page_index, r.pos};
      });
      break;
    case SelectedKind::Comment:
      comment_moved =
          move_record<sm::CommentData>(app, txn, "comments_map", id, [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::Audio:
      move_record<sm::AudioData>(app, txn, "audios_map", id, [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::FretboardDiagram:
      move_record<sm::FretboardDiagramData>(app, txn, "fretboard_diagrams_map", id,
                                            [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::VemuStamp:
      move_record<sm::VemuStampData>(app, txn, "vemu_stamps_map", id, [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::LhStamp:
      move_record<sm::LhStampData>(app, txn, "lh_stamps_map", id, [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::StringStamp:
      move_record<sm::StringStampData>(app, txn, "string_stamps_map", id,
                                       [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::AccidentalStamp:
      move_record<sm::AccidentalStampData>(app, txn, "accidental_stamps_map", id,
                                           [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::NotationStamp:
      move_record<sm::NotationStampData>(app, txn, "notation_stamps_map", id,
                                         [&](auto& r) { move_pos(r, dx, dy, pages); });
      break;
    case SelectedKind::BarreStart:
    case SelectedKind::BarreEnd:
    case SelectedKind::Barre:
      move_record<sm::BarreData>(app, txn, "barres_map", id, [&](sm::BarreData& r) {
        float ref;
        // Dragging an end moves only that end in x, but both ends in y, so the bar keeps its
        // slant. With dx 0.1, a bar from 0.2 to 0.6 becomes 0.2 to 0.7. The dragged end's height
        // decides the page.
        if (s.kind == SelectedKind::BarreEnd) {
          r.end.x += dx;
          r.end.y += dy;
          r.start.y += dy;
          ref = r.end.y;
        } else {
          r.start.x += dx;
          r.start.y += dy;
          if (s.kind == SelectedKind::Barre) r.end.x += dx;
          r.end.y += dy;
          ref = r.start.y;
        }
        const float c = cross(r, ref, pages);
        r.start.y += c;
        r.end.y += c;
      });
      break;
    case SelectedKind::LigadoStart:
    case SelectedKind::LigadoEnd:
    case SelectedKind::LigadoHandle:
    case SelectedKind::Ligado:
      move_record<sm::LigadoData>(app, txn, "ligados_map", id, [&](sm::LigadoData& r) {
        if (s.kind == SelectedKind::LigadoHandle) {
          // The handle changes only the curve's bow, by the vertical step; the horizontal step has
          // no effect.
          r.bow += dy;
        } else {
          // Each end moves unless the other one is being dragged, so the kind for the whole mark
          // moves both.
          if (s.kind != SelectedKind::LigadoEnd) r.start.x += dx, r.start.y += dy;
          if (s.kind != SelectedKind::LigadoStart) r.end.x += dx, r.end.y += dy;
        }
        // The start decides the page even when the end is dragged, and both ends take the same
        // shift.
        const float c = cross(r, r.start.y, pages);
        r.start.y += c;
        r.end.y += c;
      });
      break;
    case SelectedKind::MetricRulerStart:
    case SelectedKind::MetricRulerEnd:
    case SelectedKind::MetricRuler:
      // The second member names the part being dragged; with no part recognised, the record stays
      // as it was.
      if (auto part = selected_ruler(s))
        move_record<mr::MetricRulerData>(app, txn, "metric_rulers_map", id,
                                         [&](auto& r) { move_ruler(r, part->second, dx, dy, pages); });
      break;
    case SelectedKind::ViolinGuideStart:
    case SelectedKind::ViolinGuideEnd:
    case SelectedKind::ViolinGuide:
      if (auto part = selected_guide(s))
        move_violin_guide_in(txn, app.doc(), app.sidecar().violin_guides, id, part->second, dx, dy);
      break;
    case SelectedKind::PianoGuideStart:
    case SelectedKind::PianoGuideEnd:
    case SelectedKind::PianoGuide:
    case SelectedKind::PianoGuideNotch:
      if (auto part = tools::piano_guide::selected_piano_guide(s))
        tools::piano_guide::move_in(app.doc(), txn, app.sidecar().piano_guides, id, part->second, dx, dy);
      break;
    case SelectedKind::ViolinFingerboard:
      move_violin_fingerboard_in(txn, app.doc(), app.sidecar().violin_fingerboards, id, dx, dy);
      break;
    case SelectedKind::ViolinHarmonic:
      move_violin_harmonic_in(txn, app.doc(), app.sidecar().violin_harmonics, id, dx, dy);
      break;
    case SelectedKind::PianoKeyboard:
      tools::piano_keyboard::move_in(app.doc(), txn, app.sidecar().piano_keyboards, id, dx, dy);
      break;
    case SelectedKind::ViolinStamp:
      move_violin_stamp_in(txn, app.doc(), app.sidecar().violin_stamps, id, pages, dx, dy);
      break;
    case SelectedKind::PianoStamp:
      tools::piano_stamp::move_in(app.doc(), txn, app.sidecar().piano_stamps, id, pages, dx, dy);
      break;
    case SelectedKind::PianoMark:
      tools::piano_interactive::move_in(app.doc(), txn, app.sidecar().piano_marks, id, pages, dx, dy);
      break;
  }
  txn.commit();
  // Runs after the commit, and only if a comment record was really found and rewritten.
  if (comment_moved) cache_current_room_comments(app);
}

}  // namespace

void send_whole_state(PdfViewerApp& app) {
  // Without a room code there is nobody to send to, so a local document stops here.
  const std::string* code = room_code(app);
  if (!code || app.read_only) return;  // while the member may only view, nothing leaves
  shared::messages::SyncUpdate u{*code, app.doc().encode_state_as_update({})};
  app.room_sync.outgoing.send(shared::messages::MessagePayload{std::move(u)});  // a closed queue drops it
}

void page_mover(PdfViewerApp& app, FrameCtx& ctx, const PageInput& in) {
  if (!usable(in.rect)) return;  // a page without area takes no input
  // The phases share app state, so the order counts: an erase or an opened editor is settled
  // before the drag reads the selection.
  eraser(app, in);
  double_click(app, in);
  drag(app, ctx, in);
}

}  // namespace client::app
