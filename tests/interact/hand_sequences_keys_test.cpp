// Hand sequences on the real input queue and the real application frame, each delivered twice: all
// at once (as behind a slow frame) and one event a frame. Both must end in the same document, text,
// tool, zoom and scroll, and that end is the one the hand meant.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/actions/editor_commits.h"
#include "client/actions/frame_driver.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/overlays/rig.h"

namespace hand_keys_test {
namespace {

using namespace std::chrono_literals;
using overlays_test::Rig;
using shared::model::PagePoint;
using platform::gui::InputEvent;
using platform::gui::InputEvents;
using platform::gui::Key;
using client::tools::ToolType;
using Event = std::function<void(InputEvents&)>;
using Events = std::vector<Event>;

// A key as a keyboard sends it: the press, the character it types, the release.
void keystroke(Events& out, Key k, char32_t ch = 0) {
  out.push_back([k](InputEvents& in) { in.key(k, true, {}); });
  if (ch) out.push_back([ch](InputEvents& in) { in.text(ch); });
  out.push_back([k](InputEvents& in) { in.key(k, false, {}); });
}
void type(Events& out, std::string_view s) {
  for (const char c : s) {
    const Key k = c == ' ' ? Key::Space : Key(int('A') + (c - 'a'));
    keystroke(out, k, char32_t(c));
  }
}
void move(Events& out, ImVec2 p) {
  out.push_back([p](InputEvents& in) { in.pointer_move(p.x, p.y); });
}
void button(Events& out, int b, bool down) {
  out.push_back([b, down](InputEvents& in) { in.pointer_button(b, down, {}); });
}
// A drag of `b` from `from` through `via` (each point a move), released at the last point.
void drag(Events& out, int b, ImVec2 from, std::vector<ImVec2> via) {
  move(out, from);
  button(out, b, true);
  for (const ImVec2 p : via) move(out, p);
  button(out, b, false);
}

ImGuiWindow* board_window() {
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find("board_scroll") != std::string_view::npos) return w;
  return nullptr;
}

// What a sequence leaves: the marks, the open text, the armed tool, the zoom and the scroll.
struct End {
  std::string marks;
  std::string open_text;
  ToolType tool = ToolType::None;
  float zoom = 0;
  ImVec2 scroll;
  std::string str() const {
    std::ostringstream o;
    o << "marks {" << marks << "} open {" << open_text << "} tool " << int(tool) << " zoom " << zoom << " scroll ("
      << scroll.x << ", " << scroll.y << ")";
    return o.str();
  }
};

End end_of(Rig& r) {
  End e;
  auto& s = r.app().sidecar();
  std::ostringstream o;
  for (const auto& [id, t] : s.texts) o << "text '" << t.text << "' ";
  for (const auto& [id, b] : s.barres) o << "barre '" << b.label << "' ";
  o << s.strokes.size() << " strokes " << s.ligados.size() << " ligados";
  e.marks = o.str();
  if (r.m().text_place) e.open_text = r.m().text_buffer;
  e.tool = r.app().current_tool;
  e.zoom = r.app().zoom;
  if (ImGuiWindow* w = board_window()) e.scroll = w->Scroll;
  return e;
}

struct Row {
  const char* what;
  std::function<void(Rig&)> before;          // done slowly, before the hand
  std::function<Events(Rig&)> hand;          // the sequence, in the order the hand made it
  std::function<void(Rig&, const End&)> meant;
};

// Frames until nothing waits, and a few more for what a frame asks of the next.
void settle(Rig& r) {
  for (int i = 0; i < 64 && r.h.input().has_pending(); ++i) r.frame(1ms);
  r.frames(3);
}

End deliver(const Row& row, bool at_once) {
  Rig r;
  row.before(r);
  const Events events = row.hand(r);
  if (at_once) {
    for (const auto& e : events) e(r.h.input());
  } else {
    for (const auto& e : events) {
      e(r.h.input());
      r.frame();
    }
  }
  settle(r);
  const End e = end_of(r);
  SCOPED_TRACE(at_once ? "all at once" : "one event a frame");
  row.meant(r, e);
  return e;
}

// The Text tool armed on a page at rest; `at` is where the text goes.
constexpr PagePoint kTextAt{0.2f, 0.2f};

void arm(Rig& r, ToolType t) {
  r.app().current_tool = r.app().last_noted_tool = t;
  r.frames(2);
}

// A barre dragged slowly with the Barre tool from (0.3, 0.4) to (0.5, 0.4): its dial is up.
void open_barre_dial(Rig& r) {
  arm(r, ToolType::Barre);
  const ImVec2 a = r.at(0, 0.3f, 0.4f), b = r.at(0, 0.5f, 0.4f);
  r.move(a);
  r.h.button(0, true);
  r.frame();
  for (int i = 1; i <= 8; ++i) r.move(ImVec2(a.x + (b.x - a.x) * float(i) / 8, a.y));
  r.h.button(0, false);
  r.frames(3);
  ASSERT_TRUE(client::app::barre_dial_waits(r.app()));
}

// A page larger than the view both ways, scrolled to (100, 100).
void scrolled_board(Rig& r) {
  r.app().zoom = 2.0f;
  r.frames(3);
  ImGuiWindow* w = board_window();
  ASSERT_TRUE(w);
  ASSERT_GT(w->ScrollMax.x, 200);
  ASSERT_GT(w->ScrollMax.y, 200);
  ImGui::SetScrollX(w, 100);
  ImGui::SetScrollY(w, 100);
  r.frames(2);
  ASSERT_EQ(w->Scroll.x, 100);
  ASSERT_EQ(w->Scroll.y, 100);
}

ImVec2 mid_board(Rig& r) { return r.visible().GetCenter(); }

void no_marks(const End& e) { EXPECT_EQ(e.marks, "0 strokes 0 ligados"); }

const Row kRows[] = {
    {"a click with the Text tool, then letters and Enter",
     [](Rig& r) { arm(r, ToolType::Text); },
     [](Rig& r) {
       Events ev;
       const ImVec2 p = r.at(0, kTextAt.x, kTextAt.y);
       move(ev, p);
       button(ev, 0, true);
       button(ev, 0, false);
       type(ev, "lento assai");
       keystroke(ev, Key::Enter);
       return ev;
     },
     [](Rig&, const End& e) {
       EXPECT_EQ(e.marks, "text 'lento assai' 0 strokes 0 ligados");
       EXPECT_EQ(e.tool, ToolType::Text);
     }},
    {"a click with the Text tool, then letters (the editor still open)",
     [](Rig& r) { arm(r, ToolType::Text); },
     [](Rig& r) {
       Events ev;
       move(ev, r.at(0, kTextAt.x, kTextAt.y));
       button(ev, 0, true);
       button(ev, 0, false);
       type(ev, "la vp");
       return ev;
     },
     [](Rig&, const End& e) {
       EXPECT_EQ(e.open_text, "la vp");
       EXPECT_EQ(e.tool, ToolType::Text);
       no_marks(e);
     }},
    {"Enter in a text, then a tool letter",
     [](Rig& r) {
       arm(r, ToolType::Text);
       r.click(r.at(0, kTextAt.x, kTextAt.y));
       r.frames(2);
       for (const char c : std::string("dolce")) {
         r.h.press(Key(int('A') + (c - 'a')));
         r.h.type(std::string(1, c));
         r.h.release(Key(int('A') + (c - 'a')));
         r.frames(2);
       }
       ASSERT_EQ(r.m().text_buffer, "dolce");
     },
     [](Rig&) {
       Events ev;
       keystroke(ev, Key::Enter);
       keystroke(ev, Key::H, U'h');
       return ev;
     },
     [](Rig&, const End& e) {
       EXPECT_EQ(e.marks, "text 'dolce' 0 strokes 0 ligados");
       EXPECT_EQ(e.open_text, "");
       EXPECT_EQ(e.tool, ToolType::Highlighter);
     }},
    {"the barre dial up, Ligado armed, a click on its slice V",
     [](Rig& r) { open_barre_dial(r); },
     [](Rig& r) {
       Events ev;
       keystroke(ev, Key::L, U'l');
       const ImVec2 c = r.at(0, 0.3f, 0.4f);
       move(ev, ImVec2(c.x + 60, c.y));
       button(ev, 0, true);
       button(ev, 0, false);
       return ev;
     },
     [](Rig& r, const End& e) {
       EXPECT_EQ(e.marks, "barre 'C.V' 0 strokes 0 ligados");
       EXPECT_EQ(e.tool, ToolType::Ligado);
       EXPECT_FALSE(client::app::barre_dial_waits(r.app()));
     }},
    {"the barre dial up, the Pencil armed, a click on its slice V",
     [](Rig& r) { open_barre_dial(r); },
     [](Rig& r) {
       Events ev;
       keystroke(ev, Key::P, U'p');
       const ImVec2 c = r.at(0, 0.3f, 0.4f);
       move(ev, ImVec2(c.x + 60, c.y));
       button(ev, 0, true);
       button(ev, 0, false);
       return ev;
     },
     [](Rig&, const End& e) {
       EXPECT_EQ(e.marks, "barre 'C.V' 0 strokes 0 ligados");
       EXPECT_EQ(e.tool, ToolType::Pencil);
     }},
    {"a middle-button drag with the Pencil armed, past the top-left end and back",
     [](Rig& r) {
       scrolled_board(r);
       arm(r, ToolType::Pencil);
     },
     [](Rig& r) {
       Events ev;
       const ImVec2 p = mid_board(r);
       drag(ev, 2, p, {ImVec2(p.x + 80, p.y + 60), ImVec2(p.x + 250, p.y + 300), ImVec2(p.x - 150, p.y - 120)});
       return ev;
     },
     [](Rig&, const End& e) {
       EXPECT_EQ(e.scroll.x, 250);
       EXPECT_EQ(e.scroll.y, 220);
       EXPECT_EQ(e.tool, ToolType::Pencil);
       no_marks(e);
     }},
    {"a primary drag while Space is held, the Pencil armed",
     [](Rig& r) {
       scrolled_board(r);
       arm(r, ToolType::Pencil);
     },
     [](Rig& r) {
       Events ev;
       const ImVec2 p = mid_board(r);
       ev.push_back([](InputEvents& in) { in.key(Key::Space, true, {}); });
       ev.push_back([](InputEvents& in) { in.text(U' '); });
       drag(ev, 0, p, {ImVec2(p.x - 30, p.y - 20), ImVec2(p.x - 60, p.y - 40), ImVec2(p.x - 90, p.y - 70)});
       ev.push_back([](InputEvents& in) { in.key(Key::Space, false, {}); });
       return ev;
     },
     [](Rig&, const End& e) {
       EXPECT_EQ(e.scroll.x, 190);
       EXPECT_EQ(e.scroll.y, 170);
       EXPECT_EQ(e.tool, ToolType::Pencil);
       no_marks(e);
     }},
};

TEST(HandSequencesKeys, FastEqualsSlow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const End fast = deliver(row, true);
    const End slow = deliver(row, false);
    EXPECT_EQ(fast.str(), slow.str());
  }
}

// At an end of the zoom's range every zoom command leaves the zoom, its pause and the page render
// as they were: the keys, the wheel and the toolbar's buttons.
TEST(HandSequencesKeys, AZoomCommandAtTheZoomsEndDoesNothing) {
  struct Case {
    const char* what;
    float zoom;
    std::function<void(Rig&)> command;
  };
  const auto chord = [](Rig& r, Key k) {
    r.h.tap(k, {.ctrl = true});
  };
  const auto wheel = [](Rig& r, float dy) {
    r.h.press(Key::LeftControl, {.ctrl = true});
    r.h.scroll(dy, {.ctrl = true});
    r.h.release(Key::LeftControl, {.ctrl = true});
  };
  const auto bar_button = [](Rig& r, const char* label) {
    client::ui::toolbars::ItemLog log;
    client::ui::toolbars::set_item_log(&log);
    r.frame();
    client::ui::toolbars::set_item_log(nullptr);
    const auto* b = log.find(label);
    ASSERT_TRUE(b);
    r.click(b->rect.center());
  };
  const Case cases[] = {
      {"Ctrl+= at the top", 5.0f, [&](Rig& r) { chord(r, Key::Equal); }},
      {"Ctrl+- at the bottom", 0.25f, [&](Rig& r) { chord(r, Key::Minus); }},
      {"the wheel up at the top", 5.0f, [&](Rig& r) { wheel(r, 50); }},
      {"the wheel down at the bottom", 0.25f, [&](Rig& r) { wheel(r, -50); }},
      {"+ Zoom In at the top", 5.0f, [&](Rig& r) { bar_button(r, "+ Zoom In"); }},
      {"- Zoom Out at the bottom", 0.25f, [&](Rig& r) { bar_button(r, "- Zoom Out"); }},
      {"Ctrl+0 at 100 %", 1.0f, [&](Rig& r) { chord(r, Key::Num0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.app().zoom = c.zoom;
    r.frames(3);
    r.h.clock().advance(client::app::kZoomDebounce * 2);
    r.frames(2);
    ASSERT_FALSE(r.app().document.last_zoom_change) << "the pause of the set-up has not passed";
    c.command(r);
    settle(r);
    EXPECT_EQ(r.app().zoom, c.zoom);
    EXPECT_FALSE(r.app().document.last_zoom_change) << "the pause and the re-render started again";
  }
}

}  // namespace
}  // namespace hand_keys_test
