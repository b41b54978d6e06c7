/*
 * Builds in memory the sample snapshot that the sidecar tests write, read back and compare. The
 * PDF path is just a string and no file is opened, so the data is the same on every run. The
 * result is returned by value, so a test may change its copy freely. When a record map is added to
 * the snapshot, give it an entry here too, or the round trip through the document has nothing to
 * check for it.
 */
#include "tests/sidecar/layouts.h"

namespace sidecar_test {

using namespace shared::model;
namespace pn = shared::piano;
namespace vn = shared::violin;
namespace mr = shared::metric_ruler;

// One or two entries in every map, with values away from the defaults.
SidecarState rich_state(bool with_pdf) {
  // Every entry is stored under its own id; keep to that when adding one.
  SidecarState s;
  s.pdf_path = "/scores/etude.pdf";
  // The bytes include 0 and 255, so a copy that stopped at a zero byte would show. Without the PDF
  // this field stays unset, while the path above is still set.
  if (with_pdf) s.embedded_pdf = std::vector<uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '7', 0, 255};
  s.strokes["s1"] = StrokeData{"s1", "ana", 0, {{0.1f, 0.2f}, {0.3f, 0.4f}}, {1, 2, 3, 255}, 2.5f};
  // This stroke has an empty point list beside the filled one in s1, so both cases are encoded.
  s.strokes["s2"] = StrokeData{"s2", "ana", 3, {}, {0, 0, 0, 128}, 8.0f};
  // The sharp sign takes three bytes in UTF-8: the text is 9 characters but 11 bytes, which
  // exposes a length counted in characters.
  s.texts["t1"] = TextData{"t1", "bo", 1, {0.5f, 0.25f}, "allegro \u266F", {255, 0, 0, 255}, 14.0f};
  s.barres["b1"] = BarreData{"b1", "bo", 2, {0.1f, 0.1f}, {0.2f, 0.3f}, "\u00BDC.VII", {0, 0, 255, 255}, 2.0f};
  // The last value is larger than 32 bits can hold, so a field cut to that width would not compare
  // equal.
  s.comments["c1"] = CommentData{"c1", "cy", 0, {0.9f, 0.9f}, "**slower**", {9, 9, 9, 255}, 1700000000000ULL};
  s.audios["a1"] = AudioData{"a1", "cy", 4, {0.5f, 0.5f}, {'R', 'I', 'F', 'F', 1, 2, 3}};
  s.vemu_stamps["v1"] = VemuStampData{"v1", "d", 0, {0.2f, 0.2f}, VemuFinger::A, {1, 1, 1, 255}, 18.0f};
  s.lh_stamps["l1"] = LhStampData{"l1", "d", 0, {0.3f, 0.2f}, LhFinger::F0, {2, 2, 2, 255}, 20.0f};
  s.string_stamps["g1"] = StringStampData{"g1", "d", 1, {0.4f, 0.2f}, StringNumber::S6, {3, 3, 3, 255}, 22.0f};
  // The negative value checks that the sign survives the copy.
  s.ligados["o1"] = LigadoData{"o1", "e", 1, {0.1f, 0.5f}, {0.3f, 0.5f}, -0.02f, "H", {4, 4, 4, 255}, 1.5f, 12.0f};
  s.accidental_stamps["x1"] = AccidentalStampData{"x1", "e", 2, {0.6f, 0.1f}, Accidental::Natural, {5, 5, 5, 255}, 16.0f};
  s.voice_highlights["h1"] = VoiceHighlightData{"h1", "e", 2, {{0.1f, 0.1f}, {0.2f, 0.12f}}, 3, 10.0f, {6, 6, 6, 90}};
  FretboardDiagramData fd{"f1", "f", 3, {0.25f, 0.5f}, 5, 5, {{2, 1, 1}, {3, 2, 3}}, {1, 0, 0, 0, 0, 2},
                          FretBarre{0, 1, 6}, {"D", "A", "D", "G", "B", "E"}, 60.0f, {0, 0, 0, 255}};
  s.fretboard_diagrams["f1"] = fd;
  s.notation_stamps["n1"] = NotationStampData{"n1", "f", 3, {0.7f, 0.7f}, NotationSymbol::Mordent, {7, 7, 7, 255}, 24.0f};
  mr::MetricRulerData ruler;
  ruler.id = "r1";
  ruler.author = "g";
  ruler.page_index = 4;
  ruler.start = {0.1f, 0.6f};
  ruler.end = {0.8f, 0.6f};
  ruler.config = {3, mr::RulerSubdivision::Triplet, mr::PolyrhythmRatio{3, 2}, true, true, "\u2669 = \u2669."};
  ruler.size = 14.0f;
  ruler.color = {212, 175, 55, 255};
  s.metric_rulers["r1"] = ruler;
  s.violin_stamps["vs1"] = vn::ViolinStampData{"vs1", "h", 5, {0.5f, 0.1f}, vn::ViolinSymbol::Pos3, {8, 8, 8, 255}, 20.0f};
  vn::ViolinGuideData vg;
  vg.id = "vg1";
  vg.author = "h";
  vg.kind = vn::ViolinGuideKind::BowRuler;
  vg.start = {0.2f, 0.3f};
  vg.end = {0.6f, 0.3f};
  vg.style.division = vn::BowDivisionPreset::UpperHalf;
  // Clearing the optional puts the absent case into the data, whatever its default is.
  vg.style.end_finger.reset();
  vg.color = {9, 10, 11, 255};
  vg.width = 2.0f;
  s.violin_guides["vg1"] = vg;
  vn::ViolinFingerboardData fb;
  fb.id = "fb1";
  fb.author = "i";
  // Only strings 0 and 3 are given dots, four and one of them, so mixed-up indexes or lengths
  // would show in a comparison.
  fb.string_dots[0] = {{0, 0}, {2, 1}, {4, 2}, {5, 3}};
  fb.string_dots[3] = {{7, 4}};
  fb.half_step_brackets = {{0, 4}};
  fb.position_window = 3;
  fb.scale = 1.25f;
  s.violin_fingerboards["fb1"] = fb;
  s.violin_harmonics["vh1"] = vn::ViolinHarmonicData{
      "vh1", "i", 6, {0.3f, 0.3f}, vn::HarmonicType::Artificial, 62, vn::TouchInterval::Fifth, false, {1, 2, 3, 4}};
  s.piano_stamps["p1"] = pn::PianoStampData{
      "p1", "j", 7, {0.4f, 0.4f}, pn::PianoSymbol::Finger3, pn::HandPrefix::Right, true, {28, 66, 150, 255}, 20.0f};
  pn::PianoGuideData pg;
  pg.id = "pg1";
  pg.author = "j";
  pg.kind = pn::PianoGuideKind::PedalLine;
  pg.start = {0.1f, 0.9f};
  pg.end = {0.5f, 0.9f};
  pg.notches = {0.25f, 0.5f};
  pg.style.half_pedal = true;
  pg.width = 1.5f;
  s.piano_guides["pg1"] = pg;
  // The two marks hold different alternatives of the variant, harmony here and touch in pm2, so a
  // reader has to pick the right type for each entry and not just the first.
  s.piano_marks["pm1"] = pn::PianoMarkData{"pm1", "k", 8, {0.6f, 0.6f},
                                           pn::HarmonyVariant{{pn::Numeral::V7, pn::Figure::SixFive, pn::VoiceBalance::Soprano}},
                                           {0, 0, 0, 255}, 20.0f};
  s.piano_marks["pm2"] = pn::PianoMarkData{"pm2", "k", 8, {0.7f, 0.6f}, pn::TouchVariant{pn::TouchMark::DropRoll},
                                           {0, 0, 0, 255}, 18.0f};
  s.piano_keyboards["kb1"] = pn::PianoKeyboardData{"kb1", "k", 9, {0.1f, 0.1f}, 3, {{0, 1}, {4, 3}, {7, 5}},
                                                   pn::KeyLabels::Pitches, pn::KeyboardHand::Left, 0.75f, {1, 1, 1, 255}};
  return s;
}

}  // namespace sidecar_test
