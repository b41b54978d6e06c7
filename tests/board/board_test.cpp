#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>

#include "tests/harness/rest.h"
#include "client/actions/flashes.h"
#include "client/actions/toolbar_ops.h"
#include "client/comments/panel_actions.h"
#include "client/sync/room_sync.h"
#include "client/ui/app_shell.h"
#include "client/ui/board/board_rules.h"
#include "client/ui/board/viewfinder.h"
#include "shared/flash/flash.h"
#include "shared/channel.h"
#include "tests/harness/frame_harness.h"

namespace {

using namespace std::chrono_literals;
using client::ui::board::take_scroll_pad;
using harness::FrameHarness;
using platform::gui::Key;
using platform::gui::Mods;
namespace msg = shared::messages;

// An application with `n` pages of w × h points already delivered, at zoom 1.
struct Rig {
  FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  bool field = false;  // show a focused text field before the board
  std::string text;
  Rig(size_t n, float w = 600, float h_pt = 396) {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = "ana";
    auto app = client::app::PdfViewerApp::with_session(std::move(session));
    app->document.headless = true;
    app->mode.value = client::app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(app->services(), h.ctx());
    shell = std::make_unique<client::ui::AppShell>(std::move(app), h.ctx());
    auto& pages = this->app().document.pages;
    for (size_t i = 0; i < n; ++i) {
      pages.page_sizes.push_back({w, h_pt});
      pages.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    }
  }
  client::app::PdfViewerApp& app() { return shell->app(); }
  void frame(std::chrono::milliseconds step = 16ms) {
    h.frame(
        [&] {
          if (field) {
            ImGui::SetNextWindowPos(ImVec2(900, 700));
            ImGui::Begin("field");
            if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
            char buf[32] = {};
            ImGui::InputText("##f", buf, sizeof buf);
            ImGui::End();
          }
          shell->frame(h.ctx());
        },
        step);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  float top(size_t page) { return app().document.page_rects.at(page)[1]; }
  float visible_h() { return app().board.viewport_size->second; }
  // The board's visible rectangle in the last frame (its scroll area's clip).
  ImRect view() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) return w->InnerClipRect;
    ADD_FAILURE() << "no board scroll area";
    return {};
  }
};

// Windows drawn in the last frame that span the whole width: the tool rows and the bottom bar.
std::vector<ImRect> bars(float width) {
  std::vector<ImRect> out;
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && !w->ParentWindow && std::string_view(w->Name) != "##board" && w->Size.x >= width - 0.5f)
      out.push_back(w->Rect());
  return out;
}

// Page Down moves by 0.85 of the visible height and stops at the end; a focused field, Ctrl or
// Shift keep the board still; an OS repeat counts as one more press.
TEST(Board, KeyboardScrolling) {
  struct Case {
    const char* what;
    Key key;
    Mods mods;
    bool field;
    bool repeat;
    float pages_of_view;  // expected move in visible heights (negative: lines)
  };
  const Case cases[] = {
      {"page down", Key::PageDown, {}, false, false, 0.85f},
      {"page down with a field focused", Key::PageDown, {}, true, false, 0},
      {"ctrl+down", Key::Down, {.ctrl = true}, false, false, 0},
      {"shift+page down", Key::PageDown, {.shift = true}, false, false, 0},
      {"page down and a repeat", Key::PageDown, {}, false, true, 1.7f},
      {"arrow down", Key::Down, {}, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r(20);
    r.field = c.field;
    r.frames(4);
    const float before = r.top(0);
    r.h.press(c.key, c.mods);
    if (c.repeat) r.h.input().key(c.key, true, c.mods, true);
    r.h.release(c.key, c.mods);
    r.frames(2);
    const float moved = before - r.top(0);
    const float want = c.pages_of_view < 0 ? std::clamp(0.12f * r.visible_h(), 48.f, 120.f) : c.pages_of_view * r.visible_h();
    EXPECT_NEAR(moved, want, c.repeat ? 2.0f : 1.0f);  // the scroll position keeps whole points
  }
  // Never past the end, never above the top.
  Rig r(3);
  r.frames(3);
  for (int i = 0; i < 5; ++i) {
    r.h.tap(Key::PageDown);
    r.frames(2);
  }
  const float bottom = r.app().document.page_rects.at(2)[3];
  EXPECT_GE(bottom, r.view().Max.y - 0.5f);
  EXPECT_LE(bottom, r.view().Max.y + 8.5f);  // at most the spacing after the last page
  for (int i = 0; i < 5; ++i) {
    r.h.tap(Key::PageUp);
    r.frames(2);
  }
  EXPECT_NEAR(r.top(0), r.view().Min.y, 0.5f);
}

// The board lies between the bars drawn this frame: none covers a page, and the board meets
// each bar's edge (the window's edge where a bar is hidden).
TEST(Board, LiesBetweenTheBars) {
  struct Case {
    const char* what;
    bool bottom_bar, rows, full_screen;  // rows: the four instrument rows, else none
  };
  const Case cases[] = {
      {"toolbox and bottom bar", true, false, false},
      {"bottom bar hidden", false, false, false},
      {"all instrument rows", true, true, false},
      {"full screen", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r(10);
    auto& sw = r.app().tools.switches;
    sw.show_bottom_bar = c.bottom_bar;
    for (bool* row : {&sw.show_guitar_toolbar, &sw.show_music_toolbar, &sw.show_violin_toolbar, &sw.show_piano_toolbar})
      *row = c.rows;
    r.app().status.windows.full_screen = c.full_screen;
    r.frames(3);
    const ImRect v = r.view();
    float top = 0, bottom = r.h.height();
    for (const ImRect& b : bars(r.h.width())) {
      EXPECT_FALSE(b.Overlaps(v)) << "bar " << b.Min.y << "…" << b.Max.y;
      if (b.Max.y <= v.Min.y + 0.5f) top = std::max(top, b.Max.y);
      if (b.Min.y >= v.Max.y - 0.5f) bottom = std::min(bottom, b.Min.y);
    }
    if (c.full_screen) EXPECT_EQ(top, 0.0f);
    if (!c.bottom_bar || c.full_screen) EXPECT_EQ(bottom, r.h.height());
    EXPECT_NEAR(v.Min.y, top, 0.5f);
    EXPECT_NEAR(v.Max.y, bottom, 0.5f);
    EXPECT_NEAR(r.top(0), v.Min.y, 0.5f);  // the first page starts right below the rows
  }
}

// When the bars above the board change height, the board's scroll takes up the move and the score
// stays where it was on screen: at 800 x 600 the Accidental and Fretboard tools wrap the options
// bar onto a second row, and a member made read-only loses the tool rows.
TEST(Board, TheScoreStaysPutWhenTheBarsAboveChangeHeight) {
  using client::tools::ToolType;
  struct Step {
    const char* what;
    std::function<void(client::app::PdfViewerApp&)> change;
  };
  const Step steps[] = {
      {"the Accidental tool armed", [](auto& a) { a.current_tool = ToolType::Accidental; }},
      {"the Pencil armed", [](auto& a) { a.current_tool = ToolType::Pencil; }},
      {"the Fretboard tool armed", [](auto& a) { a.current_tool = ToolType::Fretboard; }},
      {"made read-only", [](auto& a) { a.read_only = true; }},
      {"writable again", [](auto& a) { a.read_only = false; }},
  };
  Rig r(20);
  r.h.set_display(800, 600);
  r.app().current_tool = ToolType::Pencil;
  r.frames(4);
  for (int i = 0; i < 3; ++i) {
    r.h.tap(Key::PageDown);
    r.frames(2);
  }
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const float bars = r.app().toolbars.top_bars_height, top = r.top(3);
    s.change(r.app());
    for (int i = 0; i < 4; ++i) {
      r.frame();
      EXPECT_NEAR(r.top(3), top, 0.5f) << "frame " << i;
    }
    EXPECT_GT(std::fabs(r.app().toolbars.top_bars_height - bars), 20.0f);  // the bars did change
  }
}

// The piano or violin row shown for the first time in place of the guitar row has no height on
// its first frame; the bars end as tall as before and the score ends where it was, at the very
// top as further down. And at the very top a member made read-only and then writable again finds
// the score where it was, its title below the bars.
TEST(Board, TheScoreStaysPutThroughARowsFirstFrameAndAtTheTop) {
  struct Case {
    const char* what;
    bool further_down;
    std::function<void(client::app::PdfViewerApp&)> change, back;
  };
  const auto row = [](bool piano) {
    return [piano](client::app::PdfViewerApp& a) {
      (piano ? client::app::set_piano_toolbar : client::app::set_violin_toolbar)(a, true);
    };
  };
  const Case cases[] = {
      {"the piano row, at the top", false, row(true), nullptr},
      {"the violin row, at the top", false, row(false), nullptr},
      {"the piano row, further down", true, row(true), nullptr},
      {"read-only and writable again, at the top", false, [](auto& a) { a.read_only = true; },
       [](auto& a) { a.read_only = false; }},
  };
  for (const auto& size : {ImVec2(800, 600), ImVec2(1280, 800)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (size.x < 1000 ? " at 800 x 600" : " at 1280 x 800"));
      Rig r(20);
      r.h.set_display(size.x, size.y);
      r.app().current_tool = client::tools::ToolType::Pencil;
      r.frames(4);
      if (c.further_down)
        for (int i = 0; i < 3; ++i) {
          r.h.tap(Key::PageDown);
          r.frames(2);
        }
      const float top = r.top(3);
      c.change(r.app());
      r.frames(4);
      if (c.back) {
        c.back(r.app());
        r.frames(4);
      }
      EXPECT_NEAR(r.top(3), top, 0.5f);
    }
  }
}

// Ctrl+wheel zooms about the pointer: the page point under it stays where it is on screen, a
// notch in and a notch out, near the top and far down, with the page narrower or wider than the
// view.
TEST(Board, AWheelZoomKeepsThePointUnderThePointer) {
  struct Case {
    const char* what;
    float zoom;       // before
    int page_downs;
    ImVec2 at;        // the pointer, as fractions of the view
    float notch;      // up zooms in
  };
  const Case cases[] = {
      {"in, near the top, right of the middle", 1.0f, 0, {0.8f, 0.6f}, 50},
      {"out, far down, left of the middle", 1.0f, 12, {0.3f, 0.4f}, -50},
      {"in, page wider than the view, far down", 2.5f, 9, {0.7f, 0.3f}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r(30);
    r.app().zoom = c.zoom;
    r.frames(4);
    for (int i = 0; i < c.page_downs; ++i) {
      r.h.tap(Key::PageDown);
      r.frames(2);
    }
    const ImRect v = r.view();
    const ImVec2 p(v.Min.x + c.at.x * v.GetWidth(), v.Min.y + c.at.y * v.GetHeight());
    r.h.pointer(p.x, p.y);
    r.frame();
    // The page under the pointer and the pointer's place on it.
    const auto& rects = r.app().document.page_rects;
    size_t i = 0;
    while (i + 1 < rects.size() && rects[i][3] < p.y) ++i;
    const float fx = (p.x - rects[i][0]) / (rects[i][2] - rects[i][0]);
    const float fy = (p.y - rects[i][1]) / (rects[i][3] - rects[i][1]);
    const float before = r.app().zoom;
    r.h.scroll(c.notch, Mods{.ctrl = true});
    r.frame();
    ASSERT_NE(r.app().zoom, before);
    for (int f = 0; f < 2; ++f) {  // the frame of the zoom, and the one after
      const auto& q = r.app().document.page_rects.at(i);
      if (q[2] - q[0] > v.GetWidth())  // a narrower page stays centred
        EXPECT_NEAR(q[0] + fx * (q[2] - q[0]), p.x, 1.0f) << "frame " << f;
      EXPECT_NEAR(q[1] + fy * (q[3] - q[1]), p.y, 1.0f) << "frame " << f;
      r.frame();
    }
  }
}

// Two pages equally visible: the earlier one becomes current, whatever was current before.
TEST(Board, EqualVisibilityGoesToTheEarlierPage) {
  // Pages half the view high less the gap between pages: pages 0 and 1 fill the view exactly.
  Rig r(4);
  r.frames(4);  // the bars take their size
  const float page_h = (r.visible_h() - ImGui::GetStyle().ItemSpacing.y) / 2;
  for (auto& sz : r.app().document.pages.page_sizes) sz[1] = page_h;
  r.app().board.current_page = 1;
  r.frames(2);
  ASSERT_NEAR(r.top(0), r.view().Min.y, 0.5f);
  ASSERT_NEAR(r.app().document.page_rects.at(1)[3], r.view().Max.y, 0.5f);
  EXPECT_EQ(r.app().board.current_page, 0u);
  EXPECT_EQ(r.app().document.current_page->load(), 0u);
}

// A jump to page 5 keeps the current page until it settles; then page 5's top is at the view's top.
TEST(Board, JumpToPageFive) {
  Rig r(12);
  r.frames(2);
  r.app().board.pending_page_scroll = 5;
  r.frame();
  EXPECT_EQ(r.app().board.current_page, 0u);
  EXPECT_TRUE(r.app().board.pending_page_scroll.has_value());
  for (int i = 0; i < 6 && r.app().board.pending_page_scroll; ++i) {
    EXPECT_EQ(r.app().board.current_page, 0u);
    r.frame();
  }
  EXPECT_FALSE(r.app().board.pending_page_scroll);
  r.frame();
  EXPECT_EQ(r.app().board.current_page, 5u);
  EXPECT_NEAR(r.top(5), r.view().Min.y, 1.0f);
  EXPECT_EQ(r.app().document.current_page->load(), 5u);
}

// The pad's hysteresis: 100, then 101 (within 1.5: kept), then 120 (shifts by 20).
TEST(Board, ScrollPadHysteresis) {
  std::optional<float> last;
  float applied = 0;
  struct Step {
    float pad, shift, kept;
  };
  for (const Step s : {Step{100, 100, 100}, Step{101, 0, 100}, Step{101.5f, 0, 100}, Step{120, 20, 120},
                       Step{120.4f, 0, 120}}) {
    EXPECT_FLOAT_EQ(take_scroll_pad(last, applied, s.pad), s.shift) << s.pad;
    EXPECT_FLOAT_EQ(*last, s.kept);
    EXPECT_FLOAT_EQ(applied, s.kept);
  }
}

// An idle board asks for no repaint. Start-up work on other threads may still ask for a frame
// now and then on a loaded machine: the board must come to rest, three quiet frames in a row.
TEST(Board, IdleBoardRequestsNoRepaint) {
  Rig r(30);
  r.frames(5);
  EXPECT_TRUE(harness::comes_to_rest(r.h, [&] { r.frame(); })) << "the board never came to rest";
}

// Before any page image: only "Loading PDF...", nothing sent.
TEST(Board, LoadingShowsOnlyTheLabelAndSendsNothing) {
  Rig r(0);
  r.app().mode.value = client::app::AppMode::Room{"ROOM1", {}};
  auto [tx, rx] = shared::channel<msg::MessagePayload>();
  r.app().room_sync.outgoing = tx;
  r.frames(3);
  EXPECT_TRUE(r.app().document.page_rects.empty());
  msg::MessagePayload m;
  EXPECT_EQ(rx.try_recv(m), shared::RecvStatus::Empty);
}

struct RoomRig : Rig {
  shared::Receiver<msg::MessagePayload> rx;
  shared::Sender<msg::MessagePayload> in;  // what the room sends this member
  RoomRig() : Rig(6) {
    app().mode.value = client::app::AppMode::Room{"ROOM1", {}};
    auto [tx, r] = shared::channel<msg::MessagePayload>();
    app().room_sync.outgoing = tx;
    rx = std::move(r);
    auto [itx, irx] = shared::channel<msg::MessagePayload>();
    in = std::move(itx);
    app().room_sync.incoming = std::move(irx);
  }
  void members(std::vector<std::string> names) { in.send(msg::Presence{"ROOM1", std::move(names)}); }
  // Another member's view as its board sends it: a wide screen, half the page's width and height.
  void view_of(const std::string& user) {
    msg::ViewportUpdate v;
    v.room_code = "ROOM1";
    v.user = user;
    v.viewport_span = std::pair{0.5f, 0.5f};
    v.client_screen_width = 1000;
    v.client_screen_height = 300;
    in.send(v);
  }
  std::vector<msg::ViewportUpdate> sent() {
    std::vector<msg::ViewportUpdate> out;
    msg::MessagePayload m;
    while (rx.try_recv(m) == shared::RecvStatus::Value)
      if (auto* v = std::get_if<msg::ViewportUpdate>(&m)) out.push_back(*v);
    return out;
  }
  void present() {
    auto& doc = app().doc();
    auto meta = doc.get_or_insert_map("room_metadata");
    auto txn = doc.transact_mut();
    txn.insert_text(meta, "active_presenter_id", "ana");
    txn.commit();
  }
};

// A member who arrives is sent the presenter's view in the frame the room's list brings, within the
// 50 ms hold and long before the 2 s heartbeat; the same list again, or one without a newcomer,
// sends nothing.
TEST(Board, AnArrivingMemberIsSentTheViewAtOnce) {
  RoomRig r;
  r.present();
  r.members({"ana"});
  r.frames(4);
  r.sent();
  struct Step {
    std::vector<std::string> members;
    size_t sends;
  };
  const Step steps[] = {{{"ana", "ben"}, 1}, {{"ana", "ben"}, 0}, {{"ana"}, 0}, {{"ana", "ben", "cy"}, 1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.members.size() << " members");
    r.members(s.members);
    r.frame(10ms);
    const auto sent = r.sent();
    ASSERT_EQ(sent.size(), s.sends);
    if (s.sends) {
      EXPECT_EQ(sent[0].viewport_page, std::optional<uint64_t>(0));
      EXPECT_TRUE(sent[0].viewport_center);
    }
  }
}

// Viewport sends on the fake clock: the first frame sends; 50 ms hold back; a pointer move under
// 0.005 of the page waits for the 2 s heartbeat; a larger one goes out; a non-presenter sends
// presence only (no page, no centre, but span, cursor and screen size).
TEST(Board, ViewportSendsOnAFakeClock) {
  RoomRig r;
  r.h.pointer(640, 1);  // over the tool rows
  r.frame();
  ASSERT_EQ(r.sent().size(), 1u);  // nothing was sent yet
  r.frames(3);                     // the bars take their size
  r.sent();
  const float top = r.view().Min.y;  // pointer heights below are from the board's top
  const float view_h = r.visible_h();
  r.h.pointer(640, top + 200);
  r.frame(60ms);  // the pointer now hovers page 0
  auto first = r.sent();
  ASSERT_EQ(first.size(), 1u);
  const auto& v = first[0];
  EXPECT_EQ(v.room_code, "ROOM1");
  EXPECT_EQ(v.user, "ana");
  EXPECT_FALSE(v.viewport_page);
  EXPECT_FALSE(v.viewport_center);
  ASSERT_TRUE(v.viewport_span);
  EXPECT_NEAR(v.viewport_span->second, view_h / 396.0f, 1e-3);
  ASSERT_TRUE(v.cursor_pos);
  EXPECT_EQ(v.page_index, 0u);
  EXPECT_NEAR(v.cursor_pos->second, 200.0f / 396.0f, 1e-3);
  ASSERT_TRUE(v.client_screen_width && v.client_screen_height);
  EXPECT_FLOAT_EQ(*v.client_screen_height, view_h);

  struct Step {
    const char* what;
    float px, py;
    std::chrono::milliseconds after;
    size_t sends;
  };
  const Step steps[] = {
      {"a large move within 50 ms", 640, 300, 20ms, 0},
      {"the same spot after 50 ms", 640, 300, 40ms, 1},
      {"a move under 0.005", 641, 301, 100ms, 0},
      {"still under, 1.9 s on", 641, 301, 1800ms, 0},
      {"the heartbeat", 641, 301, 200ms, 1},
      {"a move of 0.01 of the page", 640, 305, 100ms, 1},
  };
  for (const Step& s : steps) {
    r.h.pointer(s.px, top + s.py);
    r.frame(s.after);
    EXPECT_EQ(r.sent().size(), s.sends) << s.what;
  }

  // The presenter broadcasts: page and centre.
  r.present();
  r.h.pointer(640, top + 500);
  r.frame(100ms);
  auto real = r.sent();
  ASSERT_EQ(real.size(), 1u);
  ASSERT_TRUE(real[0].viewport_page && real[0].viewport_center);
  EXPECT_EQ(*real[0].viewport_page, 0u);
  EXPECT_EQ(real[0].page_index, 1u);  // the cursor's page
  // Muted: presence only again.
  r.app().presence.viewport_broadcast_muted = true;
  r.h.pointer(640, top + 520);
  r.frame(100ms);
  auto muted = r.sent();
  ASSERT_EQ(muted.size(), 1u);
  EXPECT_FALSE(muted[0].viewport_center);
}

// A closed queue drops the message and keeps the values last sent.
TEST(Board, ClosedQueueKeepsWhatWasLastSent) {
  RoomRig r;
  r.frame();
  ASSERT_EQ(r.sent().size(), 1u);
  const auto before = r.app().board.last_sent.at;
  r.rx = {};
  r.h.pointer(640, 300);
  r.frame(100ms);
  EXPECT_EQ(r.app().board.last_sent.at, before);
}

// A comment jump to a far page flashes only once the board has arrived there; the flash lives
// 2300 ms by the application's clock and is pruned by the frame.
TEST(BoardFlashes, CommentJumpFlashesOnArrivalAndIsPruned) {
  Rig r(12);
  r.frames(2);
  client::app::jump_to_comment(r.app(), 7, {0.5f, 0.25f});
  r.frame();
  EXPECT_TRUE(r.app().presence.flashes.empty()) << "still scrolling";
  for (int i = 0; i < 8 && r.app().presence.flashes.empty(); ++i) r.frame();
  EXPECT_FALSE(r.app().board.pending_page_scroll);
  ASSERT_EQ(r.app().presence.flashes.size(), 1u);
  const auto& f = r.app().presence.flashes[0];
  EXPECT_TRUE(f.comment_jump);
  EXPECT_EQ(f.page, 7u);
  EXPECT_NEAR(r.top(7), r.view().Min.y, 1.0f);
  r.frame(2200ms);
  EXPECT_EQ(r.app().presence.flashes.size(), 1u);
  r.frame(100ms);
  EXPECT_TRUE(r.app().presence.flashes.empty());
}

// Received flashes: dropped outside a room and, with "Mine Only", from anyone else (an empty own
// name keeps only empty senders); positions and radii cleaned.
TEST(BoardFlashes, ReceivedFlashesRoomMineOnlyAndCleaning) {
  Rig r(2);
  auto& app = r.app();
  const auto now = app.clock()->steady_now();
  client::sync::ingest_presenter_flash(app, "ben", 0, now, 0.5f, 0.5f, 10);
  EXPECT_TRUE(app.presence.flashes.empty()) << "outside a room";
  app.mode.value = client::app::AppMode::Room{"ROOM1", {}};
  const struct {
    float x, y, radius;
    bool kept;
    float want_x, want_y, want_r;
  } cases[] = {{1.7f, -0.2f, 10, true, 1, 0, 10},
               {0.5f, 0.5f, 500, true, 0.5f, 0.5f, shared::flash::kMaxRadius},
               {0.5f, 0.5f, -3, true, 0.5f, 0.5f, shared::flash::kDefaultRadius},
               {0.5f, 0.5f, 0, true, 0.5f, 0.5f, shared::flash::kDefaultRadius},
               {0.5f, 0.5f, NAN, true, 0.5f, 0.5f, shared::flash::kDefaultRadius},
               {0.5f, 0.5f, 1e-30f, true, 0.5f, 0.5f, 1e-30f},
               {NAN, 0.5f, 10, false, 0, 0, 0},
               {0.5f, INFINITY, 10, false, 0, 0, 0}};
  for (const auto& c : cases) {
    app.presence.flashes.clear();
    client::sync::ingest_presenter_flash(app, "ben", 1, now, c.x, c.y, c.radius);
    ASSERT_EQ(app.presence.flashes.size(), c.kept ? 1u : 0u) << c.x << " " << c.y << " " << c.radius;
    if (!c.kept) continue;
    const auto& f = app.presence.flashes[0];
    EXPECT_EQ(f.x, c.want_x);
    EXPECT_EQ(f.y, c.want_y);
    EXPECT_EQ(f.radius, c.want_r);
    EXPECT_FALSE(f.comment_jump);
  }
  app.presence.flashes.clear();
  app.view.mine_only = true;
  client::sync::ingest_presenter_flash(app, "ben", 1, now, 0.5f, 0.5f, 10);
  client::sync::ingest_presenter_flash(app, "ana", 1, now, 0.5f, 0.5f, 10);
  client::sync::ingest_presenter_flash(app, "", 1, now, 0.5f, 0.5f, 10);
  ASSERT_EQ(app.presence.flashes.size(), 1u);
  EXPECT_EQ(app.presence.flashes[0].user, "ana");
}

// Lifetimes and curves by whole milliseconds.
TEST(BoardFlashes, AlphaAndLifetime) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  client::app::FlashIndicator p, j;
  p.start = j.start = t0;
  j.comment_jump = true;
  const struct {
    int ms;
    float presenter, jump;
  } cases[] = {{-5, 0.5f, 0.5f},     {0, 0.5f, 0.5f},        {700, 0.5f, 0.5f},  {800, 0.5f, 0.5f / 1.5f},
               {850, 0.375f, 0.25f}, {900, 0.25f, 0.5f / 3}, {999, 0.0025f, 0.5f / 300}, {1000, 0, 0},
               {1100, 0, 0},         {1400, 0, 0.5f},        {2299, 0, 0.5f / 300},     {2300, 0, 0}};
  for (const auto& c : cases) {
    const auto now = t0 + std::chrono::milliseconds(c.ms);
    EXPECT_NEAR(p.alpha(now), c.presenter, 1e-5) << c.ms;
    EXPECT_NEAR(j.alpha(now), c.jump, 1e-5) << c.ms;
  }
  std::vector<client::app::FlashIndicator> list{p, j};
  EXPECT_TRUE(client::app::prune_flashes(list, t0 + 999ms));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(client::app::prune_flashes(list, t0 + 1000ms));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].comment_jump);
  EXPECT_FALSE(client::app::prune_flashes(list, t0 + 2300ms));
}

// The viewfinder's box: a 1000 × 500 peer screen in a 1200 × 900 view gives 1200 × 600 with a pad of
// 150; a box within 1 % of the view gives none; with spans, the peer's span over the own one.
TEST(BoardViewfinder, BoxAndPad) {
  RoomRig r;
  r.frames(2);
  auto& app = r.app();
  const client::ui::board::Box view{10, 20, 1200, 900};
  EXPECT_FALSE(client::ui::compute_viewfinder_box(app, view));
  app.presence.peer_screen_size = std::pair{1000.0f, 500.0f};
  auto b = client::ui::compute_viewfinder_box(app, view);
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->box.w, 1200);
  EXPECT_FLOAT_EQ(b->box.h, 600);
  EXPECT_FLOAT_EQ(b->box.x, 10);
  EXPECT_FLOAT_EQ(b->box.y, 20 + 150);
  EXPECT_FLOAT_EQ(b->pad, 150);
  EXPECT_TRUE(b->has_pad);
  app.presence.peer_screen_size = std::pair{1205.0f, 902.0f};
  EXPECT_FALSE(client::ui::compute_viewfinder_box(app, view));
  // Spans: the own span at zoom 1 on a 600 × 396 page is (2, 2.27); the peer shows half of it.
  app.presence.peer_screen_size = std::pair{1000.0f, 500.0f};
  app.presence.peer_span = std::pair{1.0f, 900.0f / 396.0f / 2};
  b = client::ui::compute_viewfinder_box(app, view);
  ASSERT_TRUE(b);
  EXPECT_NEAR(b->box.w, 600, 0.01);
  EXPECT_NEAR(b->box.h, 450, 0.01);
  // The pad only while presenting to someone, rounded to an even number of points.
  app.presence.peer_span.reset();
  app.presence.peer_screen_size = std::pair{1000.0f, 499.0f};  // pad 149.4
  EXPECT_EQ(client::ui::viewfinder_scroll_pad(app, view), 0.0f);
  r.present();
  EXPECT_EQ(client::ui::viewfinder_scroll_pad(app, view), 0.0f) << "nobody else seen";
  app.presence.peer_last_seen["ben"] = app.clock()->steady_now();
  EXPECT_EQ(client::ui::viewfinder_scroll_pad(app, view), 150.0f);
}

// The viewfinder's opacity: a fast first motion gives 1, one just above 10 points/s just above 0.25,
// 10 points/s or less nothing; after the view rests it fades to 0 over 5 s.
TEST(BoardViewfinder, OpacityFollowsTheSpeed) {
  using client::ui::viewfinder_update;
  {
    client::app::ViewfinderAnimation a;
    EXPECT_EQ(viewfinder_update(a, 1.0, {0, 0}), 0.0f);
    EXPECT_FLOAT_EQ(viewfinder_update(a, 1.1, {0, 100}), 1.0f);  // 1000 points/s
    EXPECT_FLOAT_EQ(client::ui::viewfinder_opacity(a, 1.12), 1.0f);
    EXPECT_NEAR(viewfinder_update(a, 3.6, {0, 100}), 0.25f, 1e-5);  // rested 2.5 s: (1 - 0.5)^2
    EXPECT_EQ(viewfinder_update(a, 6.2, {0, 100}), 0.0f);
    EXPECT_FALSE(client::ui::viewfinder_visible(a, 6.2));
  }
  {
    client::app::ViewfinderAnimation a;
    viewfinder_update(a, 1.0, {0, 0});
    const float o = viewfinder_update(a, 2.0, {0, 10.5f});
    EXPECT_GT(o, 0.25f);
    EXPECT_LT(o, 0.251f);
  }
  {
    client::app::ViewfinderAnimation a;
    viewfinder_update(a, 1.0, {0, 0});
    EXPECT_EQ(viewfinder_update(a, 2.0, {0, 10}), 0.0f);
  }
}

// Presenting to a member whose screen is wider: the board draws the red box on the foreground.
TEST(BoardViewfinder, DrawnWhilePresentingAndMoving) {
  RoomRig r;
  r.frames(2);
  r.present();
  auto& app = r.app();
  app.presence.peer_last_seen["ben"] = app.clock()->steady_now();
  app.presence.peer_screen_size = std::pair{1000.0f, 300.0f};
  r.frame();
  app.board.pending_page_scroll = 3;  // the view moves fast
  r.frames(3);
  ASSERT_GT(client::ui::viewfinder_opacity(app.presence.viewfinder_anim, r.h.ctx().time()), 0.25f);
  EXPECT_FALSE(r.h.texts("ben's view").empty());
  EXPECT_TRUE(r.h.repaint_requested());
}

// A member's box goes with the member: one the room's list leaves out at once, one silent for 15 s
// (14 whole seconds kept) in that frame; the page turns after it draw no box of theirs. A member
// still there keeps the box their view last gave, or shows theirs again with the next view they
// send; a name the list spells in another case or with spaces is the same member's.
TEST(BoardViewfinder, ADepartedMembersBoxGoes) {
  struct Case {
    const char* what;
    std::vector<std::string> viewers;  // who send their view first, in turn
    std::optional<std::vector<std::string>> members_after;  // none: nobody leaves, ben goes silent
    std::vector<std::string> views_after;  // who send their view again after it
    std::chrono::milliseconds silence;
    const char* box_after;  // the label drawn on the page turn after it, or none
  };
  const std::vector<std::string> ben{"ben"}, none;
  const Case cases[] = {
      {"ben leaves", ben, std::vector<std::string>{"ana"}, none, 0ms, nullptr},
      {"ben leaves, cy stays and sends", ben, std::vector<std::string>{"ana", "cy"}, {"cy"}, 0ms, "cy's view"},
      {"ben leaves, cy stays silent", {"cy", "ben"}, std::vector<std::string>{"ana", "cy"}, none, 0ms, "cy's view"},
      {"ben listed as \" BEN \"", ben, std::vector<std::string>{"ana", " BEN "}, none, 0ms, "ben's view"},
      {"ben silent for 14.9 s", ben, std::nullopt, none, 14900ms, "ben's view"},
      {"ben silent for 15 s", ben, std::nullopt, none, 15000ms, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RoomRig r;
    r.present();
    auto& app = r.app();
    std::vector<std::string> members{"ana"};
    members.insert(members.end(), c.viewers.begin(), c.viewers.end());
    r.members(members);
    for (const auto& name : c.viewers) {
      r.view_of(name);
      r.frame();
    }
    const auto seen = r.h.clock().steady_now();
    r.frames(2);
    // Any box label drawn in the frames of a page turn.
    size_t page = 1;
    const auto box_on_a_turn = [&] {
      app.board.pending_page_scroll = page++;
      std::string label;
      for (int i = 0; i < 4; ++i) {
        r.frame();
        for (const char* name : {"ben's view", "cy's view"})
          if (!r.h.texts(name).empty()) label = name;
      }
      return label;
    };
    ASSERT_EQ(box_on_a_turn(), "ben's view");
    if (c.members_after) {
      r.members(*c.members_after);
      r.frame();
      for (const auto& name : c.views_after) r.view_of(name);
    } else {
      r.frame(std::chrono::duration_cast<std::chrono::milliseconds>(seen + c.silence - r.h.clock().steady_now()));
    }
    EXPECT_EQ(box_on_a_turn(), c.box_after ? c.box_after : "");
    const bool ben_kept = c.box_after && std::string_view(c.box_after) == "ben's view";
    EXPECT_EQ(app.presence.peer_last_seen.contains("ben"), ben_kept);
    EXPECT_EQ(app.presence.remote_viewports.contains("ben"), ben_kept);
  }
}

}  // namespace
