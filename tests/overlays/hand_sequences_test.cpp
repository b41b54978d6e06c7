// A hand's sequences through the real input queue and the real frame, each delivered all at once,
// in bursts and one event a frame: every delivery ends in the same document, text, tool, zoom and
// scroll, and that end is the one the hand meant.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/actions/editor_commits.h"
#include "client/actions/frame_driver.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "rig.h"

namespace overlays_test {
namespace {

using platform::gui::InputEvent;
using Events = std::vector<InputEvent>;
constexpr Mods kShift{.shift = true};
constexpr Mods kCtrl{.ctrl = true};

// A hand's events in the order it makes them, as the window reports them.
struct Hand {
  Events ev;
  // Where the last move() left the pointer. button() stamps it on its event, so a press or release
  // lands there, and at (0, 0) if no move came first.
  ImVec2 at{0, 0};

  // The modifiers are what the window would report with this one event. They are not worked out
  // from earlier presses, so a chord has to pass them itself: Ctrl's press with {}, Z's press with
  // kCtrl, and Ctrl's own release still with kCtrl.
  Hand& key(Key k, bool down, Mods m = {}) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = k;
    e.down = down;
    e.mods = m;
    ev.push_back(e);
    return *this;
  }
  Hand& press(Key k, Mods m = {}) { return key(k, true, m); }
  Hand& release(Key k, Mods m = {}) { return key(k, false, m); }
  // A character is an event apart from its key's press, which is what lets a row place it before
  // or after other keys' events.
  Hand& type(char32_t c) {
    InputEvent e;
    e.kind = InputEvent::Kind::Text;
    e.ch = c;
    ev.push_back(e);
    return *this;
  }
  // A key's press, its character and its release.
  Hand& stroke(Key k, char32_t c) { return press(k).type(c).release(k); }
  Hand& move(ImVec2 p) {
    InputEvent e;
    e.kind = InputEvent::Kind::PointerMove;
    e.x = p.x;
    e.y = p.y;
    at = p;
    ev.push_back(e);
    return *this;
  }
  Hand& button(bool down, int b = 0) {
    InputEvent e;
    e.kind = InputEvent::Kind::PointerButton;
    e.button = b;
    e.down = down;
    e.x = at.x;
    e.y = at.y;
    ev.push_back(e);
    return *this;
  }
  // The pointer to `to` in `n` equal steps (whole points).
  Hand& glide(ImVec2 to, int n) {
    // Copied because move() overwrites `at`. Each step is rounded from this fixed start, so
    // rounding errors don't add up and the step i == n is `to` itself, rounded: 20 points left in
    // 5 steps gives -4, -8, -12, -16, -20.
    const ImVec2 from = at;
    for (int i = 1; i <= n; ++i)
      move(ImVec2(std::round(from.x + (to.x - from.x) * float(i) / float(n)),
                  std::round(from.y + (to.y - from.y) * float(i) / float(n))));
    return *this;
  }
  // A press at `from`, a drag to `to` in `n` moves, the release there.
  Hand& drag(ImVec2 from, ImVec2 to, int n) { return move(from).button(true).glide(to, n).button(false); }
  Hand& focus_lost() {
    InputEvent e;
    e.kind = InputEvent::Kind::FocusLost;
    ev.push_back(e);
    return *this;
  }
};

// Pointer events go out on whole points. Setups, events and checks apply the same rounding, so
// each can work out the same position again without passing it on.
ImVec2 whole(ImVec2 p) { return ImVec2(std::round(p.x), std::round(p.y)); }

ImGuiWindow* board_window() {
  // ImGui builds a child window's name from its parent's name and an id, so the board is found by
  // a part of its name. The result is null when no active window has that part.
  for (ImGuiWindow* w : GImGui->Windows)
    if (w->Active && std::string_view(w->Name).find("board_scroll") != std::string_view::npos) return w;
  return nullptr;
}

// The document as the marks stand (ids and authors aside), in an order of its own.
std::string document(Rig& r) {
  std::vector<std::string> lines;
  char buf[96];
  // Points are fractions of the page. Five decimals hide float noise yet still show a shift of
  // about a hundredth of a point on a page 1000 points wide.
  for (const auto& [id, s] : r.app().sidecar().strokes) {
    std::string l = "stroke p" + std::to_string(s.page_index);
    for (const auto& p : s.points) {
      std::snprintf(buf, sizeof buf, " %.5f,%.5f", p.x, p.y);
      l += buf;
    }
    lines.push_back(l);
  }
  for (const auto& [id, t] : r.app().sidecar().texts) {
    // The text itself is appended outside `buf`, so its length is not bound by the 96 bytes.
    std::snprintf(buf, sizeof buf, "text p%u %.5f,%.5f ", unsigned(t.page_index), t.pos.x, t.pos.y);
    lines.push_back(buf + t.text);
  }
  // These three kinds enter the comparison by their count alone. A row that cares about their
  // contents has to look at them in its own check, as barre_labelled_alone does with the label.
  const auto& sc = r.app().sidecar();
  std::snprintf(buf, sizeof buf, "ligados %zu barres %zu comments %zu", sc.ligados.size(), sc.barres.size(),
                sc.comments.size());
  lines.push_back(buf);
  // Sorting takes out the containers' iteration order, so two documents with the same marks give
  // the same string whatever ids the marks got.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// What a delivery ends in.
struct End {
  std::string doc, text;
  ToolType tool{};
  float zoom = 0;
  ImVec2 scroll{0, 0};
  // Zoom and scroll are compared exactly, without a tolerance: the deliveries have to arrive at
  // the same floats, not merely close ones.
  bool operator==(const End& o) const {
    return doc == o.doc && text == o.text && tool == o.tool && zoom == o.zoom && scroll.x == o.scroll.x &&
           scroll.y == o.scroll.y;
  }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in End's namespace.
// Without it a failed comparison would print End as raw bytes.
void PrintTo(const End& e, std::ostream* os) {
  *os << "{doc:\n" << e.doc << " text \"" << e.text << "\" tool " << int(e.tool) << " zoom " << e.zoom << " scroll "
      << e.scroll.x << "," << e.scroll.y << "}";
}

End end_of(Rig& r) {
  End e;
  e.doc = document(r);
  e.text = r.m().text_buffer;
  e.tool = r.app().current_tool;
  e.zoom = r.app().zoom;
  // With no board on screen the scroll stays at (0, 0).
  if (ImGuiWindow* w = board_window()) e.scroll = w->Scroll;
  return e;
}

// Frames until no event waits, and a few more for what they open or close.
void settle(Rig& r) {
  // A frame may leave events in the queue, so one frame after the last push is not enough. The
  // limit of 400 keeps a queue that never empties from hanging the test; the row's check then runs
  // on whatever state was reached.
  for (int i = 0; i < 400 && r.h.input().has_pending(); ++i) r.frame();
  r.frames(4);
}

// A row: what is there before the hand, what the hand does, and the end it meant.
struct Row {
  // deliver() calls the three functions in this order on one fresh Rig. The events are made after
  // the setup, against the live Rig, because the positions they aim at depend on the layout. The
  // check runs for each delivery, so it must hold for the fast ones as well as the slow one.
  const char* name;
  std::function<void(Rig&)> setup;
  std::function<Events(Rig&)> events;
  std::function<void(Rig&)> check;
};

// A text mark opened with the Text tool, `typed` in it.
std::function<void(Rig&)> text_open(std::string typed) {
  return [typed](Rig& r) {
    r.app().current_tool = r.app().last_noted_tool = ToolType::Text;
    // The editor is opened by setting its place, not by a click, so these rows test the typing
    // alone. The click that opens it has rows of its own.
    r.m().text_place = client::app::PagePlace{0, {0.25f, 0.5f}};
    r.frames(3);
    r.h.type(typed);
    settle(r);
    ASSERT_EQ(r.m().text_buffer, typed);
  };
}
std::function<void(Rig&)> text_is(std::string meant) {
  return [meant](Rig& r) {
    EXPECT_TRUE(r.m().text_place.has_value());
    EXPECT_EQ(r.m().text_buffer, meant);
    EXPECT_EQ(r.app().current_tool, ToolType::Text);
  };
}

// The stroke's points on screen.
std::vector<ImVec2> on_screen(Rig& r, const shared::model::StrokeData& s) {
  // Uses the page's rectangle as it is now, so the result matches the hand's positions only while
  // zoom and scroll are what they were when the events were made.
  const ImRect p = r.page(s.page_index);
  std::vector<ImVec2> out;
  for (const auto& q : s.points) out.push_back(ImVec2(p.Min.x + q.x * p.GetWidth(), p.Min.y + q.y * p.GetHeight()));
  return out;
}

// The pen's arc: a half circle of radius 60 over `c`, from its left end to its right end.
constexpr float kArcRadius = 60;
ImVec2 arc_centre(Rig& r) { return whole(r.at(0, 0.4f, 0.3f)); }
ImVec2 arc_point(ImVec2 c, int i, int n) {
  // The angle runs from pi down to 0, and y is subtracted because the screen's y grows downwards.
  // With n = 40, i = 0 gives (c.x - 60, c.y), i = 20 the top (c.x, c.y - 60) and i = 40 gives (c.x
  // + 60, c.y).
  const float t = 3.14159265f * (1.0f - float(i) / float(n));
  return whole(ImVec2(c.x + kArcRadius * std::cos(t), c.y - kArcRadius * std::sin(t)));
}

// The Mover's stroke: drawn slowly from a to b.
ImVec2 flick_from(Rig& r) { return whole(r.at(0, 0.3f, 0.2f)); }
const ImVec2 kFlick{80, 40};

const client::ui::toolbars::ItemRecord* toolbar_item(Rig& r, client::ui::toolbars::ItemLog& log, const char* name) {
  // The log fills while a frame is drawn with it set, hence the frame in between. It is unset
  // before returning so that later frames don't write to a log the caller has let go. The caller
  // owns the log and must keep it while it uses the returned record, which is null if no such item
  // was drawn.
  client::ui::toolbars::set_item_log(&log);
  r.frame();
  client::ui::toolbars::set_item_log(nullptr);
  return log.find(name);
}

// The Auto Page Turn page's slider, scrolled into the window; the "Custom:" label before it.
const client::theme::RecordedShape* custom_label(Rig& r) {
  // The comparison leaves out a longer text that merely contains the label. The shape belongs to
  // the last drawn frame, so callers ask again after each frame instead of keeping the pointer.
  for (const auto* s : r.h.texts("Custom:"))
    if (s->text == "Custom:") return s;
  return nullptr;
}
float slider_x(const client::theme::RecordedShape& label, int v) {
  // The handle's centre runs from left + 7.2 at value 5 to left + 132.8 at value 100, about 1.32
  // points per percent. Value 30 lies 40.3 points from `left` and value 50 lies 66.7. Rounding to
  // whole points moves x by at most 0.5, under half a percent's step, so the nearest percent is
  // still the one asked for.
  const float left = label.rect.max.x + 10, radius = 18 / 2.5f;
  return std::round(left + radius + (140 - 2 * radius) * float(v - 5) / 95.0f);
}
// A fraction, not a percent: 0.3 stands for the slider's 30.
float& scroll_share(Rig& r) { return r.app().history().config.hands_free.config.mapping.scroll_percent; }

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
// Ligado or the Pencil armed by its letter, then a click on the barre dial's slice V.
std::function<Events(Rig&)> letter_then_dial_click(Key k, char32_t c) {
  return [k, c](Rig& r) {
    // The start of the barre that open_barre_dial dragged. The click goes 60 points to the right
    // of it, where the dial has its slice V.
    const ImVec2 at = whole(r.at(0, 0.3f, 0.4f));
    return Hand{}.stroke(k, c).move(ImVec2(at.x + 60, at.y)).button(true).button(false).ev;
  };
}
std::function<void(Rig&)> barre_labelled_alone(ToolType armed) {
  return [armed](Rig& r) {
    const auto& sc = r.app().sidecar();
    // One barre, no stroke and no ligado mean that the click went to the dial and not to the newly
    // armed tool. The tool check shows that the letter still worked while the dial was up.
    ASSERT_EQ(sc.barres.size(), 1u);
    EXPECT_EQ(sc.barres.begin()->second.label, "C.V");
    EXPECT_TRUE(sc.strokes.empty());
    EXPECT_TRUE(sc.ligados.empty());
    EXPECT_EQ(r.app().current_tool, armed);
    EXPECT_FALSE(client::app::barre_dial_waits(r.app()));
  };
}

// A page larger than the view both ways, scrolled to (100, 100), the Pencil armed.
void scrolled_board(Rig& r) {
  // At this zoom the page overflows the view both ways. The range of more than 200 asserted below
  // leaves room to pan either way from (100, 100).
  r.app().zoom = 2.0f;
  r.frames(3);
  ImGuiWindow* w = board_window();
  ASSERT_TRUE(w);
  ASSERT_GT(w->ScrollMax.x, 200);
  ASSERT_GT(w->ScrollMax.y, 200);
  // ImGui applies a scroll request when the window next begins, so the frames must run before the
  // offset can be read back.
  ImGui::SetScrollX(w, 100);
  ImGui::SetScrollY(w, 100);
  r.frames(2);
  ASSERT_EQ(w->Scroll.x, 100);
  ASSERT_EQ(w->Scroll.y, 100);
  arm(r, ToolType::Pencil);
}
std::function<void(Rig&)> panned_to(float x, float y) {
  return [x, y](Rig& r) {
    ImGuiWindow* w = board_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Scroll.x, x);
    EXPECT_EQ(w->Scroll.y, y);
    EXPECT_EQ(r.app().current_tool, ToolType::Pencil);
    // The Pencil is armed during the drag, so a stroke here would mean that the pan also drew.
    EXPECT_TRUE(r.app().sidecar().strokes.empty());
  };
}
Hand& type_word(Hand& h, std::string_view word) {
  // Works for lower-case letters and the space alone: a letter's key is its offset from 'a' added
  // to 'A', so 'l' becomes Key::L. Another character would give a key that doesn't match its text.
  for (const char c : word) h.stroke(c == ' ' ? Key::Space : Key(int('A') + (c - 'a')), char32_t(c));
  return h;
}

const std::vector<Row>& rows() {
  // A static inside the function is built at the first call, so the table is ready when the
  // suite's instantiation below asks for its size. Its functions capture by value or not at all,
  // since they outlive the calls that made them.
  static const std::vector<Row> table = {
      {"BackSpace overlapped by x", text_open("dolce"),
       [](Rig&) {
         // x goes down before BackSpace is up. In the hand's order "dolce" becomes "dolc", then
         // "dolcx"; if the character were taken ahead of the key, BackSpace would delete the x and
         // leave "dolce".
         return Hand{}.press(Key::Backspace).press(Key::X).type('x').release(Key::Backspace).release(Key::X).ev;
       },
       text_is("dolcx")},
      {"Left overlapped by x", text_open("abc"),
       [](Rig&) { return Hand{}.press(Key::Left).press(Key::X).type('x').release(Key::Left).release(Key::X).ev; },
       text_is("abxc")},
      {"BackSpace overlapped by Left, then x", text_open("dolce"),
       [](Rig&) {
         // BackSpace gives "dolc", Left puts the caret before the c, and x goes in there. Swapping
         // the first two keys would delete the l instead.
         return Hand{}.press(Key::Backspace).press(Key::Left).release(Key::Backspace).release(Key::Left).stroke(Key::X, 'x').ev;
       },
       text_is("dolxc")},
      {"Shift+Enter overlapped by p", text_open("d"),
       [](Rig&) {
         // Shift is up again before p, and in a fast delivery before the frame ends. Enter has to
         // be judged by the Shift it was pressed with, because a plain Enter commits the text and
         // closes the editor.
         return Hand{}
             .press(Key::LeftShift)
             .press(Key::Enter, kShift)
             .release(Key::LeftShift, kShift)
             .press(Key::P)
             .type('p')
             .release(Key::Enter)
             .release(Key::P)
             .stroke(Key::A, 'a')
             .ev;
       },
       text_is("d\npa")},
      {"a fast pen stroke along an arc",
       [](Rig& r) { r.app().current_tool = r.app().last_noted_tool = ToolType::Pencil; },
       [](Rig& r) {
         const ImVec2 c = arc_centre(r);
         Hand hand;
         hand.move(arc_point(c, 0, 40)).button(true);
         for (int i = 1; i <= 40; ++i) hand.move(arc_point(c, i, 40));
         return hand.button(false).ev;
       },
       [](Rig& r) {
         const auto& strokes = r.app().sidecar().strokes;
         ASSERT_EQ(strokes.size(), 1u);
         const auto pts = on_screen(r, strokes.begin()->second);
         // The hand reports 41 positions. A frame that kept just the newest pointer position would
         // leave little more than the two ends.
         ASSERT_GE(pts.size(), 20u) << "the arc became a line";
         const ImVec2 c = arc_centre(r), first = arc_point(c, 0, 40), last = arc_point(c, 40, 40);
         EXPECT_NEAR(pts.front().x, first.x, 0.01f);
         EXPECT_NEAR(pts.front().y, first.y, 0.01f);
         EXPECT_NEAR(pts.back().x, last.x, 0.01f) << "the stroke ends short of the release";
         EXPECT_NEAR(pts.back().y, last.y, 0.01f);
         // Rounding to whole points can move a position by up to 0.71 from the true circle, which
         // the tolerance of 1 allows for.
         for (const ImVec2& p : pts) EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), kArcRadius, 1.0f);
       }},
      {"a Mover flick of a stroke",
       [](Rig& r) {
         r.app().current_tool = r.app().last_noted_tool = ToolType::Pencil;
         const ImVec2 a = flick_from(r);
         r.move(a);
         r.h.button(0, true);
         r.frame();
         for (int i = 1; i <= 10; ++i) r.move(ImVec2(a.x + 6.0f * float(i), a.y));
         r.h.button(0, false);
         r.frames(2);
         ASSERT_EQ(r.app().sidecar().strokes.size(), 1u);
         r.app().current_tool = r.app().last_noted_tool = ToolType::Mover;
         // The selection is cleared and the pointer parked away from the stroke, so the flick has
         // to pick the stroke up by its own press.
         r.app().selection.reset();
         r.move(ImVec2(a.x + 200, a.y + 200));
       },
       [](Rig& r) {
         // The press is on the middle of the 60-point stroke. The move after the release goes 300
         // points further: the stroke must stay where it was let go, even when that move arrives
         // in the same frame as the release.
         const ImVec2 a = flick_from(r), on(a.x + 30, a.y);
         return Hand{}.drag(on, ImVec2(on.x + kFlick.x, on.y + kFlick.y), 6).move(ImVec2(on.x + 300, on.y + 300)).ev;
       },
       [](Rig& r) {
         const auto& strokes = r.app().sidecar().strokes;
         ASSERT_EQ(strokes.size(), 1u);
         const auto pts = on_screen(r, strokes.begin()->second);
         const ImVec2 a = flick_from(r);
         EXPECT_NEAR(pts.front().x, a.x + kFlick.x, 0.05f);
         EXPECT_NEAR(pts.front().y, a.y + kFlick.y, 0.05f);
         EXPECT_NEAR(pts.back().x, a.x + 60 + kFlick.x, 0.05f);
       }},
      {"a scroll-bar drag of 180 points", [](Rig&) {},
       [](Rig&) {
         ImGuiWindow* w = board_window();
         const ImRect bar = ImGui::GetWindowScrollbarRect(w, ImGuiAxis_Y);
         const ImVec2 on = whole(ImVec2(bar.GetCenter().x, bar.Min.y + 8));
         return Hand{}.drag(on, ImVec2(on.x, on.y + 180), 12).ev;
       },
       [](Rig& r) {
         // The grab runs the bar's length less its own over the whole scroll.
         ImGuiWindow* w = board_window();
         ASSERT_TRUE(w);
         const ImRect bar = ImGui::GetWindowScrollbarRect(w, ImGuiAxis_Y);
         const float track = bar.GetHeight() - 6;
         const float avail = w->InnerRect.GetHeight(), content = w->ContentSize.y + w->WindowPadding.y * 2;
         // The grab is the visible share of the track, held between the style's minimum and the
         // whole track. For example, a track of 600 with 600 of 1200 points visible has a grab of
         // 300 and a scroll range of 600, so a drag of 180 scrolls 180 * 600 / 300 = 360.
         const float grab = ImClamp(track * avail / ImMax(content, avail), GImGui->Style.GrabMinSize, track);
         EXPECT_NEAR(w->Scroll.y, 180 * w->ScrollMax.y / (track - grab), 1.0f);
         EXPECT_TRUE(r.app().sidecar().strokes.empty());
       }},
      {"a zoom-field drag of 20 points left",
       [](Rig& r) {
         r.app().zoom = 2.0f;
         r.frames(3);
       },
       [](Rig& r) {
         client::ui::toolbars::ItemLog log;
         const auto* field = toolbar_item(r, log, "zoom percent");
         // ASSERT_TRUE needs a function that returns void, so this one expects and then returns no
         // events; the row's check still runs.
         EXPECT_TRUE(field);
         if (!field) return Events{};
         const ImVec2 on = whole(field->rect.center());
         return Hand{}.drag(on, ImVec2(on.x - 20, on.y), 5).ev;
       },
       [](Rig& r) { EXPECT_FLOAT_EQ(r.app().zoom, 1.0f); }},
      {"the Auto Page Turn slider dragged from 30 % to 50 %",
       [](Rig& r) {
         client::app::open_preferences(r.app());
         r.frames(2);
         // Puts the pointer over the page so that the wheel scrolls it. The loop stops once the
         // label lies between y 205 and 635, clear of the window's ends, and gives up after 80
         // steps.
         r.h.pointer(900, 400);
         r.frame();
         for (int i = 0; i < 80; ++i) {
           const auto* s = custom_label(r);
           if (s && s->rect.min.y > 205 && s->rect.max.y < 635) break;
           r.h.scroll(-20);
           r.frame();
         }
         ASSERT_TRUE(custom_label(r));
         // The drag starts where the handle stands at 30 %, so the share has to be that before the
         // hand begins.
         ASSERT_FLOAT_EQ(scroll_share(r), 0.3f);
       },
       [](Rig& r) {
         const auto* l = custom_label(r);
         EXPECT_TRUE(l);
         if (!l) return Events{};
         const float y = std::round(l->rect.center().y);
         return Hand{}.drag(ImVec2(slider_x(*l, 30), y), ImVec2(slider_x(*l, 50), y), 5).ev;
       },
       [](Rig& r) { EXPECT_FLOAT_EQ(scroll_share(r), 0.5f); }},
      {"ten Ctrl+Z chords, Ctrl up before Z",
       [](Rig& r) {
         r.app().current_tool = r.app().last_noted_tool = ToolType::Pencil;
         // Ten separate clicks, from 0.1 to 0.55 across the page, each leaving one stroke. The 700
         // ms between them keeps them apart in time.
         for (int i = 0; i < 10; ++i) {
           r.click(whole(r.at(0, 0.1f + 0.05f * float(i), 0.3f)));
           r.frame(700ms);
         }
         ASSERT_EQ(r.app().sidecar().strokes.size(), 10u);
         // Puts the Pencil away, so the strokes counted at the end can change through undo alone.
         r.app().current_tool = r.app().last_noted_tool = ToolType::None;
         r.frame();
       },
       [](Rig&) {
         // Forty events, ten of them presses of the same key. Each press must undo once: taking
         // several presses in one frame as a single one would leave strokes behind. Z's press
         // carries Ctrl although Ctrl goes up before Z does.
         Hand hand;
         for (int i = 0; i < 10; ++i)
           hand.press(Key::LeftControl, {}).press(Key::Z, kCtrl).release(Key::LeftControl, kCtrl).release(Key::Z, {});
         return hand.ev;
       },
       [](Rig& r) { EXPECT_EQ(r.app().sidecar().strokes.size(), 0u); }},
      {"two BackSpace taps queued before a focus loss", text_open("dolce"),
       [](Rig&) {
         // The key presses came before the focus loss, so both must still count: "dolce" loses two
         // letters. Dropping the queue at the loss would leave "dolce" or "dolc".
         return Hand{}.press(Key::Backspace).release(Key::Backspace).press(Key::Backspace).release(Key::Backspace).focus_lost().ev;
       },
       text_is("dol")},
      {"a click with the Text tool, then letters and Enter", [](Rig& r) { arm(r, ToolType::Text); },
       [](Rig& r) {
         // The click and the letters may arrive in one frame, before the editor has been drawn.
         // The first letter, l, arms Ligado when no text is open, so the letters have to wait
         // until the click has opened the editor.
         Hand h;
         h.move(whole(r.at(0, 0.2f, 0.2f))).button(true).button(false);
         return type_word(h, "lento assai").press(Key::Enter).release(Key::Enter).ev;
       },
       [](Rig& r) {
         const auto& texts = r.app().sidecar().texts;
         ASSERT_EQ(texts.size(), 1u);
         EXPECT_EQ(texts.begin()->second.text, "lento assai");
         EXPECT_FALSE(r.m().text_place.has_value());
         EXPECT_EQ(r.app().current_tool, ToolType::Text);
       }},
      {"a click with the Text tool, then letters, the editor left open", [](Rig& r) { arm(r, ToolType::Text); },
       [](Rig& r) {
         Hand h;
         h.move(whole(r.at(0, 0.2f, 0.2f))).button(true).button(false);
         return type_word(h, "la vp").ev;
       },
       [](Rig& r) {
         // Also checks that the tool is still Text: l and p would have armed Ligado and the Pencil
         // had they been taken as shortcuts.
         text_is("la vp")(r);
         EXPECT_TRUE(r.app().sidecar().texts.empty());
         EXPECT_TRUE(r.app().sidecar().strokes.empty());
       }},
      {"Enter in a text, then a tool letter", text_open("dolce"),
       [](Rig&) { return Hand{}.press(Key::Enter).release(Key::Enter).stroke(Key::H, 'h').ev; },
       [](Rig& r) {
         const auto& texts = r.app().sidecar().texts;
         ASSERT_EQ(texts.size(), 1u);
         // Enter has to commit before h is looked at. Otherwise the text would read "dolceh", or h
         // would not reach the shortcuts and the Highlighter would not be armed.
         EXPECT_EQ(texts.begin()->second.text, "dolce");
         EXPECT_FALSE(r.m().text_place.has_value());
         EXPECT_EQ(r.app().current_tool, ToolType::Highlighter);
       }},
      {"the barre dial up, Ligado armed, a click on its slice V", open_barre_dial,
       letter_then_dial_click(Key::L, 'l'), barre_labelled_alone(ToolType::Ligado)},
      {"the barre dial up, the Pencil armed, a click on its slice V", open_barre_dial,
       letter_then_dial_click(Key::P, 'p'), barre_labelled_alone(ToolType::Pencil)},
      {"a middle-button drag, past the top-left end and back", scrolled_board,
       [](Rig& r) {
         // The scroll is the offset at the press less the pointer's whole travel, clamped. From
         // (100, 100) the moves give (20, 40), then (0, 0) at the end of the range, then (250,
         // 220). Adding each move to the clamped offset would end at (400, 420) instead, and would
         // depend on how many moves a frame takes in.
         const ImVec2 p = whole(r.visible().GetCenter());
         return Hand{}
             .move(p)
             .button(true, 2)
             .move(ImVec2(p.x + 80, p.y + 60))
             .move(ImVec2(p.x + 250, p.y + 300))
             .move(ImVec2(p.x - 150, p.y - 120))
             .button(false, 2)
             .ev;
       },
       panned_to(250, 220)},
      {"a primary drag while Space is held", scrolled_board,
       [](Rig& r) {
         const ImVec2 p = whole(r.visible().GetCenter());
         Hand h;
         // Space also sends its character, as a real key does. The last move is 90 left and 70 up
         // of the press, so (100, 100) becomes (190, 170).
         h.press(Key::Space).type(' ').move(p).button(true);
         h.move(ImVec2(p.x - 30, p.y - 20)).move(ImVec2(p.x - 60, p.y - 40)).move(ImVec2(p.x - 90, p.y - 70));
         return h.button(false).release(Key::Space).ev;
       },
       panned_to(190, 170)},
  };
  return table;
}

enum class Delivery { AllAtOnce, InBursts, OneAFrame };
const char* name(Delivery d) {
  switch (d) {
    case Delivery::AllAtOnce: return "all at once";
    case Delivery::InBursts: return "in bursts of five";
    default: return "one event a frame";
  }
}

// The row's setup, its events in the delivery's portions a frame, and the frames after.
End deliver(const Row& row, Delivery d) {
  // A Rig for each delivery, so nothing one leaves behind reaches the next.
  Rig r;
  // A failed ASSERT in the setup returns from the setup alone; the events and the check still run
  // after it.
  row.setup(r);
  settle(r);
  const Events ev = row.events(r);
  // With 12 events, bursts of five go out as 5, 5 and 2. An empty list gives a portion of 0 when
  // all go at once, but then the loop doesn't start.
  const size_t portion = d == Delivery::AllAtOnce ? ev.size() : d == Delivery::InBursts ? 5 : 1;
  for (size_t i = 0; i < ev.size(); i += portion) {
    for (size_t j = i; j < std::min(ev.size(), i + portion); ++j) r.h.input().push(ev[j]);
    r.frame();
  }
  settle(r);
  // The check comes before end_of(), so a delivery is held to the end the hand meant as well as to
  // the other deliveries' end.
  row.check(r);
  return end_of(r);
}

class HandSequences : public ::testing::TestWithParam<size_t> {};

TEST_P(HandSequences, FastEndsWhereSlowEnds) {
  const Row& row = rows()[GetParam()];
  // The slow delivery is the reference for the other two. It runs in a lambda so that its trace
  // message is gone before theirs are added.
  const End slow = [&] {
    SCOPED_TRACE(name(Delivery::OneAFrame));
    return deliver(row, Delivery::OneAFrame);
  }();
  for (Delivery d : {Delivery::AllAtOnce, Delivery::InBursts}) {
    SCOPED_TRACE(name(d));
    EXPECT_EQ(deliver(row, d), slow);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HandSequences, ::testing::Range<size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string n;
                           // GoogleTest accepts letters, digits and underscores in a parameter's
                           // name, and the names must differ. Two rows whose names differ in
                           // punctuation alone would clash. The cast is needed because isalnum is
                           // undefined for a negative char.
                           for (const char c : std::string(rows()[info.param].name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

// At an end of the zoom's range every zoom command leaves the zoom, its pause and the page render
// as they were: the keys, the wheel and the toolbar's buttons.
TEST(HandSequences, AZoomCommandAtTheZoomsEndDoesNothing) {
  struct Case {
    const char* what;
    float zoom;
    std::function<void(Rig&)> command;
  };
  const auto chord = [](Rig& r, Key k) {
    r.h.tap(k, {.ctrl = true});
  };
  const auto wheel = [](Rig& r, float dy) {
    // Ctrl is held as a key and also given with the wheel event, as a real window reports it.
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
  // 5.0 and 0.25 are the two ends of the range. Ctrl+0 is here for the same reason without being
  // at an end: it asks for the zoom that is already set.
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
    // Setting the zoom starts a pause of its own. The clock goes past it and the frames let it
    // end; otherwise last_zoom_change would already be set and the check after the command would
    // prove nothing.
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
}  // namespace overlays_test
