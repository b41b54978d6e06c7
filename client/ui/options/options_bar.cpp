/*
 * Lays out the options panel below the bars already drawn, fills it with the row chosen for the
 * current tool or selection, and adds its height to the shared top-bar height. The row wraps, so
 * its line count is known only after drawing; it is kept in the window's storage and sizes the
 * panel in the next frame. Rows report edits through the frame context and a barre flag. That flag
 * leads to the relabelling step after the panel has been closed.
 */
#include "client/ui/options/options_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "client/app/markup_ops.h"
#include "client/actions/options_rows.h"
#include "client/actions/toolbar_ops.h"
#include "client/model/barre_label.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/hands_free/overlays.h"
#include "client/ui/options/piano_rows.h"
#include "client/ui/options/rows.h"
#include "client/ui/options/violin_rows.h"
#include "client/ui/options/widgets.h"

namespace client::ui::options {

namespace th = client::theme;
using app::OptionsRow;
using shared::tools::SelectedKind;
using tools::ToolType;

namespace {

constexpr th::Color kPanelFill = th::rgb(0x1A1714);
constexpr th::Color kPanelEdge = th::rgb(0x342D26);
constexpr char kPanelId[] = "##options_bar";
// 42 - 10 = 32 points, the height given to the content's row and to the pause pill's row.
constexpr float kLineHeight = kBarHeight - 10;  // inside the 5-point margins
constexpr float kLineGap = 4;                   // the content's spacing down

ImGuiID lines_key() { return ImHashStr("##options_bar_lines"); }

// The lines the content took in the last frame (kept in the panel's storage): the panel is as high
// as they need, 42 points for one.
int last_lines() {
  // Before the panel's first Begin there is no window to ask, so one line is assumed. The max
  // keeps a stored value from going below one.
  const ImGuiWindow* w = ImGui::FindWindowByName(kPanelId);
  return w ? std::max(1, w->StateStorage.GetInt(lines_key(), 1)) : 1;
}

// One line gives 42 points, and each further line adds 32 + 4: two lines give 78, three give 114.
float panel_height(int lines) { return kBarHeight + float(lines - 1) * (kLineHeight + kLineGap); }

// Opens the panel at the current top-bar height, across the whole viewport. The styles are popped
// right after Begin, which has used them by then, so they do not reach the content. The caller
// must call End whatever this returns.
bool begin_panel(app::PdfViewerApp& app, float height) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x, vp->Pos.y + app.toolbars.top_bars_height));
  ImGui::SetNextWindowSize(ImVec2(vp->Size.x, height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 5));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(kPanelFill.packed()));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(kPanelEdge.packed()));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollbar |
                                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;
  const bool open = ImGui::Begin(kPanelId, nullptr, flags);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  return open;
}

// The barre whose label follows the armed fraction and prefix: the pen's barre, else a selected
// barre, else the barre placed or relabelled last.
void relabel_barre(app::PdfViewerApp& app, app::FrameCtx& ctx) {
  // The order of the three tests decides the target, and the pen's barre counts only while the pen
  // is the current tool. An id that is no longer among the sidecar's barres, or a label that does
  // not parse, leaves everything unchanged.
  const std::string* id = nullptr;
  const auto& pen = app.markup.magic_pen_placed;
  const auto is_barre = [](SelectedKind k) {
    return k == SelectedKind::BarreStart || k == SelectedKind::BarreEnd || k == SelectedKind::Barre;
  };
  if (app.current_tool == ToolType::MagicPen && pen && pen->kind == SelectedKind::Barre)
    id = &pen->id;
  else if (app.selection && is_barre(app.selection->kind))
    id = &app.selection->id;
  else if (app.markup.targets.barre)
    id = &*app.markup.targets.barre;
  if (!id) return;
  auto& barres = app.sidecar().barres;
  auto it = barres.find(*id);
  if (it == barres.end()) return;
  const auto parsed = barre_label::parse(it->second.label);
  if (!parsed) return;
  shared::model::BarreData rec = it->second;
  const auto& style = app.live.barre_style;
  // Only the fraction and prefix come from the armed style; the position is carried over from the
  // parsed label, so restyling does not move the barre to another position.
  rec.label = barre_label::compose(style.fraction, style.prefix, parsed->position);
  {
    // The record goes into the shared document in its own transaction first, then into the local
    // sidecar, so that both hold the same label. Changing only one would leave them apart.
    auto map = app.doc().get_or_insert_map("barres_map");
    auto txn = app::open_write(app.doc());
    txn.insert(map, rec.id, shared::encode(rec));
    txn.commit();
  }
  // The key is copied out because the record that holds it is moved in the same call.
  const std::string key = rec.id;
  barres.insert_or_assign(key, std::move(rec));
  ctx.changed = true;
}

// The row in a line that wraps; returns the lines it took. The items' widths are kept per row.
int content(app::PdfViewerApp& app, app::FrameCtx& ctx, const app::OptionsRowChoice& c, bool& barre_edited) {
  // The key tells apart layouts whose items may differ: row, selector, tool, and two flag bits for
  // an id and for active. Both flags set give 3, an id alone gives 1. Without them, one layout
  // would wrap by the widths kept for another.
  const uint8_t row_key[4] = {uint8_t(c.row), c.selector, uint8_t(app.current_tool),
                              uint8_t((c.id ? 1 : 0) | (c.active ? 2 : 0))};
  Flow line(10, ImHashData(row_key, sizeof row_key, ImHashStr("##options_bar_items")), kLineGap);
  // The three tip rows pass their badge to draw_tip, so drawing it here as well would show it
  // twice.
  const bool badge_first = !c.badge.empty() && c.row != OptionsRow::NavigationTip && c.row != OptionsRow::EraserTip &&
                           c.row != OptionsRow::MoverTip;
  if (badge_first) {
    draw_badge(c.badge, c.accent, c.active);
    draw_separator();
  }
  RowArgs args{app, ctx, c, barre_edited};
  switch (c.row) {
    case OptionsRow::NavigationTip:
    case OptionsRow::EraserTip:
    case OptionsRow::MoverTip:
      if (draw_tip(c.badge, c.accent, app::current_tip(app))) app::advance_tip(app);
      break;
    case OptionsRow::CommentHint:
      hint("\u2139 Click anywhere on the score to leave a comment, or click your own pin to edit it");
      break;
    case OptionsRow::SharedArmed: shared_armed_row(args); break;
    case OptionsRow::ArmedText: armed_text_row(args); break;
    case OptionsRow::SelectedText: selected_text_row(args); break;
    case OptionsRow::SelectedStroke: selected_stroke_row(args); break;
    case OptionsRow::ArmedAudio: hint("\u2139 Click on the canvas to start recording a voice note"); break;
    case OptionsRow::SelectedAudio: selected_audio_row(args); break;
    case OptionsRow::ArmedStamp: armed_stamp_row(args); break;
    case OptionsRow::SelectedStamp: selected_stamp_row(args); break;
    case OptionsRow::SelectedLigado: selected_ligado_row(args); break;
    case OptionsRow::SelectedFretboard: selected_fretboard_row(args); break;
    case OptionsRow::ArmedFretboard: armed_fretboard_row(args); break;
    case OptionsRow::ArmedRuler: armed_ruler_row(args); break;
    case OptionsRow::SelectedRuler: selected_ruler_row(args); break;
    case OptionsRow::ViolinStamp: draw_violin_stamp_row(app, ctx, c.selector, c.id); break;
    case OptionsRow::ViolinGuide: draw_violin_guide_row(app, ctx, c.selector, c.id); break;
    case OptionsRow::ViolinHarmonic: draw_violin_harmonic_row(app, ctx, c.id); break;
    case OptionsRow::ViolinFingerboard: draw_violin_fingerboard_row(app, ctx, c.id); break;
    case OptionsRow::PianoGuide: draw_piano_guide_row(app, ctx, c.selector, c.id); break;
    case OptionsRow::PianoKeyboard: draw_piano_keyboard_row(app, ctx, c.id); break;
    case OptionsRow::PianoMark: draw_piano_mark_row(app, ctx, c.selector, c.id); break;
    case OptionsRow::PianoStamp: draw_piano_stamp_row(app, ctx, c.selector, c.id); break;
    case OptionsRow::MagicPen: magic_pen_row(args); break;
  }
  return line.lines();
}

}  // namespace

void render_options_bar(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx) {
  // Returns before the top-bar height is touched, so a hidden bar takes up no space.
  if (app.read_only || !app.tools.switches.show_tip_bar || app.status.windows.full_screen) return;
  app::keep_tip_in_step(app);
  bool barre_edited = false;
  thread_local app::OptionsRowChoice choice;  // its texts keep their buffers from frame to frame
  app::choose_options_row(app, choice);
  // Uses the last frame's line count, since the panel must be sized before its content is laid
  // out.
  const float height = panel_height(last_lines());
  if (begin_panel(app, height)) {
    const ImVec2 at = th::cursor();
    float width = th::available_width();
    if (app.history().config.hands_free.enabled) {
      // The pause pill at the right end; the content keeps what is left, never below 0.
      const bool paused = app::hands_free_paused(app);
      const float pill_w = hands_free::pill_width(paused);
      // The pill is placed first from the right edge, then the cursor goes back to the saved start
      // for the content. With 500 points and a pill of 150, the content gets 500 - 150 - 12 = 338.
      ImGui::SetCursorScreenPos(ImVec2(at.x + width - pill_w, at.y));
      th::control_row(kLineHeight, [&] {
        if (hands_free::pill(paused).clicked) {
          app::toggle_hands_free_pause(app, env.gui.time());
          env.gui.repaint->request();
        }
      });
      ImGui::SetCursorScreenPos(at);
      width = std::max(0.0f, width - pill_w - 12);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, kLineGap));
    // Nothing of the content passes its right end (the pill's side).
    ImGui::PushClipRect(ImVec2(-FLT_MAX, -FLT_MAX), ImVec2(at.x + width, FLT_MAX), true);
    th::Region area(width, false);
    int lines = 1;
    th::control_row(kLineHeight, [&] { lines = content(app, ctx, choice, barre_edited); });
    area.end();
    ImGui::PopClipRect();
    ImGui::PopStyleVar();
    ImGuiStorage& st = ImGui::GetCurrentWindow()->StateStorage;
    // This frame's panel was sized for the old count. A new count is stored and a repaint
    // requested, so the right height shows without waiting for other input.
    if (st.GetInt(lines_key(), 1) != lines) {
      st.SetInt(lines_key(), lines);
      env.gui.repaint->request();
    }
  }
  // Added only now, because begin_panel uses the height above the bar as its position. It is added
  // even when Begin returned false, which keeps what is laid out below from jumping.
  app.toolbars.top_bars_height += height;
  ImGui::End();
  // Runs after the row has finished its edits, so the label is composed from the final style of
  // this frame.
  if (barre_edited) relabel_barre(app, ctx);
}

}  // namespace client::ui::options
