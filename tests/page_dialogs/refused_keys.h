#pragma once
// The keys a running insertion or export refuses in a local score, and ones that still work.
// `check_refused_keys` taps each on a frame of its own: a refused one shows the worker's word and
// changes nothing, one that works shows no word and does what it does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/toolbars/shortcuts.h"
#include "platform/gui/input_events.h"
#include "tests/harness/frame_harness.h"

namespace refused_keys {

using platform::gui::Key;
using platform::gui::Mods;

inline constexpr Mods kCtrl{.ctrl = true};
inline constexpr Mods kCtrlShift{.ctrl = true, .shift = true};

struct Press {
  Key key;
  Mods mods;
  const char* name;
  bool full_screen = false;  // pressed in full screen
};

inline constexpr Press kRefused[] = {
    {Key::O, kCtrl, "Ctrl+O"},
    {Key::S, kCtrl, "Ctrl+S"},
    {Key::S, kCtrlShift, "Ctrl+Shift+S"},
    {Key::S, {.ctrl = true, .alt = true}, "Ctrl+Alt+S"},  // saves when nothing runs
    {Key::Z, kCtrl, "Ctrl+Z"},
    {Key::Z, kCtrlShift, "Ctrl+Shift+Z"},
    {Key::Y, kCtrl, "Ctrl+Y"},
    {Key::Right, kCtrl, "Ctrl+Right"},
    {Key::Left, kCtrl, "Ctrl+Left"},
    {Key::H, kCtrlShift, "Ctrl+Shift+H"},
    {Key::A, kCtrlShift, "Ctrl+Shift+A"},
    {Key::Comma, kCtrl, "Ctrl+,"},
    {Key::F11, {}, "F11"},
    {Key::Escape, {}, "Escape in full screen", true},
    {Key::Delete, {}, "Delete"},
    {Key::Backspace, {}, "Backspace"},
    {Key::P, {}, "P"},
    {Key::E, {}, "E"},
};

// `frame` runs one frame; `status` is the toast showing, empty when none.
inline void check_refused_keys(client::app::PdfViewerApp& app, harness::FrameHarness& h,
                               const std::function<void()>& frame, const std::function<std::string()>& status,
                               const std::string& word) {
  const auto tool = app.current_tool;
  const size_t page = app.board.current_page;
  for (const auto& c : kRefused) {
    app.status.status.reset();
    app.status.windows.full_screen = c.full_screen;
    h.tap(c.key, c.mods);
    frame();
    EXPECT_EQ(status(), word) << c.name;
    EXPECT_EQ(app.status.windows.full_screen, c.full_screen) << c.name;
  }
  // Every shortcut of the menus' table, where it is offered (in full screen if only there): the
  // ones a worker refuses say so, also with an Alt more, which they accept; the others say nothing.
  for (const auto& s : client::ui::toolbars::shortcuts()) {
    app.status.windows.full_screen = false;
    if (!client::ui::toolbars::offered(s, app)) app.status.windows.full_screen = true;
    const bool offered = client::ui::toolbars::offered(s, app);
    std::vector<Mods> presses{s.mods};
    if (!s.tested && s.mods.ctrl) presses.push_back(Mods{.ctrl = true, .shift = s.mods.shift, .alt = true});
    for (const Mods m : presses) {
      const bool fs = app.status.windows.full_screen;
      app.status.status.reset();
      h.tap(s.key, m);
      frame();
      EXPECT_EQ(status(), offered && s.worker_refuses ? word : "") << s.name << (m.alt ? " with Alt" : "");
      EXPECT_EQ(app.status.windows.full_screen, fs) << s.name;
    }
  }
  app.status.windows.full_screen = false;
  EXPECT_EQ(app.current_tool, tool);
  EXPECT_EQ(app.board.current_page, page);
  EXPECT_FALSE(app.share.room_window_open);
  EXPECT_FALSE(app.status.windows.preferences_open);

  // A presenter step a local score does not offer is no refusal; the comments panel and the zoom
  // still work.
  const bool panel = app.status.comments.show_comments_panel;
  const float zoom = app.zoom;
  const struct {
    Key key;
    Mods mods;
    const char* name;
  } working[] = {{Key::P, kCtrlShift, "Ctrl+Shift+P"}, {Key::M, kCtrl, "Ctrl+M"}, {Key::Equal, kCtrl, "Ctrl+="}};
  for (const auto& c : working) {
    app.status.status.reset();
    h.tap(c.key, c.mods);
    frame();
    EXPECT_EQ(status(), "") << c.name;
  }
  EXPECT_NE(app.status.comments.show_comments_panel, panel);
  EXPECT_GT(app.zoom, zoom);
}

}  // namespace refused_keys
