// The options bar's harness rig: an application shell in a 1600 × 900 frame, widgets found by
// their drawn texts, sliders dragged by whole points along their rail.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "client/app/markup_ops.h"
#include "client/actions/options_rows.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/app_shell.h"
#include "client/ui/frame.h"
#include "nlohmann/json.hpp"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace options_rig {

namespace app = client::app;
namespace m = shared::model;
using harness::FrameHarness;
using K = shared::tools::SelectedKind;
using T = client::tools::ToolType;
using R = app::OptionsRow;

struct Rig {
  FrameHarness h{1600, 900};
  std::unique_ptr<client::ui::AppShell> shell;
  int rolls = 0;
  Rig() {
    shell = harness::sandboxed_shell(h, "ana");
    app().mode.value = app::AppMode::LocalDocument{};
    app().history().save();  // a file to read back even when a test saves nothing
    app().toolbars.random_below = [this](uint64_t) {
      ++rolls;
      return uint64_t(0);
    };
  }
  app::PdfViewerApp& app() { return shell->app(); }
  void frame() { h.frame(*shell); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  const client::theme::RecordedShape* text(std::string_view t) const {
    for (const auto* s : h.texts(t))
      if (s->text == t) return s;
    return nullptr;
  }
  bool shows(std::string_view t) const { return text(t) != nullptr; }
  // Clicks the drawn text `t` (its last run when `last`) and draws the frames that show what it
  // changed.
  bool click(std::string_view t, bool last = false) {
    const client::theme::RecordedShape* s = nullptr;
    for (const auto* x : h.texts(t))
      if (x->text == t && (!s || last)) s = x;
    if (!s) return false;
    const ImVec2 c = s->rect.center();
    h.click(c.x, c.y);
    frames(4);
    return true;
  }
  // Whether the segment under the text `t` is drawn selected (fill #4A3A20).
  bool segment_on(std::string_view t) const {
    const auto* s = text(t);
    if (!s) return false;
    const ImVec2 c = s->rect.center();
    bool on = false;
    for (const auto& sh : h.shapes())
      if (sh.kind == client::theme::RecordedShape::Kind::RectFill && sh.rect.min.x <= c.x && c.x <= sh.rect.max.x &&
          sh.rect.min.y <= c.y && c.y <= sh.rect.max.y) {
        if (sh.fill == client::theme::rgb(0x4A3A20)) on = true;
        else if (sh.fill == client::theme::rgb(0x26211B)) on = false;
      }
    return on;
  }
  // Selects after a frame, since a tool change clears the selection.
  void select(K kind, std::string id) {
    frame();
    app().selection = shared::tools::SelectedItem{kind, std::move(id)};
  }
  nlohmann::json saved() {
    app().history().flush();
    return nlohmann::json::parse(std::ifstream(app().history().path()));
  }
  // The point of a slider's rail (by its caption) k whole points along the handle's 62-point
  // travel (the pointer moves in whole points; a value v of lo..hi lies at (v - lo) / (hi - lo) × 62).
  ImVec2 rail_at(std::string_view caption, float k) const {
    const auto* c = text(caption);
    EXPECT_NE(c, nullptr) << caption;
    if (!c) return {};
    // The rail: the 76-wide bar painted right of the caption.
    for (const auto& sh : h.shapes())
      if (sh.kind == client::theme::RecordedShape::Kind::RectFill && std::abs(sh.rect.width() - 76) < 0.01f &&
          std::abs(sh.rect.center().y - c->rect.center().y) < 4 && sh.rect.min.x > c->rect.min.x)
        return ImVec2(sh.rect.min.x + 7 + k, sh.rect.center().y);
    ADD_FAILURE() << "no rail after " << caption;
    return {};
  }
  // A press at t0, moves to each of `ts` one frame apart, a release.
  void drag(std::string_view caption, float k0, const std::vector<float>& ks) {
    const ImVec2 p0 = rail_at(caption, k0);
    h.pointer(p0.x, p0.y);
    frame();
    h.button(0, true);
    frame();
    for (float k : ks) {
      const ImVec2 p = rail_at(caption, k);
      h.pointer(p.x, p.y);
      frame();
    }
    h.button(0, false);
    frame();
  }
};

inline m::StrokeData stroke(std::string id, float thickness = 2.0f) {
  m::StrokeData s;
  s.id = std::move(id);
  s.author = "ana";
  s.points = {{0.1f, 0.1f}, {0.2f, 0.2f}};
  s.color = {255, 0, 0, 255};
  s.thickness = thickness;
  return s;
}

template <class S>
S stamp(std::string id, float size = 20.0f) {
  S s;
  s.id = std::move(id);
  s.author = "ana";
  s.pos = {0.5f, 0.5f};
  s.color = {0, 0, 0, 255};
  s.size = size;
  return s;
}

}  // namespace options_rig
