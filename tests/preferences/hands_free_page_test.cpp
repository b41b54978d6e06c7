// The "Auto Page Turn" page through the headless frame harness: the page drawn by itself in a
// tall window (every block on screen) for the controls and meters, and the real preferences
// window for the list, Escape and the restart. User-state writes are counted at the storage.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "client/actions/hands_free_frame.h"
#include "client/actions/toolbar_ops.h"
#include "client/credentials/credential_store.h"
#include "client/theme/palette.h"
#include "client/ui/app_shell.h"
#include "client/ui/preferences/hands_free_page.h"
#include "client/ui/preferences/preferences_window.h"
#include "nlohmann/json.hpp"
#include "tests/harness/counting_storage.h"
#include "tests/harness/frame_harness.h"

namespace {

namespace app = client::app;
namespace gs = shared::gesture;
using harness::FrameHarness;
using platform::gui::Key;
using Kind = client::theme::RecordedShape::Kind;
using client::theme::rgb;
using namespace std::chrono_literals;

using harness::CountingStorage;

struct Folder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("hands-free-page-" + std::to_string(::getpid()) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string history() const { return (path / "history.json").string(); }
};

std::unique_ptr<app::PdfViewerApp> make_app(FrameHarness& h, const Folder& folder,
                                            std::shared_ptr<CountingStorage> storage) {
  app::AppSession session;
  session.folder = folder.path;
  session.clock = h.clock_ptr();
  auto history = client::history::HistoryManager::at(folder.history(), {storage, h.clock_ptr()});
  auto a = app::PdfViewerApp::from_parts(std::move(history), std::make_unique<client::credentials::MemoryStore>(),
                                         std::move(session));
  a->audio.sandbox();  // the camera "runs" without a device
  a->document.headless = true;
  client::ui::attach_gui_services(a->services(), h.ctx());
  return a;
}

const client::theme::RecordedShape* exact(const FrameHarness& h, std::string_view text, size_t nth = 0) {
  std::vector<const client::theme::RecordedShape*> found;
  for (const auto* s : h.texts(text))
    if (s->text == text) found.push_back(s);
  std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->rect.min.y < b->rect.min.y; });
  return nth < found.size() ? found[nth] : nullptr;
}

// The page alone in a window tall enough for all of it, after the frame's hands-free step.
struct PageRig {
  FrameHarness h{1280, 2600};
  Folder folder;
  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
  std::unique_ptr<app::PdfViewerApp> a = make_app(h, folder, storage);

  void frame() {
    h.frame([&] {
      app::hands_free_frame(*a, true, h.ctx().time());
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(700, 2600));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      client::ui::preferences::auto_page_turn_page(*a);
      ImGui::End();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  const client::theme::RecordedShape* text(std::string_view t, size_t nth = 0) const { return exact(h, t, nth); }
  bool click(std::string_view t, size_t nth = 0) {
    const auto* s = text(t, nth);
    if (!s) return false;
    const ImVec2 c = s->rect.center();
    h.click(c.x, c.y);
    frames(4);
    return true;
  }
  // The camera running: hands-free on and a page image shown.
  void camera_on() {
    a->history().config.hands_free.enabled = true;
    a->document.pages.page_textures.assign(1, h.textures().upload("pdf_page_0", 4, 4, {}));
    frames(2);
    ASSERT_TRUE(a->audio.hands_free.is_camera_running());
  }
  gs::GestureConfig& config() { return a->history().config.hands_free.config; }
  nlohmann::json saved() {
    a->history().flush();
    return nlohmann::json::parse(std::ifstream(a->history().path()));
  }
  // The meter row labelled `label`: its bar (the WELL rectangle 220 × 10 on the label's line).
  const client::theme::RecordedShape* bar(std::string_view label) const {
    const auto* l = text(label);
    if (!l) return nullptr;
    for (const auto& s : h.shapes())
      if (s.kind == Kind::RectFill && std::abs(s.rect.width() - 220) < 0.01f && std::abs(s.rect.height() - 10) < 0.01f &&
          std::abs(s.rect.center().y - l->rect.center().y) < 4)
        return &s;
    return nullptr;
  }
  // The x of the 2-wide threshold line on `label`'s bar.
  float threshold_x(std::string_view label) const {
    const auto* b = bar(label);
    if (!b) return -1;
    for (const auto& s : h.shapes())
      if (s.kind == Kind::Segment && s.width == 2 && s.color == rgb(0xD66A54) &&
          std::abs(s.points[0].y - (b->rect.min.y - 2)) < 0.01f)
        return s.points[0].x - b->rect.min.x;
    return -1;
  }
  // The level fill of `label`'s bar, if drawn.
  const client::theme::RecordedShape* fill(std::string_view label) const {
    const auto* b = bar(label);
    if (!b) return nullptr;
    for (const auto& s : h.shapes())
      if (s.kind == Kind::RectFill && &s != b && s.rect.min.x == b->rect.min.x && s.rect.min.y == b->rect.min.y &&
          s.rect.height() == b->rect.height())
        return &s;
    return nullptr;
  }
};

// The status line's three texts and colours, and the meters only while the camera runs.
TEST(HandsFreePage, StatusLineFollowsSwitchAndCamera) {
  PageRig r;
  struct Case {
    bool enabled, pages;
    const char* text;
    uint32_t colour;
    bool meters;
  } cases[] = {
      {false, true, "Off \u2014 the camera is not in use.", 0x968E84, false},
      {true, false, "On \u2014 the camera starts when a score is open.", 0xA7C878, false},
      {true, true, "On \u2014 watching for gestures.", 0xA7C878, true},
  };
  for (const auto& c : cases) {
    r.a->history().config.hands_free.enabled = c.enabled;
    r.a->document.pages.page_textures.assign(c.pages ? 1 : 0, r.h.textures().upload("pdf_page_0", 4, 4, {}));
    r.frames(2);
    const auto* t = r.text(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->color, rgb(c.colour)) << c.text;
    EXPECT_EQ(t->size, 13);
    EXPECT_EQ(r.text("Eyes closed") != nullptr, c.meters) << c.text;
    EXPECT_EQ(r.text("Live readings appear here while the camera is on.") == nullptr, c.meters) << c.text;
  }
  // The switch turns it on for the run; the camera follows in the next frame.
  r.a->history().config.hands_free.enabled = false;
  r.frames(2);
  ASSERT_TRUE(r.click("Enable Hands-Free Page Turning"));
  EXPECT_TRUE(r.a->history().config.hands_free.enabled);
  EXPECT_TRUE(r.a->audio.hands_free.is_camera_running());
  EXPECT_TRUE(r.text("On \u2014 watching for gestures."));
  EXPECT_EQ(r.saved()["hands_free"], nlohmann::json::parse(R"({"config":{"sensitivity":{"long_blink":"Medium",
      "lip_left":"Medium","lip_right":"Medium"},"mapping":{"long_blink":"PageDown","lip_right":"ScrollDown",
      "lip_left":"ScrollUp","invert_lips":false,"scroll_percent":0.3}}})"));
}

// Chip labels, chips after chip clicks and slider drags, and what is stored.
TEST(HandsFreePage, ScrollChipsAndSlider) {
  PageRig r;
  r.frames(2);
  const char* labels[] = {"10%", "20%", "30% (Default)", "50%", "100%"};
  for (const char* l : labels) EXPECT_TRUE(r.text(l)) << l;
  // Which chip is on: the one whose fill is BRASS behind its label.
  auto on_chips = [&] {
    std::vector<std::string> on;
    for (const char* l : labels) {
      const auto* t = r.text(l);
      if (t && t->color == client::theme::INK) on.push_back(l);
    }
    return on;
  };
  EXPECT_EQ(on_chips(), (std::vector<std::string>{"30% (Default)"}));
  const int before = r.storage->writes;
  ASSERT_TRUE(r.click("20%"));
  EXPECT_EQ(on_chips(), (std::vector<std::string>{"20%"}));
  EXPECT_FLOAT_EQ(r.config().mapping.scroll_percent, 0.2f);
  EXPECT_EQ(r.storage->writes, before + 1);
  EXPECT_TRUE(r.text("20%", 1));  // the readout

  // The slider 140 wide over 5..100: drag its handle to 35.
  const auto* custom = r.text("Custom:");
  ASSERT_TRUE(custom);
  const float left = custom->rect.max.x + 10, radius = 18 / 2.5f;
  auto x_of = [&](int v) { return left + radius + (140 - 2 * radius) * float(v - 5) / 95.0f; };
  const float y = custom->rect.center().y;
  r.h.pointer(x_of(20), y);
  r.frame();
  r.h.button(0, true);
  r.frame();
  r.h.pointer(x_of(35), y);
  r.frames(2);
  r.h.button(0, false);
  r.frames(2);
  EXPECT_TRUE(on_chips().empty());
  EXPECT_FLOAT_EQ(r.config().mapping.scroll_percent, 0.35f);
  EXPECT_TRUE(r.text("35%"));
  EXPECT_NEAR(r.saved()["hands_free"]["config"]["mapping"]["scroll_percent"].get<double>(), 0.35, 1e-6);
}

// A stored share outside 0.05..1 shows in its valid form and is written only when a scroll
// control is touched; other edits keep it as stored.
TEST(HandsFreePage, OutOfRangeShareKeptUntilTouched) {
  struct Case {
    float stored;
    const char* readout;
  } cases[] = {{2.0f, "100%"}, {-1.0f, "5%"}};
  for (const auto& c : cases) {
    PageRig r;
    r.config().mapping.scroll_percent = c.stored;
    r.frames(2);
    EXPECT_TRUE(r.text(c.readout)) << c.stored;
    EXPECT_EQ(r.storage->writes, 0) << c.stored;
    ASSERT_TRUE(r.click("High"));  // Long Blink's sensitivity
    EXPECT_EQ(r.config().sensitivity.long_blink, gs::GestureSensitivity::High);
    EXPECT_FLOAT_EQ(r.saved()["hands_free"]["config"]["mapping"]["scroll_percent"].get<float>(), c.stored);
    ASSERT_TRUE(r.click("50%"));
    EXPECT_FLOAT_EQ(r.config().mapping.scroll_percent, 0.5f);
  }
}

// The threshold mark of each meter for each level (the engine's table), and a reading at its
// threshold drawn green, one below it brass.
TEST(HandsFreePage, ThresholdMarksAndGreenAtThreshold) {
  PageRig r;
  r.camera_on();
  const char* chips[] = {"Low", "Medium", "High", "Ultra High", "Maximum"};
  const float eye[] = {0.65f, 0.50f, 0.35f, 0.22f, 0.15f};
  const float lip[] = {0.55f, 0.40f, 0.25f, 0.12f, 0.05f};
  struct Meter {
    const char* label;
    size_t block;
    const float* table;
  } meters[] = {{"Eyes closed", 0, eye}, {"Lips right", 1, lip}, {"Lips left", 2, lip}};
  for (size_t level = 0; level < 5; ++level) {
    for (const auto& m : meters) ASSERT_TRUE(r.click(chips[level], m.block)) << chips[level];
    for (const auto& m : meters)
      EXPECT_NEAR(r.threshold_x(m.label), m.table[level] * 220, 0.01f) << m.label << " " << chips[level];
    EXPECT_NEAR(r.threshold_x("Held"), 220, 0.01f);
  }
  EXPECT_EQ(r.config().sensitivity.lip_left, gs::GestureSensitivity::Maximum);

  // Lip Left at Ultra High: the mark at 12 %, the text says so.
  ASSERT_TRUE(r.click("Ultra High", 2));
  EXPECT_NEAR(r.threshold_x("Lips left"), 0.12f * 220, 0.01f);
  EXPECT_TRUE(r.h.texts("fires at 12%").size() == 1);

  // Long Blink at Medium; eyes closed exactly at 0.5 (both eyes), then just below.
  ASSERT_TRUE(r.click("Medium", 0));
  auto& hub = r.a->audio.hands_free.hub();
  for (float v : {0.5f, 0.49f}) {
    hub.feed({v, v, 0.0f, 0.0f, 0.0f}, std::chrono::steady_clock::now());
    r.frames(1);
    const auto* f = r.fill("Eyes closed");
    ASSERT_TRUE(f) << v;
    EXPECT_EQ(f->fill, v >= 0.5f ? rgb(0xA7C878) : client::theme::BRASS) << v;
    EXPECT_NEAR(f->rect.width(), v * 220, 0.01f);
  }
}

// Live readings fed through the hub move the meters; peaks rise, hold, ignore NaN and reset when
// the window reopens; out-of-range levels draw clamped.
TEST(HandsFreePage, LiveMetersAndPeaks) {
  PageRig r;
  r.camera_on();
  auto& hub = r.a->audio.hands_free.hub();
  auto& peaks = r.a->status.windows.preference_peaks;
  auto peak_x = [&](const char* label) {
    const auto* b = r.bar(label);
    for (const auto& s : r.h.shapes())
      if (s.kind == Kind::Segment && s.width == 1 && s.color == client::theme::rgba(0xB7, 0xA8, 0x8B, 153) &&
          std::abs(s.points[0].y - b->rect.min.y) < 0.01f)
        return s.points[0].x - b->rect.min.x;
    return -1.0f;
  };
  struct Step {
    float eyes, right, left;
    float peak_eyes, peak_right, peak_left;
  } steps[] = {
      {0.3f, 0.2f, 0.1f, 0.3f, 0.2f, 0.1f},
      {0.1f, 0.6f, 0.05f, 0.3f, 0.6f, 0.1f},  // peaks hold while levels fall
      {0.8f, 0.0f, 0.4f, 0.8f, 0.6f, 0.4f},
  };
  for (const auto& s : steps) {
    hub.feed({s.eyes, s.eyes, s.right, s.left, 0.0f}, std::chrono::steady_clock::now());
    r.frames(1);
    const auto lv = hub.levels();
    EXPECT_NEAR(peaks[0], s.peak_eyes, 1e-6);
    EXPECT_NEAR(peaks[2], s.peak_right, 1e-6);
    EXPECT_NEAR(peaks[1], s.peak_left, 1e-6);
    EXPECT_NEAR(peak_x("Eyes closed"), s.peak_eyes * 220, 0.01f);
    EXPECT_NEAR(peak_x("Lips right"), s.peak_right * 220, 0.01f);
    ASSERT_TRUE(r.fill("Lips right") || lv.lips_right == 0);
  }
  // NaN leaves the peaks; the bar shows nothing for it.
  hub.feed({NAN, NAN, NAN, NAN, 0.0f}, std::chrono::steady_clock::now());
  r.frames(1);
  EXPECT_NEAR(peaks[0], 0.8f, 1e-6);
  EXPECT_NEAR(peaks[2], 0.6f, 1e-6);
  // Above 1: clamped to the bar.
  hub.feed({1.7f, 1.7f, 3.0f, 0.0f, 0.0f}, std::chrono::steady_clock::now());
  r.frames(1);
  if (const auto* f = r.fill("Lips right")) EXPECT_LE(f->rect.width(), 220.0f);
  EXPECT_NEAR(peak_x("Lips right"), 220, 0.01f);

  // Reopening the preferences window clears them.
  r.a->status.windows.preferences_open = false;
  app::open_preferences(*r.a);
  EXPECT_EQ(peaks, (std::array<float, 3>{0, 0, 0}));
}

// The looking-away line shows only while the camera runs and the levels say so.
TEST(HandsFreePage, LookingAwayLine) {
  PageRig r;
  const char* line = "Looking away \u2014 gestures are ignored until you face the score.";
  r.frames(2);
  EXPECT_FALSE(r.text(line));
  r.camera_on();
  auto& hub = r.a->audio.hands_free.hub();
  hub.feed({0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, std::chrono::steady_clock::now());
  r.frames(1);
  EXPECT_FALSE(r.text(line));
  hub.feed({0.0f, 0.0f, 0.0f, 0.0f, 60.0f}, std::chrono::steady_clock::now());  // head turned far
  r.frames(1);
  ASSERT_TRUE(hub.levels().suspended);
  const auto* t = r.text(line);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->color, client::theme::BRASS_LIGHT);
  r.a->history().config.hands_free.enabled = false;  // camera stops: no line although the levels say so
  r.frames(2);
  EXPECT_FALSE(r.text(line));
}

// The action list: its rows, choosing another action writes once, choosing the same writes
// nothing; "Invert Lip Directions".
TEST(HandsFreePage, ActionListRowsAndWrites) {
  PageRig r;
  r.frames(2);
  ASSERT_TRUE(r.click("Page Down"));  // Long Blink's box shows its action
  const char* rows[] = {"Page Down", "Page Up", "Scroll Down %", "Scroll Up %", "Disabled"};
  std::vector<const client::theme::RecordedShape*> found;
  for (const char* row : rows) {
    // The list's runs are at 12.5 points; the box's at 13.
    const client::theme::RecordedShape* hit = nullptr;
    for (const auto* s : r.h.texts(row))
      if (s->text == row && s->size == 12.5f) hit = s;
    ASSERT_TRUE(hit) << row;
    found.push_back(hit);
  }
  for (size_t i = 1; i < found.size(); ++i) EXPECT_NEAR(found[i]->rect.center().y - found[i - 1]->rect.center().y, 29, 0.5f);
  EXPECT_EQ(found[0]->color, client::theme::BRASS_LIGHT);  // the current action
  EXPECT_EQ(found[1]->color, client::theme::IVORY);
  const auto* box_label = exact(r.h, "Action:");
  ASSERT_TRUE(box_label);
  EXPECT_GT(found[0]->rect.min.y, box_label->rect.max.y);  // below the box

  // The same action again: nothing written.
  const int before = r.storage->writes;
  r.h.click(found[0]->rect.center().x, found[0]->rect.center().y);
  r.frames(4);
  EXPECT_EQ(r.storage->writes, before);
  EXPECT_EQ(r.config().mapping.long_blink, gs::NavAction::PageDown);

  ASSERT_TRUE(r.click("Page Down"));
  const client::theme::RecordedShape* up = nullptr;
  for (const auto* s : r.h.texts("Page Up"))
    if (s->text == "Page Up" && s->size == 12.5f) up = s;
  ASSERT_TRUE(up);
  r.h.click(up->rect.center().x, up->rect.center().y);
  r.frames(4);
  EXPECT_EQ(r.config().mapping.long_blink, gs::NavAction::PageUp);
  EXPECT_EQ(r.storage->writes, before + 1);
  EXPECT_EQ(r.saved()["hands_free"]["config"]["mapping"]["long_blink"], "PageUp");
  EXPECT_FALSE(r.text("Scroll Down %") && r.text("Scroll Down %")->size == 12.5f);  // closed

  ASSERT_TRUE(r.click("Invert Lip Directions"));
  EXPECT_TRUE(r.config().mapping.invert_lips);
  EXPECT_EQ(r.storage->writes, before + 2);
}

// The real window: one list open at a time, Escape closes the open list before the window, and
// after a restart the switch is off while the rest is kept.
struct WindowRig {
  FrameHarness h{1280, 800};
  Folder folder;
  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
  std::unique_ptr<client::ui::AppShell> shell;
  WindowRig() { restart(); }
  void restart() {
    shell.reset();
    shell = std::make_unique<client::ui::AppShell>(make_app(h, folder, storage), h.ctx());
    app().mode.value = app::AppMode::LocalDocument{};
    app().account.bootstrapped = true;
  }
  app::PdfViewerApp& app() { return shell->app(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) h.frame(*shell);
  }
  // Scrolls the page until the nth `text` lies between y `lo` and `hi` (inside the window's page
  // area); the run, or null.
  const client::theme::RecordedShape* reveal(std::string_view text, size_t nth, float lo = 205, float hi = 635) {
    h.pointer(900, 400);
    frames(1);
    h.scroll(5000);  // from the top of the page
    frames(2);
    for (int i = 0; i < 80; ++i) {
      const auto* s = exact(h, text, nth);
      if (s && s->rect.min.y > lo && s->rect.max.y < hi) return s;
      h.scroll(-20);
      frames(1);
    }
    return nullptr;
  }
  bool click(std::string_view text, size_t nth = 0) {
    const auto* s = reveal(text, nth);
    if (!s) return false;
    const ImVec2 c = s->rect.center();
    h.click(c.x, c.y);
    frames(4);
    return true;
  }
  // Open lists: their "Page Up" rows at 12.5 points.
  size_t open_lists() const {
    size_t n = 0;
    for (const auto* s : h.texts("Page Up"))
      if (s->text == "Page Up" && s->size == 12.5f) ++n;
    return n;
  }
};

TEST(HandsFreeWindow, OneListAtATimeAndEscape) {
  WindowRig r;
  app::open_preferences(r.app());
  r.frames(2);
  // Long Blink's box near the top of the page area, Lip Right's below it.
  ASSERT_TRUE(r.reveal("Action:", 0, 230, 330));
  const auto* lip_right = exact(r.h, "Action:", 1);
  ASSERT_TRUE(lip_right);
  const ImVec2 second = lip_right->rect.center();
  const ImVec2 first = exact(r.h, "Action:", 0)->rect.center();
  ASSERT_LT(second.y, 590);
  r.h.click(second.x, second.y);
  r.frames(4);
  ASSERT_EQ(r.open_lists(), 1u);
  auto list_y = [&] {
    for (const auto* s : r.h.texts("Page Up"))
      if (s->text == "Page Up" && s->size == 12.5f) return s->rect.center().y;
    return -1.0f;
  };
  EXPECT_GT(list_y(), second.y);
  // Long Blink's box, clicked while Lip Right's list is open: its own list instead.
  r.h.click(first.x, first.y);
  r.frames(4);
  EXPECT_EQ(r.open_lists(), 1u);
  EXPECT_GT(list_y(), first.y);
  EXPECT_LT(list_y(), second.y);
  // A click on the open list's own box closes it.
  r.h.click(first.x, first.y);
  r.frames(4);
  EXPECT_EQ(r.open_lists(), 0u);

  r.h.click(first.x, first.y);
  r.frames(4);
  EXPECT_EQ(r.open_lists(), 1u);
  // One Escape closes the list alone; the next one the window.
  r.h.tap(Key::Escape);
  r.frames(2);
  EXPECT_EQ(r.open_lists(), 0u);
  EXPECT_TRUE(r.app().status.windows.preferences_open);
  r.h.tap(Key::Escape);
  r.frames(2);
  EXPECT_FALSE(r.app().status.windows.preferences_open);
}

// The page area's visible rectangle, and the preferences window's own.
ImRect window_rect(std::string_view name) {
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find(name) != std::string_view::npos)
      return name == "##prefs_page" ? w->InnerClipRect : w->Rect();
  return ImRect();
}

// In the default 800 × 600 window, with the page scrolled to its end, Lip Left's list shows
// whole inside the page area, "Disabled" included (an open list counts as the page's content, and
// the page scrolls to it); its rows take their clicks there. In a window shorter than the
// preferences window, that window fits inside and its page scrolls to its last control.
TEST(HandsFreeWindow, TheLastListAndControlShowInsideASmallWindow) {
  {
    SCOPED_TRACE("800 x 600");
    WindowRig r;
    r.h.set_display(800, 600);
    app::open_preferences(r.app());
    r.frames(2);
    r.h.pointer(480, 330);
    r.frames(1);
    for (int i = 0; i < 20; ++i) {
      r.h.scroll(-100);
      r.frames(1);
    }
    const auto* box = exact(r.h, "Action:", 2);  // Lip Left's
    ASSERT_TRUE(box);
    r.h.click(box->rect.center().x + 60, box->rect.center().y);
    r.frames(4);
    const ImRect page = window_rect("##prefs_page");
    const client::theme::RecordedShape* disabled = nullptr;
    for (const auto* s : r.h.texts("Disabled"))
      if (s->text == "Disabled" && s->size == 12.5f) disabled = s;
    ASSERT_TRUE(disabled);
    const auto* label = exact(r.h, "Action:", 2);
    ASSERT_TRUE(label);
    EXPECT_GT(disabled->rect.min.y, label->rect.max.y);  // still below its box
    EXPECT_LE(disabled->rect.max.y + 6, page.Max.y);      // the row's own height inside the page area
    EXPECT_GE(label->rect.min.y, page.Min.y);
    // A press held for a few frames, as a hand clicks.
    r.h.pointer(disabled->rect.center().x, disabled->rect.center().y);
    r.frames(1);
    r.h.button(0, true);
    r.frames(5);
    r.h.button(0, false);
    r.frames(2);
    EXPECT_EQ(r.app().history().config.hands_free.config.mapping.lip_left, gs::NavAction::Disabled);
    EXPECT_EQ(r.open_lists(), 0u);
  }
  {
    SCOPED_TRACE("800 x 400");
    WindowRig r;
    r.h.set_display(800, 400);
    app::open_preferences(r.app());
    r.frames(3);
    const ImRect win = window_rect("Preferences");
    EXPECT_GE(win.Min.y, 0.0f);
    EXPECT_LE(win.Max.y, 400.0f);
    r.h.pointer(480, 200);
    r.frames(1);
    for (int i = 0; i < 30; ++i) {
      r.h.scroll(-100);
      r.frames(1);
    }
    const ImRect page = window_rect("##prefs_page");
    const auto* last = exact(r.h, "Invert Lip Directions");
    ASSERT_TRUE(last);
    EXPECT_LE(last->rect.max.y, page.Max.y);
    EXPECT_LE(page.Max.y, 400.0f);
  }
}

TEST(HandsFreeWindow, RestartKeepsAllButTheSwitch) {
  WindowRig r;
  app::open_preferences(r.app());
  r.frames(2);
  ASSERT_TRUE(r.click("Enable Hands-Free Page Turning"));
  ASSERT_TRUE(r.click("Maximum", 2));  // Lip Left
  ASSERT_TRUE(r.click("Invert Lip Directions"));
  ASSERT_TRUE(r.click("50%"));
  const auto before = r.app().history().config.hands_free;
  EXPECT_TRUE(before.enabled);
  r.app().history().flush();
  r.restart();
  const auto& after = r.app().history().config.hands_free;
  EXPECT_FALSE(after.enabled);
  EXPECT_EQ(after.config, before.config);
  EXPECT_EQ(after.config.sensitivity.lip_left, gs::GestureSensitivity::Maximum);
  EXPECT_TRUE(after.config.mapping.invert_lips);
  EXPECT_FLOAT_EQ(after.config.mapping.scroll_percent, 0.5f);
}

}  // namespace
