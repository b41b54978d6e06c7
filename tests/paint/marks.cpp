/*
 * Writes sample marks into an application object so that the painting tests have one of each kind
 * to look for. The kind number picks the record type, and the record goes through the
 * application's one-step write under the id and author the caller gives. Positions follow from the
 * kind number, so a batch lies along a diagonal and a test can tell its marks apart by place,
 * colour or id.
 */
#include "tests/paint/marks.h"

#include "shared/violin/fingerboard.h"

namespace paint_test {

namespace m = shared::model;
namespace v = shared::violin;
namespace pn = shared::piano;

// The switch has no default, so a number above 21 writes nothing; a new kind needs a case here
// before `write_all` can produce it.
void write_mark(client::app::PdfViewerApp& app, size_t k, uint16_t page, const std::string& id,
                const std::string& author, Color c, float dx) {
  // Each kind moves 0.035 right and 0.04 down: with no `dx`, kind 0 starts at (0.1, 0.05) and kind
  // 21 at (0.835, 0.89), still on the page.
  const m::PagePoint at{0.1f + dx + 0.035f * float(k), 0.05f + 0.04f * float(k)};
  // The ruler and violin records take this point type, the others take `at`.
  const m::XyPoint xy{at.x, at.y};
  switch (k) {
    case 0: app.write_one_step(m::StrokeData{id, author, page, {at, {at.x + 0.05f, at.y + 0.01f}}, c, 2.0f}); break;
    case 1: app.write_one_step(m::TextData{id, author, page, at, "Text", c, 16}); break;
    case 2: app.write_one_step(m::BarreData{id, author, page, at, {at.x + 0.1f, at.y}, "C.III", c, 2}); break;
    case 3: app.write_one_step(m::CommentData{id, author, page, at, "a note", c, 1700000000000ull}); break;
    // The pin is given no colour, so `c` has no effect here.
    case 4: app.write_one_step(m::AudioData{id, author, page, at, {}}); break;
    case 5: app.write_one_step(m::VemuStampData{id, author, page, at, m::VemuFinger::I, c, 20}); break;
    case 6: app.write_one_step(m::LhStampData{id, author, page, at, m::LhFinger::F2, c, 20}); break;
    case 7: app.write_one_step(m::StringStampData{id, author, page, at, m::StringNumber::S3, c, 20}); break;
    case 8: app.write_one_step(m::LigadoData{id, author, page, at, {at.x + 0.1f, at.y}, 0.02f, "H", c, 2, 14}); break;
    case 9: app.write_one_step(m::AccidentalStampData{id, author, page, at, m::Accidental::Flat, c, 20}); break;
    // The 2 after the points is the voice, so a voice filter set to 1 or 3 hides this mark.
    case 10: app.write_one_step(m::VoiceHighlightData{id, author, page, {at, {at.x + 0.1f, at.y}}, 2, 8, c}); break;
    case 11: {
      m::FretboardDiagramData d;
      d.id = id, d.author = author, d.page_index = page, d.pos = at, d.size = 48, d.color = c;
      d.dots = {{2, 1, 1}};
      app.write_one_step(d);
      break;
    }
    case 12: app.write_one_step(m::NotationStampData{id, author, page, at, m::NotationSymbol::Fermata, c, 20}); break;
    case 13: {
      shared::metric_ruler::MetricRulerData r;
      r.id = id, r.author = author, r.page_index = page, r.start = xy, r.end = {xy.x + 0.2f, xy.y}, r.color = c;
      app.write_one_step(r);
      break;
    }
    case 14: app.write_one_step(v::ViolinStampData{id, author, page, xy, v::ViolinSymbol::DownBow, c, 20}); break;
    case 15: {
      v::ViolinGuideData g;
      g.id = id, g.author = author, g.page_index = page, g.start = xy, g.end = {xy.x + 0.15f, xy.y + 0.02f}, g.color = c;
      app.write_one_step(g);
      break;
    }
    case 16: {
      auto f = v::from_preset(id, author, page, xy, v::FingerboardPreset::FirstHigh2, c, 1.0f);
      app.write_one_step(f);
      break;
    }
    case 17: {
      v::ViolinHarmonicData h;
      h.id = id, h.author = author, h.page_index = page, h.pos = xy, h.color = c;
      app.write_one_step(h);
      break;
    }
    case 18: app.write_one_step(pn::PianoStampData{id, author, page, at, pn::PianoSymbol::Finger3, pn::HandPrefix::None, false, c, 20}); break;
    case 19: {
      pn::PianoGuideData g;
      g.id = id, g.author = author, g.page_index = page, g.kind = pn::PianoGuideKind::PedalLine, g.start = at;
      // The notch list is not empty, so a walk over the record's floats finds one in it.
      g.end = {at.x + 0.2f, at.y}, g.notches = {0.5f}, g.color = c, g.width = 1.5f;
      app.write_one_step(g);
      break;
    }
    case 20: app.write_one_step(pn::PianoMarkData{id, author, page, at, pn::PianoMark{pn::TouchVariant{}}, c, 20}); break;
    case 21: {
      pn::PianoKeyboardData d;
      d.id = id, d.author = author, d.page_index = page, d.pos = at, d.keys = {{0, 1}, {4, 3}}, d.color = c;
      app.write_one_step(d);
      break;
    }
  }
}

void write_all(client::app::PdfViewerApp& app, uint16_t page, const std::string& prefix, const std::string& author,
               float dx) {
  // With prefix "a" the text is "a1", the barre "a2" and the fingerboard "a16"; the cache tests
  // edit and select marks by these ids.
  for (size_t k = 0; k < client::model::kMarkKindCount; ++k)
    write_mark(app, k, page, prefix + std::to_string(k), author, kind_color(k), dx);
}

}  // namespace paint_test
