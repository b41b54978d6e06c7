// merge_pdf of 200 + 3 pages against a bare load, import and save; shift_page_indices and a
// whole-document update of 20,000 marks.
#include <benchmark/benchmark.h>

#include "../../tests/pdf/fixtures.h"
#include "client/app/pdf_viewer_app.h"
#include "client/model/root_maps.h"
#include "client/sync/room_sync.h"
#include "client/pdf_merge/merge.h"
#include "client/sidecar/sidecar_state.h"
#include "platform/pdfium/pdfium.h"
#include "shared/pdf/blank_pdf.h"

namespace {

namespace pm = client::pdf_merge;

const std::vector<uint8_t>& score() {
  static const auto s = fixtures::score_pdf(200);
  return s;
}
const std::vector<uint8_t>& front() {
  static const auto b = *shared::pdf::generate_blank_pdf({3, {612.f, 792.f}, {250, 246, 238}});
  return b;
}

// The fixtures are made, and PDFium bound and initialised, before either side is timed.
void warm() {
  (void)score();
  (void)front();
  (void)platform::pdfium::bind_pdfium();
}

void BM_MergePdf(benchmark::State& st) {
  warm();
  for (auto _ : st) benchmark::DoNotOptimize(pm::merge_pdf(score(), front(), {0, 1, 2}, false));
}
BENCHMARK(BM_MergePdf)->Unit(benchmark::kMillisecond);

// The same PDFium work with nothing around it.
void BM_BareImportAndSave(benchmark::State& st) {
  warm();
  for (auto _ : st) {
    auto lib = platform::pdfium::bind_pdfium();
    auto dest = (*lib)->open(score());
    auto src = (*lib)->open(front());
    (*lib)->api().FPDF_ImportPages(dest->handle(), src->handle(), "1,2,3", 0);
    benchmark::DoNotOptimize((*lib)->save_copy(*dest));
  }
}
BENCHMARK(BM_BareImportAndSave)->Unit(benchmark::kMillisecond);

// 20,000 strokes of 8 points over 200 pages.
std::unique_ptr<ydoc::Doc> marked_doc() {
  auto doc = std::make_unique<ydoc::Doc>(ydoc::DocOptions{5});
  auto map = doc->get_or_insert_map("strokes_map");
  auto txn = doc->transact_mut();
  for (int i = 0; i < 20000; ++i) {
    shared::model::StrokeData s{"stroke-" + std::to_string(i), "ana", static_cast<uint16_t>(i % 200), {}, {}, 2};
    for (int k = 0; k < 8; ++k) s.points.push_back({0.1f * k, 0.05f * k});
    txn.insert(map, s.id, shared::encode(s));
  }
  txn.commit();
  return doc;
}

void BM_ShiftTwentyThousandMarks(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto doc = marked_doc();
    st.ResumeTiming();
    pm::shift_page_indices(*doc, 3);
  }
}
BENCHMARK(BM_ShiftTwentyThousandMarks)->Unit(benchmark::kMillisecond);

// What a member receiving the room state of that document does: apply it and rebuild the snapshot.
void BM_ApplyStateAndSnapshot(benchmark::State& st) {
  auto src = marked_doc();
  const auto update = src->encode_state_as_update();
  for (auto _ : st) {
    ydoc::Doc doc(ydoc::DocOptions{6});
    (void)doc.apply_update(update);
    benchmark::DoNotOptimize(client::sidecar::SidecarState::from_doc(doc));
  }
}
BENCHMARK(BM_ApplyStateAndSnapshot)->Unit(benchmark::kMillisecond);

// The application's room-state step over the same update (no page stream: no load hook).
void BM_ApplyRoomState(benchmark::State& st) {
  auto src = marked_doc();
  const auto update = src->encode_state_as_update();
  for (auto _ : st) {
    st.PauseTiming();
    auto app = client::app::PdfViewerApp::new_sandboxed();
    auto copy = update;
    st.ResumeTiming();
    client::sync::apply_room_state(*app, {}, std::move(copy));
    st.PauseTiming();
    app.reset();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyRoomState)->Unit(benchmark::kMillisecond);

}  // namespace
