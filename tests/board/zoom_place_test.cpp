// Every way to zoom keeps the reader's place: the page point at the centre of the board's view
// (under the pointer for Ctrl+wheel) stays there, on the frame of the change, in every frame after
// it and once the pages are rendered again. At the ends of the scroll the point goes only where
// the end holds it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "client/ui/app_shell.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace {

using namespace std::chrono_literals;
using platform::gui::Key;
using platform::gui::Mods;
namespace tb = client::ui::toolbars;

constexpr size_t kPages = 1000;

// A 1,000-page score of 612 × 792 points, all pages delivered.
struct Rig {
  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  tb::ItemLog log;
  Rig(ImVec2 size) {
    h.set_display(size.x, size.y);
    shell = harness::sandboxed_shell(h, "ana");
    app().mode.value = client::app::AppMode::LocalDocument{};
    auto& pages = app().document.pages;
    for (size_t i = 0; i < kPages; ++i) {
      pages.page_sizes.push_back({612, 792});
      pages.page_textures.push_back(h.textures().upload("pdf_page_" + std::to_string(i), 4, 4, {}));
    }
    tb::set_item_log(&log);
  }
  ~Rig() { tb::set_item_log(nullptr); }
  std::function<void()> after_frame;  // run after every frame
  client::app::PdfViewerApp& app() { return shell->app(); }
  void frame(std::chrono::milliseconds step = 16ms) {
    h.frame(*shell, step);
    if (after_frame) after_frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  ImGuiWindow* board() {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) return w;
    ADD_FAILURE() << "no board scroll area";
    return nullptr;
  }
  ImVec2 item(std::string_view label) {
    const auto* i = log.find(label);
    if (!i) ADD_FAILURE() << "not drawn: " << label;
    return i ? i->rect.center() : ImVec2();
  }
  // Clicks an item drawn in the last frame; the frames are the caller's.
  void click(std::string_view label) {
    const ImVec2 c = item(label);
    h.click(c.x, c.y);
  }
};

// A page point: the page and where on it, as fractions of its width and height.
struct PagePoint {
  size_t page;
  float fx, fy;
};

PagePoint page_point_at(const Rig& r, ImVec2 p) {
  const auto& rects = const_cast<Rig&>(r).app().document.page_rects;
  size_t i = 0;  // the page there, or the next one below
  while (i + 1 < rects.size() && rects[i][3] < p.y) ++i;
  const auto& q = rects.at(i);
  return {i, (p.x - q[0]) / (q[2] - q[0]), (p.y - q[1]) / (q[3] - q[1])};
}

ImVec2 on_screen(Rig& r, const PagePoint& pp) {
  const auto& q = r.app().document.page_rects.at(pp.page);
  return {q[0] + pp.fx * (q[2] - q[0]), q[1] + pp.fy * (q[3] - q[1])};
}

// A way to zoom: its input, scripted before the frames run; and, for the wheel, where the pointer is.
struct Way {
  const char* what;
  float from;  // the zoom before
  bool in;
  std::function<void(Rig&)> act;
  bool at_pointer = false;
};

void key(Rig& r, Key k) { r.h.tap(k, Mods{.ctrl = true}); }

void menu(Rig& r, const char* entry) {
  r.click("View");
  r.frames(4);
  r.click(entry);
}

void type_percent(Rig& r, std::string_view digits) {
  r.click("zoom percent");
  r.frames(4);
  for (char d : digits) {
    r.h.type(std::string_view(&d, 1));
    r.frame();
  }
  r.h.tap(Key::Enter);
}

void drag_percent(Rig& r, float dx) {
  const ImVec2 c = r.item("zoom percent");
  r.h.pointer(c.x, c.y);
  r.frame();
  r.h.button(0, true);
  r.frame();
  for (int step = 1; step <= 4; ++step) {
    r.h.pointer(c.x + dx * step, c.y);
    r.frame();
  }
  r.h.button(0, false);
}

void wheel(Rig& r, float notch) { r.h.scroll(notch, Mods{.ctrl = true}); }

const Way kWays[] = {
    {"Ctrl+=", 1.31f, true, [](Rig& r) { key(r, Key::Equal); }},
    {"Ctrl+keypad +", 1.31f, true, [](Rig& r) { key(r, Key::KpAdd); }},
    {"Ctrl+-", 1.31f, false, [](Rig& r) { key(r, Key::Minus); }},
    {"Ctrl+keypad -", 1.31f, false, [](Rig& r) { key(r, Key::KpSubtract); }},
    {"Ctrl+0 from 80 %", 0.8f, true, [](Rig& r) { key(r, Key::Num0); }},
    {"Ctrl+0 from 131 %", 1.31f, false, [](Rig& r) { key(r, Key::Num0); }},
    {"+ Zoom In", 1.31f, true, [](Rig& r) { r.click("+ Zoom In"); }},
    {"- Zoom Out", 1.31f, false, [](Rig& r) { r.click("- Zoom Out"); }},
    {"View menu, zoom in", 1.31f, true, [](Rig& r) { menu(r, "+ Zoom In (Ctrl++)"); }},
    {"View menu, zoom out", 1.31f, false, [](Rig& r) { menu(r, "- Zoom Out (Ctrl+-)"); }},
    {"View menu, reset from 80 %", 0.8f, true, [](Rig& r) { menu(r, "Reset Zoom (Ctrl+0)"); }},
    {"View menu, reset from 131 %", 1.31f, false, [](Rig& r) { menu(r, "Reset Zoom (Ctrl+0)"); }},
    {"300 typed in the field", 1.31f, true, [](Rig& r) { type_percent(r, "300"); }},
    {"60 typed in the field", 1.31f, false, [](Rig& r) { type_percent(r, "60"); }},
    {"the field dragged right", 1.31f, true, [](Rig& r) { drag_percent(r, 2); }},
    {"the field dragged left", 1.31f, false, [](Rig& r) { drag_percent(r, -2); }},
    {"Ctrl+wheel up", 1.31f, true, [](Rig& r) { wheel(r, 50); }, true},
    {"Ctrl+wheel down", 1.31f, false, [](Rig& r) { wheel(r, -50); }, true},
};

TEST(ZoomPlace, EveryWayToZoomKeepsThePagePointAtTheCentre) {
  struct Place {
    const char* what;
    size_t page;
  };
  const Place places[] = {{"first page", 0}, {"page 300", 299}, {"last page", kPages - 1}};
  for (const ImVec2 size : {ImVec2(800, 600), ImVec2(1280, 800)}) {
    for (const Place& place : places) {
      for (const Way& way : kWays) {
        SCOPED_TRACE(std::string(way.what) + ", " + place.what + (size.x < 1000 ? ", 800 x 600" : ", 1280 x 800"));
        Rig r(size);
        r.app().zoom = way.from;
        r.frames(4);
        r.app().board.pending_page_scroll = place.page;
        for (int f = 0; f < 30 && r.app().board.pending_page_scroll; ++f) r.frame();
        r.frame();
        ASSERT_FALSE(r.app().board.pending_page_scroll);
        ASSERT_EQ(r.app().board.current_page, place.page);

        // The anchor: the centre of the view, or the pointer, off the centre.
        const ImRect v = r.board()->InnerClipRect;
        ImVec2 anchor = v.GetCenter();
        if (way.at_pointer) {
          anchor = ImVec2(v.Min.x + 0.3f * v.GetWidth(), v.Min.y + 0.7f * v.GetHeight());
          r.h.pointer(anchor.x, anchor.y);
          r.frame();
        }
        const PagePoint held = page_point_at(r, anchor);
        const float before = r.app().zoom;

        // Every frame from the change on (those of the way's own clicks and keys included), and
        // after the pages are rendered again.
        int frame = 0, missed = 0;
        bool changed = false;
        r.after_frame = [&] {
          ++frame;
          changed |= r.app().zoom != before;
          ImGuiWindow* w = r.board();
          if (!changed || !w) return;
          const ImVec2 now = on_screen(r, held);
          const float dy = now.y - anchor.y;
          const bool at_top = w->Scroll.y <= 0.0f && dy < 0, at_end = w->Scroll.y >= w->ScrollMax.y && dy > 0;
          const float pw = 612 * r.app().zoom;
          const bool x_free = pw > w->InnerClipRect.GetWidth() && w->Scroll.x > 0 && w->Scroll.x < w->ScrollMax.x;
          if ((!at_top && !at_end && std::fabs(dy) > 1.0f) || (x_free && std::fabs(now.x - anchor.x) > 1.0f)) {
            if (++missed <= 3)
              ADD_FAILURE() << "frame " << frame << " at zoom " << r.app().zoom << ": the point is at (" << now.x
                            << ", " << now.y << "), not (" << anchor.x << ", " << anchor.y << ")";
          }
        };
        way.act(r);
        for (int f = 0; f < 24; ++f) r.frame(f == 12 ? 600ms : 16ms);
        r.after_frame = nullptr;
        ASSERT_TRUE(changed);
        EXPECT_EQ(r.app().zoom > before, way.in);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(r.app().board.current_page, place.page) << "the page shown";
      }
    }
  }
}

}  // namespace
