/*
 * Places widgets in the current ImGui window, either down the page or along an open row.
 * allocate() is the centre: it picks the position, advances the layout, settles the id and reports
 * hover and clicks; label() builds on it. Every layout helper asks current_row() first, and in a
 * row it moves the row's x and puts ImGui's cursor back at the row's top. Region suspends the row
 * for nested content, then hands the space used back through claim().
 */
#include "client/theme/ui.h"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "client/theme/row.h"
#include "platform/gui/gui_context.h"

namespace client::theme {

namespace {

// Ordinals of item labels per window in the current frame (so equal labels get distinct ids).
struct LabelIds {
  int frame = -1;
  std::vector<std::pair<ImGuiID, int>> seen;  // kept between frames: no allocation once warm
};
thread_local LabelIds g_labels;

constexpr double kNominalFrame = 1.0 / 60.0;

}  // namespace

std::vector<RowState>& row_stack() {
  thread_local std::vector<RowState> rows;
  return rows;
}

RowState* current_row() {
  auto& rows = row_stack();
  // A child window or popup opened inside a row has another current window, so it lays out
  // normally. The returned pointer is valid only until the row stack changes.
  if (rows.empty() || rows.back().window != ImGui::GetCurrentWindow()) return nullptr;
  return &rows.back();
}

IdSource::IdSource(std::string_view s) : id(ImGui::GetID(s.data(), s.data() + s.size())) {}

IdSource::IdSource(std::string_view a, std::string_view b) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiID seed = w->IDStack.back();
  // The first hash seeds the second, so the id depends on both strings and on the window's id
  // stack.
  const ImGuiID ha = ImHashStr(a.data(), a.size(), seed);
  id = ImHashStr(b.data(), b.size(), ha);
}

Painter painter() { return Painter(ImGui::GetWindowDrawList()); }

float available_width() {
  if (RowState* r = current_row()) return std::max(0.0f, r->right - r->x);
  return ImGui::GetContentRegionAvail().x;
}

float available_height() {
  if (RowState* r = current_row()) return r->height;
  return ImGui::GetContentRegionAvail().y;
}

ImVec2 cursor() {
  if (RowState* r = current_row()) return ImVec2(r->x, r->top);
  return ImGui::GetCursorScreenPos();
}

std::string_view display_text(std::string_view label) {
  const size_t p = label.find("##");
  return p == std::string_view::npos ? label : label.substr(0, p);
}

// The first use of a label in a frame keeps its plain id; the second is hashed with 1, the third
// with 2. Ids of repeated labels thus depend on call order, and inserting one shifts those after
// it.
static ImGuiID label_id(std::string_view label) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiID base = w->GetID(label.data(), label.data() + label.size());
  const int frame = ImGui::GetFrameCount();
  if (g_labels.frame != frame) {
    g_labels.frame = frame;
    g_labels.seen.clear();
  }
  auto it = std::find_if(g_labels.seen.begin(), g_labels.seen.end(), [&](const auto& e) { return e.first == base; });
  if (it == g_labels.seen.end()) {
    g_labels.seen.emplace_back(base, 1);
    return base;
  }
  const int n = it->second++;
  return ImHashData(&n, sizeof n, base);
}

Response allocate(ImVec2 size, Sense sense, std::string_view id_label, ImGuiID id) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  size.x = std::max(0.0f, size.x);
  size.y = std::max(0.0f, size.y);
  ImVec2 pos;
  if (RowState* r = current_row()) {
    // Centres the item in the row: top 100, height 30 and an item 20 high give y = 105.
    pos = ImVec2(r->x, r->top + (r->height - size.y) * 0.5f);
    ImGui::SetCursorScreenPos(pos);
    ImGui::ItemSize(size);
    r->x += size.x;
    ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
  } else {
    pos = w->DC.CursorPos;
    ImGui::ItemSize(size);
  }
  Response resp;
  resp.rect = Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
  // A hover-only item without a label keeps id 0 and takes no part in label counting.
  if (id == 0 && (sense != Sense::Hover || !id_label.empty())) id = label_id(id_label);
  // An id not taken through the window's GetID is not kept alive by ImGui: a press held over
  // more than one frame would lose it before the release.
  if (id != 0) ImGui::KeepAliveID(id);
  resp.id = id;
  const ImRect bb(resp.rect.min, resp.rect.max);
  resp.enabled = !(GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled);
  if (!ImGui::ItemAdd(bb, id)) return resp;  // clipped away
  if (sense == Sense::Hover) {
    resp.hovered = ImGui::IsItemHovered();
  } else {
    bool hovered = false, held = false;
    resp.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    resp.hovered = hovered;
    resp.held = held;
  }
  return resp;
}

void add_space(float points) {
  if (points <= 0) return;
  if (RowState* r = current_row()) {
    r->x += points;
    ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
    return;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();  // no item spacing around a gap
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + points));
}

Response label(std::string_view text, float size, Color color, platform::gui::Family family, bool wrap) {
  ImFont* f = font(family, size);
  // Measured before allocate() moves the cursor. The minimum of 1 matters because a wrap width of
  // 0 means no wrapping.
  const float wrap_w = wrap ? std::max(1.0f, available_width()) : 0.0f;
  const ImVec2 ts = f->CalcTextSizeA(size, FLT_MAX, wrap_w, text.data(), text.data() + text.size());
  Response r = allocate(ImVec2(ts.x, std::max(ts.y, size)), Sense::Hover);
  if (!text.empty() && ImGui::IsRectVisible(r.rect.min, r.rect.max))
    painter().text(r.rect.min, family, size, color, text, wrap_w);
  return r;
}

// Moves a stored 0..1 value linearly towards the target on each call. An id seen for the first
// time starts at its goal, so nothing animates on appearance.
float animate_bool(ImGuiID id, bool target, float duration) {
  auto& g = platform::gui::gui();
  const double now_ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(g.frame_time - g.start).count());
  const ImGuiID tkey = ImHashStr("##anim_time", 0, id);
  const double goal = target ? 1.0 : 0.0;
  auto it = g.values.find(id);
  if (it == g.values.end()) {
    g.values[id] = goal;
    g.values[tkey] = now_ns;
    return float(goal);
  }
  double& last = g.values[tkey];
  // Capped at one 60 Hz frame, so a long idle gap can't finish the animation in one jump. With a
  // duration of 1/12 s a step is at most 0.2, so a full change takes at least five calls.
  const double dt = std::clamp((now_ns - last) * 1e-9, 0.0, kNominalFrame);
  last = now_ns;
  double v = it->second;
  if (duration <= 0) {
    v = goal;
  } else {
    const double step = dt / duration;
    v = target ? std::min(1.0, v + step) : std::max(0.0, v - step);
  }
  it->second = v;
  // Frames are requested only while in between; at 0 or 1 the requests stop.
  if (v > 0 && v < 1) g.repaint->request();
  return float(v);
}

OpacityScope::OpacityScope(float factor) : prev_(current_opacity()) {
  factor = std::clamp(factor, 0.0f, 1.0f);
  set_current_opacity(prev_ * factor);
  // ImGui's own alpha is scaled as well, so its widgets fade with ours. Nested scopes multiply:
  // 0.5 inside 0.5 gives 0.25.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * factor);
}

OpacityScope::~OpacityScope() {
  ImGui::PopStyleVar();
  set_current_opacity(prev_);
}

void claim(ImVec2 start, ImVec2 size) {
  size.x = std::max(0.0f, size.x);
  size.y = std::max(0.0f, size.y);
  if (RowState* r = current_row()) {
    ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
    ImGui::ItemSize(size);
    // The row only moves forward; content narrower than what is already used leaves x alone.
    r->x = std::max(r->x, start.x + size.x);
    ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
    return;
  }
  ImGui::SetCursorScreenPos(start);
  ImGui::ItemSize(size);
}

Region::Region(float max_width, bool claim_space) : claim_(claim_space) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  saved_content_max_ = w->ContentRegionRect.Max.x;
  saved_work_max_ = w->WorkRect.Max.x;
  // Must come before the push below, which hides the row that cursor() reads.
  start_ = cursor();
  ImGui::SetCursorScreenPos(start_);
  // The null window never equals the current one, so current_row() returns null until this entry
  // is popped.
  row_stack().push_back(RowState{nullptr, 0, 0, 0, 0, 0});  // no row inside the region
  ImGui::BeginGroup();
  const float right = w->DC.CursorPos.x + std::max(0.0f, max_width);
  w->ContentRegionRect.Max.x = right;
  w->WorkRect.Max.x = right;
}

Rect Region::end() {
  if (!open_) return Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  open_ = false;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->ContentRegionRect.Max.x = saved_content_max_;
  w->WorkRect.Max.x = saved_work_max_;
  ImGui::EndGroup();
  // Popped before claim() and current_row(), so that both see the outer row again.
  row_stack().pop_back();
  const Rect used{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  if (claim_) {
    claim(start_, ImVec2(used.max.x - start_.x, used.max.y - start_.y));
  } else if (RowState* r = current_row()) {
    ImGui::SetCursorScreenPos(ImVec2(r->x, r->top));
  } else {
    // Unclaimed space: the cursor returns to the start, and what follows is laid out over the
    // region.
    ImGui::SetCursorScreenPos(start_);
  }
  return used;
}

Region::~Region() {
  if (open_) end();
}

}  // namespace client::theme
