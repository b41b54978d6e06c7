// What one document leaves pending when it ends reaches no other: through whole application frames,
// every way out (Close and reopening the score, opening another score, joining a room, the room
// ending in a local copy left for another score) with each thing pending at the end. The next score
// shows its pages within a bounded number of frames, at its first page's top, at its own recorded
// zoom, and nothing of the old one shows or acts; the score left keeps its zoom in its recent item.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "client/actions/account_hooks.h"
#include "client/actions/documents.h"
#include "client/actions/frame_driver.h"
#include "client/actions/toolbar_ops.h"
#include "client/app/markup_ops.h"
#include "client/auth/auth_controller.h"
#include "client/sidecar/sidecar_file.h"
#include "client/sync/room_sync.h"
#include "client/tools/string_tools.h"
#include "client/ui/app_shell.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "platform/dialogs/file_dialogs.h"
#include "shared/model/records.h"
#include "tests/app/fixture.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::gui::Key;
using platform::gui::Mods;
namespace fs = std::filesystem;
namespace ca = client::app;
namespace msg = shared::messages;
namespace tb = client::ui::toolbars;

constexpr size_t kOldPages = 1000, kNextPages = 3;
constexpr float kNextZoom = 1.5f;  // the next score's and the rooms' recorded zoom

struct Rig {
  harness::FrameHarness h{800, 600};
  std::unique_ptr<client::ui::AppShell> shell;
  tb::ItemLog log;
  fs::path a, b;
  shared::Sender<msg::MessagePayload> relay;
  shared::Receiver<msg::MessagePayload> sent;
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();

  Rig() {
    // Nothing leaves the machine: the services and the relay are closed ports on the loopback.
    ::setenv("AUTH_SERVER_URL", "http://127.0.0.1:9", 1);
    ::setenv("CRDT_SERVER_URL", "ws://127.0.0.1:9", 1);
    ::setenv("STATUS_SERVER_URL", "http://127.0.0.1:9", 1);
    shell = harness::sandboxed_shell(h, "ana");
    app().room_sync.relay_url = "ws://127.0.0.1:9";
    app().services().dialogs = dialogs;
    a = app().session_folder() / "a.pdf", b = app().session_folder() / "b.pdf";
    app_test::write_file(a, fixtures::pages_pdf(int(kOldPages)));
    app_test::write_file(b, fixtures::pages_pdf(int(kNextPages), 500, 700));
    auto& history = app().history();
    history.track_item_with_name(ca::path_text(b), client::history::ItemType::LocalPdf, kNextZoom, std::nullopt, std::nullopt);
    for (const char* room : {"ROOM1", "ROOM2"})
      history.track_item_with_name(room, client::history::ItemType::RemoteRoom, kNextZoom, std::nullopt, "Etude");
    tb::set_item_log(&log);
  }
  ~Rig() { tb::set_item_log(nullptr); }
  ca::PdfViewerApp& app() { return shell->app(); }
  void frame(std::chrono::milliseconds step = 16ms) {
    h.frame(*shell, step);
    std::this_thread::sleep_for(1ms);  // the page streams' threads run
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until `done`, at most `max` of them (and 20 s); how many it took, or -1.
  int until(const std::function<bool()>& done, int max = 1500) {
    const auto deadline = Clock::now() + 20s;
    for (int n = 1; n <= max && Clock::now() < deadline; ++n) {
      frame();
      if (done()) return n;
    }
    return -1;
  }
  ImGuiWindow* column() const {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) return w;
    return nullptr;
  }
  // The last frame drew `pages` pages, the first with an image of its own.
  bool shows(size_t pages) {
    const ImGuiWindow* w = column();
    const ImDrawData* dd = h.draw_data();
    const auto& d = app().document;
    if (!w || !dd || d.page_rects.size() != pages || d.pages.page_levels.empty() ||
        d.pages.page_levels[0] == client::pdf::PageLevel::None)
      return false;
    for (int i = 0; i < dd->CmdListsCount; ++i)
      if (dd->CmdLists[i] == w->DrawList && !w->DrawList->VtxBuffer.empty()) return true;
    return false;
  }
  void click(std::string_view label) {
    const auto* i = log.find(label);
    ASSERT_TRUE(i) << "not drawn: " << label;
    h.click(i->rect.center().x, i->rect.center().y);
  }
  void type_into(std::string_view label, std::string_view digits) {
    click(label);
    frames(4);
    for (char d : digits) {
      h.type(std::string_view(&d, 1));
      frame();
    }
  }
  // The room's end of the connection is the test's: what the member sends, what the relay delivers.
  void take_connection() {
    auto& rs = app().room_sync;
    if (rs.handle) rs.handle->stop().store(true);
    auto [otx, orx] = shared::channel<msg::MessagePayload>();
    auto [itx, irx] = shared::channel<msg::MessagePayload>();
    rs.outgoing = std::move(otx);
    rs.incoming = std::move(irx);
    rs.handle = client::sync::NetHandle{};
    sent = std::move(orx);
    relay = std::move(itx);
  }
  // Joins `code` signed in, the way the home screen and the invitations do, and the room's state
  // arrives with `score`.
  void join(const std::string& code, const fs::path& score) {
    auto& auth = *app().account.auth;
    auth.room_sync_supported = false;
    auth.state.value = client::auth::AuthState::SignedIn{client::auth::Identity{"tok", "ana@example.invalid", "ana", {}}};
    ASSERT_TRUE(ca::begin_room(app(), client::auth::RoomIntent{client::auth::RoomIntent::Join{code}}));
    take_connection();
    relay.send(msg::RoomState{app_test::read_file(score), ydoc::Doc{ydoc::DocOptions{99}}.encode_state_as_update()});
  }
  void open_a() {
    ca::open_file_path(app(), a);
    ASSERT_GT(until([&] { return shows(kOldPages); }), 0) << "the first score's pages";
  }
  void write_text_mark() {
    app().write_one_step(shared::model::TextData{"t1", "ana", 0, {0.2f, 0.2f}, "typed", {0, 0, 0, 255}, 14});
  }
  std::optional<float> recorded_zoom(const fs::path& p) {
    for (const auto& i : app().history().config.items)
      if (i.item_type == client::history::ItemType::LocalPdf && i.id == ca::path_text(p)) return i.zoom_factor;
    return std::nullopt;
  }
};

struct Pending {
  const char* what;
  std::function<void(Rig&)> make;
  // After the next score shows: a key that would act on what was left (a field's Enter).
  std::function<void(Rig&)> poke = [](Rig&) {};
};

const Pending kPending[] = {
    {"a zoom typed, taken by a click away", [](Rig& r) {
       r.type_into("zoom percent", "300");
       const auto c = r.column()->InnerClipRect.GetCenter();
       r.h.click(c.x, c.y);
       ASSERT_GT(r.until([&] { return std::fabs(r.app().zoom - 3.0f) < 1e-3f; }, 10), 0);
     }},
    {"a zoom typed, the field still open", [](Rig& r) { r.type_into("zoom percent", "300"); },
     [](Rig& r) { r.h.tap(Key::Enter); }},
    {"Ctrl+=", [](Rig& r) {
       const float before = r.app().zoom;
       r.h.tap(Key::Equal, Mods{.ctrl = true});
       r.frame();
       ASSERT_GT(r.app().zoom, before);
     }},
    {"a page number typed", [](Rig& r) { r.type_into("page number", "500"); }, [](Rig& r) { r.h.tap(Key::Enter); }},
    {"a search with hits", [](Rig& r) {
       auto& s = r.app().document.search;
       s.open = true;
       s.query = "allegro";
       s.matches = {client::pdf::SearchMatch{{{0.1f, 0.1f, 0.3f, 0.12f}}, 499}, client::pdf::SearchMatch{{{0.1f, 0.5f, 0.3f, 0.52f}}, 800}};
       s.current = 1;
       s.scroll_to_current = true;
     }},
    {"an open comment pop-up", [](Rig& r) { r.app().tools.page.open_comment_id = "c1"; }},
    {"a selection with its context menu", [](Rig& r) {
       r.write_text_mark();
       const shared::tools::SelectedItem t1(shared::tools::SelectedKind::Text, "t1");
       r.app().selection = t1;
       r.app().tools.page.context_target = t1;
       r.app().tools.page.context_anchor = {300, 300};
       r.frames(2);
     }},
    {"an open dial", [](Rig& r) {
       client::app::open_notation_dial(r.app(), 0, {0.5f, 0.5f});
       r.frame();
     }},
    {"an open text editor", [](Rig& r) {
       r.write_text_mark();
       ASSERT_TRUE(ca::begin_text_edit(r.app(), "t1"));
       r.frames(2);
       ca::markup(r.app()).text_buffer = "edited";
       r.frames(2);
     }},
    {"a scroll at page 300 of 1,000", [](Rig& r) {
       r.app().board.pending_page_scroll = 299;
       ASSERT_GT(r.until([&] { return !r.app().board.pending_page_scroll && r.app().board.current_page == 299; }), 0);
     }},
};

struct Way {
  const char* what;
  bool from_room;                      // the first score is a room's
  std::function<void(Rig&)> leave;     // the way out and the next score's open
  std::function<size_t(Rig&)> pages;   // the next score's page count
  std::function<float(Rig&, float)> zoom;  // its zoom, from the zoom the first had at the end
};

const Way kWays[] = {
    {"Close, then the score reopened", false,
     [](Rig& r) {
       ASSERT_TRUE(ca::close_from_toolbox(r.app()));
       r.frames(2);
       ca::open_file_path(r.app(), r.a);
     },
     [](Rig&) { return kOldPages; }, [](Rig&, float left_at) { return left_at; }},
    {"another score opened", false, [](Rig& r) { ca::open_file_path(r.app(), r.b); }, [](Rig&) { return kNextPages; },
     [](Rig&, float) { return kNextZoom; }},
    {"a room joined", false, [](Rig& r) { r.join("ROOM1", r.b); }, [](Rig&) { return kNextPages; },
     [](Rig&, float) { return kNextZoom; }},
    {"the room ends in a local copy, then another score", true,
     [](Rig& r) {
       r.relay.send(msg::SessionTerminated{msg::TerminationReason::ServerShutdown, "bye"});
       r.frames(2);
       ASSERT_TRUE(ca::local_document(r.app()));
       // A copy holding a mark of its own asks where to keep it.
       r.app().document.headless = false;
       r.dialogs->answer(r.app().session_folder() / "copy.vemu");
       ca::open_file_path(r.app(), r.b);
       r.app().document.headless = true;
     },
     [](Rig&) { return kNextPages; }, [](Rig&, float) { return kNextZoom; }},
};

TEST(DocumentEnd, NothingPendingReachesTheNextScore) {
  for (const auto& way : kWays)
    for (const auto& pending : kPending) {
      SCOPED_TRACE(std::string(way.what) + " with " + pending.what);
      Rig r;
      if (way.from_room) {
        r.join("ROOM2", r.a);
        ASSERT_GT(r.until([&] { return r.shows(kOldPages); }), 0) << "the room's pages";
      } else {
        r.open_a();
      }
      pending.make(r);
      if (::testing::Test::HasFatalFailure()) return;
      const float left_at = r.app().zoom;
      way.leave(r);
      if (::testing::Test::HasFatalFailure()) return;
      const size_t pages = way.pages(r);
      const int frames = r.until([&] { return r.shows(pages); });
      ASSERT_GT(frames, 0) << "the next score never showed its pages";
      EXPECT_LT(frames, 600);
      pending.poke(r);
      // Past the zoom's pause, so a change left pending would act now.
      for (int i = 0; i < 40; ++i) r.frame(25ms);
      ASSERT_TRUE(r.shows(pages));
      auto& app = r.app();
      EXPECT_NEAR(app.zoom, way.zoom(r, left_at), 1e-3f) << "not at its own recorded zoom";
      EXPECT_EQ(app.board.current_page, 0u);
      const ImGuiWindow* col = r.column();
      ASSERT_TRUE(col);
      EXPECT_EQ(col->Scroll.y, 0.0f) << "not at its first page's top";
      EXPECT_NEAR(app.document.page_rects[0][1], col->InnerClipRect.Min.y, 2.0f);
      EXPECT_FALSE(app.document.last_zoom_change);
      EXPECT_FALSE(app.document.search.open);
      EXPECT_TRUE(app.document.search.matches.empty());
      EXPECT_FALSE(app.tools.page.open_comment_id);
      EXPECT_FALSE(app.tools.page.context_target);
      EXPECT_FALSE(app.selection);
      EXPECT_FALSE(app.strings.notation.target);
      EXPECT_FALSE(ca::markup(app).editing_text);
      EXPECT_FALSE(app.board.pending_page_scroll);
      if (!way.from_room) {
        const auto z = r.recorded_zoom(r.a);
        ASSERT_TRUE(z);
        EXPECT_NEAR(*z, left_at, 1e-3f) << "the recent item lost the visit's zoom";
      }
    }
}

}  // namespace
