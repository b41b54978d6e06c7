#include "client/ui/board/page_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>

#include "client/actions/context_menu_rule.h"
#include "client/actions/editor_commits.h"
#include "client/actions/hit_test.h"
#include "client/sync/room_sync.h"
#include "client/ui/board/board.h"
#include "client/ui/overlays/input_probes.h"
#include "client/ui/overlays/page_steps.h"
#include "client/ui/pending_phases.h"

namespace client::ui {

namespace {

using board::Box;

Box box_of(const theme::Rect& r) { return Box{r.min.x, r.min.y, r.width(), r.height()}; }

// Search hits: the current match pulses in red, the others are yellow.
void paint_search_hits(app::PdfViewerApp& app, FrameEnv& env, ColumnArea& col, size_t page, const theme::Rect& r) {
  auto& search = app.document.search;
  if (search.matches.empty()) return;
  theme::Painter p = col.painter();
  const float w = r.width(), h = r.height();
  const int pulse = board::search_pulse_alpha(env.gui.time());
  const theme::Color current = theme::from_premultiplied(255, 0, 0, uint8_t(pulse));
  const theme::Color other = theme::from_premultiplied(255, 255, 0, 100);
  bool scrolled = false, pulsing = false;
  for (size_t m = 0; m < search.matches.size(); ++m) {
    const auto& match = search.matches[m];
    if (match.page_index != page) continue;
    const bool is_current = m == search.current;
    pulsing |= is_current;
    for (const auto& q : match.rects) {
      const theme::Rect hit{ImVec2(r.min.x + q[0] * w, r.min.y + q[1] * h), ImVec2(r.min.x + q[2] * w, r.min.y + q[3] * h)};
      p.rect_filled(hit, 0.0f, is_current ? current : other);
      if (is_current && search.scroll_to_current) {
        const float target = col.window->Scroll.y + (hit.center().y - (col.clip.min.y + col.clip.height() * 0.5f));
        ImGui::SetScrollY(col.window, target);
        scrolled = true;
      }
    }
  }
  if (scrolled) search.scroll_to_current = false;
  if (pulsing) env.gui.repaint->request();  // the current hit pulses
}

constexpr int kFollowFrames = 8;
ImGuiID follow_frames_key(ImGuiWindow* column) { return column->GetID("##follow_frames"); }

// Scroll to the pending page or, failing that, to the followed view.
void scroll_to_page(app::PdfViewerApp& app, ColumnArea& col, PageFrameLend& lend, size_t page, const theme::Rect& r) {
  auto& bs = app.board;
  ImGuiWindow* w = col.window;
  if (bs.pending_page_scroll && *bs.pending_page_scroll == page) {
    ImGui::SetScrollY(w, w->Scroll.y + (r.min.y - lend.visible.y));
    if (board::jump_settled(bs.scroll_anchor, page, r.min.y, lend.visible.y, lend.best_page == page)) {
      bs.pending_page_scroll.reset();
      bs.scroll_anchor.reset();
    } else {
      bs.scroll_anchor = std::pair{page, r.min.y};
    }
    return;
  }
  auto& follow = app.presence.pending_follow;
  if (follow && follow->page == page) {
    const float tx = r.min.x + r.width() * follow->center.x, ty = r.min.y + r.height() * follow->center.y;
    if (sync::viewport_debug_enabled()) {
      std::printf("[vp] follow page=%zu centre=(%.4f,%.4f) page_rect=y%.1f h%.1f focus_y=%.1f clip=y%.1f h%.1f zoom=%.3f\n",
                  page, follow->center.x, follow->center.y, r.min.y, r.height(), ty, lend.visible.y, lend.visible.h,
                  app.zoom);
      std::fflush(stdout);
    }
    // Pages above the view round to whole points by where they stand on the screen, so a scroll
    // worked out in one frame (a zoom's first, laid out at the old place; the column's first, whose
    // scroll cannot move yet) can miss by a point a page. The view stays followed until a frame
    // finds the place in the middle, for at most kFollowFrames frames (an edge of the score may
    // keep it off the middle).
    const float dx = tx - (lend.visible.x + lend.visible.w * 0.5f), dy = ty - (lend.visible.y + lend.visible.h * 0.5f);
    ImGuiStorage& store = w->StateStorage;
    const int frames = store.GetInt(follow_frames_key(w), 0);
    if ((std::fabs(dx) <= 1.0f && std::fabs(dy) <= 1.0f) || frames >= kFollowFrames) {
      follow.reset();
      store.SetInt(follow_frames_key(w), 0);
      return;
    }
    ImGui::SetScrollX(w, w->Scroll.x + dx);
    ImGui::SetScrollY(w, w->Scroll.y + dy);
    store.SetInt(follow_frames_key(w), frames + 1);
  }
}

// The page's interaction area: clicks and drags of either button.
PageResponse sense_page(FrameEnv& env, ColumnArea& col, uint16_t page, const theme::Rect& r) {
  PageResponse resp;
  char label[32];
  std::snprintf(label, sizeof label, "pdf_canvas_%u", unsigned(page));
  resp.id = col.window->GetID(label);
  const ImRect bb(r.min, r.max);
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, resp.id)) return resp;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(
      bb, resp.id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const ImGuiIO& io = ImGui::GetIO();
  double& was_dragging = env.gui.values[resp.id];
  const bool dragging = held && io.MouseDown[0] && ImGui::IsMouseDragging(0);
  resp.hovered = hovered;
  resp.held = held;
  resp.drag_started = dragging && was_dragging == 0.0;
  resp.dragged = dragging;
  resp.drag_stopped = !dragging && was_dragging != 0.0;
  resp.clicked = pressed && io.MouseReleased[0] && was_dragging == 0.0;
  resp.secondary_clicked = pressed && io.MouseReleased[1];
  was_dragging = dragging ? 1.0 : 0.0;
  if ((hovered || held) && ImGui::IsMousePosValid()) resp.interact_pos = io.MousePos;
  return resp;
}

// The pointer of steps 8–10: the press origin while a button is down, else the area's
// interaction position, else the latest pointer position.
std::optional<ImVec2> page_pointer(const PageResponse& resp) {
  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 3; ++b)
    if (io.MouseDown[b] && io.MouseClickedTime[b] >= 0.0) return io.MouseClickedPos[b];
  if (resp.interact_pos) return resp.interact_pos;
  if (ImGui::IsMousePosValid()) return io.MousePos;
  return std::nullopt;
}

void select_on_press(app::PdfViewerApp& app, PageCtx& page, ImVec2 pointer) {
  if (!page.rect.contains(pointer) || app.markup.pending_guide) return;
  const float w = page.rect.width(), h = page.rect.height();
  std::optional<shared::tools::SelectedItem> hit;
  {
    auto txn = app.doc().try_transact();
    if (!txn) return;  // no transaction is held across frames; nothing to test against
    hit = app::hit_test(app.record_cache, app.doc(), *txn, page.page_index, (pointer.x - page.rect.min.x) / w,
                        (pointer.y - page.rect.min.y) / h, w, h, page.scale);
  }
  const auto& r = page.response;
  if (!hit) {
    // A click just beside the open context menu belongs to the menu, not to the page.
    if ((r.clicked || r.drag_started) && !app::click_keeps_context_menu(app, std::pair{pointer.x, pointer.y})) {
      app.selection.reset();
      app.tools.page.context_target.reset();
    }
    return;
  }
  if (!board::tool_owns(app.current_tool, *hit, app.sidecar())) return;
  page.claimed = true;
  if (r.hovered && !r.dragged) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  bool selected = false;
  if (r.drag_started) {
    app.selection = *hit;
    selected = true;
  } else if (r.clicked && !app.selection) {
    app.selection = *hit;
    selected = true;
  }
  if (r.secondary_clicked && !app.read_only) {
    app.selection = *hit;
    app.tools.page.context_target = *hit;
    app.tools.page.context_anchor = {pointer.x, pointer.y};
    selected = true;
  }
  const auto t = uint8_t(app.current_tool);
  if (selected && t >= 9 && t <= 12) reset_stamp_dial(app);
}

}  // namespace

void page_column(app::PdfViewerApp& app, FrameEnv& env, app::FrameCtx& ctx, PageFrameLend& lend) {
  ColumnArea& col = *lend.column;
  const auto& pages = app.document.pages;
  const float pad = app.presence.scroll_pad;
  if (pad > 0) ImGui::Dummy(ImVec2(0, pad));
  const float inner_w = lend.visible.w;
  if (!app.presence.pending_follow) col.window->StateStorage.SetInt(follow_frames_key(col.window), 0);
  // A click that answers the barre dial (a pick, or closing it) does nothing else, on any page.
  const bool dial_click = app::barre_dial_waits(app) && clicked_anywhere();
  // A pan of the board, to its release, is no tool's gesture.
  const bool to_tools = !dial_click && !app.board.pan;
  for (size_t i = 0; i < pages.page_textures.size(); ++i) {
    if (i >= pages.page_sizes.size() || i > UINT16_MAX) break;  // no size, no page
    const float w = pages.page_sizes[i][0] * app.zoom, h = pages.page_sizes[i][1] * app.zoom;
    // 1: the image, centred in the column.
    ImGui::SetCursorPosX(std::max(0.0f, (inner_w - w) * 0.5f));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const theme::Rect r{at, ImVec2(at.x + w, at.y + h)};
    if (const uint64_t tex = pages.page_textures[i])
      col.painter().image(reinterpret_cast<ImTextureID>(uintptr_t(tex)), r);
    // Over it, the tiles of the page's next image that are up, once its part on screen is whole.
    if (i < pages.page_next.size() && pages.page_next[i].texture && pages.page_next[i].shown)
      col.painter().image(reinterpret_cast<ImTextureID>(uintptr_t(pages.page_next[i].texture)), r);
    // 2: search hits under everything else of the page.
    paint_search_hits(app, env, col, i, r);
    // 3.
    app.document.page_rects.push_back({r.min.x, r.min.y, r.max.x, r.max.y});
    PageCtx page;
    page.rect = r;
    page.page_index = uint16_t(i);
    page.scale = board::point_scale(r.width(), pages.page_sizes[i][0]);
    // 4: visibility; ties go to the earlier page.
    const float area = board::overlap_area(box_of(r), lend.visible);
    if (area > lend.best_area) {
      lend.best_area = area;
      lend.best_page = i;
    }
    // 5, 6.
    scroll_to_page(app, col, lend, i, r);
    page.response = sense_page(env, col, page.page_index, r);
    // 7: the cursor.
    if (page.response.hovered && ImGui::IsMousePosValid()) {
      const ImVec2 m = ImGui::GetIO().MousePos;
      lend.cursor = std::pair{i, std::pair{(m.x - r.min.x) / w, (m.y - r.min.y) / h}};
    }
    // 8–10.
    if (auto pointer = page_pointer(page.response); pointer && to_tools) select_on_press(app, page, *pointer);
    // 11–13.
    if (!app.board.pan) pending::page_magic_pen(app, col, ctx, page);
    if (!app.strings.magic_pen.hold) {  // the magic-pen latch
      if (to_tools) pending::page_basic_tools(app, col, ctx, page);
      page_stamp_dials(app, col, ctx, page);
      page_mover(app, col, ctx, page);
    }
    pending::page_overlays(app, col, ctx, page, env.gui);
    // 14.
    const bool meets_clip = r.max.x > col.clip.min.x && r.min.x < col.clip.max.x && r.max.y > col.clip.min.y &&
                            r.min.y < col.clip.max.y;
    if (!col.faded_out && meets_clip) pending::paint_page_markups(app, col, ctx, page, env.gui);
  }
  // 15: the open dials, above every page and mark.
  for (const auto& paint : col.on_top) {
    theme::Painter p = col.painter();
    paint(p);
  }
  col.on_top.clear();
  if (pad > 0) ImGui::Dummy(ImVec2(0, pad));
}

}  // namespace client::ui
