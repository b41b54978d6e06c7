// One frame of the string and rhythm marks: the layouts of 2,000 marks (guides, rulers with
// polyrhythms, fingerboards, harmonics, stamps) into reused display lists, and one hit test over
// all of them. Counts heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/violin/fingerboard.h"
#include "shared/violin/guide.h"
#include "shared/violin/harmonic.h"
#include "shared/violin/stamp.h"

namespace {

namespace vn = shared::violin;
namespace mr = shared::metric_ruler;

// Builds a repeatable set of marks, 400 of each of five kinds, and times layout and hit testing on
// a page of this width and height. Positions are stored as fractions of the page and scaled by kW
// and kH when used. lay_out passes guides, rulers, fingerboards and harmonics through the layout
// objects of one Frame, and only counts the parts of stamps. Benchmarks that lay out call it once
// before timing, so that storage has already grown; two benchmarks also read the allocation
// counter around each pass.
constexpr float kW = 612, kH = 792;

struct Marks {
  std::vector<vn::ViolinGuideData> guides;
  std::vector<mr::MetricRulerData> rulers;
  std::vector<vn::ViolinFingerboardData> boards;
  std::vector<vn::ViolinHarmonicData> harmonics;
  std::vector<vn::ViolinStampData> stamps;
};

// The remainder keeps the result in [0, 1): frac(9, 7) is 2/7, about 0.286. The casts come before
// the division, which would otherwise truncate to 0.
float frac(int i, int n) { return static_cast<float>(i % n) / static_cast<float>(n); }

Marks make_marks() {
  Marks m;
  for (int i = 0; i < 400; ++i) {
    vn::ViolinGuideData g;
    g.id = "guide-" + std::to_string(i);
    g.kind = i % 3 == 0 ? vn::ViolinGuideKind::BowRuler : vn::ViolinGuideKind::Shift;
    // The largest start is about (0.529, 0.975), so the end, at most (0.829, 0.995), stays on the
    // page.
    g.start = {0.1f + 0.5f * frac(i, 7), frac(i, 40)};
    g.end = {g.start.x + 0.3f, g.start.y + 0.02f};
    // The kind above also depends on i % 3, so bow rulers get style value 0 and shifts get 1 or 2.
    g.style.line_style = static_cast<vn::ShiftLineStyle>(i % 3);
    g.style.show_guide_note = i % 2 == 0;
    g.style.subdivisions = static_cast<uint8_t>(2 + i % 7);
    m.guides.push_back(g);

    mr::MetricRulerData r;
    r.id = "ruler-" + std::to_string(i);
    r.start = {0.1f, frac(i, 50)};
    r.end = {0.9f, r.start.y};
    r.config.num_beats = static_cast<uint8_t>(1 + i % 12);
    r.config.subdivision = static_cast<mr::RulerSubdivision>(i % 9);
    // Only even rulers carry a ratio, with parts in 2 to 12 and 3 to 9: i = 8 gives {10, 4}, and i
    // = 56 the equal pair {3, 3}.
    if (i % 2 == 0) r.config.polyrhythm = mr::PolyrhythmRatio{static_cast<uint8_t>(2 + i % 11), static_cast<uint8_t>(3 + i % 7)};
    r.config.show_labels = i % 3 != 0;
    r.config.hemiola = i % 4 == 0;
    // Every fifth ruler has a badge; i = 10 takes entry 2.
    if (i % 5 == 0) r.config.modulation_badge = std::string(mr::kModulationBadges[i % 4]);
    m.rulers.push_back(r);

    // The last argument runs from 0.6 to 1.4 in nine steps.
    m.boards.push_back(vn::from_preset("fingerboard-" + std::to_string(i), "ana", 0, {frac(i, 9), frac(i, 11)},
                                       vn::kFingerboardPresets[i % 6], {}, 0.6f + 0.1f * (i % 9)));

    vn::HarmonicStyle hs;
    hs.harmonic_type = i % 2 ? vn::HarmonicType::Artificial : vn::HarmonicType::Natural;
    // Together with the parity test above, natural harmonics get interval values 0 and 2,
    // artificial ones 1 and 3.
    hs.touch_interval = static_cast<vn::TouchInterval>(i % 4);
    hs.stopped_pitch = static_cast<vn::Pitch>(55 + i % 40);
    m.harmonics.push_back(vn::from_style("harmonic-" + std::to_string(i), "ana", 0, hs, {}, {frac(i, 13), frac(i, 17)}));

    m.stamps.push_back(vn::make_stamp("violin-" + std::to_string(i), "ana", 0, {frac(i, 19), frac(i, 23)},
                                      static_cast<vn::ViolinSymbol>(i % 27), {}, 20));
  }
  return m;
}

struct Frame {
  shared::tools::GuideLayout guide;
  mr::RulerLayout ruler;
  // A running total that lay_out never resets; it gives the benchmark a result to consume.
  size_t elements = 0;
};

void lay_out(const Marks& m, Frame& f) {
  for (const auto& g : m.guides) {
    vn::layout_into(f.guide, g, kW, kH);
    f.elements += f.guide.polylines.size();
  }
  for (const auto& r : m.rulers) {
    // Layout needs only the rail's length; hit_all also uses its left origin.
    const auto rail = mr::rail_origin(r, kW, kH);
    mr::layout_into(f.ruler, r.config, rail.length, r.size);
    f.elements += f.ruler.lines.size();
  }
  for (const auto& b : m.boards) {
    vn::layout_into(f.guide, b, kW, kH);
    f.elements += f.guide.polylines.size();
  }
  for (const auto& h : m.harmonics) {
    // Harmonics take their position already scaled: a fraction of 1/13 across becomes about 47.1.
    vn::layout_at_into(f.guide, h, h.pos.x * kW, h.pos.y * kH, 1);
    f.elements += f.guide.polylines.size();
  }
  // Stamps fill no list here; each adds its mark count, plus one if its symbol has text.
  for (const auto& s : m.stamps) f.elements += vn::marks(s.symbol).size() + (vn::text(s.symbol) ? 1 : 0);
}

// The pointer misses everything, so every mark is tested.
size_t hit_all(const Marks& m, float px, float py) {
  size_t hits = 0;
  // has_value turns the optional into 0 or 1 for the count.
  for (const auto& g : m.guides) hits += vn::hit(g, kW, kH, px, py, 0.5f).has_value();
  for (const auto& r : m.rulers) {
    const auto rail = mr::rail_origin(r, kW, kH);
    hits += mr::hit(r.config, r.size, rail.left, rail.length, {px, py});
  }
  for (const auto& b : m.boards) hits += vn::hit(b, kW, kH, {px, py}, 0.5f);
  for (const auto& h : m.harmonics) hits += vn::hit(h, kW, kH, px, py, 0.5f);
  // Centre, size and pointer are all doubled, so the test keeps its proportions at twice the
  // scale. Doubling only some of them would change the outcome.
  for (const auto& s : m.stamps)
    hits += vn::hit(s.symbol, {s.pos.x * kW * 2, s.pos.y * kH * 2}, s.size * 2, {px * 2, py * 2});
  return hits;
}

void BM_FrameLayouts2000(benchmark::State& state) {
  const Marks m = make_marks();
  Frame f;
  lay_out(m, f);  // the first frame grows the lists
  size_t allocs = 0, frames = 0;
  for (auto _ : state) {
    // Reading the counter right around the call keeps allocations made elsewhere in the loop out
    // of the figure.
    const size_t before = bench::allocations();
    lay_out(m, f);
    allocs += bench::allocations() - before;
    ++frames;
    benchmark::DoNotOptimize(f.elements);
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}
BENCHMARK(BM_FrameLayouts2000)->Unit(benchmark::kMicrosecond);

void BM_HitTest2000(benchmark::State& state) {
  const Marks m = make_marks();
  size_t allocs = 0, runs = 0;
  for (auto _ : state) {
    const size_t before = bench::allocations();
    // Mark positions lie within 0 to 612 by 0 to 792, so (-500, -500) is far from all of them.
    benchmark::DoNotOptimize(hit_all(m, -500, -500));
    allocs += bench::allocations() - before;
    ++runs;
  }
  state.counters["allocs_per_test"] = static_cast<double>(allocs) / static_cast<double>(runs);
}
BENCHMARK(BM_HitTest2000)->Unit(benchmark::kMicrosecond);

void BM_FrameLayoutsPlusHit2000(benchmark::State& state) {
  const Marks m = make_marks();
  Frame f;
  lay_out(m, f);
  for (auto _ : state) {
    lay_out(m, f);
    // The pointer is at the page centre, (306, 396), where marks can be hit, unlike in
    // BM_HitTest2000.
    benchmark::DoNotOptimize(hit_all(m, 0.5f * kW, 0.5f * kH));
  }
}
BENCHMARK(BM_FrameLayoutsPlusHit2000)->Unit(benchmark::kMicrosecond);

// Kind selects guides (0), rulers (1), fingerboards (2) or harmonics (3). if constexpr keeps just
// the chosen loop in each instantiation, so no branch is timed.
template <int Kind>
void BM_Kind(benchmark::State& state) {
  const Marks m = make_marks();
  Frame f;
  // Lays out all kinds, not just the timed one, so the shared lists start out grown.
  lay_out(m, f);
  for (auto _ : state) {
    if constexpr (Kind == 0)
      for (const auto& g : m.guides) vn::layout_into(f.guide, g, kW, kH);
    if constexpr (Kind == 1)
      for (const auto& r : m.rulers) {
        const auto rail = mr::rail_origin(r, kW, kH);
        mr::layout_into(f.ruler, r.config, rail.length, r.size);
      }
    if constexpr (Kind == 2)
      for (const auto& b : m.boards) vn::layout_into(f.guide, b, kW, kH);
    if constexpr (Kind == 3)
      for (const auto& h : m.harmonics) vn::layout_at_into(f.guide, h, h.pos.x * kW, h.pos.y * kH, 1);
    // No result is consumed in this loop, so the barrier makes the compiler treat memory as
    // observed and keep the layout writes.
    benchmark::ClobberMemory();
  }
}
// The 400 marks of each kind alone.
BENCHMARK(BM_Kind<0>)->Name("BM_Guides400")->Unit(benchmark::kMicrosecond);
// The explicit name replaces the template argument in the report.
BENCHMARK(BM_Kind<1>)->Name("BM_Rulers400")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kind<2>)->Name("BM_Fingerboards400")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kind<3>)->Name("BM_Harmonics400")->Unit(benchmark::kMicrosecond);

}  // namespace
