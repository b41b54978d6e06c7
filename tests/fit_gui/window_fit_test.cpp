// Every window fits the opening 800 × 600 window and a 1280 × 800 one, measured from the frame the
// real shell draws in the headless harness: the comment popup, the add-pages dialog, the comments
// panel, the home screen's cards, the room window, the connection notice, the new-comment area,
// the Bow button and the tooltips.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstdio>
#include <string>

#include "client/actions/presenter_role.h"
#include "client/app/markup_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/auth/auth_controller.h"
#include "client/bidi/shaping.h"
#include "client/comments/panel_actions.h"
#include "client/ui/app_shell.h"
#include "client/ui/export/page_dialogs.h"
#include "client/ui/panels.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

namespace app = client::app;
namespace th = client::theme;
using Kind = th::RecordedShape::Kind;
using shared::model::CommentData;

struct Size {
  float w, h;
};
constexpr Size kSizes[] = {{800, 600}, {1280, 800}};

std::string name_of(Size s) { return std::to_string(int(s.w)) + "x" + std::to_string(int(s.h)); }

bool inside(const th::Rect& r, ImVec2 min, ImVec2 max, float margin = 0) {
  return r.min.x >= min.x + margin - 0.5f && r.min.y >= min.y + margin - 0.5f && r.max.x <= max.x - margin + 0.5f &&
         r.max.y <= max.y - margin + 0.5f;
}
bool meets(const th::Rect& a, const th::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
th::Rect rect_of(const ImGuiWindow* w) { return {w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)}; }

// The colour of the last drawn one-coloured triangle over p, translucent ones too (a dialog's fill).
uint32_t top_color(ImVec2 p) {
  const ImDrawData* dd = ImGui::GetDrawData();
  uint32_t found = 0;
  auto side = [](ImVec2 a, ImVec2 b, ImVec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  for (int l = 0; dd && l < dd->CmdListsCount; ++l) {
    const ImDrawList* dl = dd->CmdLists[l];
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      if (cmd.UserCallback || p.x < cmd.ClipRect.x || p.y < cmd.ClipRect.y || p.x >= cmd.ClipRect.z || p.y >= cmd.ClipRect.w)
        continue;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3];
        for (int k = 0; k < 3; ++k) v[k] = &dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + i + k]];
        if (v[0]->col != v[1]->col || v[1]->col != v[2]->col || (v[0]->col >> 24) == 0) continue;
        const float d0 = side(v[0]->pos, v[1]->pos, p), d1 = side(v[1]->pos, v[2]->pos, p), d2 = side(v[2]->pos, v[0]->pos, p);
        if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) found = v[0]->col;
      }
    }
  }
  return found;
}

// The whole shell on a two-page score (612 × 792 points) with blank page images, as user "ana".
struct Shell {
  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  client::ui::toolbars::ItemLog log;

  explicit Shell(Size s, bool document = true) : h(s.w, s.h), shell(harness::sandboxed_shell(h, "ana")) {
    if (document) {
      a().mode.value = app::AppMode::LocalDocument{};
      a().document.pages.page_sizes.assign(2, {612.0f, 792.0f});
      for (int i = 0; i < 2; ++i)
        a().document.pages.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    }
    client::ui::toolbars::set_item_log(&log);
    frames(4);
  }
  ~Shell() { client::ui::toolbars::set_item_log(nullptr); }
  app::PdfViewerApp& a() { return shell->app(); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      log.items.clear();
      h.frame(*shell);
    }
  }
  const th::RecordedShape* text(std::string_view t) const {
    for (const auto* s : h.texts(t))
      if (s->text == t) return s;
    return nullptr;
  }
  // The active window whose name holds `part`.
  ImGuiWindow* window(std::string_view part) const {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
  }
  // The fill behind a text run: the last one drawn around it (of corner radius `radius` if given).
  th::Rect frame_of(const th::RecordedShape* t, float radius = -1) const {
    th::Rect best{};
    for (const auto& s : h.shapes())
      if (s.kind == Kind::RectFill && (radius < 0 || s.radius == radius) && s.rect.min.x <= t->rect.min.x &&
          s.rect.max.x >= t->rect.max.x && s.rect.min.y <= t->rect.min.y && s.rect.max.y >= t->rect.max.y &&
          s.rect.width() < 400)
        best = s.rect;
    return best;
  }
  // The board between the bars.
  th::Rect board() { return {ImVec2(0, a().toolbars.top_bars_height), ImVec2(h.width(), h.height() - a().toolbars.bottom_bar_height)}; }
  // Page 1's point at screen x, 200 points under the board's top.
  shared::model::PagePoint page_point(float x) {
    const auto& r = a().document.page_rects.at(0);
    const float y = a().toolbars.top_bars_height + 200;
    return {(x - r[0]) / (r[2] - r[0]), (y - r[1]) / (r[3] - r[1])};
  }
  // The scroll bar's grab of window `w` shows: its colour is what is drawn on top there.
  bool scroll_grab_shows(const ImGuiWindow* w) const {
    const ImRect bar = ImGui::GetWindowScrollbarRect(const_cast<ImGuiWindow*>(w), ImGuiAxis_Y);
    const float frac = w->ScrollMax.y > 0 ? w->Scroll.y / w->ScrollMax.y : 0;
    const float grab_h = std::max(bar.GetHeight() * w->InnerRect.GetHeight() / std::max(w->ContentSize.y + w->WindowPadding.y * 2, 1.0f), 8.0f);
    const ImVec2 p(bar.GetCenter().x, bar.Min.y + (bar.GetHeight() - grab_h) * frac + grab_h * 0.5f);
    return top_color(p) == ImGui::GetColorU32(ImGuiCol_ScrollbarGrab);
  }
  void wheel_over(const ImGuiWindow* w, float dy, int times) {
    h.pointer(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->Size.y * 0.5f);
    frames(1);
    for (int i = 0; i < times; ++i) {
      h.scroll(dy);
      frames(1);
    }
    frames(2);
  }
};

// A comment on the right of the board, in Hebrew and in Arabic: its popup lies inside the visible
// board and its text inside the popup with the popup's margin.
TEST(WindowFit, CommentPopupStaysOnTheBoardWithItsTextInside) {
  for (Size size : kSizes)
    for (const char* text : {"\u05E9\u05DC\u05D5\u05DD", "\u0645\u0631\u062D\u0628\u0627"}) {
      SCOPED_TRACE(name_of(size) + " " + text);
      Shell r(size);
      const float pin_x = size.w - 160;  // 640 in the 800-point window
      r.a().write_one_step(CommentData{"c1", "bo", 0, r.page_point(pin_x), text, {0, 0, 0, 255}, 1'700'000'000'000});
      r.a().tools.page.open_comment_id = "c1";
      r.frames(6);
      const ImGuiWindow* w = r.window("###comment_popup_");
      ASSERT_TRUE(w);
      const th::Rect popup = rect_of(w);
      EXPECT_TRUE(inside(popup, r.board().min, r.board().max))
          << popup.min.x << "," << popup.min.y << " " << popup.max.x << "," << popup.max.y;
      const auto shaped = client::bidi::bidi_reshape(text);
      const auto* t = r.text(shaped ? *shaped : std::string(text));
      ASSERT_TRUE(t);
      EXPECT_TRUE(inside(t->rect, popup.min, popup.max, ImGui::GetStyle().WindowPadding.x))
          << t->rect.min.x << " " << t->rect.max.x << " in " << popup.min.x << " " << popup.max.x;
      // The pin's popup still belongs to it: it overlaps the pin's row or sits right beside it.
      EXPECT_LT(popup.min.x, pin_x + 20 + 0.5f);
    }
}

// The add-pages dialog at either size: its buttons are in the window or a scroll away with the
// scroll bar showing; it opens at its top each time; a one-page source says "1 page".
TEST(WindowFit, AddPagesScrollsWithAVisibleBarAndOpensAtTheTop) {
  for (Size size : kSizes) {
    SCOPED_TRACE(name_of(size));
    Shell r(size);
    auto open = [&](size_t pages) {
      r.a().document.add_pages_open = true;
      r.a().insertion.merge_source_path = std::filesystem::path("/scores/Etude.pdf");
      r.a().insertion.merge_source_bytes = std::vector<uint8_t>{'%', 'P', 'D', 'F'};
      r.a().insertion.merge_pages_text = "all";
      auto& s = r.a().document.pages;
      s.merge_page_count = pages;
      s.merge_page_sizes.assign(pages, {612, 792});
      s.merge_previews.assign(pages, 0);
      r.frames(3);
    };
    open(1);
    EXPECT_TRUE(r.text("\u00B7 1 page"));
    EXPECT_FALSE(r.text("\u00B7 1 pages"));
    const ImGuiWindow* w = r.window("###merge_modal");
    ASSERT_TRUE(w);
    const th::Rect dialog = rect_of(w);
    const auto* add = r.h.texts("Add Pages").back();  // the button (the title is first)
    if (!inside(add->rect, dialog.min, dialog.max)) {
      ASSERT_GT(w->ScrollMax.y, 0);
      EXPECT_TRUE(r.scroll_grab_shows(w));
      r.wheel_over(w, -100, 10);
      w = r.window("###merge_modal");
      EXPECT_GT(w->Scroll.y, 0);
      EXPECT_TRUE(r.scroll_grab_shows(w));
      add = r.h.texts("Add Pages").back();
      EXPECT_TRUE(inside(add->rect, dialog.min, dialog.max));
    }
    if (size.w == 800) {
      EXPECT_GT(w->ScrollMax.y, 0);  // the small window's dialog does scroll
    }
    // Closed and opened again: at the top.
    r.a().document.add_pages_open = false;
    r.frames(2);
    open(3);
    w = r.window("###merge_modal");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Scroll.y, 0);
    EXPECT_TRUE(r.text("\u00B7 3 pages"));
  }
}

// The comments panel keeps its width (a quarter of the window less 50) and everything it draws
// inside it: the sort button's texts apart and within the button, one's own card's four buttons
// and the cards' frames.
TEST(WindowFit, CommentsPanelDrawsInsideItsWidth) {
  for (Size size : kSizes) {
    SCOPED_TRACE(name_of(size));
    Shell r(size);
    for (int i = 0; i < 2; ++i) {
      const std::string id = "c" + std::to_string(i);
      r.a().sidecar().comments[id] =
          CommentData{id, "ana", 0, {0.5f, 0.2f + 0.1f * i}, "Breathe before the run", {0, 0, 0, 255}, 1'700'000'000'000 + i};
    }
    r.a().status.comments.show_comments_panel = true;
    r.frames(4);
    const ImGuiWindow* w = r.window("Comments Panel");
    ASSERT_TRUE(w);
    const float width = 0.25f * size.w - 50;
    EXPECT_NEAR(w->Size.x, width + 48, 0.5f);
    const ImVec2 lo(w->Pos.x + 24, w->Pos.y), hi(w->Pos.x + 24 + width, w->Pos.y + w->Size.y);
    const auto* sort = r.text("Sort:");
    const auto* mode = r.text("Newest");
    ASSERT_TRUE(sort && mode);
    EXPECT_LE(sort->rect.max.x, mode->rect.min.x);
    EXPECT_TRUE(inside(mode->rect, lo, hi)) << mode->rect.max.x << " > " << hi.x;
    for (const char* label : {"Mark Read", "Go to page", "Edit", "Delete"}) {
      const auto all = r.h.texts(label);
      ASSERT_EQ(all.size(), 2u) << label;
      for (const auto* t : all) EXPECT_TRUE(inside(t->rect, lo, hi)) << label << " ends at " << t->rect.max.x;
    }
    // The cards' frames (fill (35,35,35,200)) end by the panel's content edge.
    size_t cards = 0;
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::RectFill && s.fill == th::rgba(35, 35, 35, 200)) {
        ++cards;
        EXPECT_LE(s.rect.max.x, hi.x + 0.5f);
      }
    EXPECT_EQ(cards, 2u);
    // The chevron stays right of the mode's label.
    EXPECT_LT(mode->rect.max.x, hi.x - 14);
    // Editing the newest of a list that scrolls: the edit box's frame (fill (26,24,22,245)) lies
    // inside its card's with its buttons inside it, and the card inside the panel.
    for (int i = 2; i < 12; ++i) {
      const std::string id = "c" + std::to_string(i);
      r.a().sidecar().comments[id] =
          CommentData{id, "ana", 0, {0.5f, 0.05f * i}, "Breathe before the run", {0, 0, 0, 255}, 1'700'000'000'000 + i};
    }
    r.frames(2);
    app::begin_panel_edit(r.a(), r.a().sidecar().comments.at("c11"));
    r.frames(4);
    const ImGuiWindow* list = r.window("comment_cards");
    ASSERT_TRUE(list);
    EXPECT_GT(list->ScrollMax.y, 0);
    th::Rect box{}, card{};
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::RectFill && s.fill == th::rgba(26, 24, 22, 245)) box = s.rect;
    ASSERT_GT(box.width(), 0);
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::RectFill && s.fill == th::rgba(35, 35, 35, 200) && s.rect.min.y <= box.min.y &&
          s.rect.max.y >= box.max.y)
        card = s.rect;
    ASSERT_GT(card.width(), 0);
    const float clip = list->InnerClipRect.Max.x;
    EXPECT_LE(card.max.x, clip + 0.5f);
    EXPECT_LE(box.max.x, card.max.x - 1) << "the box's right border shows";
    for (const char* label : {"Save", "Cancel"}) {
      const auto* t = r.text(label);
      ASSERT_TRUE(t) << label;
      EXPECT_TRUE(inside(t->rect, box.min, box.max, 1)) << label << " ends at " << t->rect.max.x << " of " << box.max.x;
    }
  }
}

// The home screen's header card is as wide as the cards below it and clear of the scroll bar,
// signed out and signed in with a long address, with enough recent scores to scroll.
TEST(WindowFit, HomeHeaderCardMatchesTheCardsBelow) {
  for (Size size : kSizes)
    for (bool signed_in : {false, true}) {
      SCOPED_TRACE(name_of(size) + (signed_in ? " signed in" : " signed out"));
      Shell r(size, false);
      r.a().account.bootstrapped = true;
      if (signed_in)
        r.a().account.auth->state.value =
            client::auth::AuthState::SignedIn{{"tok", "ana.lindqvist.violin@example.com", "ana", {}}};
      for (int i = 0; i < 8; ++i) {
        client::history::HistoryItem score;
        score.id = "/scores/Etude " + std::to_string(i) + ".pdf";
        r.a().history().config.items.push_back(score);
      }
      r.frames(30);  // past the cards' entrance
      // The cards' edges (radius 24) and the lists' rows (radius 14) of the column.
      std::vector<th::Rect> cards;
      float right = 0;
      for (const auto& s : r.h.shapes())
        if (s.kind == Kind::RectStroke && s.width == 1 && (s.radius == 24 || s.radius == 14)) {
          if (s.radius == 24) cards.push_back(s.rect);
          right = std::max(right, s.rect.max.x);
        }
      ASSERT_GE(cards.size(), 3u);
      std::sort(cards.begin(), cards.end(), [](const th::Rect& a, const th::Rect& b) { return a.min.y < b.min.y; });
      right = 0;  // the cards below and the lists beside them end at the column's right edge
      for (const auto& s : r.h.shapes())
        if (s.kind == Kind::RectStroke && s.width == 1 && (s.radius == 24 || s.radius == 14) && s.rect.min.y > cards[0].max.y)
          right = std::max(right, s.rect.max.x);
      EXPECT_NEAR(cards[0].max.x, right, 1);
      const ImGuiWindow* scroll = r.window("##dashboard_scroll");
      ASSERT_TRUE(scroll);
      EXPECT_LE(cards[0].max.x, scroll->InnerRect.Max.x + 0.5f);  // left of the scroll bar when it shows
      if (size.w == 800 && signed_in) EXPECT_TRUE(scroll->ScrollbarY);
    }
}

// The host's room window with two members: its roster's pills stand apart, and "Send invite"
// is inside the window or a scroll away with the scroll bar showing.
TEST(WindowFit, RoomWindowScrollsToSendInviteAndItsPillsStandApart) {
  for (Size size : kSizes) {
    SCOPED_TRACE(name_of(size));
    Shell r(size);
    r.a().account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "ana@x", "ana", {}}};
    r.a().mode.value = app::AppMode::Room{"AB12", std::string("Trio"), true};
    r.a().share.room_window_live = true;
    r.a().share.room_window_open = true;
    r.frames(2);
    r.a().room_sync.presence = {{"ana", {}}, {"bo", {}}};
    app::crown_presenter(r.a(), "ana", "ana");
    r.a().share.room_window_open = true;
    r.frames(4);
    const auto* stop = r.text("Stop Presenting");
    const auto* set = r.text("Set Presenter");
    ASSERT_TRUE(stop && set);
    // The pills' frames: the widget fill behind each label.
    auto pill = [&](const th::RecordedShape* t) { return r.frame_of(t, 12); };
    const th::Rect a = pill(stop), b = pill(set);
    ASSERT_GT(a.height(), 0);
    ASSERT_GT(b.height(), 0);
    EXPECT_GE(std::max(b.min.y - a.max.y, a.min.y - b.max.y), 4) << a.max.y << " " << b.min.y;
    const ImGuiWindow* w = r.window("Room");
    ASSERT_TRUE(w);
    const auto* send = r.text("Send invite");  // not drawn at all while it is scrolled far off
    if (!send || !inside(r.frame_of(send), rect_of(w).min, rect_of(w).max)) {
      ASSERT_GT(w->ScrollMax.y, 0);
      EXPECT_TRUE(r.scroll_grab_shows(w));
      r.wheel_over(w, -100, 15);
      w = r.window("Room");
      send = r.text("Send invite");
      ASSERT_TRUE(send);
      EXPECT_TRUE(inside(r.frame_of(send), rect_of(w).min, rect_of(w).max));
      EXPECT_TRUE(r.scroll_grab_shows(w));
    }
  }
}

// The connection notice stands on the board, over none of the bars' controls.
TEST(WindowFit, ConnectionBannerCoversNoControl) {
  for (Size size : kSizes) {
    SCOPED_TRACE(name_of(size));
    Shell r(size);
    r.a().mode.value = app::AppMode::Room{"AB12", std::nullopt};
    r.a().room_sync.handle = client::sync::NetHandle{};
    r.frames(3);
    const auto* t = r.text(client::ui::kDisconnectedNotice);
    ASSERT_TRUE(t);
    // The notice's frame: the dark red fill around its text.
    th::Rect banner{};
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::RectFill && s.fill == th::rgb(0x5A2828)) banner = s.rect;
    ASSERT_GT(banner.width(), t->rect.width());
    EXPECT_GE(banner.min.y, r.a().toolbars.top_bars_height);
    EXPECT_NEAR(banner.min.x, size.w * 0.5f - 130, 0.5f);
    EXPECT_NEAR(banner.min.y, r.a().toolbars.top_bars_height + 8, 0.5f);
    // The bars' buttons and fields and the menu titles, as the frame logged them.
    ASSERT_TRUE(r.log.find("Help"));
    for (const auto& i : r.log.items) EXPECT_FALSE(meets(banner, i.rect)) << i.label;
    // A window floating over the board keeps the notice readable: the host's room window, which
    // at 800 × 600 reaches over the notice's place, moves it beside the window, still on the board
    // under the bars and over none of their controls.
    r.a().account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "ana@x", "ana", {}}};
    r.a().mode.value = app::AppMode::Room{"AB12", std::string("Trio"), true};
    r.a().share.room_window_live = true;
    r.a().share.room_window_open = true;
    r.frames(3);
    const ImGuiWindow* room = r.window("Room");
    ASSERT_TRUE(room);
    const th::Rect w = rect_of(room);
    const th::Rect before = banner;
    if (size.w == 800) ASSERT_TRUE(meets(before, w));  // the room window reaches over the notice's place
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::RectFill && s.fill == th::rgb(0x5A2828)) banner = s.rect;
    const auto* moved = r.text(client::ui::kDisconnectedNotice);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(inside(moved->rect, banner.min, banner.max));
    EXPECT_FALSE(meets(banner, w));
    EXPECT_GE(banner.min.y, r.a().toolbars.top_bars_height);
    EXPECT_TRUE(inside(banner, ImVec2(0, 0), ImVec2(size.w, size.h)));
    // Above the bottom bar, which is drawn over it.
    EXPECT_LE(banner.max.y, size.h - r.a().toolbars.bottom_bar_height);
    for (const auto& i : r.log.items) EXPECT_FALSE(meets(banner, i.rect)) << i.label;
    if (!meets(before, w)) EXPECT_NEAR(banner.min.x, before.min.x, 0.5f);  // clear of it already: it stays
  }
}

// The new-comment area is as wide as its 260-point composer and its frame.
TEST(WindowFit, NewCommentAreaIsAsWideAsItsComposer) {
  for (Size size : kSizes) {
    SCOPED_TRACE(name_of(size));
    Shell r(size);
    app::markup(r.a()).comment_place = app::PagePlace{0, r.page_point(200)};
    r.frames(4);
    const ImGuiWindow* w = r.window("comment_input_area");
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->Size.x, 260 + 2 * 10, 1);
    const auto* save = r.text("Save");
    ASSERT_TRUE(save);
    EXPECT_LE(save->rect.max.x, w->Pos.x + w->Size.x - 10 + 0.5f);
  }
}

// The violin row's Bow button paints its sign (a bar and two legs) in the icon square beside the
// label, not the combining character that shows as a speck.
TEST(WindowFit, BowButtonPaintsItsSign) {
  Shell r(kSizes[1]);
  r.a().tools.switches.show_guitar_toolbar = false;
  r.a().tools.switches.show_violin_toolbar = true;
  r.frames(3);
  const auto* item = r.log.find("Bow");
  ASSERT_TRUE(item);
  EXPECT_TRUE(r.h.texts("\U0001D1AA").empty());
  const auto* label = r.text("Bow");
  ASSERT_TRUE(label);
  th::Rect ink{ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f)};
  for (const auto& s : r.h.shapes()) {
    if (s.kind != Kind::RectFill && s.kind != Kind::Segment) continue;
    const th::Rect b = s.kind == Kind::RectFill ? s.rect : th::Rect{ImVec2(std::min(s.points[0].x, s.points[1].x), std::min(s.points[0].y, s.points[1].y)),
                                                                   ImVec2(std::max(s.points[0].x, s.points[1].x), std::max(s.points[0].y, s.points[1].y))};
    if (b.min.x < item->rect.min.x || b.max.x > label->rect.min.x || b.min.y < item->rect.min.y || b.max.y > item->rect.max.y)
      continue;
    if (s.kind == Kind::RectFill && b.width() > 0.9f * item->rect.width()) continue;  // the button's fill
    ink = th::Rect{ImVec2(std::min(ink.min.x, b.min.x), std::min(ink.min.y, b.min.y)),
                   ImVec2(std::max(ink.max.x, b.max.x), std::max(ink.max.y, b.max.y))};
  }
  ASSERT_LT(ink.min.x, ink.max.x);
  EXPECT_GE(ink.height(), 8);
  EXPECT_GE(ink.width(), 8);
  // Centred on the label's line.
  EXPECT_NEAR(ink.center().y, label->rect.center().y, 3);
}

// A tooltip stays inside the window: the gear's at the top-right corner, at both sizes.
TEST(WindowFit, GearTooltipStaysInsideTheWindow) {
  for (Size size : kSizes) {
    SCOPED_TRACE(name_of(size));
    Shell r(size);
    const auto* gear = r.log.find("\u2699");
    ASSERT_TRUE(gear);
    const ImVec2 g = gear->rect.center();
    r.h.pointer(g.x, g.y);
    r.frames(4);
    const ImGuiWindow* tip = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && (w->Flags & ImGuiWindowFlags_Tooltip)) tip = w;
    ASSERT_TRUE(tip);
    EXPECT_TRUE(inside(rect_of(tip), ImVec2(0, 0), ImVec2(size.w, size.h))) << tip->Pos.x << " + " << tip->Size.x;
  }
}

}  // namespace
