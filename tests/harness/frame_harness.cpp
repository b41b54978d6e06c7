#include "tests/harness/frame_harness.h"

#include <imgui_internal.h>

#include "client/theme/style.h"

namespace harness {

namespace {

// One font atlas for every harness of the process (building it is most of a harness's cost); made,
// never uploaded. Kept to the end of the process.
struct SharedFonts {
  ImFontAtlas atlas;
  platform::gui::FontAtlas fonts;
};

SharedFonts& shared_fonts() {
  static SharedFonts* s = [] {
    auto* f = new SharedFonts;
    f->fonts.build(f->atlas, 1.0f);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    f->atlas.GetTexDataAsRGBA32(&px, &w, &h);
    f->atlas.SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
    return f;
  }();
  return *s;
}

}  // namespace

FrameHarness::FrameHarness(float width, float height, bool apply_look)
    : clock_(std::make_shared<shared::sys::FakeClock>()), width_(width), height_(height) {
  ctx_ = std::make_unique<platform::gui::GuiContext>(clock_, nullptr);
  ctx_->textures = &textures_;
  ctx_->set_clipboard = [this](const std::string& text) {
    clipboard_.push_back(text);
    clipboard_now_ = text;
  };
  ctx_->get_clipboard = [this] { return clipboard_now_; };
  ImGuiIO& io = ImGui::GetIO();
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  SharedFonts& shared = shared_fonts();
  IM_DELETE(io.Fonts);
  io.Fonts = &shared.atlas;
  ctx_->imgui->FontAtlasOwnedByContext = false;
  ctx_->fonts = shared.fonts;
  if (apply_look) client::theme::apply_style();
  client::theme::set_shape_log(&log_);
}

FrameHarness::~FrameHarness() {
  client::theme::set_shape_log(nullptr);
  if (ImGui::GetCurrentContext() == ctx_->imgui && ImGui::GetCurrentContext()->WithinFrameScope) ImGui::EndFrame();
  ctx_.reset();
}

namespace {
// The modifier keys a set of modifiers stands for.
template <class F>
void each_modifier(Mods m, F&& f) {
  if (m.ctrl) f(Key::LeftControl);
  if (m.shift) f(Key::LeftShift);
  if (m.alt) f(Key::LeftAlt);
  if (m.super) f(Key::LeftSuper);
}
}  // namespace

// As a keyboard does it: the modifiers go down before the key and come up after it, all at once
// (the input list gives them frames of their own as it needs).
void FrameHarness::tap(Key k, Mods m) {
  each_modifier(m, [&](Key mk) { press(mk, m); });
  press(k, m);
  release(k, m);
  each_modifier(m, [&](Key mk) { release(mk, m); });
}

std::vector<platform::gui::InputEvent>& FrameHarness::later(size_t frames_after_next) {
  while (later_.size() <= frames_after_next) later_.emplace_back();
  return later_[frames_after_next];
}
void FrameHarness::press(Key k, Mods m) { ctx_->input.key(k, true, m); }
void FrameHarness::release(Key k, Mods m) { ctx_->input.key(k, false, m); }

void FrameHarness::type(std::string_view s) {
  // UTF-8 to code points.
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, n = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    ctx_->input.text(cp);
    i += n;
  }
}

void FrameHarness::pointer(float x, float y) { ctx_->input.pointer_move(x, y); }
// As a hand does it: the pointer arrives (hover is known for a frame), the button goes down in the
// next frame and comes up in the one after. Windows that appear hidden for their first frame, and
// widgets that read last frame's hover, then see the click as on screen.
void FrameHarness::click(float x, float y, int b) {
  pointer(x, y);
  platform::gui::InputEvent e;
  e.kind = platform::gui::InputEvent::Kind::PointerButton;
  e.button = b;
  e.x = x;
  e.y = y;
  e.down = true;
  later(0).push_back(e);
  e.down = false;
  later(1).push_back(e);
}
void FrameHarness::button(int b, bool down) { ctx_->input.pointer_button(b, down, ctx_->input.mods()); }
void FrameHarness::scroll(float dy, Mods m) { ctx_->input.scroll(0, dy, m); }

void FrameHarness::frame(const std::function<void()>& body, std::chrono::milliseconds step) {
  ImGui::SetCurrentContext(ctx_->imgui);
  if (!first_) clock_->advance(step);
  first_ = false;
  log_.clear();
  ctx_->begin_frame(width_, height_);
  if (!later_.empty()) {
    for (auto e : later_.front()) {
      if (e.kind == platform::gui::InputEvent::Kind::PointerButton) e.mods = ctx_->input.mods();  // held now
      ctx_->input.push(e);
    }
    later_.pop_front();
  }
  ImGui::NewFrame();
  body();
  ImGui::Render();
}

void FrameHarness::frames(int n, const std::function<void()>& body, std::chrono::milliseconds step) {
  for (int i = 0; i < n; ++i) frame(body, step);
}

void FrameHarness::frame(platform::gui::ShellApp& app, std::chrono::milliseconds step) {
  frame([&] { app.frame(*ctx_); }, step);
  // As the window does: while events wait for a later frame, the next frame follows at once.
  for (int i = 0; i < 64 && ctx_->input.has_pending(); ++i) frame([&] { app.frame(*ctx_); }, std::chrono::milliseconds(1));
}

std::vector<const client::theme::RecordedShape*> FrameHarness::texts(std::string_view needle) const {
  std::vector<const client::theme::RecordedShape*> out;
  for (const auto& s : log_.shapes)
    if (s.kind == client::theme::RecordedShape::Kind::Text && s.text.find(needle) != std::string::npos) out.push_back(&s);
  return out;
}

std::vector<uint32_t> FrameHarness::vertex_colors_in(ImVec2 min, ImVec2 max) const {
  std::vector<uint32_t> out;
  ImDrawData* dd = draw_data();
  if (!dd) return out;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImDrawList* dl = dd->CmdLists[l];
    for (const ImDrawVert& v : dl->VtxBuffer)
      if (v.pos.x >= min.x && v.pos.x <= max.x && v.pos.y >= min.y && v.pos.y <= max.y) out.push_back(v.col);
  }
  return out;
}

namespace {
bool inside(ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
  auto cross = [](ImVec2 o, ImVec2 u, ImVec2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}
}  // namespace

uint32_t FrameHarness::color_at(ImVec2 p) const {
  ImDrawData* dd = draw_data();
  if (!dd) return 0;
  uint32_t found = 0;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImDrawList* dl = dd->CmdLists[l];
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      if (cmd.UserCallback) continue;
      if (p.x < cmd.ClipRect.x || p.y < cmd.ClipRect.y || p.x >= cmd.ClipRect.z || p.y >= cmd.ClipRect.w) continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert& a = dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + i]];
        const ImDrawVert& b = dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + i + 1]];
        const ImDrawVert& c = dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + i + 2]];
        // Only solid (untextured) triangles of one colour with full alpha count as a fill.
        if (a.col != b.col || b.col != c.col || (a.col >> 24) != 0xFF) continue;
        if (inside(p, a.pos, b.pos, c.pos)) found = a.col;
      }
    }
  }
  return found;
}

}  // namespace harness
