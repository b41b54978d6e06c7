/*
 * Draws small keyboard diagrams with fingering dots, edits their dots, and maps points back to
 * keys. Keys count semitones from a C, and positions are worked out in unscaled units where a
 * white key is 7 wide; key_x gives the centre of a key, and both build and nearest_key use it so
 * that drawing and picking agree. The layout functions all end in build, which repairs the dots
 * itself and so accepts data that never went through sanitized.
 */
#include "shared/piano/keyboard.h"

#include <algorithm>
#include <cmath>

#include "shared/tools/layout_sink.h"

namespace shared::piano_keyboard {

using tools::Point;

namespace {

constexpr std::array<std::string_view, 12> kPitchNames = {
    "C", "C\xE2\x99\xAF", "D", "D\xE2\x99\xAF", "E", "F", "F\xE2\x99\xAF", "G", "G\xE2\x99\xAF", "A", "A\xE2\x99\xAF", "B"};
// White key at or just below each semitone, counted within the octave: C sharp maps to 0 like C,
// and F sharp to 3 like F.
constexpr std::array<uint32_t, 12> kWhiteOf = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The result is always 1 to 5, which lets sane_dots use 0 as its mark for a key without a dot.
uint8_t repair_finger(uint8_t f) { return f == 0 ? 1 : (f > 5 ? 5 : f); }

// The sanitised dots of a diagram without allocating: at most one per key 0..36.
struct SaneDots {
  std::array<KeyDot, 37> dots{};
  size_t n = 0;
};
// The table is indexed by key, so the first dot of a key wins and reading it back gives ascending
// order without sorting. limit must not exceed 36, the last index. The outcome has to match the
// key rules in sanitized.
SaneDots sane_dots(const std::vector<KeyDot>& keys, uint8_t limit) {
  std::array<uint8_t, 37> finger_of{};  // 0 = no dot
  for (const auto& k : keys) {
    if (k.key > limit || finger_of[k.key] != 0) continue;
    finger_of[k.key] = repair_finger(k.finger);
  }
  SaneDots out;
  for (uint8_t key = 0; key <= limit; ++key)
    if (finger_of[key]) out.dots[out.n++] = {key, finger_of[key]};
  return out;
}

// The returned view may point into scratch, so it is valid only until scratch is changed or
// destroyed.
std::string_view label_text(KeyLabels labels, uint8_t key, uint8_t finger, std::string& scratch) {
  if (labels == KeyLabels::Pitches) return pitch_name(key);
  if (finger < 10) return kDigits[finger];
  scratch = std::to_string(finger);
  return scratch;
}

// x and y are the top left corner of the whole box, margins included. The call order matters where
// later shapes should lie over earlier ones: black keys, white patches, lines, dots, then texts.
template <class Sink>
void build(Sink& k, const PianoKeyboardData& d, float x, float y, float s) {
  const uint8_t oct = clamp_octaves(d.octaves);
  const uint8_t top = top_key(oct);
  const SaneDots sd = sane_dots(d.keys, top);
  const uint32_t n = white_keys(oct);
  // The keys start 2 units in from the left and 8 down, leaving room for labels above. White keys
  // are 30 high and black keys 18.
  const float x0 = x + 2 * s, y0 = y + 8 * s, y1 = y0 + 30 * s, yb = y0 + 18 * s;
  const float right = x0 + 7 * static_cast<float>(n) * s;
  const float lw = 0.6f * s;

  for (uint8_t key = 0; key < top; ++key) {
    if (!is_black(key)) continue;
    const float cx = x0 + key_x(key) * s;
    k.band({{cx - 2.2f * s, y0}, {cx + 2.2f * s, yb}}, d.color);
  }
  for (size_t i = 0; i < sd.n; ++i) {
    const uint8_t key = sd.dots[i].key;
    if (!is_black(key)) continue;
    const float cx = x0 + key_x(key) * s, cy = y0 + 14 * s;
    // A white patch gives the dot on a black key its background. It is 4.2 wide on a key 4.4 wide,
    // so a thin rim of the key remains.
    k.band({{cx - 2.1f * s, cy - 2.1f * s}, {cx + 2.1f * s, cy + 2.1f * s}}, model::Color{255, 255, 255, 255});
  }

  k.begin_stroke(lw, false);
  k.point({x0, y0});
  k.point({right, y0});
  k.point({right, y1});
  k.point({x0, y1});
  k.point({x0, y0});
  k.end_stroke();
  for (uint32_t i = 1; i < n; ++i) {
    const float xi = x0 + 7 * static_cast<float>(i) * s;
    // Between B and C and between E and F there is no black key, so the line runs the full height.
    // The other borders start below the black key that covers them.
    const float top_y = (i % 7 == 0 || i % 7 == 3) ? y0 : yb;
    k.begin_stroke(lw, false);
    k.point({xi, top_y});
    k.point({xi, y1});
    k.end_stroke();
  }

  std::string scratch;
  for (size_t i = 0; i < sd.n; ++i) {
    const auto& dot = sd.dots[i];
    const bool black = is_black(dot.key);
    const float cx = x0 + key_x(dot.key) * s;
    // Dots on white keys sit at 25 of 30, clear of the black keys, which end at 18.
    const float cy = black ? y0 + 14 * s : y0 + 25 * s;
    k.dot({cx, cy}, black ? 1.5f * s : 2.2f * s);
  }
  for (size_t i = 0; i < sd.n; ++i) {
    const auto& dot = sd.dots[i];
    const bool black = is_black(dot.key);
    const float cx = x0 + key_x(dot.key) * s;
    // Labels of black keys go above the keyboard and those of white keys below it, so neighbouring
    // keys do not crowd one row.
    k.text(label_text(d.labels, dot.key, dot.finger, scratch), {cx, black ? y + 4 * s : y + 42 * s}, 5.5f * s);
  }
}

}  // namespace

std::string_view label(KeyboardPreset p) {
  static constexpr std::array<std::string_view, 5> t = {"5-finger", "Triad", "1st inv.", "2nd inv.", "Octave"};
  // The modulo keeps an enum value out of range inside the table.
  return t[static_cast<size_t>(p) % 5];
}
std::string_view chip_label(KeyboardPreset p) {
  static constexpr std::array<std::string_view, 5> t = {"5-fing", "Root", "1st", "2nd", "8ve"};
  return t[static_cast<size_t>(p) % 5];
}
std::string_view chip_label(KeyLabels l) { return l == KeyLabels::Pitches ? "C D E" : "1\xE2\x80\x93" "5"; }
std::string_view chip_label(KeyboardHand h) { return h == KeyboardHand::Left ? "LH" : "RH"; }
std::string_view pitch_name(uint8_t key) { return kPitchNames[key % 12]; }

// Both hands use the same keys with the thumb at opposite ends: the root triad on 0, 4 and 7 takes
// 1, 3, 5 in the right hand and 5, 3, 1 in the left. Inversions reach past 12 into the next
// octave.
std::vector<KeyDot> dots(KeyboardPreset p, KeyboardHand hand) {
  const bool r = hand == KeyboardHand::Right;
  switch (p) {
    case KeyboardPreset::FiveFinger:
      return r ? std::vector<KeyDot>{{0, 1}, {2, 2}, {4, 3}, {5, 4}, {7, 5}}
               : std::vector<KeyDot>{{0, 5}, {2, 4}, {4, 3}, {5, 2}, {7, 1}};
    case KeyboardPreset::TriadRoot:
      return r ? std::vector<KeyDot>{{0, 1}, {4, 3}, {7, 5}} : std::vector<KeyDot>{{0, 5}, {4, 3}, {7, 1}};
    case KeyboardPreset::Triad1st:
      return r ? std::vector<KeyDot>{{4, 1}, {7, 2}, {12, 5}} : std::vector<KeyDot>{{4, 5}, {7, 3}, {12, 1}};
    case KeyboardPreset::Triad2nd:
      return r ? std::vector<KeyDot>{{7, 1}, {12, 3}, {16, 5}} : std::vector<KeyDot>{{7, 5}, {12, 2}, {16, 1}};
    case KeyboardPreset::Octave:
      return r ? std::vector<KeyDot>{{0, 1}, {12, 5}} : std::vector<KeyDot>{{0, 5}, {12, 1}};
  }
  return {};
}

// Only 2 and 3 octaves exist: 0 becomes 2 and 9 becomes 3.
uint8_t clamp_octaves(uint8_t o) { return o < 3 ? 2 : 3; }
uint8_t next_octaves(uint8_t o) { return o < 3 ? 3 : 2; }
// std::clamp would return NaN unchanged, so values that are not finite are replaced first.
float clamp_scale(float s) { return std::isfinite(s) ? std::clamp(s, 0.5f, 1.5f) : 1.0f; }

// Goes to the next larger step and wraps to 0.6 after the last. The small margin makes a scale
// just under a step count as that step: 0.7999 moves on to 1.0 instead of stopping at 0.8.
float next_scale(float s) {
  static constexpr float steps[] = {0.6f, 0.8f, 1.0f, 1.2f, 1.5f};
  const float t = s + 0.001f;
  for (float st : steps)
    if (st > t) return st;
  return 0.6f;
}

std::string scale_label(float s) {
  float v = 100.0f;
  // Rounding comes before the cast, which would otherwise cut a product just below a whole percent
  // down to the next lower one.
  if (std::isfinite(s)) v = std::round(std::clamp(s, 0.5f, 1.5f) * 100.0f);
  return std::to_string(static_cast<int>(v)) + "%";
}

uint32_t white_index(uint8_t key) { return 7u * (key / 12u) + kWhiteOf[key % 12]; }
// A black key is centred on the right border of the white key below it, a white key on its own
// middle: keys 0, 1 and 2 give 3.5, 7 and 10.5.
float key_x(uint8_t key) {
  const float wi = static_cast<float>(white_index(key));
  return is_black(key) ? (wi + 1.0f) * 7.0f : (wi + 0.5f) * 7.0f;
}

// Fields are copied one by one, so a field added to the record must be added here too or it falls
// back to its default. The octaves are settled first because they set the highest key allowed.
PianoKeyboardData sanitized(const PianoKeyboardData& d) {
  PianoKeyboardData out;
  out.id = d.id;
  out.author = d.author;
  out.page_index = d.page_index;
  out.pos = d.pos;
  out.octaves = clamp_octaves(d.octaves);
  const uint8_t limit = top_key(out.octaves);
  // First dot of each key wins; kept in ascending key order.
  for (const auto& k : d.keys) {
    if (k.key > limit) continue;
    if (std::any_of(out.keys.begin(), out.keys.end(), [&](const KeyDot& o) { return o.key == k.key; })) continue;
    out.keys.push_back({k.key, repair_finger(k.finger)});
  }
  std::stable_sort(out.keys.begin(), out.keys.end(), [](const KeyDot& a, const KeyDot& b) { return a.key < b.key; });
  out.labels = d.labels;
  out.hand = d.hand;
  out.scale = clamp_scale(d.scale);
  out.color = d.color;
  return out;
}

PianoKeyboardData from_preset(std::string id, std::string author, uint16_t page_index, KeyboardPreset preset,
                              uint8_t octaves, model::PagePoint pos, float scale, KeyLabels labels,
                              KeyboardHand hand, model::Color color) {
  PianoKeyboardData d;
  d.id = std::move(id);
  d.author = std::move(author);
  d.page_index = page_index;
  d.pos = pos;
  d.octaves = clamp_octaves(octaves);
  d.keys = dots(preset, hand);
  d.labels = labels;
  d.hand = hand;
  d.scale = clamp_scale(scale);
  d.color = color;
  return sanitized(d);
}

void set_octaves(PianoKeyboardData& d, uint8_t octaves) {
  d.octaves = clamp_octaves(octaves);
  // Fewer octaves drop the dots beyond the new top key, and going back to more octaves does not
  // restore them.
  d = sanitized(d);
}

// Repeated taps on a key step its finger from 1 to 5, and the next tap removes the dot. Keys above
// the top one are ignored.
void tap_key(PianoKeyboardData& d, uint8_t key) {
  if (key > top_key(d.octaves)) return;
  auto it = std::find_if(d.keys.begin(), d.keys.end(), [&](const KeyDot& k) { return k.key == key; });
  if (it != d.keys.end()) {
    if (it->finger < 5) ++it->finger;
    else d.keys.erase(it);
    return;
  }
  d.keys.push_back({key, 1});
  // Puts the new dot in its place, as the list is kept in ascending key order.
  std::stable_sort(d.keys.begin(), d.keys.end(), [](const KeyDot& a, const KeyDot& b) { return a.key < b.key; });
}

void transpose(PianoKeyboardData& d, int8_t delta) {
  const int limit = top_key(d.octaves);
  std::vector<KeyDot> out;
  out.reserve(d.keys.size());
  for (const auto& k : d.keys) {
    // Computed in int, since a uint8_t would wrap below zero. Dots that leave the keyboard are
    // dropped, so moving up and back down may lose some; the rest keep their order because they
    // all shift equally.
    const int nk = static_cast<int>(k.key) + delta;
    if (nk < 0 || nk > limit) continue;
    out.push_back({static_cast<uint8_t>(nk), k.finger});
  }
  d.keys = std::move(out);
}

std::string dot_label(const PianoKeyboardData& d, uint8_t key, uint8_t finger) {
  if (d.labels == KeyLabels::Pitches) return std::string(pitch_name(key));
  return std::to_string(finger);
}

std::pair<float, float> box_size(uint8_t octaves, float scale) {
  return {box_w(octaves) * scale, kBoxHeight * scale};
}

// The scale at which the box becomes 320 wide, whatever the number of octaves.
float editor_multiplier(uint8_t octaves) { return 320.0f / box_w(octaves); }

model::PagePoint placement_pos(uint8_t octaves, float x, float y, float scale, float page_w, float page_h) {
  const float s = clamp_scale(scale);
  auto clamp_unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  x = clamp_unit(x);
  y = clamp_unit(y);
  // std::max would hand back a NaN first argument, hence the explicit test. The minimum of 1 also
  // prevents a division by zero.
  auto at_least_one = [](float v) { return std::isnan(v) ? 1.0f : std::max(v, 1.0f); };
  // Largest left position at which the box still fits: a box a quarter of the page wide gives
  // 0.75, so x = 0.9 is pulled back to 0.75. A box wider than the page ends up at 0.
  const float x_max = std::max(0.0f, 1.0f - box_w(octaves) * s / at_least_one(page_w));
  const float y_max = std::max(0.0f, 1.0f - kBoxHeight * s / at_least_one(page_h));
  return {std::min(x, x_max), std::min(y, y_max)};
}

bool hit(const PianoKeyboardData& d, float page_w, float page_h, float px, float py, float tolerance) {
  const float s = clamp_scale(d.scale);
  // The margin is twice the tolerance, or 2 if the tolerance is zero, negative or not finite.
  const float m = (std::isfinite(tolerance) && tolerance > 0) ? 2.0f * tolerance : 2.0f;
  const float ox = d.pos.x * page_w, oy = d.pos.y * page_h;
  return ox - m <= px && px <= ox + box_w(d.octaves) * s + m && oy - m <= py && py <= oy + kBoxHeight * s + m;
}

std::optional<uint8_t> nearest_key(uint8_t octaves, float ox, float oy, float s, float px, float py) {
  const uint32_t n = white_keys(octaves);
  const float x0 = ox + 2 * s, y0 = oy + 8 * s;
  const float x1 = x0 + 7 * static_cast<float>(n) * s, y1 = y0 + 30 * s;
  // Stated as what must hold, so a NaN coordinate gives no key.
  if (!(px >= x0 && px <= x1 && py >= y0 && py <= y1)) return std::nullopt;
  const uint8_t top = top_key(octaves);
  // Black keys are tried first because they lie over the white ones. A point between them falls
  // through to the white key underneath.
  if (py <= y0 + 18 * s) {
    for (uint8_t key = 0; key < top; ++key) {
      if (!is_black(key)) continue;
      if (std::fabs(x0 + key_x(key) * s - px) <= 2.2f * s) return key;
    }
  }
  const float q = std::floor((px - x0) / (7 * s));
  // A point exactly on the right edge gives q = n, which the next line brings back to the last
  // white key. Clamping before the cast keeps the conversion in range, and q is NaN when s is 0.
  int64_t c = std::isnan(q) ? 0 : static_cast<int64_t>(std::clamp(q, -1.0f, static_cast<float>(n)));
  c = std::clamp<int64_t>(c, 0, n - 1);
  const uint32_t octave = static_cast<uint32_t>(c) / 7, w = static_cast<uint32_t>(c) % 7;
  static constexpr uint8_t kWhiteSemis[7] = {0, 2, 4, 5, 7, 9, 11};
  // White key 9 is octave 1, w = 2, which gives 12 + 4 = 16, an E.
  return static_cast<uint8_t>(12 * octave + kWhiteSemis[w]);
}

// Uses the scale as passed and ignores d.pos and d.scale; layout_into is the variant that takes
// both from the record and clamps the scale.
void layout_at_into(const PianoKeyboardData& d, float x, float y, float scale, tools::GuideLayout& out) {
  tools::LayoutWriter w(out);
  build(w, d, x, y, scale);
}

void layout_into(const PianoKeyboardData& d, float page_w, float page_h, tools::GuideLayout& out) {
  layout_at_into(d, d.pos.x * page_w, d.pos.y * page_h, clamp_scale(d.scale), out);
}

tools::GuideLayout layout_at(const PianoKeyboardData& d, float x, float y, float scale) {
  tools::GuideLayout out;
  layout_at_into(d, x, y, scale, out);
  return out;
}

tools::GuideLayout layout(const PianoKeyboardData& d, float page_w, float page_h) {
  tools::GuideLayout out;
  layout_into(d, page_w, page_h, out);
  return out;
}

}  // namespace shared::piano_keyboard
