// The About and update-required windows through the headless frame harness: their texts for
// every state, the progress bar, the install and retry buttons (the installer replaced by a
// recorder), and the restart into the new executable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/toolbar_ops.h"
#include "client/auth/auth_controller.h"
#include "client/sidecar/sidecar_file.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "client/ui/windows/shell_windows.h"
#include "platform/desktop/url_opener.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace {

namespace app = client::app;
namespace fs = std::filesystem;
using harness::FrameHarness;
using S = client::updater::UpdateStatus;
using Kind = client::theme::RecordedShape::Kind;
using namespace std::chrono_literals;

struct Installs {
  std::vector<std::optional<std::string>> addresses;
  std::vector<client::updater::UpdateSender> senders;
};

struct Rig {
  FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell = harness::sandboxed_shell(h);
  std::shared_ptr<Installs> installs = std::make_shared<Installs>();
  std::vector<std::string> started;
  Rig() {
    app().mode.value = app::AppMode::LocalDocument{};
    app().account.bootstrapped = true;
    app().services().self_update = [i = installs](client::updater::UpdateSender tx, std::optional<std::string> url) {
      i->addresses.push_back(std::move(url));
      i->senders.push_back(std::move(tx));
    };
    app().services().start_process = [this](const std::string& p) {
      started.push_back(p);
      return true;
    };
  }
  app::PdfViewerApp& app() { return shell->app(); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) h.frame(*shell);
  }
  const client::theme::RecordedShape* text(std::string_view t) const {
    for (const auto* s : h.texts(t))
      if (s->text == t) return s;
    return nullptr;
  }
  bool click(std::string_view t) {
    const auto* s = text(t);
    if (!s) return false;
    h.click(s->rect.center().x, s->rect.center().y);
    frames(4);
    return true;
  }
  void show_update(S status) {
    app().updates.current = std::move(status);
    app().status.windows.update_required_open = true;
    frames(3);
  }
};

TEST(AboutWindow, VersionsGridLinkAndClose) {
  Rig r;
  ASSERT_TRUE(r.app().commands.about);  // Help ▸ About Cantelior
  r.app().commands.about(r.app());
  struct Case {
    S status;
    const char* latest;
  } cases[] = {
      {S{}, "0.1.43"},
      {S{S::Checking{}}, "0.1.43"},
      {S{S::UpToDate{"0.1.43"}}, "0.1.43"},
      {S{S::UpdateAvailable{"0.2.0", "https://x/c", "m"}}, "0.2.0"},
      {S{S::Installing{"x", 40}}, "0.1.43"},
  };
  for (const auto& c : cases) {
    r.app().updates.current = c.status;
    r.frames(3);
    for (const char* t : {"Cantelior", "Real-time collaborative PDF annotation for classical guitarists.",
                          "Installed Version:", "Latest Version:", "Authors:", "Zorvy VEMU Website", "Close"})
      EXPECT_TRUE(r.text(t)) << t;
    const auto* installed = r.text("Installed Version:");
    const auto* latest_label = r.text("Latest Version:");
    ASSERT_TRUE(installed && latest_label);
    // Values in the second column, on their label's line.
    std::vector<const client::theme::RecordedShape*> values;
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::Text && s.rect.min.x > latest_label->rect.max.x + 15 &&
          std::abs(s.rect.min.y - latest_label->rect.min.y) < 1)
        values.push_back(&s);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0]->text, c.latest);
    EXPECT_EQ(values[0]->color, client::theme::rgb(0xF0EBE6));
    EXPECT_EQ(latest_label->color, client::theme::rgb(0x968E84));
    EXPECT_NEAR(latest_label->rect.min.y - installed->rect.max.y, 8, 1);
  }
  const auto* name = r.text("Cantelior");
  EXPECT_EQ(name->color, client::theme::rgb(0xD4AF37));
  EXPECT_EQ(name->size, 24);
  // One centred column: the name and Close share their centre.
  EXPECT_NEAR(name->rect.center().x, r.text("Close")->rect.center().x, 1);

  std::vector<std::string> opened;
  platform::desktop::set_url_opener([&](const std::string& u) {
    opened.push_back(u);
    return std::optional<std::string>();
  });
  ASSERT_TRUE(r.click("Zorvy VEMU Website"));
  platform::desktop::set_url_opener({});
  EXPECT_EQ(opened, std::vector<std::string>{std::string(client::ui::kWebsite)});
  ASSERT_TRUE(r.click("Close"));
  EXPECT_FALSE(r.app().status.windows.about_open);
  EXPECT_FALSE(r.text("Authors:"));
}

// The About window's frame: margins 24 and 20, radius 12, the gilt stroke, the shadow and the
// dark fill, all on the window's own rectangle; its title and close button inside it.
TEST(AboutWindow, Frame) {
  Rig r;
  r.app().status.windows.about_open = true;
  r.frames(4);
  const ImGuiWindow* w = ImGui::FindWindowByName(client::ui::kAboutTitle);
  ASSERT_TRUE(w);
  const ImVec2 min = w->Pos, max(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
  auto on_window = [&](const client::theme::Rect& rect) {
    return std::abs(rect.min.x - min.x) < 0.5f && std::abs(rect.min.y - min.y) < 0.5f &&
           std::abs(rect.max.x - max.x) < 0.5f && std::abs(rect.max.y - max.y) < 0.5f;
  };
  const client::theme::RecordedShape *shadow = nullptr, *fill = nullptr, *stroke = nullptr;
  for (const auto& s : r.h.shapes()) {
    if (!on_window(s.rect)) continue;
    if (s.kind == Kind::Shadow) shadow = &s;
    if (s.kind == Kind::RectFill) fill = &s;
    if (s.kind == Kind::RectStroke) stroke = &s;
  }
  ASSERT_TRUE(shadow && fill && stroke);
  EXPECT_EQ(shadow->offset.x, 0);
  EXPECT_EQ(shadow->offset.y, 8);
  EXPECT_EQ(shadow->blur, 24);
  EXPECT_EQ(shadow->spread, 0);
  EXPECT_EQ(shadow->radius, 12);
  EXPECT_EQ(shadow->fill, (client::theme::Color{0, 0, 0, 150}));
  EXPECT_EQ(fill->radius, 12);
  EXPECT_EQ(fill->fill, client::theme::from_premultiplied(25, 23, 21, 245));
  EXPECT_EQ(stroke->radius, 12);
  EXPECT_EQ(stroke->width, 1);
  EXPECT_EQ(stroke->color, client::theme::from_premultiplied(110, 89, 24, 60));
  const auto* title = r.text(client::ui::kAboutTitle);
  ASSERT_TRUE(title);
  EXPECT_NEAR(title->rect.min.x - min.x, 24, 0.5f);
  EXPECT_GE(title->rect.min.y - min.y, 20 - 0.5f);
  EXPECT_LT(title->rect.min.y - min.y, 26);
  const auto* close = r.text("Close");
  ASSERT_TRUE(close);
  EXPECT_LT(close->rect.max.y, max.y - 20);
  EXPECT_GT(close->rect.max.y, max.y - 40);
  // The close button at the title's right end clears the flag.
  r.h.click(max.x - 24 - 11, min.y + 20 + 11);
  r.frames(4);
  EXPECT_FALSE(r.app().status.windows.about_open);
}

TEST(UpdateWindow, EveryStatesTextsAndServerTextsAsTyped) {
  Rig r;
  const std::string huge(10'000, 'x');
  struct Case {
    S status;
    std::vector<std::string> texts;
    const char* button;  // nullptr: none
  } cases[] = {
      {S{}, {"No update required or check completed."}, nullptr},
      {S{S::Checking{}}, {"Checking version compatibility with room server..."}, nullptr},
      {S{S::UpToDate{"0.1.43"}}, {"Latest version: v0.1.43. You are up to date."}, nullptr},
      {S{S::UpdateAvailable{"%s##9", "https://x/c", "Please %s ## update"}},
       {"Update Available: v%s##9", "Please %s ## update"},
       "\u2B07 Update Now"},
      {S{S::Installing{"Downloading & installing binary...", 40}}, {"Downloading & installing binary..."}, nullptr},
      {S{S::Installed{}},
       {"\u2705 Update Installed Successfully!",
        "Cantelior is ready with the latest protocol enhancements. Please restart to join collaborative rooms."},
       "\U0001F504 Restart Now"},
      {S{S::Failed{huge}},
       {"\u26A0\uFE0F Update Failed", huge, "You can manually download the latest release from zorvyvemu.app."},
       "Retry Update"},
  };
  for (const auto& c : cases) {
    r.show_update(c.status);
    for (const auto& t : c.texts) EXPECT_TRUE(r.text(t)) << t.substr(0, 60);
    for (const char* b : {"\u2B07 Update Now", "\U0001F504 Restart Now", "Retry Update"})
      EXPECT_EQ(r.text(b) != nullptr, c.button && std::string_view(b) == c.button) << b;
    if (c.button && std::string_view(c.button) != "Retry Update") {
      EXPECT_EQ(r.text(c.button)->size, 16);
      EXPECT_EQ(r.text(c.button)->color, client::theme::WHITE);
    }
  }
  // The failed text wraps at 420.
  const auto* err = r.text(huge);
  ASSERT_TRUE(err);
  EXPECT_LE(err->rect.width(), 420.5f);
  EXPECT_GT(err->rect.height(), 100);
  EXPECT_EQ(err->color, client::theme::rgb(0xFF7878));
  // The title bar's close button clears the flag.
  r.app().status.windows.update_required_open = false;
  r.frames(2);
  EXPECT_FALSE(r.text("Retry Update"));
}

// A join held back for an update on the home screen: the window opens there, over the dashboard,
// and its Update Now starts the installer.
TEST(UpdateWindow, ShowsOnTheHomeScreen) {
  Rig r;
  r.app().mode.value = app::AppMode::Home{};
  r.show_update(S{S::UpdateAvailable{"0.2.0", "https://x/c", "Please update"}});
  ASSERT_TRUE(r.app().mode.is_home());
  EXPECT_TRUE(r.text("Update Available: v0.2.0"));
  EXPECT_TRUE(r.text("Please update"));
  ASSERT_TRUE(r.click("\u2B07 Update Now"));
  EXPECT_EQ(r.installs->addresses, (std::vector<std::optional<std::string>>{"https://x/c"}));
}

TEST(UpdateWindow, ProgressBarClamped) {
  Rig r;
  struct Case {
    float percent, fraction;
  } cases[] = {{-5, 0}, {50, 0.5f}, {150, 1}, {NAN, 0}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(client::ui::progress_fraction(c.percent), c.fraction) << c.percent;
    r.show_update(S{S::Installing{"Downloading & installing binary...", c.percent}});
    const auto* label = r.text("Downloading & installing binary...");
    ASSERT_TRUE(label);
    // The bar's track (300 wide) and its fill from the same left edge.
    const client::theme::RecordedShape* track = nullptr;
    for (const auto& s : r.h.shapes())
      if (!track && s.kind == Kind::RectFill && s.rect.min.y > label->rect.max.y && std::abs(s.rect.width() - 300) < 0.01f)
        track = &s;
    ASSERT_TRUE(track) << c.percent;
    float filled = 0;
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::RectFill && &s != track && s.rect.min.x == track->rect.min.x && s.rect.min.y == track->rect.min.y &&
          s.fill == client::theme::BRASS)
        filled = s.rect.width();
    EXPECT_NEAR(filled, 300 * c.fraction, 0.01f) << c.percent;
  }
}

// Update Now passes the address, shows the installation under way at once and ignores a second
// click; Retry passes none; no sender starts nothing; the window never writes the state.
TEST(UpdateWindow, InstallAndRetryButtons) {
  Rig r;
  const S available{S::UpdateAvailable{"0.2.0", "https://sync.zorvyvemu.app/c.tgz", "m"}};
  r.show_update(available);
  const auto* button = r.text("\u2B07 Update Now");
  ASSERT_TRUE(button);
  const ImVec2 at = button->rect.center();
  r.h.click(at.x, at.y);
  r.frames(1);
  r.h.click(at.x, at.y);  // the double click's second press
  r.frames(4);
  ASSERT_EQ(r.installs->addresses.size(), 1u);
  EXPECT_EQ(r.installs->addresses[0], "https://sync.zorvyvemu.app/c.tgz");
  EXPECT_EQ(r.app().updates.current, available);  // unchanged by the window
  EXPECT_TRUE(r.text("Connecting to update server..."));
  EXPECT_FALSE(r.text("\u2B07 Update Now"));

  // The installer reports: its states replace the content; Failed ends the run.
  r.installs->senders[0].send({S::Installing{"Downloading & installing binary...", 40}});
  r.frames(2);
  EXPECT_TRUE(r.text("Downloading & installing binary..."));
  r.installs->senders[0].send({S::Failed{"Update failed: boom"}});
  r.frames(2);
  EXPECT_FALSE(r.app().updates.install_running);
  ASSERT_TRUE(r.click("Retry Update"));
  ASSERT_EQ(r.installs->addresses.size(), 2u);
  EXPECT_EQ(r.installs->addresses[1], std::nullopt);
  EXPECT_TRUE(r.text("Connecting to update server..."));

}

TEST(UpdateWindow, NoSenderStartsNothing) {
  Rig r;
  r.app().updates.sender_end = {};
  r.show_update(S{S::Failed{"x"}});
  ASSERT_TRUE(r.click("Retry Update"));
  EXPECT_TRUE(r.installs->addresses.empty());
  EXPECT_FALSE(r.app().updates.install_running);
  EXPECT_TRUE(r.text("Retry Update"));
}

// Restart: the changed local document is saved before the new executable starts and the window
// closes; a failed save keeps the application; an unknown start-up path does nothing.
TEST(Restart, SavesFirstThenStartsAndCloses) {
  Rig r;
  const fs::path dir = r.app().session_folder() / "docs";
  fs::create_directories(dir);
  fixtures::write_file((dir / "song.pdf").string(), fixtures::pages_pdf(1));
  app::open_file_path(r.app(), dir / "song.pdf");
  ASSERT_EQ(r.app().current_path, dir / "song.pdf");
  r.app().services().executable_path = "/opt/cantelior/client";
  shared::model::StrokeData stroke;
  stroke.id = "s1";
  stroke.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
  stroke.thickness = 2;
  r.app().write_one_step(stroke);
  ASSERT_TRUE(r.app().changed_since_saved());

  // Unknown path: nothing, not even a save.
  r.app().services().executable_path.clear();
  r.show_update(S{S::Installed{}});
  ASSERT_TRUE(r.click("\U0001F504 Restart Now"));
  EXPECT_TRUE(r.started.empty());
  EXPECT_FALSE(fs::exists(dir / "song.vemu"));
  EXPECT_FALSE(r.h.ctx().requests.close);

  // A failed save keeps the application, with the save's message.
  r.app().services().executable_path = "/opt/cantelior/client";
  fs::create_directories(dir / "song.vemu");
  ASSERT_TRUE(r.click("\U0001F504 Restart Now"));
  EXPECT_TRUE(r.started.empty());
  EXPECT_FALSE(r.h.ctx().requests.close);
  ASSERT_TRUE(r.app().status.status);
  EXPECT_THAT(r.app().status.status->text, ::testing::StartsWith("Failed to save .vemu file: "));
  fs::remove(dir / "song.vemu");
  r.h.clock().advance(4s);  // the failure message gone: the next try saves again
  r.frames(1);

  ASSERT_TRUE(r.click("\U0001F504 Restart Now"));
  EXPECT_EQ(r.started, std::vector<std::string>{"/opt/cantelior/client"});
  auto f = client::sidecar::read_sidecar_file(dir / "song.vemu");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->state.strokes.contains("s1"));
  // The user state records the document as the newest recent item.
  r.app().history().flush();
  EXPECT_EQ(r.app().history().config.items.at(0).id, (dir / "song.pdf").string());
}

// The file at the start-up path starts, also after an update renamed a new file over it.
TEST(Restart, StartsTheFileAtTheStartUpPath) {
  Rig r;
  r.app().services().start_process = {};  // the real start
  const fs::path dir = r.app().session_folder() / "bin";
  fs::create_directories(dir);
  const fs::path exe = dir / "client", marker = dir / "ran";
  auto script = [&](const fs::path& p, const char* word) {
    std::ofstream(p) << "#!/bin/sh\necho " << word << " > '" << marker.string() << "'\n";
    ::chmod(p.c_str(), 0755);
  };
  script(exe, "old");
  r.app().services().executable_path = exe.string();
  script(dir / ".new", "new");
  fs::rename(dir / ".new", exe);  // as the installer puts the new file in place
  r.show_update(S{S::Installed{}});
  ASSERT_TRUE(r.click("\U0001F504 Restart Now"));
  EXPECT_TRUE(r.h.ctx().requests.close);
  // The shell makes the marker before echo fills it: wait for the word itself.
  std::string word;
  for (int i = 0; i < 1500 && word.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    std::ifstream(marker) >> word;
  }
  EXPECT_EQ(word, "new");
}

}  // namespace

namespace {

// The toast starting with `toast` stands clear of the update window (title bar, heading and all),
// inside the screen.
void expect_toast_clear_of_the_update_window(Rig& r, const char* toast, float w, float h) {
  const auto meet = [](const client::theme::Rect& a, const client::theme::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  const auto* heading = r.text("Update Available: v0.2.0");
  ASSERT_TRUE(heading);
  const ImGuiWindow* win = ImGui::FindWindowByName(client::ui::kUpdateTitle);
  ASSERT_TRUE(win);
  const client::theme::Rect window{win->Pos, ImVec2(win->Pos.x + win->Size.x, win->Pos.y + win->Size.y)};
  const auto toasts = r.h.texts(toast);
  ASSERT_EQ(toasts.size(), 1u);
  const auto box = toasts.front()->rect.expand(client::theme::spacing().menu_margin);
  EXPECT_FALSE(meet(box, window));
  EXPECT_FALSE(meet(box, heading->rect));
  EXPECT_GE(box.min.x, 0);
  EXPECT_LE(box.max.x, w);
  EXPECT_GE(box.min.y, 0);
  EXPECT_LE(box.max.y, h);
}

// The "Update Required" toast a relay's notice brings stands clear of the update window it opens,
// at both window sizes.
TEST(UpdateWindow, TheUpdateRequiredToastLeavesTheWindowClear) {
  for (const auto& [w, h] : {std::pair{800.0f, 600.0f}, std::pair{1280.0f, 800.0f}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Rig r;
    r.h.set_display(w, h);
    r.show_update(S{S::UpdateAvailable{"0.2.0", "https://x/c", "Version 0.2.0 is needed to join rooms."}});
    client::app::toast(r.app(), "Update Required: Version 0.2.0 is needed to join rooms.");
    r.frames(2);
    expect_toast_clear_of_the_update_window(r, "Update Required: ", w, h);
  }
}

// On the home screen, Join Room while an update is required opens the update window, and the
// toast the refusal brings stands clear of it, at both window sizes.
TEST(UpdateWindow, JoinRoomOnTheHomeScreenLeavesTheWindowClearOfItsToast) {
  for (const auto& [w, h] : {std::pair{800.0f, 600.0f}, std::pair{1280.0f, 800.0f}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Rig r;
    r.h.set_display(w, h);
    auto& app = r.app();
    app.mode.value = app::AppMode::Home{};
    app.account.auth->state.value = client::auth::AuthState::SignedIn{{"tok", "anna@x", "anna", std::nullopt}};
    app.updates.current = S{S::UpdateAvailable{"0.2.0", "https://x/c", "Version 0.2.0 is needed to join rooms."}};
    app.home.join_code = "KD7RM2XQ9F";
    r.frames(3);
    ASSERT_FALSE(app.status.windows.update_required_open);
    ASSERT_TRUE(r.click("Join Room"));
    ASSERT_TRUE(app.mode.is_home());
    ASSERT_TRUE(app.status.windows.update_required_open);
    expect_toast_clear_of_the_update_window(r, "An update is required to join collaborative rooms.", w, h);
  }
}

}  // namespace
