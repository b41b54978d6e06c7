/*
 * Paints the client's buttons, badges, text fields and spinner over space reserved through ImGui,
 * and turns embedded PNGs into textures. The makers such as chip and link_button only fill in a
 * Button; add reserves its space, reads its input and paints it. Painted controls call allocate
 * before they test visibility, so one scrolled out of view still takes its space and returns a
 * response. Text fields are native ImGui items, fitted into an open control row by begin_native
 * and end_native. A PNG may be decoded early on a worker thread; png_texture collects that result,
 * uploads it and keeps the handle in the context's table.
 */
#include "client/theme/controls.h"

#include <imgui_internal.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "client/bidi/case_map.h"
#include "client/theme/row.h"
#include "client/theme/style.h"
#include "platform/embed/embed.h"
#include "platform/gui/gui_context.h"

CANTELIOR_EMBED_DECLARE(theme_provider_logo_png)

namespace client::theme {

namespace {

using platform::gui::Family;

// The same values as the stroke of SKIN_PRIMARY, so primary() and a button skinned with
// SKIN_PRIMARY have the same edge.
constexpr Color kPrimaryEdge{0x76, 0x76, 0x76, 56};
constexpr Color kBrassShade = rgb(0xB4763A);

// Held is tested before hovered because a pressed control is normally hovered too and must show
// the active look.
const WidgetVisuals& state_visuals(const Response& r) {
  const auto& v = visuals();
  if (r.held) return v.active;
  if (r.hovered) return v.hovered;
  return v.inactive;
}

ImVec2 text_extent(float size, std::string_view s) { return text_size(Family::Proportional, size, s); }

// Measures the text and steps back half its extent: a 40 by 16 text centred on (100, 50) starts at
// (80, 42). Empty text, as an icon-only control may have, paints nothing.
void paint_centred_text(Painter& p, ImVec2 centre, float size, Color c, std::string_view s) {
  if (s.empty()) return;
  const ImVec2 ts = text_extent(size, s);
  p.text(ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), Family::Proportional, size, c, s);
}

// ImGui goes back to the arrow at each new frame, so this has to run in every frame in which the
// control is hovered.
void hand_cursor_when(bool hovered) {
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Places a native ImGui item of `size`: centred in the open control row, else at the cursor.
ImVec2 begin_native(ImVec2 size) {
  if (RowState* r = current_row()) {
    // An item 30 high in a row 44 high starts 7 below the row's top.
    const ImVec2 at(r->x, r->top + (r->height - size.y) * 0.5f);
    ImGui::SetCursorScreenPos(at);
    return at;
  }
  return ImGui::GetCursorScreenPos();
}

// Takes the same size as begin_native and must follow the item. It moves the row's x past the item
// and puts the cursor back at the row's top, undoing the vertical centring; outside a row ImGui's
// own cursor advance stands.
void end_native(ImVec2 size) {
  if (RowState* r = current_row()) {
    r->x += size.x;
    ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
  }
}

// ImGui calls this when the edited text no longer fits the buffer. The string may move when it
// grows, so Buf must be pointed at the new storage before returning, or ImGui would go on writing
// to the old one.
int resize_string(ImGuiInputTextCallbackData* d) {
  if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(d->UserData);
    s->resize(size_t(d->BufTextLen));
    d->Buf = s->data();
  }
  return 0;
}

// Depth of style_fields calls not yet popped; it keeps pop_style_fields from popping styles that
// were never pushed.
int g_field_styles = 0;

}  // namespace

// ---- Buttons ----

Response add(const Button& b, bool enabled) {
  // Only the visible part of the label is measured and painted, while the whole label, id part
  // included, goes to allocate.
  const std::string_view shown = display_text(b.label);
  const ImVec2 ts = text_extent(b.text_size, shown);
  const ImVec2 pad = spacing().button_padding;
  ImVec2 size(ts.x + 2 * pad.x, ts.y + 2 * pad.y);
  size.x = std::max(size.x, b.min_size.x);
  // The height is the largest of the padded text, the caller's minimum and the style's interaction
  // height, so a small text size does not shrink the click target below that height.
  size.y = std::max({size.y, b.min_size.y, spacing().interact_size.y});
  // BeginDisabled must enclose allocate, since that is where the input is read; the fading is
  // applied separately below because the painting happens after EndDisabled.
  if (!enabled) ImGui::BeginDisabled();
  Response r = allocate(size, Sense::Click, b.label);
  if (!enabled) ImGui::EndDisabled();
  r.enabled = enabled;
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  const WidgetVisuals& v = state_visuals(r);
  Painter p = painter();
  if (!enabled) p.set_opacity(ImGui::GetStyle().DisabledAlpha);
  // A frameless button skips fill and edge but keeps the size computed above, so its click area
  // still includes the padding.
  if (b.frame) {
    const Rect shape = r.rect.expand(v.expansion);
    const float radius = b.radius.value_or(v.rounding);
    p.rect_filled(shape, radius, b.fill.value_or(v.weak_bg_fill));
    // A caller's stroke width counts only together with a stroke colour; otherwise the edge of the
    // current widget state is used whole.
    const Stroke edge = b.stroke_color ? Stroke{b.stroke_width, *b.stroke_color} : v.bg_stroke;
    if (edge.width > 0) p.rect_stroke(shape, radius, edge);
  }
  paint_centred_text(p, r.rect.center(), b.text_size, b.text_color.value_or(v.fg_stroke.color), shown);
  return r;
}

Button plain_button(std::string_view label) {
  Button b;
  b.label.assign(label);
  b.text_size = text_style(TextStyle::Button).size;
  return b;
}

Response button(std::string_view label) { return add(plain_button(label)); }

Button chip(std::string_view label, const ButtonSkin& skin) {
  Button b;
  b.label.assign(label);
  b.text_size = skin.size;
  b.text_color = skin.text;
  b.fill = skin.fill;
  b.stroke_color = skin.stroke;
  b.stroke_width = 1;
  // Half of the minimum height of 34, so a chip of that height has fully round ends.
  b.radius = 17;
  b.min_size = ImVec2(0, 34);
  b.frame = true;
  b.strong = skin.strong;
  return b;
}

// Starts from a chip and overrides only its radius and minimum height, so colours and text size
// still come from the skin.
Button skinned(std::string_view label, const ButtonSkin& skin) {
  Button b = chip(label, skin);
  b.radius = 18;
  b.min_size = ImVec2(0, 44);
  return b;
}

Button primary_button(std::string_view label) { return skinned(label, SKIN_PRIMARY); }
Button secondary_button(std::string_view label) { return skinned(label, SKIN_SECONDARY); }
Response secondary(std::string_view label) { return add(secondary_button(label)); }
Button quiet_button(std::string_view label) { return quiet_button_sized(label, ImVec2(0, 34)); }

Button quiet_button_sized(std::string_view label, ImVec2 min_size) {
  Button b = chip(label, SKIN_QUIET);
  b.min_size = min_size;
  return b;
}

Response toggle_chip(std::string_view label, bool on) { return toggle_chip_sized(label, on, ImVec2(0, 34)); }

// Keeps no state: `on` only selects the skin, and the caller flips its own value when the response
// reports a click.
Response toggle_chip_sized(std::string_view label, bool on, ImVec2 min_size) {
  Button b = chip(label, on ? SKIN_CHIP_ON : SKIN_CHIP_OFF);
  b.min_size = min_size;
  return add(b);
}

Button link_button(std::string_view label) {
  Button b;
  b.label.assign(label);
  b.text_size = 14;
  b.text_color = BRASS;
  b.frame = false;
  return b;
}

Response primary(std::string_view label, ImVec2 min_size) {
  const std::string_view shown = display_text(label);
  const ImVec2 ts = text_extent(16, shown);
  // The label gets 24 points on either side: an 80-point label gives a width of 128 unless
  // min_size asks for more. The height never falls below 44.
  const ImVec2 size(std::max(min_size.x, ts.x + 48), std::max(min_size.y, 44.0f));
  Response r = allocate(size, Sense::Click, label);
  // Runs before the visibility test so that the hover animation keeps advancing while the button
  // is clipped.
  const float t = animate_bool(r.id, r.hovered, 0.12f);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  Painter p = painter();
  if (t > 0) {
    // The glow fades in with the hover: halfway through, at t = 0.5, its alpha is 35.
    const uint8_t a = uint8_t(std::clamp(70.0f * t, 0.0f, 255.0f));
    p.shadow(r.rect, 18, ImVec2(0, 2), 18 * t, 0, with_alpha(GOLD, a));
  }
  // Stops at 0.6, so even a fully hovered button is only 60 percent of the way to the brighter
  // gradient.
  const float k = std::clamp(0.6f * t, 0.0f, 1.0f);
  gradient_rect(p, r.rect, 18, lerp_color(BRASS_LIGHT, GOLD, k), lerp_color(kBrassShade, BRASS, k));
  p.rect_stroke(r.rect, 18, Stroke{1, kPrimaryEdge});
  paint_centred_text(p, r.rect.center(), 16, INK, shown);
  return r;
}

Response provider_button(const platform::gui::TextureHandle* logo, std::string_view label, const ButtonSkin& skin) {
  const std::string_view shown = display_text(label);
  Response r = allocate(ImVec2(320, 44), Sense::Click, label);
  const float t = animate_bool(r.id, r.hovered, spacing().animation_time);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  Painter p = painter();
  p.rect_filled(r.rect, 18, lerp_color(skin.fill, WELL_HOVER, 0.35f * t));
  p.rect_stroke(r.rect, 18, Stroke{1, lerp_color(skin.stroke, BRASS, 0.5f * t)});
  const ImVec2 ts = text_extent(skin.size, shown);
  // The pointer may be null and the handle it points to may be empty; in both cases the label is
  // centred alone.
  const bool with_logo = logo && *logo;
  // The 27 points are a 17-point logo and a 10-point gap. With a 120-point label the content is
  // 147 wide and starts 73.5 left of the centre, so logo and label are centred as one group.
  const float content = ts.x + (with_logo ? 27.0f : 0.0f);
  const float x0 = r.rect.center().x - content * 0.5f, cy = r.rect.center().y;
  if (with_logo)
    p.image(reinterpret_cast<ImTextureID>(uintptr_t(logo->id())), Rect{ImVec2(x0, cy - 9.5f), ImVec2(x0 + 17, cy + 7.5f)},
            skin.text);
  if (!shown.empty())
    p.text(ImVec2(with_logo ? x0 + 27 : x0, cy - ts.y * 0.5f), Family::Proportional, skin.size, skin.text, shown);
  return r;
}

namespace {

// Owns the pixels stb_image allocated and releases them with its matching free function. Null
// pixels mean that decoding failed, in which case width and height must not be used.
struct DecodedPng {
  int width = 0, height = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
};

DecodedPng decode_png(std::span<const uint8_t> png) {
  DecodedPng d;
  int n = 0;
  // The final 4 makes stb_image deliver four channels whatever the PNG holds; n only receives the
  // file's own channel count.
  d.pixels.reset(stbi_load_from_memory(png.data(), int(png.size()), &d.width, &d.height, &n, 4));
  return d;
}

// PNGs being decoded ahead, by name (the interface thread's only).
std::unordered_map<ImGuiID, std::future<DecodedPng>>& decoding() {
  static std::unordered_map<ImGuiID, std::future<DecodedPng>> m;
  return m;
}

}  // namespace

// Call it from the interface thread, since it changes the decoding map without a lock. The worker
// touches only the PNG bytes and its own result, which comes back through the future. A second
// call while the entry is waiting does nothing.
void decode_png_ahead(const char* name, std::span<const uint8_t> png) {
  auto& m = decoding();
  const ImGuiID key = ImHashStr(name);
  if (m.contains(key)) return;
  try {
    // The lambda copies the span, not the bytes, which is why the caller's data has to outlive the
    // decoding.
    m.emplace(key, std::async(std::launch::async, [png] { return decode_png(png); }));
  } catch (const std::system_error&) {
    // No thread: the first use decodes it.
  }
}

// Looks first in the context's table, then for a decode started ahead, and otherwise decodes on
// the spot. The name alone is the key, so two different PNGs need different names. Failures are
// not remembered: the next call tries again.
std::optional<platform::gui::TextureHandle> png_texture(const char* name, std::span<const uint8_t> png) {
  auto& g = platform::gui::gui();
  const ImGuiID key = ImHashStr(name);
  if (auto it = g.textures_by_id.find(key); it != g.textures_by_id.end() && it->second) return it->second;
  // Tested before the waiting decode is taken, so a call made without a texture store leaves that
  // result for a later one.
  if (!g.textures) return std::nullopt;
  DecodedPng d;
  if (auto it = decoding().find(key); it != decoding().end()) {
    // get waits for the worker if it is still decoding and can be called only once on a future, so
    // the entry is erased right after.
    d = it->second.get();
    decoding().erase(it);
  } else {
    d = decode_png(png);
  }
  if (!d.pixels) return std::nullopt;
  const uint32_t w = uint32_t(d.width), h = uint32_t(d.height);
  // Widening to size_t before multiplying keeps the byte count from wrapping at 32 bits. The span
  // points into d, which must stay alive through the upload.
  const std::span<const uint8_t> pixels(d.pixels.get(), size_t(w) * h * 4);
  const platform::gui::TextureId id = g.textures->upload(name, w, h, pixels);
  if (!id) return std::nullopt;
  platform::gui::TextureHandle handle(g.textures, id, uint32_t(w), uint32_t(h));
  g.textures_by_id[key] = handle;
  return handle;
}

std::optional<platform::gui::TextureHandle> apple_logo() {
  return png_texture("vemu_apple_logo", CANTELIOR_EMBED(theme_provider_logo_png));
}

// ---- Icon buttons ----

Response icon_button_sized(IconPainter icon, Color color, float size, std::string_view id_label) {
  Response r = allocate(ImVec2(size, size), Sense::Click, id_label);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  Painter p = painter();
  p.rect_filled(r.rect, size / 2, WELL);
  p.rect_stroke(r.rect, size / 2, Stroke{1, r.hovered ? EDGE : WELL_EDGE});
  icon(p, r.rect.expand(-0.29f * size), r.hovered ? BRASS_LIGHT : color);
  hand_cursor_when(r.hovered);
  return r;
}

Response icon_button(IconPainter icon, std::string_view id_label) { return icon_button_sized(icon, MUTED, 34, id_label); }
Response close_button(std::string_view id_label) { return icon_button(icon_close, id_label); }
Response close_button_sized(float size, std::string_view id_label) {
  return icon_button_sized(icon_close, MUTED, size, id_label);
}

Response brass_icon_button(IconPainter icon, std::string_view id_label) {
  Response r = allocate(ImVec2(42, 38), Sense::Click, id_label);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  Rect b = r.rect;
  // While pressed, the face shrinks to 97 percent around its centre, 42 by 38 becoming 40.74 by
  // 36.86. Only the copy changes; r.rect keeps the full size for the caller.
  if (r.held) {
    const ImVec2 c = b.center();
    const float hw = b.width() * 0.97f * 0.5f, hh = b.height() * 0.97f * 0.5f;
    b = Rect{ImVec2(c.x - hw, c.y - hh), ImVec2(c.x + hw, c.y + hh)};
  }
  Painter p = painter();
  p.rect_filled(b, 12, BRASS_LIGHT);
  // The highlight starts and ends 12 points in, the corner radius, so it stays on the straight
  // part of the top edge.
  gradient_hairline(p, Rect{ImVec2(b.min.x + 12, b.min.y + 0.5f), ImVec2(b.max.x - 12, b.min.y + 1.5f)},
                    Color{0xFF, 0xF6, 0xE7, 200});
  p.rect_stroke(b, 12, Stroke{1, r.hovered ? BRASS : Color{0, 0, 0, 40}});
  // The insets of 13 and 11 leave the icon a 16 by 16 square in the unpressed 42 by 38 button.
  icon(p, Rect{ImVec2(b.min.x + 13, b.min.y + 11), ImVec2(b.max.x - 13, b.max.y - 11)}, rgb(0x1E1B18));
  hand_cursor_when(r.hovered);
  return r;
}

// ---- Text fields ----

void style_fields() {
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(WELL.packed()));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImGui::ColorConvertU32ToFloat4(WELL.packed()));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImGui::ColorConvertU32ToFloat4(WELL.packed()));
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  ++g_field_styles;
}

void pop_style_fields() {
  if (g_field_styles <= 0) return;
  --g_field_styles;
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
}

// Pushes the field's look, runs ImGui's text input on the caller's string and undoes each push
// before returning. Without a string in `edit`, typing goes to one scratch buffer shared by such
// fields.
Response field_inner(TextEdit& edit, float width, float horizontal_margin, float height) {
  static std::string scratch;
  std::string& text = edit.text ? *edit.text : scratch;
  ImFont* f = font(Family::Proportional, 15);
  const float h = 15.0f;  // ImGui's row height of a 15-point font
  // The padding fills the height around the text: 44 gives 14.5 above and below. The floor of 2
  // means a field is at least 19 high.
  const float m = std::max(2.0f, (height - h) / 2);
  style_fields();
  // The border colour must be pushed before the input is drawn, so focus and hover are looked up
  // by id beforehand; hover therefore comes from the previous frame.
  const ImGuiID id = ImGui::GetID(edit.id);
  const ImGuiContext& g = *GImGui;
  const bool focused = g.ActiveId == id;
  const bool hovered = g.HoveredIdPreviousFrame == id;
  const Color edge = focused ? INK : hovered ? BRASS : EDGE;  // a focused field shows the selection stroke
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(edge.packed()));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled,
                        ImGui::ColorConvertU32ToFloat4((edit.hint ? edit.hint->color : MUTED).packed()));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(horizontal_margin, m));
  ImGui::PushFont(f);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float saved_scale = window->FontWindowScale;
  // Cancels the font's own size and the global scale so that text comes out at 15: a font of size
  // 30 at global scale 1 gets 0.5. The window's former scale is restored below.
  ImGui::SetWindowFontScale(15.0f / (f->FontSize * ImGui::GetIO().FontGlobalScale));
  const ImVec2 size(width, h + 2 * m);
  begin_native(size);
  ImGui::SetNextItemWidth(width);
  ImGuiInputTextFlags flags = edit.flags | ImGuiInputTextFlags_CallbackResize;
  if (edit.password) flags |= ImGuiInputTextFlags_Password;
  // ImGui is given the capacity plus one byte for the terminator, so the string needs some room
  // before the first key; resize_string provides more later.
  if (text.capacity() < 16) text.reserve(16);
  Response r;
  const char* hint_text = edit.hint ? edit.hint->text.c_str() : nullptr;
  r.changed = ImGui::InputTextWithHint(edit.id, hint_text, text.data(), text.capacity() + 1, flags, resize_string, &text);
  r.id = ImGui::GetItemID();
  r.rect = Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  r.hovered = ImGui::IsItemHovered();
  r.held = ImGui::IsItemActive();
  r.clicked = ImGui::IsItemClicked();
  end_native(size);
  ImGui::SetWindowFontScale(saved_scale);
  ImGui::PopFont();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  pop_style_fields();
  return r;
}

Response field(TextEdit& edit, float width) { return field_inner(edit, width, 12); }

Response field_with_icon(TextEdit& edit, float width, float height) {
  // The 32-point margin keeps the text clear of the lens, which covers 9.5 to 24.5 points from the
  // left edge.
  Response r = field_inner(edit, width, 32, height);
  const ImVec2 c(r.rect.min.x + 17, r.rect.center().y);
  Painter p = painter();
  icon_lens(p, Rect{ImVec2(c.x - 7.5f, c.y - 7.5f), ImVec2(c.x + 7.5f, c.y + 7.5f)}, MUTED);
  return r;
}

// ---- Badges and labels ----

Response count_badge_tinted(std::string_view text, Color tint) {
  const ImVec2 ts = text_extent(11, text);
  Response r = allocate(ImVec2(ts.x + 16, ts.y + 6), Sense::Hover);
  if (!ImGui::IsRectVisible(r.rect.min, r.rect.max)) return r;
  Painter p = painter();
  p.rect_filled(r.rect, 9, WELL);
  p.rect_stroke(r.rect, 9, Stroke{1, WELL_EDGE});
  if (!text.empty()) p.text(ImVec2(r.rect.min.x + 8, r.rect.min.y + 3), Family::Proportional, 11, tint, text);
  return r;
}

Response count_badge(std::string_view text) { return count_badge_tinted(text, MUTED); }

std::string tracked(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 4);
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the UTF-8 sequence: 0xC3 shifted right by 5 is 6, so two
    // bytes. A stray continuation byte counts as one, so the loop always advances.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off at the end of the text is copied as far as it goes.
    if (i + n > s.size()) n = s.size() - i;
    if (i > 0) out += "\u2009";
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string upper_case(std::string_view s) { return bidi::full_upper(s); }

std::string lower_case(std::string_view s) { return bidi::full_lower(s); }

Response eyebrow(std::string_view text) {
  // Section titles repeat every frame: their tracked capitals are made once.
  thread_local std::vector<std::pair<std::string, std::string>> made;
  for (const auto& [from, shown] : made)
    if (from == text) return label(shown, 11, BRASS);
  // Capitals come first because upper-casing may add characters, and those need spaces between
  // them too.
  std::string shown = tracked(upper_case(text));
  // At 64 titles the oldest entry makes room, which bounds both the memory and the linear search
  // above.
  if (made.size() >= 64) made.erase(made.begin());
  made.emplace_back(std::string(text), shown);
  return label(shown, 11, BRASS);
}

void paint_spinner(Painter& p, ImVec2 centre, float size, float turn, Color color) {
  const float r = size * 0.5f;
  const float start = turn * 6.2831853f;
  // 33 points make 32 segments over 4.712389 radians, three quarters of a circle.
  ImVec2 pts[33];
  for (int i = 0; i <= 32; ++i) {
    const float a = start + 4.712389f * float(i) / 32.0f;
    // The path runs 2 points inside the radius to leave room for the stroke: at size 30 the stroke
    // is 2 wide and its outer edge lies 14 from the centre.
    pts[i] = ImVec2(centre.x + std::cos(a) * (r - 2), centre.y + std::sin(a) * (r - 2));
  }
  p.polyline(pts, false, {std::max(1.5f, size / 15.0f), color});
}

Response spinner(float size) {
  Response r = allocate(ImVec2(size, size), Sense::Hover);
  auto& g = platform::gui::gui();
  Painter p = painter();
  // The angle depends on the clock alone, not on a frame count: at 2.25 seconds the turn is 0.25.
  // Without the repaint request below, an otherwise idle window would show a still arc.
  paint_spinner(p, r.rect.center(), size, float(std::fmod(g.time(), 1.0)), visuals().noninteractive.fg_stroke.color);
  if (g.repaint) g.repaint->request();
  return r;
}

}  // namespace client::theme
