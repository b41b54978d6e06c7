/*
 * Draws the options rows for the piano keyboard, marks, stamps and guides. Each row looks up the
 * selected item if an id is given, takes its style into the armed state, and then draws a badge
 * and controls that edit this state. An edit is carried to the placed item through helpers that
 * report whether it changed, and only then is the frame marked as changed. Adoption has to come
 * before the controls, or they would show and apply the style armed earlier.
 */
#include "client/ui/options/piano_rows.h"

#include <imgui.h>

#include "client/app/markup_ops.h"
#include "client/theme/ui.h"
#include "client/tools/piano_guide.h"
#include "client/tools/piano_interactive.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/piano_stamp.h"
#include "client/ui/options/widgets.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/marks.h"
#include "shared/piano/stamps.h"

namespace client::ui::options {

namespace pg = client::tools::piano_guide;
namespace ov = client::tools::options;
namespace pn = shared::piano;

namespace {

constexpr uint32_t kAccent = 0xDCBE8C;

void tooltip_when(bool hovered, const char* text) {
  if (hovered) ImGui::SetTooltip("%s", text);
}

// "{glyph} {label} · {detail}", in "✎ {}" while editing, then the separator.
void piano_badge(client::tools::ToolType tool, std::string_view detail, bool editing) {
  // Kept per thread and refilled on each call, so its buffer is reused from frame to frame.
  thread_local std::string text;
  text = editing ? "\u270E " : "";
  text += client::tools::tool_glyph(tool);
  text += ' ';
  text += client::tools::tool_label(tool);
  text += " \u00B7 ";
  text += detail;
  draw_badge(text, kAccent, editing);
  draw_separator();
}

// The six stamp keys take the armed stamp colour and size; then the target is restyled.
bool apply_stamp_style(app::PdfViewerApp& app, const std::optional<std::string>& target,
                       shared::tools::SelectedKind kind) {
  auto& m = app::markup(app);
  auto& c = app.history().config;
  c.last_vemu_color = c.last_lh_color = c.last_string_color = m.stamp_color;
  c.last_vemu_size = c.last_lh_size = c.last_string_size = m.stamp_size;
  app.history().save();
  // Without a target, the new style has still been saved for later stamps; false only says that no
  // placed item was restyled.
  if (!target) return false;
  return app::restyle_placed(app, shared::tools::SelectedItem{kind, *target}, m.stamp_color, m.stamp_size);
}

}  // namespace

void draw_piano_keyboard_row(app::PdfViewerApp& app, app::FrameCtx& ctx, const std::optional<std::string>& id) {
  namespace pk = client::tools::piano_keyboard;
  namespace kb = shared::piano_keyboard;
  auto& m = app::markup(app);
  // While the key editor is open the selected keyboard is not adopted again, so the armed state is
  // left alone. An id that is not in the sidecar leaves the armed style showing.
  if (id && !m.keyboard_editor) {
    auto it = app.sidecar().piano_keyboards.find(*id);
    if (it != app.sidecar().piano_keyboards.end()) pk::adopt_piano_keyboard(app, it->second);
  }
  auto& k = m.piano.keyboard;
  piano_badge(client::tools::ToolType::PianoKeyboard, kb::label(k.preset), id.has_value());
  bool changed = false;
  {
    Flow run(3);
    const bool editor_open = m.keyboard_editor.has_value();
    // The button needs a target and a closed editor. While the editor is open the segment is drawn
    // as active but cannot be clicked.
    const bool enabled = !editor_open && pk::piano_keyboard_target(app).has_value();
    theme::Response edit;
    {
      // The optional enters the fading scope only when the button is disabled, and its end at the
      // closing brace keeps the later segments at full opacity.
      std::optional<theme::OpacityScope> faded;
      if (!enabled) faded.emplace(ImGui::GetStyle().DisabledAlpha);
      ImGui::BeginDisabled(!enabled);
      edit = draw_segment("Edit Keys \u23F7", editor_open);
      ImGui::EndDisabled();
    }
    // A disabled item does not count as hovered by default, so the flag lets the tooltip explain
    // the button in that state too. The test is about the last item, so it must stay ahead of the
    // next segment.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", "Open the keys over the diagram: click a key for a finger");
    if (enabled && edit.clicked) pk::edit_piano_keyboard_target(app);
    gap(4);
    const auto oct = draw_segment(std::to_string(k.octaves) + " oct##octaves", false);
    tooltip_when(oct.hovered, "Two or three octaves");
    // The |= always runs its right side, so a click takes effect even if something has already
    // changed in this frame.
    if (oct.clicked) changed |= pk::arm_piano_keyboard_octaves(app, kb::clamp_octaves(kb::next_octaves(k.octaves)));
    const bool fingers = k.labels == pn::KeyLabels::Fingers;
    const auto labels = draw_segment(fingers ? "1\u20135##labels" : "C D E##labels", false);
    tooltip_when(labels.hovered, "Finger numbers or pitch names");
    if (labels.clicked)
      changed |= pk::arm_piano_keyboard_labels(app, fingers ? pn::KeyLabels::Pitches : pn::KeyLabels::Fingers);
    const bool right = k.hand == pn::KeyboardHand::Right;
    const auto hand = draw_segment(right ? "RH##hand" : "LH##hand", false);
    tooltip_when(hand.hovered, "The hand a new shape is fingered for");
    if (hand.clicked)
      changed |= pk::arm_piano_keyboard_hand(app, right ? pn::KeyboardHand::Left : pn::KeyboardHand::Right);
    const auto scale = draw_segment("Scale: " + kb::scale_label(k.scale) + "##scale", false);
    tooltip_when(scale.hovered, "Click for the next size");
    if (scale.clicked) {
      // The scale is written to the armed style directly and then applied, as the colour strip
      // does below; the segments above leave both steps to their arm functions.
      k.scale = kb::next_scale(k.scale);
      changed |= pk::apply_piano_keyboard_style(app);
    }
    gap(4);
    draw_separator();
  }
  {
    Flow strip(4);
    if (color_strip(ov::kPianoPalette, k.color)) changed |= pk::apply_piano_keyboard_style(app);
  }
  if (changed) ctx.changed = true;
}

void draw_piano_mark_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t tool_value,
                         const std::optional<std::string>& id) {
  namespace pi = client::tools::piano_interactive;
  namespace sm = shared::piano_interactive;
  using client::tools::ToolType;
  // Any value other than the harmony tool's is treated as the touch tool.
  const ToolType tool = tool_value == client::tools::tool_value(ToolType::PianoHarmony) ? ToolType::PianoHarmony
                                                                                          : ToolType::PianoTouch;
  auto& m = app::markup(app);
  const pn::PianoMarkData* stored = nullptr;
  if (id) {
    auto it = app.sidecar().piano_marks.find(*id);
    if (it != app.sidecar().piano_marks.end()) stored = &it->second;
  }
  thread_local std::string detail;
  // A stored mark lends its size and colour to the armed style, so the strip and slider below
  // start from what is on the page. The armed touch or harmony is not replaced; only the badge
  // names the stored mark.
  if (stored) {
    m.stamp_size = stored->size;
    m.stamp_color = stored->color;
    detail = sm::label(stored->mark);
  } else if (tool == ToolType::PianoHarmony) {
    detail = sm::label(pi::armed_harmony(app));
  } else {
    detail = sm::label(m.piano.touch);
  }
  piano_badge(tool, detail, stored != nullptr);
  {
    Flow run(3);
    if (tool == ToolType::PianoHarmony) {
      const auto voice = pi::shown_harmony(app).voice;
      std::string label(sm::chip_label(voice));
      label += "##voice";
      const auto r = draw_segment(label, voice != pn::VoiceBalance::None);
      tooltip_when(r.hovered, "Which voice sings over the others: none, soprano, alto, tenor, bass");
      if (r.clicked) pi::cycle_harmony_voice(app, ctx);
      gap(4);
      draw_separator();
    }
  }
  Flow strip(4);
  const auto target = pi::piano_mark_target(app);
  // The restyle runs only when the strip reports a change. With no target it still saves the style
  // but returns false, so the frame is not marked as changed.
  if (color_strip(ov::kPianoPalette, m.stamp_color) && apply_stamp_style(app, target, shared::tools::SelectedKind::PianoMark))
    ctx.changed = true;
  gap(6);
  if (draw_slider("Size", m.stamp_size, 10, 120) && apply_stamp_style(app, target, shared::tools::SelectedKind::PianoMark))
    ctx.changed = true;
}

void draw_piano_stamp_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t family,
                          const std::optional<std::string>& id) {
  namespace ps = client::tools::piano_stamp;
  namespace sp = shared::piano_stamp;
  using client::tools::ToolType;
  auto& m = app::markup(app);
  // The lowest bit picks the family: 0 and 2 give fingering, 1 and 3 give pedal.
  const bool pedal = family % 2 == 1;
  const pn::PianoStampData* stored = nullptr;
  if (id) {
    auto it = app.sidecar().piano_stamps.find(*id);
    if (it != app.sidecar().piano_stamps.end()) stored = &it->second;
  }
  // The row starts from the armed values, and a stored stamp replaces them in these locals.
  // Symbol, hand and brackets are thus shown without being armed merely by selecting a stamp.
  shared::model::Color shown_color = m.stamp_color;
  pn::PianoSymbol symbol = pedal ? m.piano.pedal : m.piano.fingering;
  pn::HandPrefix hand = m.piano.hand;
  bool editorial = m.piano.editorial;
  if (stored) {
    shown_color = stored->color;
    m.stamp_size = stored->size;
    // When hand_color gives a colour for the stored hand, the stamp's colour is shown but not
    // armed, so that the hand's colour does not replace the one chosen for other stamps.
    if (!sp::hand_color(stored->hand)) m.stamp_color = stored->color;
    symbol = stored->symbol;
    hand = stored->hand;
    editorial = stored->editorial;
  }
  const ToolType tool = pedal ? ToolType::PianoPedal : ToolType::PianoFingering;
  thread_local std::string detail;
  detail = pedal ? std::string(sp::chip_label(symbol)) : sp::label(symbol, hand, editorial);
  piano_badge(tool, detail, stored != nullptr);
  {
    Flow run(3);
    if (!pedal) {
      const auto r = draw_segment("( )##editorial", editorial);
      tooltip_when(r.hovered, "Editorial brackets: (3)");
      if (r.clicked) {
        m.piano.editorial = editorial;  // the landed toggle then arms the opposite of what is shown
        ps::arm_piano_editorial(app, ctx);
      }
      gap(4);
      draw_separator();
    }
  }
  Flow strip(4);
  const auto target = ps::piano_stamp_target(app);
  if (color_strip(ov::kPianoPalette, shown_color)) {
    // The strip edits the local colour. It must be armed before the call below, which reads the
    // armed colour for both the saved settings and the placed stamp.
    m.stamp_color = shown_color;
    if (apply_stamp_style(app, target, shared::tools::SelectedKind::PianoStamp)) ctx.changed = true;
  }
  gap(6);
  if (draw_slider("Size", m.stamp_size, 10, 120) && apply_stamp_style(app, target, shared::tools::SelectedKind::PianoStamp))
    ctx.changed = true;
}

void draw_piano_guide_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t kind_index,
                          const std::optional<std::string>& id) {
  // The remainder keeps the cast within 0 to 2: an index of 4 becomes 1.
  const auto kind = static_cast<pn::PianoGuideKind>(kind_index % 3);
  auto& p = app::markup(app).piano;
  const pn::PianoGuideData* stored = nullptr;
  if (id) {
    auto it = app.sidecar().piano_guides.find(*id);
    if (it != app.sidecar().piano_guides.end()) stored = &it->second;
  }
  const auto [name, glyph] = pg::piano_guide_tool(kind);
  thread_local std::string title;
  title.clear();
  if (id) title = "\u270E ";
  title += glyph;
  title += ' ';
  title += name;
  title += " \u00B7 ";
  // The badge is composed before the style is adopted, so it reads the stored guide itself and
  // falls back to the armed style if there is none.
  title += shared::piano_guide::badge(stored ? stored->style : p.guide_style, kind);
  if (id) pg::adopt_piano_guide_style(app, *id);
  draw_badge(title, kAccent, id.has_value());
  draw_separator();

  // Copied after the adoption, so a toggle starts from the selected guide's flags. The copy is
  // written back only if something changed.
  pn::PianoGuideStyle work = p.guide_style;
  bool changed = false;
  {
    Flow run(3);
    if (kind == pn::PianoGuideKind::PedalLine) {
      const auto r = draw_segment("\u00BD Half pedal", work.half_pedal);
      tooltip_when(r.hovered, "Draw the line dashed, for a half pedal");
      if (r.clicked) {
        work.half_pedal = !work.half_pedal;
        changed = true;
      }
    } else if (kind == pn::PianoGuideKind::Substitution) {
      const auto r = draw_segment("Dashed", work.dashed);
      tooltip_when(r.hovered, "Draw the arrow dashed");
      if (r.clicked) {
        work.dashed = !work.dashed;
        changed = true;
      }
    }
    // The hand distribution guide has no toggle, so a separator here would stand after nothing.
    if (kind != pn::PianoGuideKind::HandDistribution) {
      gap(4);
      draw_separator();
    }
  }
  {
    Flow strip(4);
    // Colour and weight are edited in place, unlike the toggles, which work on the copy. The
    // changed flag covers both ways.
    changed |= color_strip(ov::kPianoPalette, p.guide_color);
    gap(6);
    changed |= draw_slider("Weight", p.guide_width, 0.5f, 6.0f);
  }
  // Leaving here keeps an idle frame from saving the style or touching a guide.
  if (!changed) return;
  // The flags must be back in the armed state before the next two calls, which are given only the
  // app and find the style there.
  p.guide_style = work;
  pg::remember_piano_guide_style(app);
  if (pg::apply_piano_guide_arming(app)) ctx.changed = true;
}

}  // namespace client::ui::options
