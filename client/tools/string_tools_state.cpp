/*
 * Keeps the state the string tools share and runs two small state machines on it, the notation
 * dial and the magic pen. The state is filled from the user's settings on the first call of
 * strings(), so it should be reached through that function. The dial is opened with a target and
 * then committed or closed; a commit writes the stamp to the document, the sidecar mirror and the
 * selection. The magic pen lends its place to another tool, and magic_pen_upkeep decides, frame by
 * frame, when that loan ends and the pen is armed again.
 */
#include <utility>
#include <variant>

#include "client/tools/string_tools.h"
#include "shared/sys/uuid.h"

namespace client::app {

StringToolsState& strings(PdfViewerApp& app) {
  StringToolsState& s = app.strings;
  // Later calls return the state untouched, so styles armed during the session are not overwritten
  // by the settings.
  if (s.loaded) return s;
  s.loaded = true;
  const auto& c = app.history().config;
  s.guide_style = vn::sanitized(c.last_violin_guide_style);
  s.guide_color = c.last_violin_guide_color;
  s.guide_width = vn::clamp_width(c.last_violin_guide_width);
  s.harmonic_style = vn::sanitized(c.last_violin_harmonic_style);
  s.harmonic_color = c.last_violin_harmonic_color;
  // The armed symbols do not come from the settings: the four stamp families start from their
  // default symbol.
  for (uint32_t f = 0; f < 4; ++f) s.violin_symbols[f] = vn::default_symbol(static_cast<vn::ViolinStampFamily>(f));
  s.ruler_config = mr::sanitized(c.last_metric_ruler_config);
  s.ruler_color = c.last_metric_ruler_color;
  s.ruler_size = mr::clamp_size(c.last_metric_ruler_size);
  s.fingerboard_preset = c.last_violin_fingerboard_preset;
  s.fingerboard_scale = vn::clamp_scale(c.last_violin_fingerboard_scale);
  s.fingerboard_color = c.last_violin_fingerboard_color;
  s.magic_pen_tools = magic_pen::tools_from_ids(c.magic_pen_tools);
  return s;
}

void close_barre_dial(PdfViewerApp& app) { barre_label::close_barre_dial(strings(app).barre_dial); }

// ---------------------------------------------------------------------------------------------
// Notation dial

void open_notation_dial(PdfViewerApp& app, uint16_t page, PagePoint point) {
  auto& d = strings(app).notation;
  d.target = NotationDial::NewStamp{};
  d.press = point;
  d.page = page;
  d.released = false;
  d.drawn_center.reset();
}

void open_notation_dial_on(PdfViewerApp& app, std::string id, uint16_t page, PagePoint point) {
  open_notation_dial(app, page, point);
  // Set after the shared opening, which has just made the target a new stamp; in the other order
  // the id would be lost.
  strings(app).notation.target = NotationDial::Existing{std::move(id)};
}

void close_notation_dial(PdfViewerApp& app) {
  auto& d = strings(app).notation;
  d.target.reset();
  d.drawn_center.reset();
}

std::optional<std::string> commit_notation_symbol(PdfViewerApp& app, shared::model::NotationSymbol symbol) {
  auto& s = strings(app);
  // Taken out before the close, which clears the target. The dial's page and press point survive
  // the close and are still read below for a new stamp.
  auto target = std::move(s.notation.target);
  close_notation_dial(app);
  if (!target) return std::nullopt;

  auto& mirror = app.sidecar().notation_stamps;
  std::optional<shared::model::NotationStampData> rec;
  if (auto* ex = std::get_if<NotationDial::Existing>(&*target)) {
    if (auto it = mirror.find(ex->id); it != mirror.end()) {
      rec = it->second;
      rec->symbol = symbol;
    }
  }
  // Reached for a new stamp, and also when the existing one is no longer in the mirror: the symbol
  // then lands at the press point under a fresh id. A stamp that was found keeps its colour, size
  // and place.
  if (!rec) {
    rec.emplace();
    rec->id = "notation-" + shared::sys::new_uuid_v4();
    rec->author = app.user_name();
    rec->page_index = s.notation.page;
    rec->pos = s.notation.press;
    rec->symbol = symbol;
    rec->color = markup(app).stamp_color;
    rec->size = markup(app).stamp_size;
  }
  // Joins the undo step of a change just before it that left the capture open.
  write_record(app, "notation_stamps_map", *rec);
  mirror.insert_or_assign(rec->id, *rec);
  const SelectedItem item(SelectedKind::NotationStamp, rec->id);
  app.selection = item;
  app.last_placed = item;
  return rec->id;
}

// ---------------------------------------------------------------------------------------------
// Magic pen

void set_magic_pen_tools(PdfViewerApp& app, magic_pen::ToolList tools) {
  // The ids are taken first because the list is moved away on the next line.
  app.history().update_magic_pen_tools(magic_pen::ids_from_tools(tools));
  strings(app).magic_pen_tools = std::move(tools);
}

magic_pen::ToolList active_magic_pen_tools(PdfViewerApp& app, bool guitar_row_on) {
  return magic_pen::offered_tools(strings(app).magic_pen_tools, guitar_row_on);
}

namespace {

// The previews of a delegated barre (kept with the barre dial) and ligado.
void clear_pen_drags(PdfViewerApp& app) {
  app.strings.barre_dial.drag_start.reset();
  app.strings.barre_dial.drag_point.reset();
  app.live.ligado_drag.clear();
}

}  // namespace

void set_tool_quietly(PdfViewerApp& app, tools::ToolType tool) {
  app.current_tool = tool;
  app.last_noted_tool = tool;  // the tool-change hook sees no change
}

bool finish_magic_pen(PdfViewerApp& app, tools::ToolType tool, std::optional<SelectedItem> placed) {
  auto& pen = strings(app).magic_pen;
  // A tool the pen does not hold leaves everything as it was, so a caller may report a finished
  // tool without knowing whether the pen lent it.
  if (pen.held_tool() != tool) return false;
  pen.reset();
  clear_pen_drags(app);
  pen.hold = true;
  set_tool_quietly(app, tools::ToolType::MagicPen);
  // Without a placed mark the pen's earlier one stays remembered. The mark is kept here and not in
  // the selection, which is cleared next.
  if (placed) markup(app).magic_pen_placed = std::move(placed);
  app.selection.reset();
  return true;
}

void cancel_magic_pen_dial(PdfViewerApp& app) {
  auto& pen = strings(app).magic_pen;
  pen.reset();
  clear_pen_drags(app);
  pen.hold = true;
}

void magic_pen_upkeep(PdfViewerApp& app, const PenPointer& p) {
  using enum tools::ToolType;
  auto& s = strings(app);
  auto& pen = s.magic_pen;

  // Another tool armed from outside ends whatever the pen was doing.
  if (app.current_tool != pen.expected_tool()) {
    if (!pen.idle()) {
      pen.reset();
      clear_pen_drags(app);
    }
    if (app.current_tool != MagicPen) markup(app).magic_pen_placed.reset();
  }

  if (std::holds_alternative<MagicPenSession::Dial>(pen.phase)) {
    if (p.escape) cancel_magic_pen_dial(app);
  } else if (auto* r = std::get_if<MagicPenSession::StampRing>(&pen.phase)) {
    // The tool is passed by value, so it outlives the reset that ends this phase; r must not be
    // used after the call.
    if (p.escape) finish_magic_pen(app, r->tool, std::nullopt);
  } else if (auto* d = std::get_if<MagicPenSession::Delegating>(&pen.phase)) {
    if ((d->tool == Eraser || d->tool == Mover) && !d->done) {
      // While the latch is set, presses and releases are ignored, so a button still held from
      // before cannot pass for the tool's own gesture.
      if (!pen.hold) {
        if (p.pressed) d->pressed = true;
        if (d->pressed && p.dragging) d->dragged = true;
        if (d->pressed && p.released) {
          // Ending waits for the next call, so the tool is still armed while this frame's pages
          // are drawn. The repaint request brings that next frame.
          d->done = true;
          markup(app).repaint_requested = true;
        }
      }
    } else if (d->tool == Eraser) {
      finish_magic_pen(app, Eraser, std::nullopt);
    } else if (d->tool == Mover) {
      if (d->dragged || !app.selection) finish_magic_pen(app, Mover, std::nullopt);
      else d->pressed = d->dragged = d->done = false;  // a click selected a mark: the next drag moves it
    } else if (d->tool == Barre) {
      // The barre from the press point to the chosen second point waits on the dial for its fret.
      if (auto anchor = std::exchange(d->anchor, std::nullopt)) {
        auto& dial = s.barre_dial;
        dial.pending = barre_label::PendingBarre{d->page, d->center, *anchor};
        dial.edited_id.reset();
        markup(app).repaint_requested = true;
      }
    }
  }
  // The frame that sees the release keeps the latch even though no button is down; the next frame
  // with neither clears it.
  if (!p.any_down && !p.released) pen.hold = false;
}

}  // namespace client::app
