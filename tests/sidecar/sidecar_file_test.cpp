// The annotation file: current layout, the fifteen older layouts, the legacy JSON form, the
// reading order, damaged files and the file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "client/sidecar/sidecar_file.h"
#include "tests/sidecar/layouts.h"

namespace {
using namespace client::sidecar;
using namespace sidecar_test;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Turns a text fixture of hex byte values into raw bytes. White space separates the values and a
// '#' starts a note that runs to the end of the line. A file that cannot be opened gives an empty
// result and no error of its own, so the checks in the calling test have to notice it.
Bytes read_hex_fixture(const std::string& name) {
  std::ifstream in(std::string(SIDECAR_FIXTURES) + "/" + name);
  Bytes out;
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream ws(line);
    std::string tok;
    while (ws >> tok) out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
  }
  return out;
}

// Binary mode keeps the line ends as they are stored. As in read_hex_fixture, a file that cannot
// be opened gives no bytes; decoding then fails, because empty input is refused.
Bytes read_text_fixture(const std::string& name) {
  std::ifstream in(std::string(SIDECAR_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The length comes from the view, so the terminating zero of a literal is left out and
// as_bytes("") gives no bytes at all.
Bytes as_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Gives a test its own folder and removes it with its contents when the test body is left, also
// when an ASSERT returns early.
struct TempDir {
  fs::path path;
  TempDir() {
    // The random number keeps test runs that overlap in time from sharing a folder.
    path = fs::temp_directory_path() / ("sidecar-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(SidecarFile, EmptyStateIs178ZeroBytes) {
  auto bytes = encode_sidecar(SidecarState{});
  // 178 is two presence bytes, for the path and the PDF, plus 22 maps with an 8-byte count each.
  // The parentheses matter: Bytes(178, 0) is 178 zeros, while Bytes{178, 0} would be two bytes.
  EXPECT_EQ(bytes, Bytes(178, 0));
  auto r = decode_sidecar(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, SidecarState{});
  EXPECT_EQ(r->layout, SidecarLayout::Current);
  EXPECT_FALSE(r->possibly_damaged());
}

TEST(SidecarFile, GoldenPathOnly) {
  auto golden = read_hex_fixture("path_only_current.hex");
  // 191 is the empty state's 178 bytes plus 13: an 8-byte length and the five characters of
  // "a.pdf". The presence byte is already among the 178. The ASSERT also stops the test when the
  // fixture could not be opened.
  ASSERT_EQ(golden.size(), 191u);
  SidecarState s;
  s.pdf_path = "a.pdf";
  // Comparing with stored bytes catches a change made alike in the writer and the reader, which a
  // round trip would let pass.
  EXPECT_EQ(encode_sidecar(s), golden);
  auto r = decode_sidecar(golden);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, s);
}

TEST(SidecarFile, GoldenDuplicateKeyKeepsLater) {
  // A repeated key is not an error: the later entry replaces the earlier one, so one text remains.
  // The JSON reader keeps the same rule for map entries.
  auto r = decode_sidecar(read_hex_fixture("duplicate_key_current.hex"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->layout, SidecarLayout::Current);
  ASSERT_EQ(r->state.texts.size(), 1u);
  EXPECT_EQ(r->state.texts.at("t").text, "b");
  EXPECT_EQ(r->state.texts.at("t").size, 16.0f);
}

TEST(SidecarFile, GoldenOlderLayouts) {
  auto v3 = decode_sidecar(read_hex_fixture("v3_three_maps.hex"));
  ASSERT_TRUE(v3) << v3.error().message();
  EXPECT_EQ(v3->layout, SidecarLayout::V3);
  EXPECT_EQ(v3->unread_bytes, 0u);
  EXPECT_FALSE(v3->possibly_damaged());
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(v3->state.embedded_pdf, (Bytes{'%', 'P', 'D', 'F'}));
  ASSERT_EQ(v3->state.strokes.count("s"), 1u);
  EXPECT_EQ(v3->state.strokes.at("s").points.at(0), (shared::model::PagePoint{0.5f, 0.25f}));
  EXPECT_EQ(v3->state.lh_stamps.at("x").finger, shared::model::LhFinger::F0);
  EXPECT_EQ(v3->state.string_stamps.at("g").number, shared::model::StringNumber::S2);
  EXPECT_TRUE(v3->state.ligados.empty());

  auto v0 = decode_sidecar(read_hex_fixture("v0_one_comment.hex"));
  ASSERT_TRUE(v0) << v0.error().message();
  EXPECT_EQ(v0->layout, SidecarLayout::V0);
  EXPECT_EQ(v0->state.pdf_path, "p");
  // V0 has no place for a PDF, so the optional stays unset instead of holding an empty vector.
  EXPECT_FALSE(v0->state.embedded_pdf);
  EXPECT_EQ(v0->state.comments.at("c").text, "hi");
  EXPECT_EQ(v0->state.comments.at("c").timestamp, 1700000000000ULL);
}

// Every layout written with the record writers reads back as exactly the maps it holds.
TEST(SidecarFile, EveryLayoutReadsItsOwnMaps) {
  const auto full = rich_state();
  for (const auto& l : kBinaryLayouts) {
    SCOPED_TRACE(std::string(l.name));
    auto bytes = encode_layout(full, l.layout);
    // Ties the table's smallest_size to what the writer produces; the test with zero inputs picks
    // its expected layout from these numbers.
    EXPECT_EQ(encode_layout(SidecarState{}, l.layout).size(), l.smallest_size);
    auto r = decode_sidecar(bytes);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->layout, l.layout);
    // The full state has fields that older layouts cannot store, so the result is compared with
    // the part that this layout can hold.
    EXPECT_EQ(r->state, restrict_to(full, l.layout));
    EXPECT_EQ(r->bytes_read, bytes.size());
    EXPECT_FALSE(r->possibly_damaged());
  }
}

// Zero bytes are read by the newest layout whose smallest encoding fits; all give the empty state.
TEST(SidecarFile, ZeroInputsPickTheNewestFittingLayout) {
  for (size_t n = 0; n <= 200; ++n) {
    Bytes zeros(n, 0);
    auto r = decode_sidecar(zeros);
    const LayoutInfo* want = nullptr;
    // The table runs from newest to oldest, so the first layout that fits is the newest. For n =
    // 177, Current with its 178 bytes does not fit and V14 with 162 does, leaving 15 bytes unread.
    for (const auto& l : kBinaryLayouts)
      if (l.smallest_size <= n) {
        want = &l;
        break;
      }
    if (!want) {
      ASSERT_FALSE(r) << n;
      EXPECT_EQ(r.error().error.kind, shared::codec::DecodeErrorKind::InputEnded);
      continue;
    }
    ASSERT_TRUE(r) << n;
    EXPECT_EQ(r->layout, want->layout) << n;
    EXPECT_EQ(r->state, SidecarState{});
    // Bytes left after a Current file are no sign of damage, but after an older layout they are,
    // as they may be the rest of a newer file that was cut. An exact fit, such as n = 41 for V0,
    // is not flagged.
    EXPECT_EQ(r->possibly_damaged(), want->layout != SidecarLayout::Current && n > want->smallest_size) << n;
  }
}

TEST(SidecarFile, TrailingBytes) {
  // After a complete current file: ignored, and not a sign of damage.
  auto bytes = Bytes(178, 0);
  bytes.insert(bytes.end(), {'x', 'y', 'z'});
  auto r = decode_sidecar(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->layout, SidecarLayout::Current);
  EXPECT_EQ(r->unread_bytes, 3u);
  EXPECT_FALSE(r->possibly_damaged());

  // A V14 file followed by 16 zero bytes reads as current; by 8, as V14 with bytes left over.
  auto v14 = encode_layout(rich_state(), SidecarLayout::V14);
  // V14 has two maps fewer than Current, so 16 zero bytes are exactly the two missing counts, both
  // empty. Eight bytes supply just one of them, and the current layout runs out of input.
  auto plus16 = v14;
  plus16.resize(v14.size() + 16, 0);
  auto a = decode_sidecar(plus16);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->layout, SidecarLayout::Current);
  EXPECT_EQ(a->state, restrict_to(rich_state(), SidecarLayout::V14));
  auto plus8 = v14;
  plus8.resize(v14.size() + 8, 0);
  auto b = decode_sidecar(plus8);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->layout, SidecarLayout::V14);
  EXPECT_EQ(b->state, a->state);
  EXPECT_EQ(b->unread_bytes, 8u);
  EXPECT_TRUE(b->possibly_damaged());
}

// A current file cut inside field k (1-based) is read by the newest layout with fewer than k
// fields, and says it may be damaged; cut inside the first seven fields it is unreadable.
TEST(SidecarFile, CutInsideAMapLosesExactlyTheLaterMaps) {
  const auto full = rich_state();
  auto bytes = encode_sidecar(full);
  // Field boundaries from the layouts' own encodings.
  std::vector<size_t> end_of(25, 0);
  // Finds where each field ends by encoding a state with just the first k fields filled and taking
  // off the empty fields behind them. end_of is indexed from 1, so slot 0 is not used.
  for (size_t k = 1; k <= 24; ++k) {
    SidecarState prefix;
    shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto i) {
      // The index counts from zero and is a compile-time constant carried in the type of i; field
      // k has index k - 1, hence the strict comparison.
      if (decltype(i)::value < k) prefix.*(f.ptr) = full.*(f.ptr);
    });
    auto enc = encode_sidecar(prefix);
    // Each empty map behind field k takes 8 bytes. For k = 3 there are 21 of them, so 168 bytes
    // come off. For k = 1 the max limits the maps to the 22 that exist, and the extra 1 takes off
    // the absent-PDF byte.
    end_of[k] = enc.size() - 8 * (24 - std::max<size_t>(k, 2)) - (k == 1 ? 1 : 0);
  }
  for (size_t k = 1; k <= 24; ++k) {
    SCOPED_TRACE("cut inside field " + std::to_string(k));
    size_t cut = end_of[k] - 1;  // last byte of field k missing
    Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    auto r = decode_sidecar(part);
    // No layout but V0 has fewer than seven fields, and V0 reads these files out of step. The
    // error holds a zero-based field index, so a cut inside field 3 reports 2.
    if (k <= 7) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().field, k - 1);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    const LayoutInfo* want = nullptr;
    // V0 is passed over although it has few fields: it lacks the PDF byte, so it is not a prefix
    // of the current layout as the others are.
    for (const auto& l : kBinaryLayouts)
      if (l.layout != SidecarLayout::V0 && l.field_count < k) {
        want = &l;
        break;
      }
    ASSERT_NE(want, nullptr);
    EXPECT_EQ(r->layout, want->layout);
    EXPECT_EQ(r->state, restrict_to(full, want->layout));
    EXPECT_TRUE(r->possibly_damaged());
  }
  // The three positions whose intact neighbour is lost too.
  for (auto [k, lost] : std::vector<std::pair<size_t, const char*>>{
           {10, "lh_stamps"}, {20, "violin_fingerboards"}, {24, "piano_marks"}}) {
    // The map just before field k is complete here, yet it is lost as well, because no layout ends
    // between the two. A cut inside field 10 falls back to a layout with eight fields, which drops
    // field 9 too.
    Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(end_of[k] - 1));
    auto r = decode_sidecar(part);
    ASSERT_TRUE(r);
    bool empty = false;
    shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto) {
      if (f.name == lost) {
        // The requires check lets the same lambda compile for fields that have no empty(), such as
        // the optional ones. If no field had the wanted name, the flag would stay false and the
        // test would fail.
        if constexpr (requires { (r->state.*(f.ptr)).empty(); }) empty = (r->state.*(f.ptr)).empty();
      }
    });
    EXPECT_TRUE(empty) << lost;
  }
}

// V0 has no embedded_pdf, so every later field sits one field earlier.
TEST(SidecarFile, V0IsOneFieldOutOfStep) {
  // 41 is one presence byte, for the path, plus five maps with an 8-byte count each.
  auto v0 = Bytes(41, 0);
  auto r = decode_sidecar(v0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->layout, SidecarLayout::V0);

  SidecarState s;
  s.strokes["a"] = shared::model::StrokeData{"a", "", 0, {}, {}, 1.0f};
  auto bytes = encode_layout(s, SidecarLayout::V0);
  auto got = decode_sidecar(bytes);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->layout, SidecarLayout::V0);
  EXPECT_EQ(got->state, s);

  // Read as V0, a newer file's absent-PDF byte becomes the low byte of the strokes count; here the
  // shifted count (256 entries) cannot be read, so nothing reads the cut file.
  SidecarState one;
  one.strokes["a"] = s.strokes["a"];
  // The file starts 0, 0, 1 and seven more zeros. V0 takes the second 0 as the first byte of its
  // count and so reads 0, 1, 0, ... which is 256, low byte first.
  auto newer = encode_sidecar(one);
  // The 20 bytes hold two presence bytes, the 8-byte count and ten bytes of the entry, so layouts
  // that are in step fail on the unfinished entry.
  newer.resize(20);  // cut inside strokes
  auto r0 = read_layout(newer, SidecarLayout::V0);
  EXPECT_FALSE(r0);
  EXPECT_FALSE(decode_sidecar(newer));
}

TEST(SidecarFile, HostileCountsFailWithoutReserving) {
  auto put_u64 = [](Bytes& b, uint64_t v) {
    // Writes the lowest byte first, the order in which the format stores its counts and lengths.
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Braces list the values themselves: 0 for an absent path, 1 for a PDF that is present.
  Bytes pdf{0, 1};
  put_u64(pdf, ~uint64_t{0});  // PDF length 2^64 - 1, three bytes follow
  pdf.insert(pdf.end(), {1, 2, 3});
  // The length has to be checked against the bytes left, not added to the position: ten bytes have
  // been read by then, and 10 + 2^64 - 1 wraps around to 9, which lies inside this 13-byte input.
  auto r = decode_sidecar(pdf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().field, 1u);
  EXPECT_EQ(r.error().error.kind, shared::codec::DecodeErrorKind::InputEnded);

  Bytes map{0, 0};
  put_u64(map, 1'000'000'000'000ULL);  // strokes: a trillion entries, none present
  // V0 cannot rescue this input either. It reads the count one byte early and gets 256 times the
  // number.
  auto m = decode_sidecar(map);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().field, 2u);

  Bytes path{1};
  put_u64(path, 1ULL << 62);
  auto p = decode_sidecar(path);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().field, 0u);

  // A presence byte is 0 or 1. Each layout begins with the one for the path, so a 2 stops them all
  // at the first byte.
  Bytes bad_tag{2};
  auto t = decode_sidecar(bad_tag);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().error.kind, shared::codec::DecodeErrorKind::InvalidTag);
  EXPECT_FALSE(decode_sidecar(Bytes{}));
}

// Sharing work between the trials gives what trying the layouts one by one gives, on cut and
// damaged variants of every layout.
TEST(SidecarFile, SameResultAsTryingEachLayout) {
  // The seed is fixed and the standard defines the generator's sequence, so a failure comes back
  // on the next run.
  std::mt19937 rng(7);
  std::vector<Bytes> inputs;
  for (const auto& l : kBinaryLayouts) {
    for (bool pdf : {false, true}) {
      auto b = encode_layout(rich_state(pdf), l.layout);
      inputs.push_back(b);
      for (int i = 0; i < 40; ++i) {
        auto cut = b;
        // The modulus is the size plus one, so both an empty input and an uncut one can occur.
        cut.resize(rng() % (b.size() + 1));
        inputs.push_back(cut);
        auto flip = b;
        // Flips a single bit, which may fall in a presence byte, a count or plain data.
        flip[rng() % flip.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        inputs.push_back(flip);
        auto more = b;
        // Adds 0 to 39 bytes with the value 0, 1 or 2. Zeros can pass for the empty maps of a
        // newer layout, so the right answer is not simply l.layout and has to come from the
        // reference reader.
        more.resize(b.size() + rng() % 40, static_cast<uint8_t>(rng() % 3));
        inputs.push_back(more);
      }
    }
  }
  for (const auto& in : inputs) {
    auto ref = read_one_by_one(in);
    auto got = decode_sidecar(in);
    // Both readers must agree on whether the input can be read. When both fail, the loop goes on
    // without comparing their errors.
    ASSERT_EQ(bool(got), bool(ref.state));
    if (!got) continue;
    EXPECT_EQ(got->layout, ref.layout);
    EXPECT_EQ(got->state, *ref.state);
  }
}

struct JsonCase {
  const char* name;
  std::string text;
  bool ok;
};

// [null, null, {}, ...] with n elements in all.
std::string array_of(size_t n) {
  // The two nulls stand for the path and the PDF and are written whatever n is, so n must be at
  // least 2. array_of(3) gives [null,null,{}].
  std::string s = "[null,null";
  for (size_t i = 2; i < n; ++i) s += ",{}";
  return s + "]";
}

TEST(SidecarJson, CaseTable) {
  const std::string six = R"("strokes":{},"texts":{},"barres":{},"comments":{},"audios":{},"vemu_stamps":{})";
  // The rules behind the rows: the path and the PDF may be null or absent, the six maps must be
  // there, and later maps default to empty. PDF bytes must be plain integers from 0 to 255, so 1e1
  // is refused although it equals 10. Unknown members are skipped, but a known member given twice
  // is an error. An array needs 8 to 24 elements.
  std::vector<JsonCase> cases = {
      {"six required maps", "{" + six + "}", true},
      {"with path", "{\"pdf_path\":\"x.pdf\"," + six + "}", true},
      {"empty object", "{}", false},
      {"missing vemu_stamps", R"({"strokes":{},"texts":{},"barres":{},"comments":{},"audios":{}})", false},
      {"pdf bytes", "{\"embedded_pdf\":[37,80,68,70]," + six + "}", true},
      {"pdf byte 256", "{\"embedded_pdf\":[256]," + six + "}", false},
      {"pdf byte negative", "{\"embedded_pdf\":[-1]," + six + "}", false},
      {"pdf byte fraction", "{\"embedded_pdf\":[1.5]," + six + "}", false},
      {"pdf byte exponent", "{\"embedded_pdf\":[1e1]," + six + "}", false},
      {"pdf as string", "{\"embedded_pdf\":\"%PDF\"," + six + "}", false},
      {"null path", "{\"pdf_path\":null," + six + "}", true},
      {"numeric path", "{\"pdf_path\":3," + six + "}", false},
      {"unknown member", "{\"version\":{\"deep\":[1,{\"x\":null}]}," + six + "}", true},
      {"texts twice", "{\"texts\":{}," + six + "}", false},
      {"required map null", R"({"strokes":null,"texts":{},"barres":{},"comments":{},"audios":{},"vemu_stamps":{}})",
       false},
      {"later map absent is empty", "{" + six + ",\"piano_keyboards\":{}}", true},
      {"line feed after", "{" + six + "}\n", true},
      {"white space before", " \t\r\n{" + six + "}", true},
      {"text after", "{" + six + "}x", false},
      {"second value after", "{" + six + "} {}", false},
      {"byte-order mark", "\xEF\xBB\xBF{" + six + "}", false},
      {"array of eight", "[null,null,{},{},{},{},{},{}]", true},
      {"array of seven", "[null,null,{},{},{},{},{}]", false},
      {"array of 24", array_of(24), true},
      {"array of 25", array_of(25), false},
      {"empty input", "", false},
      {"only white space", "  ", false},
      {"a number", "7", false},
  };
  for (const auto& c : cases) {
    auto r = decode_sidecar(as_bytes(c.text));
    EXPECT_EQ(bool(r), c.ok) << c.name;
    if (r) {
      // JSON text begins with '{', '[' or white space, none of which is a presence byte of 0 or 1,
      // so no binary layout can claim it first.
      EXPECT_EQ(r->layout, SidecarLayout::LegacyJson) << c.name;
      EXPECT_EQ(decode_sidecar_json(as_bytes(c.text)).has_value(), true) << c.name;
    } else if (!c.text.empty()) {
      // The error reported is the current layout's: the first byte is not a presence tag.
      EXPECT_EQ(r.error().field, 0u) << c.name;
      EXPECT_EQ(r.error().error.kind, shared::codec::DecodeErrorKind::InvalidTag) << c.name;
    }
  }
}

TEST(SidecarJson, Details) {
  const std::string six = R"("strokes":{},"texts":{},"barres":{},"comments":{},"audios":{},"vemu_stamps":{})";
  auto pdf = decode_sidecar(as_bytes("{\"embedded_pdf\":[37,80,68,70]," + six + "}"));
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->state.embedded_pdf, (Bytes{'%', 'P', 'D', 'F'}));
  // The records are written as arrays, with values by position. A key repeated inside a map keeps
  // its later entry, unlike a repeated member such as "texts" itself, which the case table expects
  // to be refused.
  auto dup = decode_sidecar(as_bytes(
      R"({"strokes":{},"barres":{},"comments":{},"audios":{},"vemu_stamps":{},"texts":{)"
      R"("t":["t","a",0,[0,0],"first",[0,0,0,255],10],"t":["t","a",0,[0,0],"second",[0,0,0,255],10]}})"));
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->state.texts.at("t").text, "second");
}

// Every record kind written as JSON reads back equal (the system never writes this form, but its
// reader must accept what the record's own writer produces).
TEST(SidecarJson, WriterOutputReadsBack) {
  auto s = rich_state();
  for (bool pretty : {false, true}) {
    auto text = shared::codec::json_encode(s, pretty);
    auto r = decode_sidecar(as_bytes(text));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->layout, SidecarLayout::LegacyJson);
    // The JSON form can hold the complete state, so the comparison is with s itself and not with a
    // restricted copy.
    EXPECT_EQ(r->state, s);
  }
}

TEST(SidecarJson, HandWrittenFixtures) {
  auto obj = decode_sidecar(read_text_fixture("legacy_object.json"));
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->layout, SidecarLayout::LegacyJson);
  // The lookups below use at(), which throws for a missing key; the test framework reports that as
  // a failure of this test.
  const auto& s = obj->state;
  EXPECT_EQ(s.pdf_path, "/home/ana/scores/etude.pdf");
  EXPECT_EQ(s.embedded_pdf, (Bytes{'%', 'P', 'D', 'F'}));
  // Points in both JSON forms.
  EXPECT_EQ(s.strokes.at("s1").points,
            (std::vector<shared::model::PagePoint>{{0.1f, 0.2f}, {0.3f, 0.4f}}));
  EXPECT_EQ(s.comments.at("c1").pos, (shared::model::PagePoint{0.9f, 0.75f}));
  EXPECT_EQ(s.texts.at("t1").text, "dolce");
  EXPECT_FALSE(s.comments.at("c1").timestamp);
  EXPECT_EQ(s.vemu_stamps.at("v1").color, (shared::model::Color{0, 0, 0, 255}));
  EXPECT_EQ(s.vemu_stamps.at("v1").size, 20.0f);
  EXPECT_EQ(s.lh_stamps.at("l1").finger, shared::model::LhFinger::F2);
  EXPECT_FALSE(s.fretboard_diagrams.at("f1").barre);
  EXPECT_EQ(s.piano_stamps.at("piano-1").hand, shared::piano::HandPrefix::None);
  // std::get throws if the mark holds another kind, so this line also checks which kind was read.
  const auto& pm = std::get<shared::piano::HarmonyVariant>(s.piano_marks.at("pianomark-1").mark).harmony;
  EXPECT_EQ(pm.numeral, shared::piano::Numeral::IV);
  EXPECT_EQ(pm.voice, shared::piano::VoiceBalance::None);
  EXPECT_EQ(s.violin_fingerboards.at("fingerboard-1").pos, (shared::model::XyPoint{0.1f, 0.2f}));
  EXPECT_TRUE(s.ligados.empty());

  auto arr = decode_sidecar(read_text_fixture("legacy_array.json"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->state.vemu_stamps.at("v1").finger, shared::model::VemuFinger::P);
  EXPECT_EQ(arr->state.vemu_stamps.at("v1").page_index, 4);
}

TEST(SidecarPath, LastExtensionBecomesVemu) {
  // Just the last extension of the file name is replaced, whatever its case. Dots earlier in the
  // name or in a folder's name do not count, and a name without an extension gets one.
  std::vector<std::pair<const char*, const char*>> cases = {
      {"score.pdf", "score.vemu"},
      {"/a/b/etude.final.pdf", "/a/b/etude.final.vemu"},
      {"noext", "noext.vemu"},
      {"dir.d/noext", "dir.d/noext.vemu"},
      {"score.PDF", "score.vemu"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(annotation_path(in).string(), out) << in;
}

TEST(SidecarFileIo, WriteIsAtomicAndReadsBack) {
  TempDir dir;
  auto path = dir.path / "score.vemu";
  auto s = rich_state();
  ASSERT_TRUE(write_sidecar_file(path, s));
  auto back = read_sidecar_file(path);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->state, s);
  // Overwrite: the old file is replaced whole and no temporary file stays behind.
  ASSERT_TRUE(write_sidecar_file(path, SidecarState{}));
  // The new content is shorter than the old one, so bytes left from the earlier file would show up
  // in the size.
  EXPECT_EQ(fs::file_size(path), 178u);
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  // A folder that does not exist: an error, nothing written.
  EXPECT_FALSE(write_sidecar_file(dir.path / "missing" / "x.vemu", s));
  EXPECT_FALSE(read_sidecar_file(dir.path / "nothing.vemu"));
}

// What a save may replace without asking: a clean file or no file. A file that is there but
// does not load, or loaded only in part, must not be replaced silently.
TEST(SidecarFileIo, OverwriteNeedsAskingUnlessTheLoadWasCleanOrThereWasNoFile) {
  TempDir dir;
  // Writes raw bytes, so a case can hold content the encoder would not produce. The stream is a
  // temporary that ends with its statement, which closes the file before the path is returned.
  auto put = [&](const std::string& name, const Bytes& b) {
    std::ofstream(dir.path / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    return dir.path / name;
  };
  auto v14 = encode_layout(rich_state(), SidecarLayout::V14);
  // Eight zeros make room for one of the two maps that V14 lacks, so Current still does not fit
  // and eight bytes stay unread.
  v14.resize(v14.size() + 8, 0);  // an older layout wins with bytes left over
  fs::create_directories(dir.path / "folder.vemu");
  using K = SidecarReadError::Kind;
  // The put calls run while this table is built, so the files exist before the loop starts. In the
  // "cut in the path" row, the length says 200 but one character follows; each layout starts with
  // the path, so none can read it. An empty file needs a question, while a missing one does not.
  const struct {
    const char* name;
    fs::path path;
    std::optional<K> error;  // none: loads
    bool ask;
  } cases[] = {
      {"clean", put("clean.vemu", encode_sidecar(rich_state())), std::nullopt, false},
      {"missing", dir.path / "missing.vemu", K::Missing, false},
      {"in a missing folder", dir.path / "none" / "x.vemu", K::Missing, false},
      {"garbage", put("garbage.vemu", as_bytes("\x07not an annotation file")), K::Undecodable, true},
      {"cut in the path", put("cut.vemu", Bytes{1, 200, 0, 0, 0, 0, 0, 0, 0, 'a'}), K::Undecodable, true},
      {"empty", put("empty.vemu", {}), K::Undecodable, true},
      {"a folder", dir.path / "folder.vemu", K::Unreadable, true},
      {"older layout with bytes left", put("v14.vemu", v14), std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto r = read_sidecar_file(c.path);
    ASSERT_EQ(bool(r), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(r.error().kind, *c.error) << c.name << ": " << r.error().message;
      // undecodable() covers more than the kind of that name: it also holds for Unreadable, as
      // with the folder, and is false for Missing.
      EXPECT_EQ(r.error().undecodable(), c.ask) << c.name;
      EXPECT_FALSE(r.error().message.empty()) << c.name;
    }
    // Takes the whole result, because a load that succeeded can still need the question when bytes
    // were left over.
    EXPECT_EQ(overwrite_needs_asking(r), c.ask) << c.name;
  }
}

// The file reader takes a faster route for the PDF; its results equal decode_sidecar's.
TEST(SidecarFileIo, FileReaderMatchesDecoder) {
  TempDir dir;
  std::mt19937 rng(11);
  std::vector<Bytes> inputs;
  SidecarState big = rich_state();
  big.embedded_pdf = Bytes(200 * 1024, 0x5a);  // longer than the reader's first block
  for (const auto& l : kBinaryLayouts) {
    for (const auto* s : {&big}) {
      auto b = encode_layout(*s, l.layout);
      inputs.push_back(b);
      // With 200 KiB of PDF in the file, a random cut mostly falls inside the PDF. V0 stores no
      // PDF, so its inputs stay short.
      for (int i = 0; i < 6; ++i) {
        auto cut = b;
        cut.resize(rng() % (b.size() + 1));
        inputs.push_back(cut);
      }
    }
  }
  SidecarState long_path = rich_state();
  long_path.pdf_path = std::string(70 * 1024, 'p');  // longer than the first block
  inputs.push_back(encode_sidecar(long_path));
  inputs.push_back(encode_layout(long_path, SidecarLayout::V0));
  inputs.push_back(read_text_fixture("legacy_object.json"));
  inputs.push_back(read_hex_fixture("v0_one_comment.hex"));
  inputs.push_back(Bytes{});
  int i = 0;
  for (const auto& in : inputs) {
    auto path = dir.path / ("f" + std::to_string(i++) + ".vemu");
    // The temporary stream is closed at the end of this statement, so the reader below sees the
    // complete file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), static_cast<long>(in.size()));
    auto want = decode_sidecar(in);
    auto got = read_sidecar_file(path);
    ASSERT_EQ(bool(got), bool(want)) << path;
    if (!got) continue;
    EXPECT_EQ(got->layout, want->layout);
    EXPECT_EQ(got->state, want->state);
    // The byte counts must match too, so the faster route has to count the PDF bytes that it reads
    // separately.
    EXPECT_EQ(got->bytes_read, want->bytes_read);
    EXPECT_EQ(got->unread_bytes, want->unread_bytes);
  }
}

}  // namespace
