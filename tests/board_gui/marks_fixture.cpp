// The annotation file of the Xvfb marks check: on page 0 the marks whose pixels the check reads, on
// page 1 one mark of every kind.  Usage: board_gui_marks FILE.vemu
#include <cstdio>
#include <iostream>

#include "client/sidecar/sidecar_file.h"
#include "tests/paint/marks.h"

namespace m = shared::model;
namespace pn = shared::piano;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: board_gui_marks FILE\n";
    return 2;
  }
  auto session = client::app::AppSession::fresh();
  session.remove_folder = true;
  session.user_name = "me";
  auto app = client::app::PdfViewerApp::with_session(std::move(session));
  const m::Color yellow{255, 255, 0, 128};
  // A thin blue stroke; a highlighter down across the band; one under a comment pin.
  app->write_one_step(m::StrokeData{"s", "me", 0, {{0.1f, 0.1f}, {0.3f, 0.1f}}, {0, 0, 255, 255}, 4});
  app->write_one_step(m::StrokeData{"h1", "me", 0, {{0.5f, 0.30f}, {0.5f, 0.50f}}, yellow, 24});
  app->write_one_step(m::StrokeData{"h2", "me", 0, {{0.7f, 0.2f}, {0.9f, 0.2f}}, yellow, 30});
  app->write_one_step(m::CommentData{"c", "me", 0, {0.8f, 0.2f}, "over the highlighter", {0, 0, 0, 255}, {}});
  app->write_one_step(m::AudioData{"a", "me", 0, {0.2f, 0.47f}, {}});
  m::FretboardDiagramData d;
  d.id = "f", d.author = "me", d.page_index = 0, d.pos = {0.6f, 0.45f}, d.size = 60, d.color = {0, 128, 0, 255};
  d.starting_fret = 1;
  d.num_frets = 5;
  app->write_one_step(d);
  app->write_one_step(pn::PianoStampData{"p", "me", 0, {0.35f, 0.5f}, pn::PianoSymbol::PedalDown, pn::HandPrefix::None,
                                         false, {128, 0, 128, 255}, 30});
  paint_test::write_all(*app, 1, "k", "me");
  app->refresh_snapshot_from_doc();
  auto state = app->sidecar();
  state.pdf_path.reset();
  state.embedded_pdf.reset();
  if (auto st = client::sidecar::write_sidecar_file(argv[1], state); !st) {
    std::cerr << st.error() << "\n";
    return 1;
  }
  return 0;
}
