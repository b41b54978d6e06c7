/*
 * Turns numbers and state handed in by the caller into the board's decisions; nothing here draws.
 * What must last from frame to frame stays in the caller's variables, which the pad, peer-geometry
 * and sent-viewport functions update. For the room, decide_viewport_send compares this frame with
 * the values last sent, viewport_message packs the result, and remember_sent belongs with each
 * send so that the next comparison has the right base. The span sent is visible size over
 * displayed page size, the ratio followed_zoom turns back into a zoom.
 */
#include "client/ui/board/board_rules.h"

#include <algorithm>
#include <cmath>

#include "client/tools/piano_guide.h"
#include "client/tools/piano_interactive.h"

namespace client::ui::board {

using platform::gui::InputEvent;
using platform::gui::Key;
using shared::tools::SelectedKind;
using tools::ToolType;

float overlap_area(const Box& a, const Box& b) {
  const float w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
  const float h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  // Both sides are tested because two negative ones would multiply to a positive area: boxes 10
  // apart across and 20 apart down would give 200.
  return (w > 0 && h > 0) ? w * h : 0.0f;
}

float point_scale(float displayed_width, float width_pt) {
  const float q = displayed_width / width_pt;
  return (std::isfinite(q) && q > 0) ? q : 1.0f;
}

float keyboard_scroll_delta(std::span<const InputEvent> events, float visible_height) {
  int down = 0, up = 0, page_down = 0, page_up = 0;
  for (const InputEvent& e : events) {
    if (e.kind != InputEvent::Kind::Key || !e.down || e.consumed || e.mods != platform::gui::kNoMods) continue;
    switch (e.key) {
      case Key::Down: ++down; break;
      case Key::Up: ++up; break;
      case Key::PageDown: ++page_down; break;
      case Key::PageUp: ++page_up; break;
      default: break;
    }
  }
  // A line step is 12% of the view, held within 48 … 120: a height of 300 gives 48 instead of 36,
  // and 600 gives 72, with a page step of 510. Opposite keys cancel out.
  const float line = std::clamp(0.12f * visible_height, 48.0f, 120.0f);
  const float page = 0.85f * visible_height;
  return line * float(down - up) + page * float(page_down - page_up);
}

float clamp_scroll(float offset, float delta, float content_height, float visible_height) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow;
  // content shorter than the view pins the offset to 0.
  return std::clamp(offset + delta, 0.0f, std::max(content_height - visible_height, 0.0f));
}

bool jump_settled(const std::optional<std::pair<size_t, float>>& anchor, size_t page, float page_top, float visible_top,
                  bool is_best_page) {
  // The anchor holds the page's top from the previous try. If that moved less than half a point
  // although a scroll was asked for, the column is taken to be at its limit, as with a short last
  // page that cannot reach the top; without this test such a jump could stay pending.
  if (anchor && anchor->first == page && std::fabs(page_top - anchor->second) < 0.5f) return true;
  if (std::fabs(page_top - visible_top) <= 1.0f) return true;
  return visible_top >= page_top && is_best_page;
}

float take_scroll_pad(std::optional<float>& last_pad, float& applied, float new_pad) {
  // Compared with the pad kept, not the last one offered, so slow drift still gets through: from
  // 100, an offer of 101 is ignored and a following 102 is taken, a shift of 2 if 100 was applied.
  if (!last_pad || std::fabs(new_pad - *last_pad) > 1.5f) last_pad = new_pad;
  const float kept = *last_pad;
  if (std::fabs(kept - applied) > 0.5f) {
    const float shift = kept - applied;
    applied = kept;
    return shift;
  }
  return 0.0f;
}

std::optional<float> followed_zoom(float visible_width, std::optional<std::pair<float, float>> span,
                                   float page_width_pt) {
  if (!span) return std::nullopt;
  const float sx = span->first;
  if (!(visible_width > 0) || !(sx > 0) || !(page_width_pt > 0)) return std::nullopt;
  // With 1000 visible, a span of 1.25 and a page 400 points wide the zoom is 2, which makes this
  // view's own span 1.25 as well.
  const float z = visible_width / (sx * page_width_pt);
  if (!std::isfinite(z)) return std::nullopt;
  return std::clamp(z, 0.25f, 5.0f);
}

void promote_pending_viewer_geometry(app::PresenceState& p, std::optional<std::pair<float, float>>& last_offset,
                                     std::pair<float, float> offset) {
  // The first call has no earlier offset, so nothing counts as moved and only an empty current
  // value is filled.
  const bool moved = last_offset && (std::fabs(offset.first - last_offset->first) > 0.5f ||
                                     std::fabs(offset.second - last_offset->second) > 0.5f);
  // The exchange empties the pending slot, so a value is promoted once, and its from field moves
  // along to keep the two matched.
  if (p.pending_peer_span && (!p.peer_span || moved)) {
    p.peer_span = std::exchange(p.pending_peer_span, std::nullopt);
    p.peer_span_from = std::exchange(p.pending_peer_span_from, {});
  }
  if (p.pending_peer_screen_size && (!p.peer_screen_size || moved)) {
    p.peer_screen_size = std::exchange(p.pending_peer_screen_size, std::nullopt);
    p.peer_screen_from = std::exchange(p.pending_peer_screen_from, {});
  }
  last_offset = offset;
}

namespace {

template <class Map>
const typename Map::mapped_type* find(const Map& m, const std::string& id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

bool any_part(SelectedKind k, SelectedKind start, SelectedKind end, SelectedKind body) {
  return k == start || k == end || k == body;
}

}  // namespace

bool tool_owns(ToolType tool, const shared::tools::SelectedItem& hit, const sidecar::SidecarState& s) {
  using K = SelectedKind;
  const K k = hit.kind;
  switch (tool) {
    case ToolType::Text: return k == K::Text;
    case ToolType::Barre: return any_part(k, K::BarreStart, K::BarreEnd, K::Barre);
    case ToolType::Comment: return k == K::Comment;
    case ToolType::Mover: return true;
    case ToolType::Audio: return k == K::Audio;
    case ToolType::VemuStamp: return k == K::VemuStamp;
    case ToolType::LhFingering: return k == K::LhStamp;
    case ToolType::StringNumber: return k == K::StringStamp;
    case ToolType::Accidental: return k == K::AccidentalStamp;
    case ToolType::Ligado: return any_part(k, K::LigadoStart, K::LigadoEnd, K::Ligado) || k == K::LigadoHandle;
    case ToolType::Fretboard: return k == K::FretboardDiagram;
    case ToolType::Notation: return k == K::NotationStamp;
    case ToolType::MetricRuler: return any_part(k, K::MetricRulerStart, K::MetricRulerEnd, K::MetricRuler);
    case ToolType::ViolinBow:
    case ToolType::ViolinPosition:
    case ToolType::ViolinString:
    case ToolType::ViolinArticulation: {
      if (k != K::ViolinStamp) return false;
      const auto* r = find(s.violin_stamps, hit.id);
      if (!r) return false;
      const auto fam = static_cast<uint8_t>(shared::violin::family(r->symbol));
      // This needs the four tools numbered in a row from ViolinBow, in the same order as the
      // symbol families; reordering either enum would hand marks to the wrong tool.
      return fam == uint8_t(tool) - uint8_t(ToolType::ViolinBow);
    }
    case ToolType::ViolinShift:
    case ToolType::ViolinBowRuler: {
      if (!any_part(k, K::ViolinGuideStart, K::ViolinGuideEnd, K::ViolinGuide)) return false;
      const auto* r = find(s.violin_guides, hit.id);
      const auto want = tool == ToolType::ViolinShift ? shared::violin::ViolinGuideKind::Shift
                                                      : shared::violin::ViolinGuideKind::BowRuler;
      return r && r->kind == want;
    }
    case ToolType::ViolinFingerboard: return k == K::ViolinFingerboard;
    case ToolType::ViolinHarmonic: return k == K::ViolinHarmonic;
    case ToolType::PianoFingering:
    case ToolType::PianoPedal: {
      if (k != K::PianoStamp) return false;
      const auto* r = find(s.piano_stamps, hit.id);
      const auto want = tool == ToolType::PianoFingering ? shared::piano::PianoStampFamily::Fingering
                                                         : shared::piano::PianoStampFamily::Pedal;
      return r && shared::piano::family(r->symbol) == want;
    }
    case ToolType::PianoSubstitution:
    case ToolType::PianoPedalLine:
    case ToolType::PianoHands: {
      if (!any_part(k, K::PianoGuideStart, K::PianoGuideEnd, K::PianoGuide) && k != K::PianoGuideNotch) return false;
      const auto* r = find(s.piano_guides, hit.id);
      const auto want = tools::piano_guide::piano_guide_kind(uint8_t(tool));
      return r && want && r->kind == *want;
    }
    case ToolType::PianoTouch:
    case ToolType::PianoHarmony: {
      if (k != K::PianoMark) return false;
      const auto* r = find(s.piano_marks, hit.id);
      return r && tools::piano_interactive::owns(uint8_t(tool), *r);
    }
    case ToolType::PianoKeyboard: return k == K::PianoKeyboard;
    default: return false;  // 0 … 3, 14, 18 own nothing
  }
}

namespace {

bool differs(const std::optional<std::pair<float, float>>& a, const std::optional<std::pair<float, float>>& b,
             float by, bool strictly) {
  // A value that appears or disappears is a change; two absent ones are not, and past these tests
  // both can be dereferenced.
  if (a.has_value() != b.has_value()) return true;
  if (!a) return false;
  const float dx = std::fabs(a->first - b->first), dy = std::fabs(a->second - b->second);
  return strictly ? (dx > by || dy > by) : (dx >= by || dy >= by);
}

}  // namespace

std::optional<ViewportSend> decide_viewport_send(const ViewportFrame& f, const app::SentViewport& last) {
  ViewportSend s;
  s.page = f.page;
  s.broadcasting = f.broadcasting;
  s.board_size = {f.visible.w, f.visible.h};
  if (f.page_rect && f.page_rect->w > 0 && f.page_rect->h > 0) {
    const Box& r = *f.page_rect;
    const float sx = f.visible.w / r.w, sy = f.visible.h / r.h;
    if (std::isfinite(sx) && std::isfinite(sy)) s.span = std::pair{sx, sy};
    // The centre is the middle of the view as a fraction of the page: a view from 100, 800 high,
    // over a page from -100, 1200 high, gives (100 + 400 + 100) / 1200 = 0.5. Without broadcasting
    // it stays at the default, so panning within a page changes no centre.
    if (f.broadcasting) {
      const float cx = (f.visible.x + f.visible.w * 0.5f - r.x) / r.w;
      const float cy = (f.visible.y + f.visible.h * 0.5f - r.y) / r.h;
      if (std::isfinite(cx) && std::isfinite(cy)) s.center = {cx, cy};
    }
  }
  if (f.cursor) {
    s.cursor_page = f.cursor->first;
    s.cursor_pos = f.cursor->second;
  } else {
    // With no pointer on a page the cursor page falls back to the best page and the position stays
    // empty.
    s.cursor_page = f.page;
  }

  // This only lifts the 50 ms wait below; the later tests still decide.
  const bool structural = !last.board_size || std::fabs(s.board_size.first - last.board_size->first) > 1.0f ||
                          std::fabs(s.board_size.second - last.board_size->second) > 1.0f || !last.page ||
                          *last.page != s.page;
  const bool span_changed = differs(s.span, last.span, 0.002f, true);
  if (f.member_arrived) return s;  // the newcomer learns this view at once
  // A pointer that moves 30 ms after the last send waits, and goes out in the first frame past 50
  // ms if it still differs from what was sent.
  if (!structural && !span_changed && last.at && f.now - *last.at <= std::chrono::milliseconds(50)) return std::nullopt;

  const bool center_changed = !last.center || !last.page || *last.page != s.page ||
                              differs(std::optional(s.center), last.center, 0.005f, false);
  const bool cursor_changed = !last.cursor_sent || last.cursor_page != s.cursor_page ||
                              differs(s.cursor_pos, last.cursor_pos, 0.005f, false);
  const bool heartbeat = !last.at || f.now - *last.at > std::chrono::seconds(2);
  if (center_changed || cursor_changed || span_changed || heartbeat) return s;
  return std::nullopt;
}

void remember_sent(app::SentViewport& last, const ViewportSend& s, std::chrono::steady_clock::time_point now) {
  last.at = now;
  last.center = s.center;
  last.page = s.page;
  // Tells a view sent without a pointer from no view sent at all.
  last.cursor_sent = true;
  last.cursor_page = s.cursor_page;
  last.cursor_pos = s.cursor_pos;
  last.board_size = s.board_size;
  last.span = s.span;
}

shared::messages::ViewportUpdate viewport_message(const ViewportSend& s, const std::string& room_code,
                                                  const std::string& user) {
  shared::messages::ViewportUpdate m;
  m.room_code = room_code;
  m.user = user;
  // The pointer's page can differ from the page viewed, which goes out separately and only while
  // broadcasting.
  m.page_index = s.cursor_page;
  m.cursor_pos = s.cursor_pos;
  if (s.broadcasting) {
    m.viewport_page = s.page;
    m.viewport_center = s.center;
  }
  m.viewport_span = s.span;
  m.client_screen_width = s.board_size.first;
  m.client_screen_height = s.board_size.second;
  return m;
}

// The absolute sine repeats about every 0.31 s and the result stays within 0 … 150, so it fits an
// 8-bit alpha; t = 0.05 gives 71.
int search_pulse_alpha(double t) { return int(std::fabs(std::sin(10.0 * t)) * 150.0); }

}  // namespace client::ui::board
