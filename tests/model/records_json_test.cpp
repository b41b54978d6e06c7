// JSON form of the mark records: object and array forms, defaults where a kind has them, unknown
// and repeated keys, enumeration forms.
#include <gtest/gtest.h>

#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/stamps.h"
#include "shared/piano/records.h"
#include "shared/safety.h"
#include "shared/violin/records.h"

namespace {
using namespace shared;
using namespace shared::model;
using codec::json_decode;

// One input and its expected outcome. Matching on a substring lets the rest of the message change
// without touching the tests.
struct Case {
  std::string json;
  const char* error;  // substring of the error; nullptr when it decodes
};

template <class T>
void run(const std::vector<Case>& cases) {
  // A case that decodes when it should fail ends the whole run, because reading the error needs a
  // failed result. The other mismatches are reported and the loop goes on.
  for (const auto& c : cases) {
    auto r = json_decode<T>(c.json);
    if (!c.error) {
      EXPECT_TRUE(r) << T::type_name << ": " << c.json << " -> " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r) << T::type_name << ": " << c.json;
      EXPECT_NE(r.error().find(c.error), std::string::npos) << c.json << " -> " << r.error();
    }
  }
}

// The four fields that the stamp and mark records begin with, left without braces so that each
// case can append its own keys before obj() closes the object.
const std::string kHead = R"("id":"x","author":"a","page_index":1,"pos":[0.5,0.25])";
std::string obj(const std::string& s) { return "{" + s + "}"; }

TEST(StampJson, DefaultsAndErrors) {
  // Colour and size may be left out, but an explicit null is refused, since null is neither a
  // colour nor a number. Unknown keys are skipped along with whatever is nested in them. A variant
  // may be written as a string or as an object with one key and a null value. The array form may
  // stop after the fifth element, where the defaults begin; four elements are too few and eight
  // too many.
  run<LhStampData>({
      {obj(kHead + R"(,"finger":"F0")"), nullptr},
      {obj(kHead + R"(,"finger":"F0","extra":[1,{"a":null}])"), nullptr},
      {obj(kHead + R"(,"finger":{"F2":null})"), nullptr},
      {obj(kHead + R"(,"finger":"f1")"), "unknown variant"},
      {obj(kHead + R"(,"finger":3)"), "variant identifier"},
      {obj(kHead + R"(,"finger":"F0","color":null)"), "Color"},
      {obj(kHead + R"(,"finger":"F0","size":null)"), "f32"},
      {obj(kHead + R"(,"finger":"F0","size":1,"size":2)"), "duplicate field `size`"},
      {obj(R"("id":"x","author":"a","page_index":1,"finger":"F0","color":[0,0,0,255],"size":2)"), "missing field `pos`"},
      {obj(R"("author":"a","page_index":1,"finger":"F0")"), "missing field `id`"},
      {R"(["x","a",1,[0.5,0.25],"F1"])", nullptr},
      {R"(["x","a",1,[0.5,0.25]])", "struct LhStampData with 7 elements"},
      {R"(["x","a",1,[0.5,0.25],"F1",[0,0,0,255],20,1])", "invalid length"},
      {R"("x")", "struct LhStampData"},
  });
  auto r = json_decode<LhStampData>(obj(kHead + R"(,"finger":"F0")"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->finger, LhFinger::F0);
  EXPECT_EQ(r->color, (Color{0, 0, 0, 255}));
  EXPECT_EQ(r->size, 20.0f);
  // Six elements stop between the two defaulted fields: the colour is read and the size falls back
  // to 20.
  auto six = json_decode<NotationStampData>(R"(["x","a",1,[0.5,0.25],"Coda",[1,2,3,4]])");
  ASSERT_TRUE(six);
  EXPECT_EQ(six->symbol, NotationSymbol::Coda);
  EXPECT_EQ(six->color, (Color{1, 2, 3, 4}));
  EXPECT_EQ(six->size, 20.0f);
  // Each kind's field 5 key.
  EXPECT_TRUE(json_decode<VemuStampData>(obj(kHead + R"(,"finger":"A")")));
  EXPECT_TRUE(json_decode<StringStampData>(obj(kHead + R"(,"number":"X")")));
  EXPECT_TRUE(json_decode<AccidentalStampData>(obj(kHead + R"(,"accidental":"Sharp")")));
  // This kind does not know the key `finger`, so the value is passed over and the required
  // `accidental` is still absent.
  EXPECT_FALSE(json_decode<AccidentalStampData>(obj(kHead + R"(,"finger":"Sharp")")));
}

TEST(LineJson, NoDefaultsButBarre) {
  // Every field of the barre except thickness, so that cases can leave it out, add it, or repeat a
  // key.
  const std::string barre = R"("id":"b","author":"a","page_index":0,"start":[0,0],"end":[1,1],"label":"C.II","color":[0,0,0,255])";
  // Thickness has no default here, in contrast to the stamps' size, so the array form needs all
  // eight elements and seven are refused. A key that belongs to another kind, such as `bow`, is
  // ignored like any unknown key.
  run<BarreData>({
      {obj(barre + R"(,"thickness":2)"), nullptr},
      {obj(barre + R"(,"thickness":2,"bow":0.3)"), nullptr},
      {obj(barre), "missing field `thickness`"},
      {obj(barre + R"(,"thickness":2,"id":"c")"), "duplicate field `id`"},
      {R"(["b","a",0,[0,0],[1,1],"C.II",[0,0,0,255]])", "struct BarreData with 8 elements"},
      {R"(["b","a",0,[0,0],[1,1],"C.II",[0,0,0,255],2])", nullptr},
  });
  // The object case names all ten fields and one unknown key, `label`. The array case stops after
  // nine, and since text_size has no default it fails.
  run<LigadoData>({
      {R"({"id":"l","author":"a","page_index":0,"start":[0,0],"end":[1,1],"bow":0.1,"articulation":"H","color":[0,0,0,255],"thickness":1,"text_size":9,"label":"x"})",
       nullptr},
      {R"(["l","a",0,[0,0],[1,1],0.1,"H",[0,0,0,255],1])", "struct LigadoData with 10 elements"},
  });
  // The voice is an unsigned byte, so 256 is one past its largest value and fails on type. A value
  // such as 7 would be stored, as the binary tests show.
  run<VoiceHighlightData>({
      {R"({"id":"v","author":"a","page_index":0,"points":[[0,0],[1,1]],"voice":2,"size":8,"color":[0,0,0,90]})", nullptr},
      {R"({"id":"v","author":"a","page_index":0,"points":[[0,0]],"voice":256,"size":8,"color":[0,0,0,90]})", "u8"},
      {R"(["v","a",0,[],1,8])", "struct VoiceHighlightData with 7 elements"},
  });
  // Leaves out `tuning` and `barre`: the first is required and the second may be absent, so each
  // case shows which one it depends on.
  const std::string fd =
      R"("id":"f","author":"a","page_index":0,"pos":[0,0],"starting_fret":1,"num_frets":4,"dots":[[2,1,1]],"open_mute":[1,0,0,0,0,2],"size":60,"color":[0,0,0,255])";
  // Only the barre may be missing or null. Fixed-size parts must match exactly: open_mute takes
  // six entries and a dot three, so five and two fail with "invalid length". The array form has a
  // place for every field, so an absent barre is written as null in ninth position.
  run<FretboardDiagramData>({
      {obj(fd + R"(,"tuning":[])"), nullptr},
      {obj(fd + R"(,"tuning":[],"barre":null)"), nullptr},
      {obj(fd + R"(,"tuning":[],"barre":[0,1,6])"), nullptr},
      {obj(fd), "missing field `tuning`"},
      {obj(R"("id":"f","author":"a","page_index":0,"pos":[0,0],"starting_fret":1,"num_frets":4,"dots":[],"open_mute":[1,0,0,0,2],"tuning":[],"size":60,"color":[0,0,0,255])"),
       "invalid length"},
      {obj(R"("id":"f","author":"a","page_index":0,"pos":[0,0],"starting_fret":1,"num_frets":4,"dots":[[1,2]],"open_mute":[1,0,0,0,0,2],"tuning":[],"size":60,"color":[0,0,0,255])"),
       "invalid length"},
      {R"(["f","a",0,[0,0],1,4,[],[0,0,0,0,0,0],null,[],60,[0,0,0,255]])", nullptr},
      {R"(["f","a",0,[0,0],1,4,[],[0,0,0,0,0,0]])", "struct FretboardDiagramData with 12 elements"},
  });
  auto b = json_decode<FretboardDiagramData>(obj(fd + R"(,"tuning":[],"barre":[0,1,6])"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->barre, (FretBarre{0, 1, 6}));
  // A missing key leaves the optional empty; it does not become a barre of zeros.
  EXPECT_FALSE(json_decode<FretboardDiagramData>(obj(fd + R"(,"tuning":[])"))->barre);
}

TEST(PianoJson, StampsMarksKeyboardsGuides) {
  using namespace shared::piano;
  // Only the symbol is given, so hand, editorial, colour and size must all come from defaults.
  auto st = json_decode<PianoStampData>(obj(kHead + R"(,"symbol":"Sostenuto")"));
  ASSERT_TRUE(st);
  EXPECT_EQ(st->hand, HandPrefix::None);
  EXPECT_FALSE(st->editorial);
  EXPECT_EQ(st->size, 20.0f);
  EXPECT_EQ(st->color, (Color{0, 0, 0, 255}));
  // Five elements are enough because the last four fields have defaults, and nine is the full
  // form. Without the symbol both forms fail, each with its own message.
  run<PianoStampData>({
      {R"(["x","a",1,[0,0],"Finger2"])", nullptr},
      {R"(["x","a",1,[0,0],"Finger2","Left",true,[1,1,1,1],12])", nullptr},
      {R"(["x","a",1,[0,0]])", "struct PianoStampData with 9 elements"},
      {obj(kHead), "missing field `symbol`"},
  });

  // A mark is an object whose single key names the variant and whose value is its content, so the
  // bare string "Touch" fails for lack of content. Harmony may be an object or an array, and only
  // its numeral is required: ["V7"] is complete, while a figure alone is not.
  run<PianoMarkData>({
      {obj(kHead + R"(,"mark":{"Touch":"DropRoll"})"), nullptr},
      {obj(kHead + R"(,"mark":{"Harmony":{"numeral":"V7"}})"), nullptr},
      {obj(kHead + R"(,"mark":{"Harmony":["V7"]})"), nullptr},
      {obj(kHead + R"(,"mark":{"Harmony":["V7","SixFive","Bass"]})"), nullptr},
      {obj(kHead + R"(,"mark":{"Harmony":{"figure":"Six"}})"), "missing field `numeral`"},
      {obj(kHead + R"(,"mark":"Touch")"), "unit variant"},
      {obj(kHead + R"(,"mark":{"Pedal":"X"})"), "unknown variant"},
      {R"(["x","a",1,[0,0],{"Touch":"ArmDrop"}])", nullptr},
      {R"(["x","a",1,[0,0]])", "struct PianoMarkData with 7 elements"},
  });
  // A null figure and a missing voice take different routes: null clears the optional, and the
  // absent key falls back to VoiceBalance::None.
  auto mk = json_decode<PianoMarkData>(obj(kHead + R"(,"mark":{"Harmony":{"numeral":"IV","figure":null}})"));
  ASSERT_TRUE(mk);
  auto h = std::get<HarmonyVariant>(mk->mark).harmony;
  EXPECT_EQ(h, (HarmonyMark{Numeral::IV, std::nullopt, VoiceBalance::None}));
  EXPECT_EQ(mk->size, 20.0f);

  // The two key dots use different forms, one object and one array, to show that a list may mix
  // them.
  const std::string kb = R"("id":"keyboard-1","author":"a","page_index":0,"pos":[0,0],"octaves":2,"keys":[{"key":0,"finger":1},[4,3]],"labels":"Fingers","hand":"Left","scale":1)";
  // Nothing in a keyboard has a default, and a key dot needs both of its numbers. The error for
  // "Names" lists the accepted variants, which is why "Pitches" is looked for.
  run<PianoKeyboardData>({
      {obj(kb + R"(,"color":[0,0,0,255])"), nullptr},
      {obj(kb), "missing field `color`"},
      {obj(kb + R"(,"color":[0,0,0,255],"hand":"Right")"), "duplicate field `hand`"},
      {obj(R"("id":"k","author":"a","page_index":0,"pos":[0,0],"octaves":2,"keys":[[1]],"labels":"Fingers","hand":"Left","scale":1,"color":[0,0,0,255])"),
       "struct KeyDot with 2 elements"},
      {obj(R"("id":"k","author":"a","page_index":0,"pos":[0,0],"octaves":2,"keys":[],"labels":"Names","hand":"Left","scale":1,"color":[0,0,0,255])"),
       "Pitches"},
  });

  const std::string pg = R"("id":"piano-guide-1","author":"a","page_index":0,"kind":"PedalLine","start":[0,0],"end":[1,0],"notches":[0.5],"color":[0,0,0,255],"width":1.5)";
  // The style itself is required, yet each key inside it may be absent, so {} and the short array
  // [true] both decode. Repeated keys are still refused inside the nested object, even though they
  // are optional there.
  run<PianoGuideData>({
      {obj(pg + R"(,"style":{})"), nullptr},
      {obj(pg + R"(,"style":[true])"), nullptr},
      {obj(pg), "missing field `style`"},
      {obj(pg + R"(,"style":{"hand":"Middle"})"), "ChordSplit"},
      {obj(pg + R"(,"style":{"dashed":true,"dashed":false})"), "duplicate field `dashed`"},
      {obj(pg + R"(,"style":{"hand":7})"), "variant identifier"},
      {obj(pg + R"(,"style":"x")"), "struct PianoGuideStyle"},
  });
  // A style decoded alone follows the same rules: the unknown key is skipped and the three keys
  // not given keep their defaults.
  auto style = json_decode<PianoGuideStyle>(R"({"dashed":true,"other":1})");
  ASSERT_TRUE(style);
  EXPECT_EQ(*style, (PianoGuideStyle{false, true, SubstitutionMark::Sub12, HandMark::RightBracket}));
  // The exact text fixes both key order and spelling. Writing puts out every field, including
  // those that reading would fill in by default.
  EXPECT_EQ(codec::json_encode(PianoGuideStyle{}),
            R"({"half_pedal":false,"dashed":false,"substitution":"Sub12","hand":"RightBracket"})");
}

TEST(ViolinJson, StylesDefaultEveryKey) {
  using namespace shared::violin;
  auto gs = json_decode<ViolinGuideStyle>("{}");
  ASSERT_TRUE(gs);
  EXPECT_EQ(*gs, ViolinGuideStyle{});
  EXPECT_EQ(gs->start_finger, 1);
  // Null and missing mean different things here. Null removes the start finger, while the absent
  // end_finger keeps its default of 1.
  auto none = json_decode<ViolinGuideStyle>(R"({"start_finger":null,"subdivisions":6})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->start_finger);
  EXPECT_EQ(none->end_finger, 1);
  EXPECT_EQ(none->subdivisions, 6);

  // The one-key object form of a variant also works inside a style, and the other four fields fall
  // back to their defaults.
  auto hs = json_decode<HarmonicStyle>(R"({"harmonic_type":{"Artificial":null}})");
  ASSERT_TRUE(hs);
  EXPECT_EQ(hs->harmonic_type, HarmonicType::Artificial);
  EXPECT_EQ(hs->touch_interval, TouchInterval::Fourth);
  EXPECT_EQ(hs->string, ViolinString::A);
  EXPECT_EQ(hs->stopped_pitch, 69);
  EXPECT_TRUE(hs->show_sounding_pitch);
  EXPECT_EQ(codec::json_encode(HarmonicStyle{}),
            R"({"harmonic_type":"Natural","touch_interval":"Fourth","string":"A","stopped_pitch":69,"show_sounding_pitch":true})");

  // The start point is an object and the end point an array, so one record covers both forms of a
  // point.
  const std::string vg = R"("id":"guide-1","author":"a","page_index":0,"kind":"Shift","start":{"x":0,"y":0},"end":[1,1],"style":{},"color":[0,0,0,255])";
  // An empty style is accepted, but the width outside it has no default.
  run<ViolinGuideData>({
      {obj(vg + R"(,"width":2)"), nullptr},
      {obj(vg), "missing field `width`"},
      {obj(vg + R"(,"width":2,"width":3)"), "duplicate field `width`"},
  });
  const std::string vh = R"("id":"harmonic-1","author":"a","page_index":0,"pos":{"x":0.5,"y":0.5},"harmonic_type":"Natural","touch_interval":"Octave","show_sounding_pitch":true,"color":[0,0,0,255])";
  // The stopped pitch may be missing, null or a number. The touch interval is required in the
  // record although HarmonicStyle has a default for the same key, so the two types must not be
  // assumed to share rules.
  run<ViolinHarmonicData>({
      {obj(vh), nullptr},
      {obj(vh + R"(,"stopped_pitch":null)"), nullptr},
      {obj(vh + R"(,"stopped_pitch":76)"), nullptr},
      {obj(R"("id":"h","author":"a","page_index":0,"pos":[0,0],"harmonic_type":"Natural","show_sounding_pitch":true,"color":[0,0,0,255])"),
       "missing field `touch_interval`"},
  });
  auto vs = json_decode<ViolinStampData>(R"({"id":"violin-1","author":"a","page_index":2,"pos":{"x":0.1,"y":0.2},"symbol":"SulG"})");
  ASSERT_TRUE(vs);
  EXPECT_EQ(vs->size, 20.0f);
  EXPECT_EQ(vs->color, (Color{0, 0, 0, 255}));
  EXPECT_EQ(vs->pos, (XyPoint{0.1f, 0.2f}));
  EXPECT_FALSE(json_decode<ViolinStampData>(R"({"id":"v","author":"a","page_index":2,"pos":[0,0],"symbol":"SulX"})"));

  const std::string fb = R"("id":"fingerboard-1","author":"a","page_index":0,"pos":{"x":0,"y":0},"string_dots":[[{"slot":0,"finger":0}],[],[],[]],"half_step_brackets":[{"string":0,"lower_slot":4}],"position_window":1,"scale":1)";
  // There must be exactly four dot lists, and empty ones count. Three lists fail even though
  // everything else is valid.
  run<ViolinFingerboardData>({
      {obj(fb + R"(,"color":[0,0,0,255])"), nullptr},
      {obj(fb), "missing field `color`"},
      {obj(R"("id":"f","author":"a","page_index":0,"pos":{"x":0,"y":0},"string_dots":[[],[],[]],"half_step_brackets":[],"position_window":1,"scale":1,"color":[0,0,0,255])"),
       "invalid length"},
  });
}

TEST(MetricRulerJson, OptionalsMayBeMissing) {
  using namespace shared::metric_ruler;
  auto c = json_decode<MetricRulerConfig>(R"({"num_beats":4,"subdivision":"Eighth","show_labels":false,"hemiola":false})");
  ASSERT_TRUE(c);
  // The JSON leaves out the polyrhythm and the badge, so equality with a default config also shows
  // that both start out empty.
  EXPECT_EQ(*c, MetricRulerConfig{});
  // The two optional fields may be absent or null, but both flags must be written out even when
  // false.
  run<MetricRulerConfig>({
      {R"({"num_beats":4,"subdivision":"Eighth","polyrhythm":{"top":3,"bottom":2},"show_labels":true,"hemiola":false,"modulation_badge":"x"})",
       nullptr},
      {R"({"num_beats":4,"subdivision":"Eighth","polyrhythm":null,"show_labels":true,"hemiola":false,"modulation_badge":null})",
       nullptr},
      {R"({"num_beats":4,"subdivision":"Sixtyfourth","show_labels":false,"hemiola":false})", "unknown variant"},
      {R"({"num_beats":4,"subdivision":"Eighth","hemiola":false})", "missing field `show_labels`"},
      {R"({"num_beats":40,"subdivision":"Eighth","show_labels":false,"hemiola":false})", nullptr},  // no range check
  });
  // The config may not be left out, even though a default one exists in code.
  run<MetricRulerData>({
      {R"({"id":"r","author":"a","page_index":0,"start":{"x":0,"y":0.5},"end":{"x":1,"y":0.5},"config":{"num_beats":4,"subdivision":"Quarter","show_labels":false,"hemiola":false},"size":12,"color":[212,175,55,255]})",
       nullptr},
      {R"({"id":"r","author":"a","page_index":0,"start":{"x":0,"y":0.5},"end":{"x":1,"y":0.5},"size":12,"color":[212,175,55,255]})",
       "missing field `config`"},
  });
}

// Whatever the JSON reader accepts encodes and decodes to the same record.
TEST(RecordJson, BinaryRoundTripOfJsonRecords) {
  // Colour and size differ from the defaults, so a field lost on the way through the binary form
  // could not go unnoticed.
  auto r = json_decode<shared::piano::PianoMarkData>(
      obj(kHead + R"(,"mark":{"Harmony":["ViiDim","Cad64","Tenor"]},"color":[1,2,3,4],"size":9)"));
  ASSERT_TRUE(r);
  auto back = decode<shared::piano::PianoMarkData>(encode(*r));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *r);
}

}  // namespace
