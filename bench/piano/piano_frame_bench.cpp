// One frame over 2,000 piano marks, guides and keyboard diagrams spread over a page: every
// layout rebuilt into the mark's own display list, then one hit test of all of them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "shared/piano/guide.h"
#include "shared/piano/keyboard.h"
#include "shared/piano/marks.h"
#include "shared/piano/stamps.h"

namespace {

namespace p = shared::piano;
using shared::tools::GuideLayout;

// Measures laying out and hit testing a crowded page, together and apart. A page is built once per
// benchmark from a fixed seed; layout_frame then rewrites the layout lists held beside the items,
// and hit_test walks the items themselves without reading those lists. Positions are stored as
// fractions of the page, so both steps scale them: layouts to the page size here, hit tests to the
// page or to the screen, depending on the item.
constexpr float kW = 612, kH = 792, kScale = 1.5f;

struct Page {
  std::vector<p::PianoMarkData> marks;
  std::vector<p::PianoGuideData> guides;
  std::vector<p::PianoKeyboardData> keyboards;
  std::vector<p::PianoStampData> stamps;
  std::vector<GuideLayout> mark_layouts, guide_layouts, keyboard_layouts;
};

// 2,000 items: 600 touch/harmony marks, 600 guides, 400 keyboard diagrams and 400 stamps.
Page make_page() {
  // The fixed seed gives the same sequence of positions in each benchmark, so their times refer to
  // the same page.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.02f, 0.9f);
  Page pg;
  for (int i = 0; i < 600; ++i) {
    p::PianoMarkData d;
    d.id = "pianomark-" + std::to_string(i);
    d.pos = {u(rng), u(rng)};
    d.size = 20;
    // Odd items are touch marks and even ones harmony marks. The different divisors vary the
    // combinations: item 8 gets numeral 0, figure 1 and balance 3, while item 6, divisible by 3,
    // has no figure.
    if (i % 2) d.mark = p::TouchVariant{static_cast<p::TouchMark>(i % 4)};
    else d.mark = p::HarmonyVariant{p::HarmonyMark{static_cast<p::Numeral>(i % 8),
                                                   i % 3 ? std::optional<p::Figure>(static_cast<p::Figure>(i % 7))
                                                         : std::nullopt,
                                                   static_cast<p::VoiceBalance>(i % 5)}};
    pg.marks.push_back(d);
  }
  for (int i = 0; i < 600; ++i) {
    p::PianoGuideData g;
    g.id = "piano-guide-" + std::to_string(i);
    g.kind = static_cast<p::PianoGuideKind>(i % 3);
    g.start = {u(rng), u(rng)};
    // The right end is held at the page edge: a start at 0.9 would reach 1.05 and becomes 1. Pedal
    // lines stay level, while the other kinds drop by 0.05 of the page height.
    g.end = {std::min(g.start.x + 0.15f, 1.0f), g.start.y + (g.kind == p::PianoGuideKind::PedalLine ? 0 : 0.05f)};
    if (g.kind == p::PianoGuideKind::PedalLine) g.notches = {0.3f, 0.6f};
    g.style.substitution = static_cast<p::SubstitutionMark>(i % 10);
    g.style.hand = static_cast<p::HandMark>(i % 5);
    g.width = 1.5f;
    pg.guides.push_back(g);
  }
  for (int i = 0; i < 400; ++i) {
    p::PianoKeyboardData k = shared::piano_keyboard::from_preset(
        "keyboard-" + std::to_string(i), "ana", 0, static_cast<p::KeyboardPreset>(i % 5), 2 + i % 2,
        {u(rng), u(rng)}, 1, static_cast<p::KeyLabels>(i % 2), p::KeyboardHand::Right, {});
    pg.keyboards.push_back(k);
  }
  for (int i = 0; i < 400; ++i) {
    p::PianoStampData s;
    s.id = "piano-" + std::to_string(i);
    s.pos = {u(rng), u(rng)};
    s.symbol = static_cast<p::PianoSymbol>(i % 10);
    s.size = 20;
    pg.stamps.push_back(s);
  }
  // One layout per item, at the same index; layout_frame relies on these sizes and does not check
  // them. Stamps have no layout list, as they are only hit tested here.
  pg.mark_layouts.resize(pg.marks.size());
  pg.guide_layouts.resize(pg.guides.size());
  pg.keyboard_layouts.resize(pg.keyboards.size());
  return pg;
}

void layout_frame(Page& pg) {
  for (size_t i = 0; i < pg.marks.size(); ++i) {
    const auto& d = pg.marks[i];
    // Marks take a position already in page units, while guides and keyboards are given the page
    // size along with their data.
    shared::piano_interactive::layout_into(d.mark, d.pos.x * kW, d.pos.y * kH, d.size, pg.mark_layouts[i]);
  }
  for (size_t i = 0; i < pg.guides.size(); ++i)
    shared::piano_guide::layout_into(pg.guides[i], kW, kH, pg.guide_layouts[i]);
  for (size_t i = 0; i < pg.keyboards.size(); ++i)
    shared::piano_keyboard::layout_into(pg.keyboards[i], kW, kH, pg.keyboard_layouts[i]);
}

// Screen point (sx, sy) on a page drawn at kScale; every item is tested when nothing is hit.
int hit_test(const Page& pg, float sx, float sy) {
  // Stamps and marks are tested in screen units, so their position and size are scaled up. Guides
  // and keyboards are tested in page units, so the point is scaled down instead: a screen x of 300
  // becomes 200 at scale 1.5.
  const float W = kW * kScale, H = kH * kScale;
  // Counts the items passed over, so a hit returns its place in the order stamps, guides, marks,
  // keyboards: the first guide is 400.
  int n = 0;
  for (const auto& s : pg.stamps)
    if (shared::piano_stamp::hit(s, s.pos.x * W, s.pos.y * H, s.size * kScale, sx, sy)) return n;
    else ++n;
  for (const auto& g : pg.guides)
    if (shared::piano_guide::hit(g, kW, kH, sx / kScale, sy / kScale, 1 / kScale)) return n;
    else ++n;
  for (const auto& d : pg.marks)
    if (shared::piano_interactive::hit(d.mark, d.pos.x * W, d.pos.y * H, d.size * kScale, sx, sy)) return n;
    else ++n;
  for (const auto& k : pg.keyboards)
    if (shared::piano_keyboard::hit(k, kW, kH, sx / kScale, sy / kScale, 1 / kScale)) return n;
    else ++n;
  // Nothing was hit, so this is the number of items, 2,000 for the page built above.
  return n;
}

void BM_FrameLayoutsAndOneHitTest(benchmark::State& state) {
  Page pg = make_page();
  layout_frame(pg);  // first frame sizes every list
  size_t allocs = 0;
  for (auto _ : state) {
    // The counter is read on both sides of the work, so allocations made while building the page
    // are left out.
    const size_t before = bench::allocations();
    layout_frame(pg);
    benchmark::DoNotOptimize(hit_test(pg, -50, -50));  // off the page: every item is tested
    allocs += bench::allocations() - before;
  }
  state.counters["items"] = 2000;
  state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
}
BENCHMARK(BM_FrameLayoutsAndOneHitTest)->Unit(benchmark::kMicrosecond);

void BM_LayoutsOnly(benchmark::State& state) {
  Page pg = make_page();
  layout_frame(pg);
  for (auto _ : state) {
    layout_frame(pg);
    // The layouts are written but not read here; this keeps the compiler from dropping those
    // writes.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LayoutsOnly)->Unit(benchmark::kMicrosecond);

void BM_OneHitTestOf2000(benchmark::State& state) {
  // No layout pass is needed, because hit_test reads only the items.
  Page pg = make_page();
  size_t allocs = 0;
  for (auto _ : state) {
    const size_t before = bench::allocations();
    benchmark::DoNotOptimize(hit_test(pg, -50, -50));
    allocs += bench::allocations() - before;
  }
  state.counters["allocs_per_test"] = benchmark::Counter(static_cast<double>(allocs) / state.iterations());
}
BENCHMARK(BM_OneHitTestOf2000)->Unit(benchmark::kMicrosecond);

}  // namespace
