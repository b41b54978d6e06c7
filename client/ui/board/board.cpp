#include "client/ui/board/board.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

#include "client/actions/frame_driver.h"
#include "client/canvas/painter.h"
#include "client/comments/panel_actions.h"
#include "client/sync/room_sync.h"
#include "client/theme/painter.h"
#include "client/ui/board/board_rules.h"
#include "client/ui/board/page_frame.h"
#include "client/ui/board/viewfinder.h"
#include "client/ui/page_sink.h"
#include "client/ui/panels.h"
#include "shared/sys/env.h"

namespace client::ui {

namespace {

using board::Box;
using platform::gui::Key;

std::string debug_float(float v) {
  std::string s = fmt::format("{}", v);
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string debug_span(const std::optional<std::pair<float, float>>& s) {
  if (!s) return "None";
  return "Some((" + debug_float(s->first) + ", " + debug_float(s->second) + "))";
}

// Hands-free: the gesture hub's commands drive the eased scroll of the column.
void hands_free_scroll(app::PdfViewerApp& app, FrameEnv& env, ImGuiWindow* column, const Box& visible,
                       const std::vector<std::array<float, 4>>& rects) {
  auto& hf = app.audio.hands_free;
  static thread_local std::vector<hands_free::ExecutedScroll> commands;
  hf.hub().take_commands_into(commands);
  hands_free::viewport::BoardGeometry g;
  const float offset = column->Scroll.y;
  const float content_top = visible.y - offset;
  g.page_tops.reserve(rects.size());
  for (const auto& r : rects) g.page_tops.push_back(r[1] - content_top);
  g.offset = offset;
  g.viewport_height = visible.h;
  g.content_height = column->ContentSize.y;
  if (auto next = hf.driver().step(g, commands, env.gui.time())) ImGui::SetScrollY(column, *next);
  if (hf.driver().is_animating()) env.gui.repaint->request();
}

void send_viewport(app::PdfViewerApp& app, const Box& visible, size_t best_page,
                   const std::optional<std::pair<size_t, std::pair<float, float>>>& cursor) {
  const auto* room = std::get_if<app::AppMode::Room>(&app.mode.value);
  if (!room) return;
  board::ViewportFrame f;
  const auto presenter = sync::get_active_presenter(app);
  f.broadcasting = presenter && *presenter == app.user_name() && !app.presence.follow_presenter &&
                   !app.presence.viewport_broadcast_muted;
  f.page = best_page;
  const auto& rects = app.document.page_rects;
  if (best_page < rects.size()) {
    const auto& r = rects[best_page];
    f.page_rect = Box{r[0], r[1], r[2] - r[0], r[3] - r[1]};
  }
  f.visible = visible;
  f.cursor = cursor;
  f.now = app.clock()->steady_now();
  f.member_arrived = app.room_sync.member_arrived;
  auto send = board::decide_viewport_send(f, app.board.last_sent);
  if (!send) return;
  if (sync::viewport_debug_enabled()) {
    std::printf("[vp] send page=%zu centre=(%.4f,%.4f) span=%s my_screen=%.1fx%.1f framing=%s\n", send->page,
                send->center.first, send->center.second, debug_span(send->span).c_str(), send->board_size.first,
                send->board_size.second, send->broadcasting ? "real" : "presence-only");
    std::fflush(stdout);
  }
  auto& out = app.room_sync.outgoing;
  if (out) {
    if (!out.send(board::viewport_message(*send, room->code, sync::own_name(app)))) return;  // closed: dropped
  }
  board::remember_sent(app.board.last_sent, *send, f.now);
  app.room_sync.member_arrived = false;
}

// The board's view of its column for the page window, and the budget that goes with it.
void publish_view(app::PdfViewerApp& app, FrameEnv& env, const Box& visible) {
  auto& pages = app.document.pages;
  const auto& rects = app.document.page_rects;
  if (rects.empty()) return;
  pdf::PageView v;
  v.top = visible.y - rects[0][1];
  v.height = visible.h;
  v.zoom = app.zoom;
  v.gap = ImGui::GetStyle().ItemSpacing.y;
  // Across, from the column's left edge: the first page sits centred in the view or at that edge.
  const float w0 = rects[0][2] - rects[0][0];
  v.left = visible.x - (rects[0][0] - std::max(0.f, (visible.w - w0) * 0.5f));
  v.width = visible.w;
  v.direction = pages.view ? pages.view->direction : 1;
  if (pages.view && v.top > pages.view->top + 0.5f) v.direction = 1;
  if (pages.view && v.top < pages.view->top - 0.5f) v.direction = -1;
  const bool resized = !pages.view || pages.view->height != v.height || pages.view->zoom != v.zoom ||
                       pages.view->gap != v.gap;
  // The window takes the pages' tops from this layout, as the toolkit rounded them (kept in place:
  // they change only with the layout).
  auto& tops = pages.view_tops;
  bool tops_moved = tops.size() != rects.size();
  if (tops_moved) tops.resize(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    const float top = rects[i][1] - rects[0][1];
    if (tops[i] != top) tops[i] = top, tops_moved = true;
  }
  // The stream hears of a new view in the next frame's pump: a view moved without input (a jump
  // asked for by the room, a followed view) asks for that frame.
  if ((pages.view != v || tops_moved) && pages.pdf_rx && pages.pdf_rx->demand) env.gui.repaint->request();
  pages.view = v;
  auto* sink = dynamic_cast<GuiPageSink*>(&env.sink);
  if (sink && (resized || tops_moved || sink->budget().budget() == 0))
    sink->set_budget(pdf::window_budget(pages.page_sizes, v, app.zoom * 2.f, pages.texture_bytes, tops));
}

// The follower's view as a red box on the foreground, labelled with a present member's name.
void draw_viewfinder(const app::PdfViewerApp& app, const Box& visible, float opacity) {
  const auto b = compute_viewfinder_box(app, visible);
  if (!b) return;
  auto ch = [&](int c) { return uint8_t(std::clamp(std::lround(float(c) * opacity), 0L, 255L)); };
  const theme::Color c = theme::from_premultiplied(ch(255), ch(59), ch(48), ch(255));
  theme::Painter p(ImGui::GetForegroundDrawList());
  const theme::Rect r{ImVec2(b->box.x, b->box.y), ImVec2(b->box.right(), b->box.bottom())};
  if (!canvas::finite(r.min) || !canvas::finite(r.max)) return;
  p.rect_stroke(r, 2, {2.0f, c});
  const std::string* other = nullptr;
  for (const auto& [name, seen] : app.presence.peer_last_seen)
    if (name != app.user_name()) {
      other = &name;
      break;
    }
  const std::string label = other ? *other + "'s view" : std::string("View");
  canvas::paint_text_anchored(p, canvas::kLeftTop, label, 14, ImVec2(r.min.x + 8, r.min.y + 8), c);
}

// The scroll area of the previous frame, before this frame's BeginChild ("board_scroll" in the
// current window).
ImGuiWindow* previous_scroll_area() {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  char name[256];
  ImFormatString(name, sizeof name, "%s/%s_%08X", parent->Name, "board_scroll", parent->GetID("board_scroll"));
  return ImGui::FindWindowByName(name);
}

// The board's top moved by d since the last frame: its scroll moves by d as well, in this
// frame's BeginChild (a scroll already asked for moves with it). Nothing moves while the bars
// settle: on the document's first frames and after the window changed size. At the score's top
// the scroll cannot follow the board up; what it could not take is owed and paid first by the
// next move down, so bars that shrink and grow back (a new row's first frame, a read-only spell)
// leave the score where it was. A scroll away from the top clears the debt.
void keep_score_in_place(std::optional<app::BoardState::Top>& last, float top) {
  const ImVec2 vs = ImGui::GetMainViewport()->Size;
  const std::pair<float, float> window{vs.x, vs.y};
  if (last && last->window != window) last.reset();
  ImGuiWindow* w = last ? previous_scroll_area() : nullptr;
  if (w && w->Scroll.y > 0.0f) last->owed = 0;
  if (w && last->y != top && last->settled) {
    const float d = top - last->y;
    if (w->ScrollTarget.y < FLT_MAX) {
      w->ScrollTarget.y += d;
    } else {
      const float want = w->Scroll.y + d + last->owed;
      last->owed = std::min(want, 0.0f);
      ImGui::SetScrollY(w, std::max(want, 0.0f));
    }
  }
  if (!last) last = app::BoardState::Top{top, window, 0, false};
  if (last->y != top) last->y = top, last->frames = 0;
  if (++last->frames >= 2) last->settled = true;
}

// Space was down when the frame's press of `button` came (or now, without one).
bool space_at_press(const platform::gui::InputEvents& in, int button) {
  using K = platform::gui::InputEvent::Kind;
  const auto events = in.frame_events();
  bool held = in.key_down(Key::Space);
  for (const auto& e : events)  // back to the state before the frame
    if (e.kind == K::Key && e.key == Key::Space && !e.repeat) {
      held = !e.down;
      break;
    }
  for (const auto& e : events) {
    if (e.kind == K::Key && e.key == Key::Space) held = e.down;
    if (e.kind == K::PointerButton && e.button == button && e.down) return held;
  }
  return held;
}

// The board's panning: a middle-button drag, or a primary drag begun while Space is held (Space
// not typed into a field), moves the view with the pointer, the page point under the press
// staying under it as far as the scroll reaches. Asked of this frame's BeginChild.
void pan_board(app::PdfViewerApp& app, FrameEnv& env) {
  auto& pan = app.board.pan;
  if (pan && pan->released) pan.reset();
  ImGuiWindow* w = previous_scroll_area();
  const ImGuiIO& io = ImGui::GetIO();
  if (!pan && w) {
    int button = -1;
    if (io.MouseClicked[2] && !io.MouseDown[0] && !io.MouseDown[1]) button = 2;
    else if (io.MouseClicked[0] && !io.MouseDown[1] && !io.MouseDown[2] && space_at_press(env.gui.input, 0) &&
             !typing(app))
      button = 0;
    const ImGuiWindow* hovered = GImGui->HoveredWindow;
    if (button >= 0 && hovered && hovered->RootWindow == w->RootWindow &&
        w->InnerClipRect.Contains(io.MouseClickedPos[button])) {
      const ImVec2 at = io.MouseClickedPos[button];
      pan = app::BoardState::Pan{button, {at.x, at.y}, {w->Scroll.x, w->Scroll.y}};
    }
  }
  if (!pan) return;
  if (w && ImGui::IsMousePosValid()) {
    const float x = std::clamp(pan->scroll.first - (io.MousePos.x - pan->press.first), 0.0f, w->ScrollMax.x);
    const float y = std::clamp(pan->scroll.second - (io.MousePos.y - pan->press.second), 0.0f, w->ScrollMax.y);
    if (x != w->Scroll.x) ImGui::SetScrollX(w, x);
    if (y != w->Scroll.y) ImGui::SetScrollY(w, y);
  }
  if (!io.MouseDown[pan->button]) pan->released = true;
}

// After a zoom change: the scroll that keeps the anchored page point (under the pointer, or at the
// view's centre) where it was, from the last frame's layout (at the zoom it showed), asked of this
// frame's BeginChild; and the content size of the new layout, so the scroll is not held to the old
// one's end.
std::optional<ImVec2> keep_point_under_zoom(app::PdfViewerApp& app) {
  const auto anchor = std::exchange(app.board.zoom_anchor, std::nullopt);
  const auto& rects = app.document.page_rects;
  const auto& sizes = app.document.pages.page_sizes;
  ImGuiWindow* w = previous_scroll_area();
  if (!anchor || !w || rects.empty() || rects.size() > sizes.size() || app.zoom == anchor->from_zoom) return std::nullopt;
  const ImRect view = w->InnerClipRect;
  const ImVec2 at = anchor->at ? ImVec2(anchor->at->first, anchor->at->second) : view.GetCenter();
  const float ax = std::clamp(at.x, view.Min.x, view.Max.x), ay = std::clamp(at.y, view.Min.y, view.Max.y);
  // The page point the last change held, while nothing has moved the view since: a run of changes
  // (a drag on the zoom field, notches over several frames) keeps its first point, so the scrolls
  // cut to whole pixels do not add up.
  ImGuiStorage& held = w->StateStorage;
  const ImGuiID key = ImHashStr("##zoom_held");
  const int held_page = held.GetInt(key, -1);
  const bool same = held_page >= 0 && size_t(held_page) < rects.size() && held.GetFloat(key + 1) == ax &&
                    held.GetFloat(key + 2) == ay && held.GetFloat(key + 3) == w->Scroll.x &&
                    held.GetFloat(key + 4) == w->Scroll.y && held.GetFloat(key + 5) == anchor->from_zoom;
  size_t i = 0;  // the page under the pointer, or the next one below it
  while (i + 1 < rects.size() && rects[i][3] < ay) ++i;
  if (same) i = size_t(held_page);
  const auto& r = rects[i];
  if (!(r[2] > r[0]) || !(r[3] > r[1])) return std::nullopt;
  const float fx = same ? held.GetFloat(key + 6) : (ax - r[0]) / (r[2] - r[0]);
  const float fy = same ? held.GetFloat(key + 7) : (ay - r[1]) / (r[3] - r[1]);
  const float z = app.zoom, gap = ImGui::GetStyle().ItemSpacing.y, pad = app.presence.scroll_pad;
  // The column as the toolkit lays it out at a scroll: each item and the spacing after it, the
  // line's end cut toward zero on screen (so a page's top depends on where the scroll puts it).
  // Page i's top on screen, and where the content ends below its start.
  const auto lay_out = [&](float scroll) {
    const float start = w->Pos.y - scroll;
    float y = start, top = start;
    const auto item = [&](float h) { y = float(int(y + h + gap)); };
    if (pad > 0) item(pad);
    for (size_t j = 0; j < sizes.size(); ++j) {
      if (j == i) top = y;
      item(sizes[j][1] * z);
    }
    if (pad > 0) item(pad);
    return std::pair{top, y - gap - start};
  };
  // From the last scroll, moved by how far the point would miss; again for the cuts that brings.
  float scroll = w->Scroll.y;
  for (int k = 0; k < 3; ++k)
    scroll = std::floor(std::max(0.0f, scroll + (lay_out(scroll).first + fy * sizes[i][1] * z - ay) + 0.5f));
  ImGui::SetScrollY(w, scroll);
  const float inner_w = view.GetWidth(), pw = sizes[i][0] * z;
  const float scroll_x = pw > inner_w ? std::floor(std::max(0.0f, fx * pw - (ax - w->Pos.x)) + 0.5f) : 0.0f;
  ImGui::SetScrollX(w, scroll_x);
  held.SetInt(key, int(i));
  for (const auto& [n, v] : {std::pair{1, ax}, {2, ay}, {3, scroll_x}, {4, scroll}, {5, z}, {6, fx}, {7, fy}})
    held.SetFloat(key + n, v);
  float width = 0;
  for (const auto& sz : sizes) width = std::max(width, std::max(0.0f, (inner_w - sz[0] * z) * 0.5f) + sz[0] * z);
  return ImVec2(width, lay_out(scroll).second);
}

}  // namespace

void render_board(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx) {
  auto& bs = app.board;
  // Page jumps asked for by the room code.
  if (auto p = std::exchange(app.room_sync.scroll_to_page, std::nullopt)) bs.pending_page_scroll = *p;
  // A jump to a page the loaded document does not have ends here, with its comment flash.
  if (const size_t n = app.document.pages.page_textures.size(); n > 0) {
    if (bs.pending_page_scroll && *bs.pending_page_scroll >= n) bs.pending_page_scroll.reset();
    auto& jump = app.status.comments.pending_comment_jump;
    if (jump && jump->first >= n) jump.reset();
  }

  // The board lies between the tool rows and the bottom bar drawn this frame.
  begin_central_panel("##board", theme::BOARD_FILL, ImVec2(0, 0),
                      PanelInsets{app.toolbars.top_bars_height, app.toolbars.bottom_bar_height});
  const auto zoomed_content = keep_point_under_zoom(app);
  app.document.page_rects.clear();  // 1
  const auto& pages = app.document.pages;
  if (pages.page_textures.empty()) {  // 2
    bs.last_top.reset();
    ImGui::TextUnformatted("Loading PDF...");
    end_central_panel();
    return;
  }

  // A document's pages first show at the top of its first page, whatever the last one left.
  if (std::exchange(bs.scroll_to_top, false))
    if (ImGuiWindow* w = previous_scroll_area()) {
      w->Scroll = ImVec2(0, 0);
      w->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX);
      w->StateStorage.SetInt(ImHashStr("##zoom_held"), -1);
    }

  PageFrameLend lend;  // 3
  lend.best_page = bs.current_page;

  // 4: the scroll area. When the bars above the board change height, the scroll takes up the
  // board's move so the score stays where it was on screen.
  keep_score_in_place(bs.last_top, ImGui::GetCursorScreenPos().y);
  pan_board(app, env);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  if (zoomed_content) ImGui::SetNextWindowContentSize(*zoomed_content);
  ImGui::BeginChild("board_scroll", ImGui::GetContentRegionAvail(), false, ImGuiWindowFlags_HorizontalScrollbar);
  ImGuiWindow* column = ImGui::GetCurrentWindow();
  const ImRect clip = column->InnerClipRect;
  lend.visible = Box{clip.Min.x, clip.Min.y, clip.GetWidth(), clip.GetHeight()};
  bs.viewport_size = std::pair{lend.visible.w, lend.visible.h};

  // Followed zoom.
  auto& presence = app.presence;
  auto& place_wait = app.room_sync.followed_place_wait;
  if (place_wait && presence.pending_follow) place_wait->placed = true;
  if (presence.pending_follow) {
    const auto& t = *presence.pending_follow;
    const auto span = presence.own_zoom_span ? std::optional(std::pair(*presence.own_zoom_span, 0.0f)) : t.span;
    if (t.page < pages.page_sizes.size())
      if (auto z = board::followed_zoom(lend.visible.w, span, pages.page_sizes[t.page][0]); z && *z != app.zoom) {
        app.zoom = *z;
        // As any zoom change: the pages are rendered at the new zoom after the pause; while the
        // column waits for the presenter's place nothing of the pages has shown, and they are
        // rendered at the followed zoom at once.
        if (place_wait)
          app::render_at_zoom(app);
        else
          app.document.last_zoom_change = app.clock()->steady_now();
        env.gui.repaint->request();
      }
    if (t.page >= pages.page_textures.size()) presence.pending_follow.reset();
  }

  // The viewfinder scroll pad.
  const float shift =
      board::take_scroll_pad(presence.last_pad, presence.scroll_pad, viewfinder_scroll_pad(app, lend.visible));
  if (shift != 0.0f) ImGui::SetScrollY(column, column->Scroll.y + shift);

  ColumnArea area;
  area.window = column;
  area.draw_list = ImGui::GetWindowDrawList();
  area.clip = theme::Rect{clip.Min, clip.Max};
  area.id = column->ID;
  lend.column = &area;
  const bool following = presence.pending_follow.has_value();
  const bool to_hit = app.document.search.scroll_to_current;
  page_column(app, env, ctx, lend);
  // Joined while someone presents: the column is laid out but neither drawn nor hovered until a
  // frame lays it out at the presenter's place, or until the wait for that place ends.
  if (place_wait && (!presence.follow_presenter || (place_wait->placed ? !presence.pending_follow
                                                                      : app.clock()->steady_now() >= place_wait->until)))
    place_wait.reset();
  const bool held = place_wait.has_value();
  if (held) {
    column->Hidden = true;
    if (!place_wait->placed) env.gui.repaint->request_at(place_wait->until);
  }
  // A scroll written this frame (a page jump, a followed view, a search hit, the pad) shows in the
  // next one, and a followed view is looked at again there: that frame is asked for, input or not.
  if (bs.pending_page_scroll || following ||
      (to_hit && !app.document.search.scroll_to_current) || shift != 0.0f)
    env.gui.repaint->request();
  const float content_h = column->ScrollMax.y + lend.visible.h;  // the toolkit's own end
  const float offset = column->Scroll.y;
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();

  // 5: keyboard scrolling, unless a text field has focus.
  if (!ImGui::GetIO().WantTextInput) {
    const float delta = board::keyboard_scroll_delta(env.gui.input.frame_events(), lend.visible.h);
    if (delta != 0.0f) {
      const float next = board::clamp_scroll(offset, delta, content_h, lend.visible.h);
      if (next != offset) {
        ImGui::SetScrollY(column, next);
        env.gui.repaint->request();
      }
    }
  }
  // 6: hands-free.
  hands_free_scroll(app, env, column, lend.visible, app.document.page_rects);

  // 7: the view offset and pending peer geometry.
  std::pair<float, float> view_offset{lend.visible.x, lend.visible.y};
  if (!app.document.page_rects.empty())
    view_offset = {lend.visible.x - app.document.page_rects[0][0], lend.visible.y - app.document.page_rects[0][1]};
  board::promote_pending_viewer_geometry(presence, bs.last_view_offset, view_offset);
  const double now_s = env.gui.time();
  viewfinder_update(presence.viewfinder_anim, now_s, view_offset);
  // 8: the viewfinder.
  if (presenting_to_someone(app) && viewfinder_visible(presence.viewfinder_anim, now_s)) {
    draw_viewfinder(app, lend.visible, viewfinder_opacity(presence.viewfinder_anim, now_s));
    env.gui.repaint->request();
  }

  // 9: the current page (none while the pages are held back).
  if (!bs.pending_page_scroll && lend.best_area > 0 && !held) bs.current_page = lend.best_page;
  // 10: a comment jump's flash starts once the board has arrived.
  app::release_comment_jump_flash(app, pages.page_textures.size(), app.clock()->steady_now());
  // 11: publish it for the page loader.
  app.document.current_page->store(bs.current_page, std::memory_order_relaxed);
  app.room_sync.current_page = bs.current_page;
  // Not while the pages are held back: nothing is rendered for a view about to change.
  app.document.pages.hold_view = held;
  if (!held) publish_view(app, env, lend.visible);
  // 12.
  if (!held) send_viewport(app, lend.visible, lend.best_page, lend.cursor);
  end_central_panel();
}

}  // namespace client::ui
