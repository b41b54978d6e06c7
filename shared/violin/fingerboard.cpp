/*
 * Builds, edits, hit-tests and draws fingerboard diagrams of four strings with slots 0 to 7.
 * Presets and taps change a record's dots, and the half-step brackets are then derived again from
 * dots in neighbouring slots. Drawing does not trust the record: it passes through clean, which
 * leaves sorted, unique and in-range values in fixed arrays. The layout and nearest_cell share
 * string_x and dot_y, so a tap finds the drawn cell as long as both get the same origin and scale.
 */
#include "shared/violin/fingerboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "shared/violin/layout_builder.h"

namespace shared::violin {

namespace {

using LP = tools::Point;

// One hand shape: slots holds the slots of fingers 1 to 4 in that order, and open adds a slot 0
// dot to each string.
struct PresetRow {
  std::string_view label;
  std::string_view chip;
  uint8_t window;
  bool open;
  std::array<uint8_t, 4> slots;
};

// The enum value is the row index, so the rows must stay in the order of the enum's values.
constexpr std::array<PresetRow, 6> kPresets = {{
    {"1st Pos \u00B7 High 2", "1st Hi 2", 1, true, {2, 4, 5, 7}},
    {"1st Pos \u00B7 Low 2", "1st Lo 2", 1, true, {2, 3, 5, 7}},
    {"1st Pos \u00B7 Low 1", "1st Lo 1", 1, true, {1, 3, 5, 7}},
    {"1st Pos \u00B7 High 3", "1st Hi 3", 1, true, {2, 4, 6, 7}},
    {"3rd Pos", "3rd Pos", 3, false, {2, 4, 5, 7}},
    {"5th Pos", "5th Pos", 5, false, {2, 3, 5, 7}},
}};

// The remainder keeps an out-of-range enum value inside the table: 7 reads row 1.
const PresetRow& row(FingerboardPreset p) { return kPresets[static_cast<size_t>(p) % kPresets.size()]; }

// Must stay ascending, because next_scale takes the first step larger than the current scale.
constexpr std::array<float, 5> kScaleSteps = {0.6f, 0.8f, 1.0f, 1.2f, 1.5f};
constexpr std::array<std::string_view, 4> kStringNames = {"G", "D", "A", "E"};
constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const model::Color kSlotLine{128, 128, 128, 110};

// A sanitised copy of the parts the layout draws, without copying the record's texts.
struct Clean {
  // The sizes are hard limits that clean relies on: slots 0 to 7 give at most 8 unique dots per
  // string, and their 7 neighbouring pairs on 4 strings give at most 28 brackets.
  std::array<std::array<FingerboardDot, 8>, 4> dots{};
  std::array<uint8_t, 4> count{};
  std::array<HalfStepBracket, 28> brackets{};
  size_t bracket_count = 0;
  uint8_t window = 1;
  float scale = 1.0f;
};

// Looks only at adjacent entries, so the dots of the string must already be sorted and unique.
bool is_auto_bracket(const Clean& c, HalfStepBracket b) {
  if (b.string > 3) return false;
  const auto& d = c.dots[b.string];
  // Written as i + 1 < count because count - 1 would wrap around for a string without dots.
  for (size_t i = 0; i + 1 < c.count[b.string]; ++i)
    if (d[i].slot == b.lower_slot && d[i + 1].slot == static_cast<uint8_t>(d[i].slot + 1)) return true;
  return false;
}

// Dots come first, since each bracket is then checked against the cleaned dots and dropped when no
// half step supports it.
Clean clean(const ViolinFingerboardData& data) {
  Clean c;
  for (size_t i = 0; i < 4; ++i) {
    auto& out = c.dots[i];
    uint8_t& n = c.count[i];
    for (FingerboardDot d : data.string_dots[i]) {
      if (d.slot > 7) continue;
      // The first dot of a slot wins; skipping later ones also keeps n within the 8 places of the
      // array.
      if (std::any_of(out.begin(), out.begin() + n, [&](const FingerboardDot& e) { return e.slot == d.slot; }))
        continue;
      // An open string has finger 0 and any other dot a finger from 1 to 4, so 0 becomes 1 and 9
      // becomes 4.
      if (d.slot == 0) d.finger = 0;
      else if (d.finger == 0) d.finger = 1;
      else if (d.finger >= 4) d.finger = 4;
      out[n++] = d;
    }
    // Slots are unique here, so any sort keeps the order; this one does not allocate.
    std::sort(out.begin(), out.begin() + n,
              [](const FingerboardDot& a, const FingerboardDot& b) { return a.slot < b.slot; });
  }
  for (const HalfStepBracket& b : data.half_step_brackets) {
    if (!is_auto_bracket(c, b)) continue;
    HalfStepBracket* kept_end = c.brackets.data() + c.bracket_count;
    // Dropping duplicates here, before the write, is what keeps bracket_count within the 28
    // places, however long the record's list is.
    if (std::find(c.brackets.data(), kept_end, b) != kept_end) continue;  // duplicates go anyway
    c.brackets[c.bracket_count++] = b;
  }
  HalfStepBracket* first = c.brackets.data();
  auto* last = first + c.bracket_count;
  std::sort(first, last);
  c.bracket_count = static_cast<size_t>(std::unique(first, last) - first);
  c.window = std::clamp<uint8_t>(data.position_window, 1, 12);
  c.scale = clamp_scale(data.scale);
  return c;
}

void sort_dots(std::vector<FingerboardDot>& dots) {
  std::stable_sort(dots.begin(), dots.end(),
                   [](const FingerboardDot& a, const FingerboardDot& b) { return a.slot < b.slot; });
}

// Has 21 points for 20 steps: the last angle is a full turn, which brings the polyline back to its
// start and closes the ring.
struct UnitCircle {
  std::array<float, 21> cos{}, sin{};
  UnitCircle() {
    constexpr float tau = 2.0f * std::numbers::pi_v<float>;
    for (int j = 0; j <= 20; ++j) {
      const float a = tau * static_cast<float>(j) / 20.0f;
      cos[j] = std::cos(a);
      sin[j] = std::sin(a);
    }
  }
};

void ring(LayoutBuilder& out, LP c, float r, float width) {
  static const UnitCircle unit;
  auto& s = out.stroke(width);
  for (int j = 0; j <= 20; ++j) s.points.push_back({c.x + r * unit.cos[j], c.y + r * unit.sin[j]});
}

// Enough for windows 1 to 12, where 11 and 12 rightly take "th"; a number such as 21 would need
// more cases.
std::string_view ordinal_suffix(uint8_t n) {
  if (n == 1) return "st";
  if (n == 2) return "nd";
  if (n == 3) return "rd";
  return "th";
}

}  // namespace

std::string_view label(FingerboardPreset p) { return row(p).label; }
std::string_view chip_label(FingerboardPreset p) { return row(p).chip; }
uint8_t position_window(FingerboardPreset p) { return row(p).window; }
std::array<uint8_t, 4> slots(FingerboardPreset p) { return row(p).slots; }

// Every string gets the same dots, pushed in ascending slot order as auto_brackets needs them.
StringDots string_dots(FingerboardPreset p) {
  std::vector<FingerboardDot> one;
  if (row(p).open) one.push_back({0, 0});
  for (uint8_t f = 0; f < 4; ++f) one.push_back({row(p).slots[f], static_cast<uint8_t>(f + 1)});
  return {one, one, one, one};
}

ViolinFingerboardData from_preset(std::string id, std::string author, uint16_t page_index, Point pos,
                                  FingerboardPreset preset, model::Color color, float scale) {
  ViolinFingerboardData d;
  d.id = std::move(id);
  d.author = std::move(author);
  d.page_index = page_index;
  d.pos = pos;
  d.string_dots = string_dots(preset);
  // Needs the dots set just above. The preset with slots 0, 2, 4, 5, 7 yields one bracket per
  // string, from slot 4 to 5.
  d.half_step_brackets = auto_brackets(d.string_dots);
  d.position_window = position_window(preset);
  d.scale = clamp_scale(scale);
  d.color = color;
  return d;
}

// Keeps identity, place, colour and scale, but replaces all dots and brackets, including those
// edited by hand.
ViolinFingerboardData with_preset(const ViolinFingerboardData& data, FingerboardPreset preset) {
  return from_preset(data.id, data.author, data.page_index, data.pos, preset, data.color, data.scale);
}

ViolinFingerboardData sanitized(const ViolinFingerboardData& data) {
  const Clean c = clean(data);
  ViolinFingerboardData d;
  d.id = data.id;
  d.author = data.author;
  d.page_index = data.page_index;
  d.pos = data.pos;
  for (size_t i = 0; i < 4; ++i) d.string_dots[i].assign(c.dots[i].begin(), c.dots[i].begin() + c.count[i]);
  d.half_step_brackets.assign(c.brackets.begin(), c.brackets.begin() + c.bracket_count);
  d.position_window = c.window;
  d.scale = c.scale;
  d.color = data.color;
  return d;
}

// Compares each dot with the next in the list, so unsorted dots would hide half steps: 4, 5 gives
// a bracket, 5, 4 does not.
std::vector<HalfStepBracket> auto_brackets(const StringDots& dots) {
  std::vector<HalfStepBracket> out;
  for (uint8_t i = 0; i < 4; ++i) {
    const auto& d = dots[i];
    for (size_t k = 0; k + 1 < d.size(); ++k)
      if (d[k + 1].slot == static_cast<uint8_t>(d[k].slot + 1)) out.push_back({i, d[k].slot});
  }
  std::stable_sort(out.begin(), out.end());
  return out;
}

// One more than the number of stopped dots below the slot, at most 4: with dots in slots 2 and 4,
// slot 5 suggests finger 3. The dot in the slot itself does not count, so the answer stays the
// same while tap_dot cycles its finger.
uint8_t suggested_finger(const ViolinFingerboardData& data, uint8_t string, uint8_t slot) {
  if (string > 3) return 1;
  size_t n = 0;
  for (const auto& d : data.string_dots[string])
    if (d.slot > 0 && d.slot < slot) ++n;
  return static_cast<uint8_t>(std::clamp<size_t>(n + 1, 1, 4));
}

// A first tap adds a dot with the suggested finger, further taps step through the fingers, and the
// tap that would return to the suggestion removes the dot. With suggestion 3 the cycle is 3, 4, 1,
// 2, gone. Slot 0 has no finger to cycle, so it is simply switched on and off.
void tap_dot(ViolinFingerboardData& data, uint8_t string, uint8_t slot) {
  if (string > 3) return;
  const uint8_t s = std::min<uint8_t>(slot, 7);
  auto& dots = data.string_dots[string];
  auto it = std::find_if(dots.begin(), dots.end(), [&](const FingerboardDot& d) { return d.slot == s; });
  if (it != dots.end()) {
    if (s == 0) {
      dots.erase(it);
    } else {
      const auto next = static_cast<uint8_t>(it->finger % 4 + 1);
      if (next == suggested_finger(data, string, s)) dots.erase(it);
      else it->finger = next;
    }
  } else {
    dots.push_back({s, s == 0 ? uint8_t{0} : suggested_finger(data, string, s)});
    // Restores the slot order that auto_brackets depends on.
    sort_dots(dots);
  }
  // Replaces the whole list, so a bracket removed earlier with toggle_bracket comes back if its
  // half step still exists.
  data.half_step_brackets = auto_brackets(data.string_dots);
}

// Returns whether the list changed. A listed bracket can always be removed, but one is added only
// where auto_brackets finds a half step.
bool toggle_bracket(ViolinFingerboardData& data, uint8_t string, uint8_t lower_slot) {
  const HalfStepBracket b{string, lower_slot};
  auto& list = data.half_step_brackets;
  if (auto it = std::find(list.begin(), list.end(), b); it != list.end()) {
    list.erase(it);
    return true;
  }
  const auto allowed = auto_brackets(data.string_dots);
  if (std::find(allowed.begin(), allowed.end(), b) == allowed.end()) return false;
  list.push_back(b);
  std::stable_sort(list.begin(), list.end());
  return true;
}

bool is_blank(const ViolinFingerboardData& data) {
  return std::all_of(data.string_dots.begin(), data.string_dots.end(), [](const auto& d) { return d.empty(); });
}

float clamp_scale(float x) {
  if (!std::isfinite(x)) return 1.0f;
  return std::clamp(x, 0.5f, 1.5f);
}

// The 0.001 margin keeps a scale just under a step, through rounding, from being answered with
// that same step. 1.0 leads to 1.2, and 1.5 wraps to 0.6, as does NaN, which fails every
// comparison.
float next_scale(float x) {
  for (float step : kScaleSteps)
    if (step > x + 0.001f) return step;
  return kScaleSteps[0];
}

std::string scale_label(float x) {
  return std::to_string(static_cast<long>(std::round(clamp_scale(x) * 100.0f))) + "%";
}

LP box_size(float s) { return {kBoxWidth * s, kBoxHeight * s}; }

LP origin(const ViolinFingerboardData& data, float W, float H) { return {W * data.pos.x, H * data.pos.y}; }

// At scale 1 the strings stand at 6, 18, 30 and 42 from the left edge.
float string_x(float ox, uint8_t string, float s) { return ox + (6.0f + 12.0f * static_cast<float>(string)) * s; }

// Slot 0 sits above the top line; the others sit in the middle of their 7-unit spaces, so slot 1
// is at 3.5 and slot 2 at 10.5.
float dot_y(float top, uint8_t slot, float s) {
  if (slot == 0) return top - 4.5f * s;
  return top + (static_cast<float>(slot) - 0.5f) * 7.0f * s;
}

// At 7.2 the bracket's spine clears this string's ring, which reaches 3.4, and the next string's,
// which begins at 8.6.
float bracket_anchor(float ox, uint8_t string, float s) { return string_x(ox, string, s) + 7.2f * s; }

// Limits the box's top-left corner, as a page fraction, so that the whole box fits: at scale 1 on
// a page 510 wide, x is at most 0.9. A box larger than the page goes to 0.
Point placement_pos(Point pointer, float scale, float W, float H) {
  const float s = clamp_scale(scale);
  const float x = std::min(std::max(pointer.x, 0.0f), std::max(0.0f, 1.0f - kBoxWidth * s / std::max(W, 1.0f)));
  const float y = std::min(std::max(pointer.y, 0.0f), std::max(0.0f, 1.0f - kBoxHeight * s / std::max(H, 1.0f)));
  return {x, y};
}

bool hit(const ViolinFingerboardData& data, float W, float H, LP p, float unit) {
  const float s = clamp_scale(data.scale);
  const LP o = origin(data, W, H);
  const float slack = (std::isfinite(unit) && unit > 0.0f) ? 2.0f * unit : 2.0f;
  return o.x - slack <= p.x && p.x <= o.x + kBoxWidth * s + slack && o.y - slack <= p.y &&
         p.y <= o.y + kBoxHeight * s + slack;
}

std::optional<FingerboardCell> nearest_cell(LP o, float s, LP p) {
  const float top = o.y + 19.0f * s;
  // Phrased as a negated "inside" test so that NaN coordinates are rejected too.
  if (!(p.x >= o.x && p.x <= o.x + kBoxWidth * s && p.y >= top - 9.0f * s && p.y <= top + 49.0f * s))
    return std::nullopt;
  // Columns start 4 units left of their string and end 8 units right of it, which leaves the
  // bracket at 7.2 in its own string's column.
  const float col = std::floor((p.x - o.x - 2.0f * s) / (12.0f * s));
  // NaN, from 0 / 0 at scale 0, is replaced before the conversion to an integer, which would be
  // undefined for it.
  const auto i = static_cast<uint8_t>(std::isnan(col) ? 0.0f : std::clamp(col, 0.0f, 3.0f));
  // Right of the string, a point close to the middle between two slots means their bracket,
  // whether or not a half step exists there; toggle_bracket decides that.
  if (p.x - string_x(o.x, i, s) > 2.72f * s) {
    for (uint8_t k = 0; k <= 6; ++k) {
      const float mid = (dot_y(top, k, s) + dot_y(top, static_cast<uint8_t>(k + 1), s)) / 2.0f;
      if (std::fabs(p.y - mid) <= 2.1f * s) return BracketCell{i, k};
    }
  }
  uint8_t best = 0;
  float best_d = std::fabs(p.y - dot_y(top, 0, s));
  for (uint8_t k = 1; k <= 7; ++k) {
    const float d = std::fabs(p.y - dot_y(top, k, s));
    // The strict comparison gives a point midway between two slots to the lower one.
    if (d < best_d) best = k, best_d = d;
  }
  return DotCell{i, best};
}

void layout_at_into(tools::GuideLayout& out, const ViolinFingerboardData& data, LP o, float s) {
  const Clean c = clean(data);
  LayoutBuilder b(out);
  const float top = o.y + 19.0f * s;
  const float bottom = o.y + 68.0f * s;

  // The longest label, "12th Pos.", has 9 characters, so the buffer holds it without a string
  // allocation.
  char label[16];
  size_t n = 0;
  if (c.window >= 10) label[n++] = static_cast<char>('0' + c.window / 10);
  label[n++] = static_cast<char>('0' + c.window % 10);
  for (char ch : ordinal_suffix(c.window)) label[n++] = ch;
  for (char ch : std::string_view(" Pos.")) label[n++] = ch;
  b.text(std::string_view(label, n), {o.x + 24.0f * s, o.y + 5.0f * s}, 6.5f * s);

  for (int k = 1; k <= 6; ++k) {
    const float y = top + 7.0f * static_cast<float>(k) * s;
    // Drawn as thin bands because strokes take the mark's colour, while these lines keep their own
    // grey.
    b.band({{o.x + 4.0f * s, y - 0.25f * s}, {o.x + 44.0f * s, y + 0.25f * s}}, kSlotLine);
  }
  // The top line is three times as thick in first position, where it stands for the end of the
  // fingerboard.
  b.segment({o.x + 6.0f * s, top}, {o.x + 42.0f * s, top}, c.window == 1 ? 2.4f * s : 0.8f * s);
  for (uint8_t i = 0; i < 4; ++i) b.segment({string_x(o.x, i, s), top}, {string_x(o.x, i, s), bottom}, 0.8f * s);
  for (uint8_t i = 0; i < 4; ++i) {
    const float x = string_x(o.x, i, s);
    for (size_t k = 0; k < c.count[i]; ++k) {
      const FingerboardDot d = c.dots[i][k];
      if (d.slot == 0) {
        ring(b, {x, top - 4.5f * s}, 2.6f * s, 0.8f * s);
      } else {
        const LP center{x, dot_y(top, d.slot, s)};
        ring(b, center, 3.4f * s, 0.8f * s);
        b.text(kDigits[std::min<uint8_t>(d.finger, 9)], center, 5.0f * s);
      }
    }
  }
  for (size_t k = 0; k < c.bracket_count; ++k) {
    const HalfStepBracket br = c.brackets[k];
    const float y1 = dot_y(top, br.lower_slot, s);
    const float y2 = dot_y(top, static_cast<uint8_t>(br.lower_slot + 1), s);
    const float x = bracket_anchor(o.x, br.string, s);
    auto& st = b.stroke(0.8f * s);
    // The bracket opens towards its string and spans the centres of its two slots.
    st.points.push_back({x - 2.6f * s, y1});
    st.points.push_back({x, y1});
    st.points.push_back({x, y2});
    st.points.push_back({x - 2.6f * s, y2});
  }
  for (uint8_t i = 0; i < 4; ++i) b.text(kStringNames[i], {string_x(o.x, i, s), bottom + 5.0f * s}, 6.5f * s);
}

tools::GuideLayout layout_at(const ViolinFingerboardData& data, LP o, float s) {
  tools::GuideLayout out;
  layout_at_into(out, data, o, s);
  return out;
}

void layout_into(tools::GuideLayout& out, const ViolinFingerboardData& data, float W, float H) {
  layout_at_into(out, data, origin(data, W, H), clamp_scale(data.scale));
}

tools::GuideLayout layout(const ViolinFingerboardData& data, float W, float H) {
  tools::GuideLayout out;
  layout_into(out, data, W, H);
  return out;
}

}  // namespace shared::violin
