// The options bar in a 10,000-mark document: one bar frame per row kind with a mark of that kind
// selected (thread CPU time of render_options_bar, heap allocations per frame), and one frame of
// a "Thickness" drag on a selected stroke: the restyle plus the user-state save through the
// background writer.
#include <benchmark/benchmark.h>

#include <time.h>

#include "bench/common/alloc_counter.h"
#include "bench/common/cpu_time.h"
#include "client/app/markup_ops.h"
#include "client/credentials/credential_store.h"
#include "client/history/background_storage.h"
#include "client/theme/painter.h"
#include "client/tools/string_tools.h"
#include "client/ui/app_shell.h"
#include "client/ui/options/options_bar.h"
#include "client/ui/page_sink.h"
#include "shared/violin/stamp.h"
#include "tests/harness/frame_harness.h"

namespace {

namespace app = client::app;
namespace m = shared::model;
namespace vn = shared::violin;
namespace pn = shared::piano;
using K = shared::tools::SelectedKind;
using T = client::tools::ToolType;

using bench::thread_cpu_seconds;

// Owns one headless app and the harness it draws in. The order of the members matters: the sink
// refers to the app and to the harness textures, so it is declared last and destroyed first, and
// the harness goes last.
struct Rig {
  harness::FrameHarness h{1600, 900};
  std::unique_ptr<app::PdfViewerApp> a;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  Rig() {
    auto session = app::AppSession::fresh();
    // History and session share the harness clock. All session fields used here have to be set
    // before the session is moved into from_parts below.
    session.clock = h.clock_ptr();
    session.user_name = "ana";
    std::filesystem::create_directories(session.folder);
    auto history = client::history::HistoryManager::at(
        (session.folder / "history.json").string(),
        {.storage = std::make_shared<client::history::BackgroundStorage>(), .clock = session.clock});
    session.remove_folder = true;
    a = app::PdfViewerApp::from_parts(std::move(history), std::make_unique<client::credentials::MemoryStore>(),
                                      std::move(session));
    a->document.headless = true;
    a->mode.value = app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(a->services(), h.ctx());
    sink = std::make_unique<client::ui::GuiPageSink>(*a, h.textures());
    a->adopt_snapshot(document(), true);
    // No shape log stays installed, so the measured frames don't pay for recording what they draw.
    client::theme::set_shape_log(nullptr);
  }
  // 10,000 marks: 1,000 of each of ten kinds the bar edits.
  static client::sidecar::SidecarState document() {
    client::sidecar::SidecarState s;
    for (int i = 0; i < 1000; ++i) {
      const std::string n = std::to_string(i);
      m::StrokeData st;
      st.id = "s" + n;
      st.author = "ana";
      st.points = {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.25f}};
      st.color = {255, 0, 0, 255};
      st.thickness = 2;
      s.strokes[st.id] = st;
      m::TextData t;
      t.id = "t" + n;
      t.text = "text " + n;
      t.size = 16;
      s.texts[t.id] = t;
      m::VemuStampData v;
      v.id = "v" + n;
      s.vemu_stamps[v.id] = v;
      m::LigadoData l;
      l.id = "l" + n;
      l.thickness = 2;
      l.text_size = 14;
      s.ligados[l.id] = l;
      shared::metric_ruler::MetricRulerData r;
      r.id = "r" + n;
      s.metric_rulers[r.id] = r;
      m::FretboardDiagramData f;
      f.id = "f" + n;
      f.size = 48;
      s.fretboard_diagrams[f.id] = f;
      auto vs = vn::make_stamp("vs" + n, "ana", 0, {0.5f, 0.5f}, vn::ViolinSymbol::Pos3, {0, 0, 0, 255}, 20);
      s.violin_stamps[vs.id] = vs;
      vn::ViolinGuideData g;
      g.id = "g" + n;
      s.violin_guides[g.id] = g;
      pn::PianoGuideData pg;
      pg.id = "pg" + n;
      pg.width = 1.5f;
      s.piano_guides[pg.id] = pg;
      vn::ViolinHarmonicData hm;
      hm.id = "h" + n;
      hm.stopped_pitch = 69;
      s.violin_harmonics[hm.id] = hm;
    }
    return s;
  }
  // Runs a whole harness frame but measures only the call to render_options_bar: the window
  // set-up, the environment and the end of the frame lie outside both readings. The results go out
  // through the two references, CPU time in seconds.
  void frame(double& cpu, size_t& allocs) {
    h.frame([&] {
      client::ui::FrameEnv env{h.ctx(), *sink};
      app::FrameCtx ctx;
      // Reset before each call, so every measured bar starts from the same height.
      a->toolbars.top_bars_height = 0;
      const size_t a0 = bench::allocations();
      const double t0 = thread_cpu_seconds();
      client::ui::options::render_options_bar(*a, env, ctx);
      cpu = thread_cpu_seconds() - t0;
      allocs = bench::allocations() - a0;
    });
  }
};

// One benchmark case: the armed tool, the kind of the selected mark and its id, which must exist
// in Rig::document().
struct RowCase {
  T tool;
  K kind;
  const char* id;
};
// The benchmark argument is an index into this table, so its ten rows and the DenseRange(0, 9)
// below have to change together.
constexpr RowCase kRows[] = {
    {T::Mover, K::Stroke, "s500"},          {T::Text, K::Text, "t500"},
    {T::VemuStamp, K::VemuStamp, "v500"},   {T::Ligado, K::Ligado, "l500"},
    {T::MetricRuler, K::MetricRuler, "r500"}, {T::Fretboard, K::FretboardDiagram, "f500"},
    {T::ViolinPosition, K::ViolinStamp, "vs500"}, {T::ViolinShift, K::ViolinGuide, "g500"},
    {T::PianoPedalLine, K::PianoGuide, "pg500"}, {T::ViolinHarmonic, K::ViolinHarmonic, "h500"},
};

void BM_OptionsBarFrame(benchmark::State& state) {
  Rig r;
  const RowCase& c = kRows[state.range(0)];
  r.a->current_tool = c.tool;
  r.a->last_noted_tool = c.tool;  // no tool change to clear the selection
  r.a->selection = shared::tools::SelectedItem{c.kind, c.id};
  double cpu = 0;
  size_t allocs = 0, total = 0, frames = 0;
  // Unmeasured frames first, so that work done only once after the selection changes doesn't count
  // as part of a steady frame.
  for (int i = 0; i < 30; ++i) r.frame(cpu, allocs);
  {
    // The row is drawn: its badge (own or the bar's) is the editing one.
    client::theme::ShapeLog log;
    // The log is a local of this block and the painter keeps a pointer to it, so it must be taken
    // out again before the block ends.
    client::theme::set_shape_log(&log);
    r.frame(cpu, allocs);
    client::theme::set_shape_log(nullptr);
    size_t texts = 0;
    bool editing = false;
    for (const auto& s : log.shapes)
      if (s.kind == client::theme::RecordedShape::Kind::Text) {
        ++texts;
        // A badge counts when its text begins with the pencil sign U+270E or contains
        // "Customizing" anywhere. One match among all the drawn texts is enough.
        editing |= s.text.rfind("\u270E", 0) == 0 || s.text.find("Customizing") != std::string::npos;
      }
    if (!editing) state.SkipWithError("no editing badge drawn");
    state.counters["texts"] = double(texts);
  }
  // Taken after the warm-up and the logged frame, so the comparison behind the loop covers the
  // measured frames alone.
  const auto sv = r.a->doc().encode_state_vector();
  for (auto _ : state) {
    r.frame(cpu, allocs);
    // Reports the CPU time of the bar instead of the loop's wall time, which would include the
    // harness. UseManualTime on the registration makes the library use this value.
    state.SetIterationTime(cpu);
    total += allocs;
    ++frames;
  }
  if (r.a->doc().encode_state_vector() != sv) state.SkipWithError("an idle bar frame wrote the document");
  // The loop runs no iteration when the badge check has already failed; the test keeps that case
  // from dividing zero by zero.
  state.counters["allocs_per_frame"] = frames ? double(total) / double(frames) : 0;
  state.SetLabel(std::string(client::tools::tool_label(c.tool)));
}
BENCHMARK(BM_OptionsBarFrame)->DenseRange(0, 9)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each frame moves the pointer one point along the held "Thickness" rail, so each one restyles
// the stroke and saves the pen style (Pencil armed).
void BM_SliderDragFrame(benchmark::State& state) {
  Rig r;
  r.a->current_tool = T::Pencil;
  r.a->last_noted_tool = T::Pencil;
  r.a->selection = shared::tools::SelectedItem{K::Stroke, "s500"};
  double cpu = 0;
  size_t allocs = 0;
  // Recording is on only to find where the rail lies. The rail has no id to ask for, so it is
  // recognised by its shape.
  client::theme::ShapeLog log;
  client::theme::set_shape_log(&log);
  for (int i = 0; i < 3; ++i) r.frame(cpu, allocs);
  float rail_x = -1, rail_y = 0;
  // Takes the first filled rectangle 76 points wide, within 0.01. The pointer starts 7 points
  // inside its left edge at mid-height; a rail_x still at -1 afterwards means that nothing
  // matched.
  for (const auto& s : log.shapes)
    if (s.kind == client::theme::RecordedShape::Kind::RectFill && std::abs(s.rect.width() - 76) < 0.01f) {
      rail_x = s.rect.min.x + 7;
      rail_y = s.rect.center().y;
      break;
    }
  // Uninstalled before the early return as well as before the measured frames, because the log
  // dies with this function.
  client::theme::set_shape_log(nullptr);
  if (rail_x < 0) {
    state.SkipWithError("no slider rail drawn");
    return;
  }
  // The pointer rests on the rail for one frame before the button goes down, so the press falls on
  // a control that has already seen the hover. The button then stays down for the whole loop.
  r.h.pointer(rail_x, rail_y);
  r.frame(cpu, allocs);
  r.h.button(0, true);
  r.frame(cpu, allocs);
  int k = 0, changed = 0;
  for (auto _ : state) {
    // The offset runs 2, 4, up to 60, then 0 again. With the 7 points of the start that is at most
    // 67 of the rail's 76, so the pointer never leaves it; the wrap is one long jump back.
    k = (k + 2) % 62;
    const float before = r.a->sidecar().strokes.at("s500").thickness;
    r.h.pointer(rail_x + float(k), rail_y);
    r.frame(cpu, allocs);
    state.SetIterationTime(cpu);
    // Compares the stroke before and after the frame, so a pointer step that leaves the thickness
    // as it was isn't counted. The counter below is the share of frames that did change it.
    changed += r.a->sidecar().strokes.at("s500").thickness != before;
  }
  r.h.button(0, false);
  r.frame(cpu, allocs);
  state.counters["frames_that_restyled"] = double(changed) / double(state.iterations());
}
BENCHMARK(BM_SliderDragFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
