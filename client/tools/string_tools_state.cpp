#include <variant>

#include "client/tools/string_tools.h"
#include "shared/sys/uuid.h"

namespace client::app {

StringToolsState& strings(PdfViewerApp& app) {
  StringToolsState& s = app.strings;
  if (s.loaded) return s;
  s.loaded = true;
  const auto& c = app.history().config;
  s.guide_style = vn::sanitized(c.last_violin_guide_style);
  s.guide_color = c.last_violin_guide_color;
  s.guide_width = vn::clamp_width(c.last_violin_guide_width);
  s.harmonic_style = vn::sanitized(c.last_violin_harmonic_style);
  s.harmonic_color = c.last_violin_harmonic_color;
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
  strings(app).notation.target = NotationDial::Existing{std::move(id)};
}

void close_notation_dial(PdfViewerApp& app) {
  auto& d = strings(app).notation;
  d.target.reset();
  d.drawn_center.reset();
}

std::optional<std::string> commit_notation_symbol(PdfViewerApp& app, shared::model::NotationSymbol symbol) {
  auto& s = strings(app);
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
  app.history().update_magic_pen_tools(magic_pen::ids_from_tools(tools));
  strings(app).magic_pen_tools = std::move(tools);
}

magic_pen::ToolList active_magic_pen_tools(PdfViewerApp& app, bool guitar_row_on) {
  return magic_pen::offered_tools(strings(app).magic_pen_tools, guitar_row_on);
}

bool finish_magic_pen(PdfViewerApp& app, tools::ToolType tool, std::optional<SelectedItem> placed) {
  auto& s = strings(app);
  auto& pen = s.magic_pen;
  if (pen.held_tool() != tool) return false;
  pen.reset();
  pen.hold = true;
  app.current_tool = tools::ToolType::MagicPen;
  app.last_noted_tool = tools::ToolType::MagicPen;  // not a tool change
  if (placed) markup(app).magic_pen_placed = std::move(placed);
  app.selection.reset();
  return true;
}

void magic_pen_upkeep(PdfViewerApp& app, const PenPointer& p) {
  using enum tools::ToolType;
  auto& s = strings(app);
  auto& pen = s.magic_pen;

  tools::ToolType expected = MagicPen;
  if (auto* d = std::get_if<MagicPenSession::Delegating>(&pen.phase))
    if (!(d->tool == Notation && s.notation.is_open())) expected = d->tool;
  if (app.current_tool != expected) {
    if (!pen.idle()) pen.reset();
    if (app.current_tool != MagicPen) markup(app).magic_pen_placed.reset();
  }

  auto track = [&](MagicPenSession::Delegating& d) {
    if (pen.hold) return;
    if (p.pressed) d.pressed = true;
    if (p.dragging && d.pressed) d.dragged = true;
    if (d.pressed && p.released) {
      d.released = true;
      markup(app).repaint_requested = true;
    }
  };

  if (std::holds_alternative<MagicPenSession::DialOpen>(pen.phase)) {
    if (p.escape) {
      pen.reset();
      pen.hold = true;
    }
  } else if (auto* a = std::get_if<MagicPenSession::AwaitingTool>(&pen.phase)) {
    if (p.escape) finish_magic_pen(app, a->tool, std::nullopt);
  } else if (auto* d = std::get_if<MagicPenSession::Delegating>(&pen.phase)) {
    if (d->tool == Eraser) {
      if (!d->released) track(*d);
      else finish_magic_pen(app, Eraser, std::nullopt);
    } else if (d->tool == Mover) {
      if (!d->released) {
        track(*d);
      } else if (!d->dragged && app.selection) {
        d->pressed = d->dragged = d->released = false;
      } else {
        finish_magic_pen(app, Mover, std::nullopt);
      }
    } else if (d->tool == Barre) {
      // The barre from the delegation's point to the anchor waits on the dial for its fret.
      if (d->barre_anchor) {
        auto& dial = s.barre_dial;
        dial.pending = barre_label::PendingBarre{d->page, d->point, *d->barre_anchor};
        dial.edited_id.reset();
        markup(app).repaint_requested = true;
      }
      d->barre_anchor.reset();
    }
  }
  if (!p.any_down && !p.released) pen.hold = false;
}

}  // namespace client::app
