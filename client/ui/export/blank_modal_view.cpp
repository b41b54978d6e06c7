// The blank-pages dialog: page count, paper colour (swatches or typed hex), position, preview.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/export/dialog_field.h"
#include "client/ui/export/page_dialogs.h"
#include "client/ui/keys.h"

namespace client::ui::blank_modal {

namespace th = client::theme;
using platform::gui::Family;
using platform::gui::Key;

namespace {

constexpr float kContentWidth = 460;
constexpr th::Color kSwatchEdge = th::rgba(237, 228, 214, 60);
constexpr th::Color kPreviewEdge = th::rgba(237, 228, 214, 70);
constexpr th::Color kErrorText = th::rgb(0xD66A54);
// The plus button stops at this count and the caption beside it names it; a typed count goes to
// set_page_count instead.
constexpr uint64_t kMaxPages = 100;

// The name is part of the item's identity, so two palette entries with the same name would share
// one. The function only reports the click; the caller decides what it selects.
th::Response swatch(const PaletteEntry& entry, bool selected) {
  th::Response r = th::allocate(ImVec2(68, 50), th::Sense::Click, std::string("##swatch_") + entry.name);
  th::Painter p = th::painter();
  // The chip fills the top 34 of the 50 units and the name is centred 7 above the bottom, at 43,
  // so the whole tile, name included, takes the click.
  const th::Rect chip{r.rect.min, ImVec2(r.rect.min.x + 68, r.rect.min.y + 34)};
  p.rect_filled(chip, 12, color32(entry.color));
  if (selected)
    p.rect_stroke(chip, 12, th::Stroke{2, th::BRASS_LIGHT});
  else
    p.rect_stroke(chip, 12, th::Stroke{1, r.hovered ? th::EDGE : kSwatchEdge});
  const ImVec2 ts = th::text_size(Family::Proportional, 10, entry.name);
  p.text(ImVec2(r.rect.center().x - ts.x * 0.5f, r.rect.max.y - 7 - ts.y * 0.5f), Family::Proportional, 10,
         selected ? th::BRASS_LIGHT : th::MUTED, entry.name);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

void preview(const BlankModalState& s) {
  // The page keeps Letter proportions: 96 high gives 96 × 612 / 792, about 74.2 wide.
  constexpr float kH = 96, kW = 96.0f * 612.0f / 792.0f;
  // Adds up the label lines and the gaps between them: 28.5 with a placement, 44 without. Both are
  // below 96 today, so the page sets the row height; more or larger lines would have to be counted
  // here.
  const float labels_h = s.placement ? 13 + 11.5f + 4 : 13 + 2 * 11.5f + 8;
  th::control_row(std::max(kH, labels_h), [&] {
    th::Response page = th::allocate(ImVec2(kW, kH), th::Sense::Hover);
    th::Painter p = th::painter();
    p.rect_filled(page.rect, 3, color32(s.color));
    p.rect_stroke(page.rect, 3, th::Stroke{1, kPreviewEdge});
    th::add_space(12);
    th::Region column(std::max(0.0f, th::available_width()));
    const std::string hex = shared::pdf::to_hex(s.color);
    if (s.placement) {
      th::label("Matches this score's pages", 13, th::IVORY);
      th::label(hex, 11.5f, th::MUTED);
    } else {
      th::label("Letter Portrait", 13, th::IVORY);
      th::label("612 × 792 pt", 11.5f, th::MUTED);
      th::label(hex, 11.5f, th::MUTED);
    }
  });
}

// The width a quiet button or a chip of this label takes.
float chip_width(std::string_view label, float size) {
  return th::text_size(Family::Proportional, size, th::display_text(label)).x + 2 * th::spacing().button_padding.x;
}

}  // namespace

th::Color color32(Rgb c) { return th::Color{c.r, c.g, c.b, 255}; }

// text_field pushes this value as the ID scope and hashes "##text" inside it, so it is not the ID
// of the input item itself; that one comes back in the Response. Being a hash of a fixed string,
// it does not depend on the window that draws the field.
ImGuiID custom_hex_input_id() { return ImHashStr("blank_modal_custom_hex"); }
ImGuiID page_count_input_id() { return ImHashStr("blank_modal_page_count"); }

// Edits the state in place as the controls are used and returns nothing until the user decides.
// Later sections read what earlier ones changed in the same frame, so the order of the sections
// matters.
std::optional<BlankModalChoice> render(FrameEnv& env, BlankModalState& s) {
  th::shield("blank_modal_shield");
  // Leaves before the window is begun, so there is no end_framed_window to pair with on this path.
  if (env.gui.input.key_pressed(Key::Escape)) return BlankModalChoice{BlankModalChoice::Cancel{}};

  std::optional<BlankModalChoice> choice;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot of one half centres the window whatever its size, and it is set every frame because
  // the window resizes itself when the error or the position section comes and goes.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoScrollbar;
  if (th::begin_framed_window("blank_modal", nullptr, th::modal_frame(), flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    th::Region content(kContentWidth);
    // The region is as wide as its widest item; the rules span it whole.
    ImGui::Dummy(ImVec2(kContentWidth, 0));

    // 1. Header.
    th::control_row(34, [&] {
      th::label(s.title(), 17, th::CREAM, Family::Proportional, false);
      // Pushes the close button to the right edge by leaving just its 34 units free.
      th::add_space(std::max(0.0f, th::available_width() - 34));
      if (th::close_button("##blank_close").clicked) choice = BlankModalChoice{BlankModalChoice::Cancel{}};
    });
    th::add_space(16);
    th::rule();
    th::add_space(16);

    // 2. Count.
    th::eyebrow("NUMBER OF PAGES");
    th::add_space(8);
    th::control_row(34, [&] {
      if (th::add(th::quiet_button_sized("-##pages_down", ImVec2(44, 34)), s.page_count >= 2).clicked) s.step(-1);
      std::string count_text = std::to_string(s.page_count);
      // A copy of the count as the state holds it, taken before the field can edit count_text. If
      // the state holds 100 while the field still reads 250, the field is rewritten to 100 in the
      // next frame without a keystroke.
      const std::string shown = count_text;
      dialogs::FieldLook look{.width = 120, .font_size = 15, .padding = {8, 7}, .centred = true};
      if (dialogs::text_field(page_count_input_id(), count_text, look, shown).changed)
        s.set_page_count(read_page_count_text(count_text));
      if (th::add(th::quiet_button_sized("+##pages_up", ImVec2(44, 34)), s.page_count < kMaxPages).clicked) s.step(1);
      th::add_space(8);
      th::label("up to " + std::to_string(kMaxPages), 11.5f, th::MUTED, Family::Proportional, false);
    });

    // 3. Colour.
    th::add_space(16);
    th::eyebrow("PAGE BACKGROUND COLOR");
    th::add_space(8);
    std::optional<Rgb> picked;
    {
      constexpr float kGap = 8;
      const float avail = th::available_width();
      // The last tile in a row needs no gap after it, hence the added kGap: at 460 wide, 468 / 76
      // gives 6 tiles, which take 448. The minimum of 1 keeps the loop below advancing when the
      // space is narrower than a tile.
      const size_t per_row = std::max<size_t>(1, size_t((avail + kGap) / (68 + kGap)));
      for (size_t i = 0; i < kPalette.size(); i += per_row) {
        if (i) th::add_space(kGap);
        th::control_row(50, [&] {
          for (size_t k = i; k < std::min(kPalette.size(), i + per_row); ++k) {
            if (k > i) th::add_space(kGap);
            const auto& e = kPalette[k];
            // In custom mode no swatch is marked, even if the typed colour equals one of the
            // palette. The click is only noted here, so all the swatches and the hex field are
            // drawn from the same state.
            if (swatch(e, !s.custom && s.color == e.color).clicked) picked = e.color;
          }
        });
      }
    }
    th::add_space(8);
    th::control_row(34, [&] {
      th::label("Custom", 12.5f, s.custom ? th::BRASS_LIGHT : th::MUTED, Family::Proportional, false);
      th::add_space(8);
      // The field edits a copy, and the state changes only through choose_custom. No `shown` text
      // is passed, unlike for the count, so a half-typed hex value is not rewritten under the
      // cursor.
      std::string hex_text = s.hex_input;
      dialogs::FieldLook look{.width = 120, .font_size = 15, .padding = {8, 6}, .hint = "#F4ECD8"};
      if (dialogs::text_field(custom_hex_input_id(), hex_text, look).changed) s.choose_custom(hex_text);
    });
    // Applied after the hex field, so a swatch click has the last word in a frame that has both,
    // and the error below reflects the outcome.
    if (picked) s.choose_swatch(*picked);
    if (s.hex_error) {
      th::add_space(4);
      th::label(*s.hex_error, 11.5f, kErrorText);
    }

    // 4. Position, when adding to the open score.
    if (s.placement) {
      th::add_space(16);
      th::eyebrow("WHERE");
      th::add_space(8);
      th::control_row(34, [&] {
        if (th::toggle_chip("Append to end", *s.placement == InsertPosition::Append).clicked)
          s.placement = InsertPosition::Append;
        th::add_space(8);
        if (th::toggle_chip("Prepend to beginning", *s.placement == InsertPosition::Prepend).clicked)
          s.placement = InsertPosition::Prepend;
      });
      // Read after the chips, so the note appears in the very frame in which Prepend is clicked.
      if (*s.placement == InsertPosition::Prepend) {
        th::add_space(4);
        th::label("Existing markups move down with their pages.", 11.5f, th::MUTED);
      }
    }

    // 5. Preview.
    th::add_space(16);
    th::eyebrow("PREVIEW");
    th::add_space(8);
    preview(s);

    // 6. Buttons, from the right edge.
    th::add_space(16);
    th::rule();
    th::add_space(16);
    const std::string confirm = s.confirm_label();
    // These two widths must agree with what the buttons take, or the row no longer ends at the
    // right edge. If they do not fit, the space before them is cut to 0 and the row starts at the
    // left.
    const float confirm_w = std::max(0.0f, th::text_size(Family::Proportional, 16, confirm).x + 48);
    const float cancel_w = chip_width("Cancel", th::SKIN_QUIET.size);
    th::control_row(44, [&] {
      th::add_space(std::max(0.0f, th::available_width() - confirm_w - 8 - cancel_w));
      if (th::add(th::quiet_button("Cancel##blank_cancel")).clicked) choice = BlankModalChoice{BlankModalChoice::Cancel{}};
      th::add_space(8);
      if (th::primary(confirm + "##blank_confirm", ImVec2(0, 44)).clicked)
        choice = BlankModalChoice{BlankModalChoice::Confirm{s.color, s.placement, s.page_count}};
    });
    content.end();
  }
  // Called whether or not begin_framed_window returned true, as ImGui requires of its Begin and
  // End.
  th::end_framed_window();
  return choice;
}

}  // namespace client::ui::blank_modal
