// Each kind's rule for a failed PDFium step, through the one failure seam: the export aborts
// (the target stays byte-identical), the object is left out, or the step is passed over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../pdf/fixtures.h"
#include "helpers.h"
#include "client/pdf/worker_gate.h"
#include "shared/metric_ruler/geometry.h"
#include "shared/violin/stamp.h"

namespace {

using namespace export_test;
using client::pdf_export::ExportOptions;
using client::pdf_export::ExportStep;
using client::sidecar::SidecarState;
namespace m = shared::model;
namespace vn = shared::violin;
using K = client::model::MarkKind;
using S = ExportStep;

const m::Color kInk{10, 20, 30, 255};
const std::vector<uint8_t> kOld{'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};

SidecarState one(K kind) {
  SidecarState s;
  switch (kind) {
    case K::Stroke: {
      m::StrokeData r;
      r.id = "s";
      r.points = {{0.1f, 0.1f}, {0.3f, 0.3f}};
      r.color = kInk;
      r.thickness = 2;
      s.strokes[r.id] = r;
      break;
    }
    case K::Text: {
      m::TextData r;
      r.id = "t";
      r.pos = {0.5f, 0.5f};
      r.text = "hi";
      r.size = 12;
      r.color = kInk;
      s.texts[r.id] = r;
      break;
    }
    case K::Barre: {
      m::BarreData r;
      r.id = "b";
      r.start = {0.5f, 0.5f};
      r.end = {0.6f, 0.5f};
      r.label = "C.V";
      r.color = kInk;
      r.thickness = 2;
      s.barres[r.id] = r;
      break;
    }
    case K::Ligado: {
      m::LigadoData r;
      r.id = "l";
      r.start = {0.2f, 0.5f};
      r.end = {0.4f, 0.5f};
      r.bow = 0.02f;
      r.color = kInk;
      r.thickness = 1;
      r.text_size = 10;
      s.ligados[r.id] = r;
      break;
    }
    case K::MetricRuler: {
      shared::metric_ruler::MetricRulerData r;
      r.id = "r";
      r.start = {0.2f, 0.5f};
      r.end = {0.8f, 0.5f};
      r.config.show_labels = true;
      r.color = kInk;
      s.metric_rulers[r.id] = r;
      break;
    }
    case K::VemuStamp: {
      m::VemuStampData r;
      r.id = "v";
      r.pos = {0.5f, 0.5f};
      r.size = 20;
      s.vemu_stamps[r.id] = r;
      break;
    }
    case K::StringStamp: {
      m::StringStampData r;
      r.id = "n";
      r.pos = {0.5f, 0.5f};
      r.number = m::StringNumber::S2;
      r.size = 20;
      s.string_stamps[r.id] = r;
      break;
    }
    case K::FretboardDiagram: {
      m::FretboardDiagramData r;
      r.id = "f";
      r.pos = {0.3f, 0.3f};
      r.dots = {{2, 1, 3}};
      r.open_mute = {1, 0, 0, 0, 0, 0};
      r.size = 80;
      r.color = kInk;
      s.fretboard_diagrams[r.id] = r;
      break;
    }
    case K::AccidentalStamp: {
      m::AccidentalStampData r;
      r.id = "a";
      r.pos = {0.5f, 0.5f};
      r.size = 20;
      s.accidental_stamps[r.id] = r;
      break;
    }
    case K::ViolinStamp: {
      vn::ViolinStampData r;
      r.id = "w";
      r.pos = {0.5f, 0.5f};
      r.symbol = vn::ViolinSymbol::StringII;
      r.size = 20;
      s.violin_stamps[r.id] = r;
      break;
    }
    case K::ViolinGuide: {
      vn::ViolinGuideData r;
      r.id = "g";
      r.start = {0.2f, 0.3f};
      r.end = {0.6f, 0.3f};
      r.color = kInk;
      s.violin_guides[r.id] = r;
      break;
    }
    default: ADD_FAILURE() << "no fixture for this kind";
  }
  return s;
}

struct Outcome {
  bool ok = false;
  std::vector<Obj> objs;
  std::vector<uint8_t> file;
};

Outcome run(K kind, std::optional<K> fault_kind, std::optional<S> step) {
  ExportOptions o;
  o.fonts = test_fonts();
  if (step)
    o.fault = [=](std::optional<K> k, S s) { return s == *step && (!fault_kind || k == fault_kind); };
  const auto pdf = fixtures::make_pdf(std::vector<fixtures::FixturePage>(1));
  auto r = run_export(pdf, one(kind), 1, o, kOld);
  Outcome out{static_cast<bool>(r.status), {}, r.bytes};
  if (out.ok) {
    auto w = walk(r.bytes);
    EXPECT_EQ(w.error, "");
    if (!w.pages.empty()) out.objs = w.pages[0];
  }
  return out;
}

size_t count(const std::vector<Obj>& objs, int type) {
  return static_cast<size_t>(std::count_if(objs.begin(), objs.end(), [&](const Obj& o) { return o.type == type; }));
}

enum class Expect { Abort, Ok };

struct Case {
  K kind;
  S step;
  Expect expect;
  // Paths and texts left, against the run without a fault; -1 means "as without the fault".
  int paths = -1, texts = -1;
  std::function<void(const std::vector<Obj>&, const std::vector<Obj>&)> check = nullptr;
};

TEST(ExportFailures, EachKindsRule) {
  auto moved_off_origin = [](const std::vector<Obj>& got, const std::vector<Obj>&) {
    for (const auto& o : got)
      if (o.type == 1) EXPECT_EQ(o.matrix[4], 0) << "an unplaced text stays at the origin";
  };
  auto uncentred = [](const std::vector<Obj>& got, const std::vector<Obj>&) {
    for (const auto& o : got)
      if (o.type == 1) EXPECT_NEAR(o.matrix[4], 306, 1e-3) << "origin on the anchor";
  };
  auto default_width = [](const std::vector<Obj>& got, const std::vector<Obj>& base) {
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i].type == 2) EXPECT_NE(got[i].stroke_width, base[i].stroke_width);
  };
  const std::vector<Case> cases = {
      // Strokes, texts, barres, rulers and ligados: any path or label failure ends the export,
      // except a text that cannot be created, which is left out.
      {K::Stroke, S::CreatePath, Expect::Abort},
      {K::Stroke, S::PathSegment, Expect::Abort},
      {K::Stroke, S::StrokeWidth, Expect::Abort},
      {K::Stroke, S::DrawMode, Expect::Abort},
      {K::Stroke, S::AddObject, Expect::Abort},
      {K::Text, S::CreateText, Expect::Ok, 0, 0},
      {K::Text, S::SetText, Expect::Ok, 0, 0},
      {K::Text, S::Transform, Expect::Abort},
      {K::Text, S::FillColor, Expect::Abort},
      {K::Text, S::AddObject, Expect::Abort},
      {K::Barre, S::CreateText, Expect::Ok, -1, 0},
      {K::Barre, S::Bounds, Expect::Ok, -1, -1,
       [](const std::vector<Obj>& got, const std::vector<Obj>&) {
         EXPECT_NEAR(got[1].matrix[4], 306 - 16 - 5, 1e-3);  // the fallback width 16
         EXPECT_NEAR(got[1].matrix[5], 396 - 5.6f, 1e-3);
       }},
      {K::Ligado, S::PathSegment, Expect::Abort},
      {K::MetricRuler, S::CreateText, Expect::Ok, -1, 0},
      {K::MetricRuler, S::StrokeColor, Expect::Abort},
      // Finger and string stamps: only the page matters; the rest is left out or passed over.
      {K::VemuStamp, S::CreateText, Expect::Ok, 0, 0},
      {K::VemuStamp, S::Transform, Expect::Ok, -1, -1, moved_off_origin},
      {K::VemuStamp, S::FillColor, Expect::Ok},
      {K::VemuStamp, S::AddObject, Expect::Ok, 0, 0},
      {K::StringStamp, S::CreatePath, Expect::Ok, 0, -1},
      {K::StringStamp, S::StrokeWidth, Expect::Ok, -1, -1, default_width},
      {K::StringStamp, S::Bounds, Expect::Ok, -1, -1, uncentred},
      // Fretboard paths abort on anything; its labels are left out or passed over.
      {K::FretboardDiagram, S::CreatePath, Expect::Abort},
      {K::FretboardDiagram, S::FillColor, Expect::Abort},
      {K::FretboardDiagram, S::PathSegment, Expect::Abort},
      {K::FretboardDiagram, S::CreateText, Expect::Ok, -1, 0},
      {K::FretboardDiagram, S::Transform, Expect::Ok, -1, -1, moved_off_origin},
      {K::AccidentalStamp, S::CreateText, Expect::Ok, 0, 0},
      // Measured by its outlines, a glyph in the music face needs no bounds: centred as without the fault.
      {K::AccidentalStamp, S::Bounds, Expect::Ok, -1, -1,
       [](const std::vector<Obj>& got, const std::vector<Obj>& base) {
         for (size_t i = 0; i < got.size(); ++i) {
           EXPECT_EQ(got[i].matrix[4], base[i].matrix[4]);
           EXPECT_EQ(got[i].matrix[5], base[i].matrix[5]);
         }
       }},
      {K::AccidentalStamp, S::AddObject, Expect::Ok, 0, 0},
      {K::ViolinStamp, S::CreatePath, Expect::Ok, 0, -1},
      // Passed over: a path without a draw mode paints nothing, so no content is written for it.
      {K::ViolinStamp, S::DrawMode, Expect::Ok, 0, -1},
      {K::ViolinStamp, S::StrokeWidth, Expect::Ok, -1, -1, default_width},
      // Display-list kinds: a path that cannot be made is skipped, styling failures are passed over.
      {K::ViolinGuide, S::CreatePath, Expect::Ok, 0, -1},
      {K::ViolinGuide, S::StrokeColor, Expect::Ok},
      {K::ViolinGuide, S::AddObject, Expect::Ok, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " step " << static_cast<int>(c.step));
    const Outcome base = run(c.kind, std::nullopt, std::nullopt);
    ASSERT_TRUE(base.ok);
    ASSERT_FALSE(base.objs.empty());
    const Outcome got = run(c.kind, c.kind, c.step);
    if (c.expect == Expect::Abort) {
      EXPECT_FALSE(got.ok);
      EXPECT_EQ(got.file, kOld);
      continue;
    }
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(count(got.objs, 2), c.paths < 0 ? count(base.objs, 2) : static_cast<size_t>(c.paths));
    EXPECT_EQ(count(got.objs, 1), c.texts < 0 ? count(base.objs, 1) : static_cast<size_t>(c.texts));
    if (c.check) c.check(got.objs, base.objs);
  }
}

// Failures outside a mark: loading a page, regenerating its content, saving, writing.
TEST(ExportFailures, FrameStepsAbortAndKeepTheTarget) {
  for (S step : {S::LoadPage, S::GenerateContent, S::Save, S::Write}) {
    const Outcome got = run(K::Stroke, std::nullopt, step);
    EXPECT_FALSE(got.ok) << static_cast<int>(step);
    EXPECT_EQ(got.file, kOld) << static_cast<int>(step);
  }
  // A failing write at the file seam reports its error and leaves the old file.
  ExportOptions o;
  o.fonts = test_fonts();
  o.write_file = [](const std::string&, std::span<const uint8_t>) -> shared::Status<std::string> {
    return shared::fail("disk full");
  };
  auto r = run_export(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)), one(K::Stroke), 1, o, kOld);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().text, "disk full");
  EXPECT_EQ(r.bytes, kOld);
}

// Without a fault the old target is replaced whole, not appended to.
TEST(ExportFailures, SuccessReplacesTheTarget) {
  const Outcome got = run(K::Stroke, std::nullopt, std::nullopt);
  ASSERT_TRUE(got.ok);
  ASSERT_GE(got.file.size(), 5u);
  EXPECT_EQ(std::string(got.file.begin(), got.file.begin() + 5), "%PDF-");
}

// A closing application stops an export on its worker at the next page: nothing is written and
// the gate is free long before the rest of the pages could have been drawn.
TEST(ExportFailures, AClosingApplicationStopsItAtTheNextPage) {
  std::atomic<int> loads{0};
  ExportOptions o;
  o.fonts = test_fonts();
  o.fault = [&](std::optional<K>, S step) {
    // The first page waits until the gate asks the workers to stop.
    if (step == S::LoadPage && loads++ == 0)
      for (int i = 0; i < 5000 && !client::pdf::workers_stopping(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return false;
  };
  export_test::Run r;
  std::thread worker([&] {
    client::pdf::WorkerTicket ticket;
    r = run_export(fixtures::make_pdf(std::vector<fixtures::FixturePage>(40)), one(K::Stroke), 1, o, kOld);
  });
  for (int i = 0; i < 30000 && loads == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(client::pdf::stop_workers(std::chrono::seconds(30)));
  worker.join();
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().text, "the export was stopped");
  EXPECT_EQ(r.bytes, kOld);
  EXPECT_EQ(loads, 1);
}

}  // namespace
