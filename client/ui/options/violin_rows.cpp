/*
 * Draws the violin tools' rows in immediate mode: every frame rebuilds the controls from the app's
 * shared style state and turns clicks into edits of it. When a mark is selected, its style is
 * first adopted into that state, so the same controls serve both the armed tool and the selection.
 * A style edit is stored in the state before the matching apply call, since that call receives
 * only the app. ctx.changed is set only when an apply or arm call returns true, so a frame without
 * edits reports nothing.
 */
#include "client/ui/options/violin_rows.h"

#include <imgui.h>

#include <array>

#include "client/app/markup_ops.h"
#include "client/tools/string_tools.h"
#include "client/ui/options/widgets.h"
#include "client/theme/ui.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"
#include "shared/violin/stamp.h"

namespace client::ui::options {

namespace vn = shared::violin;
namespace ov = client::tools::options;

namespace {

// Raw hex, not a theme colour, because draw_badge takes the accent as a number and converts it
// itself.
constexpr uint32_t kAccent = 0xDCBE8C;
// Indexed by the same family_index % 4 that is cast to ViolinStampFamily, so the order here must
// follow that enum.
constexpr std::array<std::string_view, 4> kStampBadges = {"\U0001D1AA Bow", "III\u00AA Pos", "II String",
                                                          "+ Artic"};

// The text goes through "%s", so a percent sign in it is printed and not read as a format.
void tooltip_when(bool hovered, const char* text) {
  if (hovered) ImGui::SetTooltip("%s", text);
}

// theme::label is called directly here, so next_item must come first to put the line's spacing
// before the text.
void caption(std::string_view text) {
  next_item();
  theme::label(text, 12, theme::rgb(0xDCBE8C), platform::gui::Family::Proportional, false);
}

// Edits st in place and returns true if any control was clicked this frame. The caller passes a
// working copy and stores it only on true.
bool shift_controls(vn::ViolinGuideStyle& st) {
  bool changed = false;
  constexpr std::array<std::pair<vn::ShiftLineStyle, std::string_view>, 3> kLines = {
      {{vn::ShiftLineStyle::Dashed, "Dashed"}, {vn::ShiftLineStyle::Solid, "Solid"}, {vn::ShiftLineStyle::Portamento, "Wavy"}}};
  for (const auto& [line, text] : kLines)
    if (draw_segment(text, st.line_style == line).clicked) {
      st.line_style = line;
      changed = true;
    }
  gap(4);
  draw_separator();
  caption("Fingers");
  // Both fingers can show the same digit, so the id suffix keeps their labels distinct. The
  // segment is lit by has_value, not by the number, so the open string 0 still counts as set.
  auto finger = [&](std::optional<uint8_t>& f, const char* id, const char* hover) {
    const std::string label = finger_text(f) + id;
    const auto r = draw_segment(label, f.has_value());
    tooltip_when(r.hovered, hover);
    if (r.clicked) {
      f = next_finger(f);
      changed = true;
    }
  };
  finger(st.start_finger, "##leaving", "The finger that leaves: click for the next (0 is the open string)");
  caption("to");
  finger(st.end_finger, "##landing", "The finger that lands: click for the next");
  gap(4);
  const auto ghost = draw_segment("Ghost note", st.show_guide_note);
  tooltip_when(ghost.hovered, "A small cue note where the old finger arrives before the new one drops");
  if (ghost.clicked) {
    st.show_guide_note = !st.show_guide_note;
    changed = true;
  }
  return changed;
}

bool ruler_controls(vn::ViolinGuideStyle& st) {
  bool changed = false;
  // Reaches the presets by casting 0 to 5. A preset numbered outside that range would get no
  // segment, so the bound has to grow with the enum.
  for (uint32_t i = 0; i < 6; ++i) {
    const auto d = static_cast<vn::BowDivisionPreset>(i);
    std::string label(vn::label(d));
    label += "##division";
    if (draw_segment(label, st.division == d).clicked) {
      st.division = d;
      changed = true;
    }
  }
  gap(4);
  draw_separator();
  constexpr std::array<std::pair<vn::ContactPointZone, std::string_view>, 3> kZones = {
      {{vn::ContactPointZone::Tasto, "Tasto"}, {vn::ContactPointZone::Ordinario, "Ord."}, {vn::ContactPointZone::Ponticello, "Pont."}}};
  for (const auto& [zone, text] : kZones)
    if (draw_segment(text, st.contact_point == zone).clicked) {
      st.contact_point = zone;
      changed = true;
    }
  gap(4);
  draw_separator();
  caption("Ticks");
  const auto minus = draw_segment("\u2212##ticks", false);
  tooltip_when(minus.hovered, "Fewer parts");
  // The two guards keep the count within 1 to 8 when it starts there. A click at a limit changes
  // nothing and is not reported: at 8 the plus leaves 8 and changed stays as it was.
  if (minus.clicked && st.subdivisions > 1) {
    --st.subdivisions;
    changed = true;
  }
  next_item();
  theme::label(std::to_string(st.subdivisions), 11, theme::rgb(0xF5E1B4), platform::gui::Family::Proportional, false);
  const auto plus = draw_segment("+##ticks", false);
  tooltip_when(plus.hovered, "More parts");
  if (plus.clicked && st.subdivisions < 8) {
    ++st.subdivisions;
    changed = true;
  }
  return changed;
}

}  // namespace

// The limit is tested before the addition, so 3 becomes 4, 4 becomes none, and even 255 gives none
// instead of wrapping round to 0.
std::optional<uint8_t> next_finger(std::optional<uint8_t> finger) {
  if (!finger) return 0;
  if (*finger > 3) return std::nullopt;
  return uint8_t(*finger + 1);
}

// to_string promotes the byte to int, so finger 2 prints as the digit 2 and not as a character
// code.
std::string finger_text(std::optional<uint8_t> finger) { return finger ? std::to_string(*finger) : "\u2013"; }

void draw_violin_guide_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t kind,
                           const std::optional<std::string>& id) {
  constexpr std::array<std::string_view, 2> kBadges = {"\u2197 Shift Guide", "\U0001F4CF Bow Division"};
  auto& s = app::strings(app);
  // Must run before guide_style is copied into work below, or the controls would show and then
  // store the previous style.
  if (id) app::adopt_violin_guide_style(app, id);
  thread_local std::string badge;
  badge = id ? "\u270E " : "";
  // The remainder keeps the index inside the two badges, and the same test picks the controls
  // below, so badge and controls agree for any kind.
  badge += kBadges[kind % 2];
  draw_badge(badge, kAccent, id.has_value());
  draw_separator();
  // Only the style is edited on a copy. Colour and width are edited directly in the shared state,
  // so they are already in place when the apply call runs.
  vn::ViolinGuideStyle work = s.guide_style;
  bool changed = false;
  Flow run(3);
  changed = kind % 2 == 1 ? ruler_controls(work) : shift_controls(work);
  gap(4);
  draw_separator();
  // Opened while run is still alive, so the whole strip counts as one item of run and its own
  // items stand 4 apart.
  Flow strip(4);
  // The |= always evaluates its right side. A short-circuiting || would leave the strip undrawn in
  // any frame where an earlier control had changed.
  changed |= color_strip(ov::kViolinPalette, s.guide_color);
  gap(6);
  changed |= draw_slider("Weight", s.guide_width, 0.5f, 6.0f);
  if (!changed) return;
  s.guide_style = work;
  if (app::apply_violin_guide_arming(app)) ctx.changed = true;
}

// Shows the selected stamp's symbol, colour and size when id is found in the sidecar. With no id,
// or one that is not there, the row behaves as for the armed tool.
void draw_violin_stamp_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t family_index,
                           const std::optional<std::string>& id) {
  const auto family = static_cast<vn::ViolinStampFamily>(family_index % 4);
  auto& m = app::markup(app);
  // Points into the sidecar's map and is last read for the badge. The symbol is copied out, so the
  // arming calls further down may change the map without leaving this row on a stale pointer.
  const vn::ViolinStampData* stored = nullptr;
  if (id) {
    auto it = app.sidecar().violin_stamps.find(*id);
    if (it != app.sidecar().violin_stamps.end()) stored = &it->second;
  }
  thread_local std::string badge;
  badge.clear();
  vn::ViolinSymbol highlighted;
  if (stored) {
    badge = "\u270E ";
    badge += kStampBadges[family_index % 4];
    m.stamp_color = stored->color;  // the shared stamp style follows the selected stamp
    m.stamp_size = stored->size;
    highlighted = stored->symbol;
  } else {
    badge = kStampBadges[family_index % 4];
    highlighted = app::armed_violin_symbol(app, family);
  }
  draw_badge(badge, kAccent, stored != nullptr);
  draw_separator();
  Flow run(3);
  for (vn::ViolinSymbol s : vn::symbols(family)) {
    const std::string_view chip = vn::chip_label(s);
    std::string label(chip);
    label += "##violin_symbol";
    const auto r = draw_segment(label, s == highlighted);
    if (r.hovered) {
      // Falls back to the chip's own label when the symbol has no text. The length is passed along
      // because a string_view need not end in a null.
      const std::string_view hover = vn::text(s).value_or(chip);
      ImGui::SetTooltip("%.*s", int(hover.size()), hover.data());
    }
    if (r.clicked && app::arm_violin_symbol(app, s)) ctx.changed = true;
  }
  gap(4);
  draw_separator();
  Flow strip(4);
  // The strip stands left of && so it is drawn every frame, and the style is applied only after a
  // change. For a selected stamp the colour is reloaded from the stored stamp each frame, so an
  // edit lasts only if the apply call writes it there.
  if (color_strip(ov::kViolinPalette, m.stamp_color) && app::apply_violin_stamp_style(app)) ctx.changed = true;
  gap(6);
  if (draw_slider("Size", m.stamp_size, 10, 120) && app::apply_violin_stamp_style(app)) ctx.changed = true;
}

namespace {

// Common start of the harmonic and fingerboard rows: the pencil mark is added for a selected mark,
// and the separator follows at once.
void interactive_badge(bool fingerboard, bool selected) {
  thread_local std::string badge;
  badge = selected ? "\u270E " : "";
  badge += fingerboard ? "\U0001F3BB Fingerboard" : "\u25CA Harmonics";
  draw_badge(badge, kAccent, selected);
  draw_separator();
}

}  // namespace

void draw_violin_harmonic_row(app::PdfViewerApp& app, app::FrameCtx& ctx, const std::optional<std::string>& id) {
  auto& s = app::strings(app);
  if (id) app::adopt_violin_harmonic_style(app, *id);
  interactive_badge(false, id.has_value());
  // Clicks edit this copy, and the controls further down read it. Switching the type therefore
  // swaps the string control for the note control in the same frame, while the value of the hidden
  // one is kept for switching back.
  vn::HarmonicStyle work = s.harmonic_style;
  bool changed = false;
  {
    Flow run(3);
    for (auto [type, text] : {std::pair{vn::HarmonicType::Natural, "Natural"}, {vn::HarmonicType::Artificial, "Artificial"}})
      if (draw_segment(text, work.harmonic_type == type).clicked) {
        work.harmonic_type = type;
        changed = true;
      }
    gap(4);
    draw_separator();
    std::string touch(vn::chip_label(work.touch_interval));
    touch += "##touch";
    // Always lit, since it shows a current value to step through and not an on or off state.
    const auto t = draw_segment(touch, true);
    tooltip_when(t.hovered, "Where the finger touches, above the stopped note: click for the next");
    if (t.clicked) {
      work.touch_interval = vn::next(work.touch_interval);
      changed = true;
    }
    gap(4);
    if (work.harmonic_type == vn::HarmonicType::Natural) {
      std::string label = "String: ";
      label += vn::name(work.string);
      label += "##string";
      const auto r = draw_segment(label, false);
      tooltip_when(r.hovered, "The open string: click for the next");
      if (r.clicked) {
        work.string = vn::next(work.string);
        changed = true;
      }
    } else {
      caption("Note:");
      const auto down = draw_segment("\u2039##pitch", false);
      tooltip_when(down.hovered, "A semitone down");
      if (down.clicked) {
        work.stopped_pitch = vn::pitch::stepped(work.stopped_pitch, -1);
        changed = true;
      }
      next_item();
      theme::label(vn::pitch::name(work.stopped_pitch), 11, theme::rgb(0xF5E1B4), platform::gui::Family::Proportional, false);
      const auto up = draw_segment("\u203A##pitch", false);
      tooltip_when(up.hovered, "A semitone up");
      if (up.clicked) {
        work.stopped_pitch = vn::pitch::stepped(work.stopped_pitch, 1);
        changed = true;
      }
    }
    gap(4);
    const auto sounding = draw_segment("Sounding pitch", work.show_sounding_pitch);
    tooltip_when(sounding.hovered, "A small badge naming the pitch that actually sounds");
    if (sounding.clicked) {
      work.show_sounding_pitch = !work.show_sounding_pitch;
      changed = true;
    }
    gap(4);
    draw_separator();
  }
  {
    // The block above has already ended run, so this strip is an item of the caller's line and not
    // nested in run as in the guide row.
    Flow strip(4);
    changed |= color_strip(ov::kViolinPalette, s.harmonic_color);
  }
  if (!changed) return;
  s.harmonic_style = work;
  if (app::apply_violin_harmonic_arming(app)) ctx.changed = true;
}

// Works on the shared state directly, without a copy. The apply and arm calls wait until the whole
// row is drawn, so one frame does not mix controls from before and after a change.
void draw_violin_fingerboard_row(app::PdfViewerApp& app, app::FrameCtx& ctx, const std::optional<std::string>& id) {
  auto& s = app::strings(app);
  if (id) app::adopt_violin_fingerboard_style(app, id);
  interactive_badge(true, id.has_value());
  std::optional<vn::FingerboardPreset> chosen;
  bool changed = false;
  {
    Flow run(3);
    const bool editor_open = s.fingerboard_editor.has_value();
    // While the editor is open the target is not even looked up, and the button is disabled though
    // lit.
    const bool enabled = !editor_open && app::violin_fingerboard_target(app).has_value();
    theme::Response edit;
    {
      // The optional keeps the fade alive past the if, until the segment is drawn. A scope
      // declared inside the if would end too early.
      std::optional<theme::OpacityScope> faded;
      if (!enabled) faded.emplace(ImGui::GetStyle().DisabledAlpha);
      ImGui::BeginDisabled(!enabled);
      edit = draw_segment("Edit Grid \u23F7", editor_open);
      ImGui::EndDisabled();
    }
    // IsItemHovered asks about the last submitted item, so nothing may be drawn between the
    // segment and this line. The flag lets the tooltip explain the button while it is disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || edit.hovered)
      ImGui::SetTooltip("%s", "Open the grid over the diagram: tap a cell for a finger, beside two for a bracket");
    if (enabled && edit.clicked) app::edit_violin_fingerboard_target(app);
    gap(4);
    thread_local std::vector<DropdownOption> options;
    options.clear();
    // The dropdown returns a list index that is cast straight back to a preset, so entry i must be
    // the preset with value i: no sorting or skipping here.
    for (uint32_t i = 0; i < 6; ++i) {
      const auto p = static_cast<vn::FingerboardPreset>(i);
      options.push_back({std::string(vn::label(p)), p == s.fingerboard_preset});
    }
    std::string button = "Preset: ";
    button += vn::chip_label(s.fingerboard_preset);
    button += " \u23F7";
    if (auto pick = segment_dropdown("violin_fingerboard_presets", button, false, options))
      chosen = static_cast<vn::FingerboardPreset>(*pick);
    gap(4);
    const auto scale = draw_segment("Scale: " + vn::scale_label(s.fingerboard_scale) + "##scale", false);
    tooltip_when(scale.hovered, "Click for the next size");
    if (scale.clicked) {
      s.fingerboard_scale = vn::next_scale(s.fingerboard_scale);
      changed = true;
    }
    gap(4);
    draw_separator();
  }
  {
    Flow strip(4);
    changed |= color_strip(ov::kViolinPalette, s.fingerboard_color);
  }
  if (chosen && app::arm_violin_fingerboard_preset(app, *chosen)) ctx.changed = true;
  if (changed && app::apply_violin_fingerboard_arming(app)) ctx.changed = true;  // saves the arming first
}

}  // namespace client::ui::options
