/*
 * Checks the JSON form of the records: which texts decode, what the error says when they do not,
 * and the exact text that encoding gives. Records are read from an object or from an array in
 * field order, and a failed decode carries a message that is matched by substring. Later tests go
 * below the records, to float formatting and to JsonWriter driven by hand. Styled adds what the
 * shared records are not used to show here, an enumeration and a field with its own default.
 */
#include <gtest/gtest.h>

#include <bit>

#include "shared/model/records.h"

namespace {
using namespace shared;
using namespace shared::model;

enum class Mood : uint32_t { Calm, Wild };
constexpr std::array<std::string_view, 2> codec_variant_names(Mood) { return {"Calm", "Wild"}; }

struct Styled {
  Mood mood = Mood::Calm;
  float size = 0;
  static constexpr std::string_view type_name = "Styled";
  // The third argument supplies the value for a size that is absent from the JSON. It is 20, not
  // the 0 of the member initialiser, so a test can tell which one was used. The unary plus turns
  // the lambda into a plain function pointer.
  static constexpr auto fields =
      std::tuple{codec::field("mood", &Styled::mood), codec::field("size", &Styled::size, +[] { return 20.0f; })};
};

struct JsonCase {
  const char* name;
  const char* json;
  const char* error;  // substring of the error, or nullptr when it decodes
};

// The members come without braces so that a row can append more of them before obj closes the
// object.
const char* kText = R"("id":"i","author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4],"size":12)";

std::string obj(const std::string& members) { return "{" + members + "}"; }

TEST(JsonForm, TextDataTable) {
  std::string full = obj(kText);
  // Rows mostly change one thing in a valid record. Unknown members are skipped however deep they
  // nest, a positional array needs exactly seven elements, and when both id and size are missing
  // the earlier field is the one reported. Integers must be in range and written without a
  // fraction, so 65536, -1 and 2.0 all fail for page_index. White space may follow the value, but
  // a byte order mark before it or other text after it is an error.
  std::vector<std::pair<std::string, const char*>> cases = {
      {full, nullptr},
      {obj(std::string(kText) + R"(,"extra":{"deep":[1,2,{"x":null}]})"), nullptr},
      {R"(["i","a",1,[0.5,0.25],"t",[1,2,3,4],12])", nullptr},
      {R"(["i","a",1,[0.5,0.25],"t",[1,2,3,4]])", "struct TextData with 7 elements"},
      {R"(["i","a",1,[0.5,0.25],"t",[1,2,3,4],12,13])", "fewer elements"},
      {obj(R"("author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4])"), "missing field `id`"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4])"),
       "missing field `size`"},
      {obj(std::string(kText) + R"(,"pos":[0,0])"), "duplicate field `pos`"},
      {obj(R"("id":"i","author":"a","page_index":65536,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4],"size":1)"),
       "u16"},
      {obj(R"("id":"i","author":"a","page_index":2.0,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4],"size":1)"),
       "floating point `2.0`"},
      {obj(R"("id":"i","author":"a","page_index":-1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4],"size":1)"),
       "u16"},
      // A point is read in both forms; a colour only as an array.
      {obj(R"("id":"i","author":"a","page_index":1,"pos":{"y":0.25,"x":0.5},"text":"t","color":[1,2,3,4],"size":12)"),
       nullptr},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":{"x":0.5},"text":"t","color":[1,2,3,4],"size":1)"),
       "missing field `y`"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":{"x":0.5,"y":0.25,"x":0},"text":"t","color":[1,2,3,4],"size":1)"),
       "duplicate field `x`"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":"0.5","text":"t","color":[1,2,3,4],"size":1)"),
       "PagePoint"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":{"r":1,"g":2,"b":3,"a":4},"size":1)"),
       "Color"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":[0.5],"text":"t","color":[1,2,3,4],"size":1)"),
       "invalid length"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3],"size":1)"),
       "invalid length"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4,5],"size":1)"),
       "fewer elements"},
      {obj(R"("id":"i","author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,256],"size":1)"),
       "u8"},
      {obj(R"("id":null,"author":"a","page_index":1,"pos":[0.5,0.25],"text":"t","color":[1,2,3,4],"size":1)"),
       "invalid type: null"},
      {"\"text\"", "expected struct TextData"},
      {"\xEF\xBB\xBF" + full, "expected value"},
      {full + " x", "parse error"},
      {full + "  \n", nullptr},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit"},
  };
  for (auto& [json, error] : cases) {
    auto r = codec::json_decode<TextData>(json);
    if (!error) {
      ASSERT_TRUE(r) << json << ": " << r.error();
      // Rows that decode share these checks, so a new accepting row must keep size 12 and pos
      // (0.5, 0.25).
      EXPECT_EQ(r->size, 12.0f);
      EXPECT_EQ(r->pos, (PagePoint{0.5f, 0.25f}));
    } else {
      ASSERT_FALSE(r) << json;
      EXPECT_NE(r.error().find(error), std::string::npos) << json << " gave: " << r.error();
    }
  }
}

TEST(JsonForm, CommentTimestampAndRoundTrip) {
  // In a raw string the backslashes reach the parser as JSON escapes for the quotes and the line
  // break.
  std::string base = R"("id":"c","author":"a","page_index":0,"pos":[0.1,0.2],"text":"hi \"there\"\n","color":[0,0,0,255])";
  auto missing = codec::json_decode<CommentData>(obj(base));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->timestamp);
  auto null_ts = codec::json_decode<CommentData>(obj(base + R"(,"timestamp":null)"));
  ASSERT_TRUE(null_ts);
  EXPECT_FALSE(null_ts->timestamp);
  // A missing or null timestamp means none, but a present one must be a non-negative integer; a
  // bad value is not treated as absent.
  EXPECT_FALSE(codec::json_decode<CommentData>(obj(base + R"(,"timestamp":-1)")));
  EXPECT_FALSE(codec::json_decode<CommentData>(obj(base + R"(,"timestamp":1.5)")));

  for (std::optional<uint64_t> ts : {std::optional<uint64_t>{}, std::optional<uint64_t>{1700000000000ULL}}) {
    CommentData c{"id", "Ana", 3, {0.3f, 0.1f}, "**bold** ✓", {10, 20, 30, 40}, ts};
    std::string text = codec::json_encode(c);
    auto back = codec::json_decode<CommentData>(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, c);
  }
  CommentData c{"id", "Ana", 3, {0.3f, 0.1f}, "x", {10, 20, 30, 40}, std::nullopt};
  // Pins the member order, the short float text (0.3, not the digits of its double value) and that
  // an absent timestamp is written as null instead of being left out.
  EXPECT_EQ(codec::json_encode(c),
            R"({"id":"id","author":"Ana","page_index":3,"pos":[0.3,0.1],"text":"x","color":[10,20,30,40],"timestamp":null})");
}

TEST(JsonForm, StrokeAndAudio) {
  auto s = codec::json_decode<StrokeData>(
      R"({"id":"s","author":"a","page_index":0,"points":[[0,0],[1,1]],"color":[0,0,0,255],"thickness":6,"zz":[1]})");
  ASSERT_TRUE(s);
  // A thickness of 6 is the lowest that counts as a highlighter; 5.99 below does not.
  EXPECT_TRUE(s->is_highlighter());
  EXPECT_EQ(s->points.size(), 2u);
  auto dup = codec::json_decode<AudioData>(
      R"({"id":"s","author":"a","page_index":0,"pos":[0,0],"pos":[1,1],"wav_bytes":[1,2]})");
  ASSERT_FALSE(dup);
  EXPECT_NE(dup.error().find("duplicate field `pos`"), std::string::npos);
  EXPECT_FALSE(StrokeData{.thickness = 5.99f}.is_highlighter());
}

TEST(JsonForm, EnumerationsAndDefaults) {
  auto a = codec::json_decode<Styled>(R"({"mood":"Wild"})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mood, Mood::Wild);
  EXPECT_EQ(a->size, 20.0f);
  // A variant may also be written as an object with one member, whose key is the name and whose
  // value is null.
  auto b = codec::json_decode<Styled>(R"({"mood":{"Calm":null},"size":3})");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->mood, Mood::Calm);
  EXPECT_EQ(b->size, 3.0f);
  auto c = codec::json_decode<Styled>(R"({"mood":"Sad"})");
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().find("unknown variant `Sad`, expected one of `Calm`, `Wild`"), std::string::npos);
  // The JSON form takes variants by name; a number is refused, although the binary form stores an
  // index.
  auto d = codec::json_decode<Styled>(R"({"mood":3})");
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().find("variant identifier"), std::string::npos);
  // A short array is accepted here because the missing element has a default. TextData rejects six
  // elements out of seven because its size has none.
  auto e = codec::json_decode<Styled>(R"(["Wild"])");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->size, 20.0f);
}

TEST(JsonForm, FloatsReadBackToTheSameValue) {
  struct Case {
    float v;
    const char* text;
  };
  // Whole numbers keep a ".0", the sign of zero survives, and very large or small values switch to
  // an exponent.
  for (auto c : {Case{0.3f, "0.3"}, Case{20.0f, "20.0"}, Case{-0.0f, "-0.0"}, Case{1e20f, "1e20"},
                 Case{1.5e-7f, "1.5e-7"}, Case{0.001f, "0.001"}, Case{123456.7f, "123456.7"}}) {
    EXPECT_EQ(codec::format_float32(c.v), c.text);
  }
  // Samples 136 positive finite floats, from the smallest subnormal up to just below 0x7f800000,
  // the bits of infinity. Comparing bits catches an error in the last digit.
  for (uint32_t bits = 1; bits < 0x7f800000u; bits += 0x00f12345u) {
    float f = std::bit_cast<float>(bits);
    std::string text = codec::json_encode(std::vector<float>{f, -f});
    auto back = codec::json_decode<std::vector<float>>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::bit_cast<uint32_t>((*back)[0]), bits) << text;
  }
}

TEST(JsonForm, PrettyWriterLayout) {
  std::string out;
  // The writer appends to out by reference and, with true, puts each member on its own line,
  // indented by two spaces per level. It places the commas itself, and empty arrays and objects
  // stay on one line.
  codec::JsonWriter w(out, true);
  w.begin_object();
  w.key("a");
  w.integer(1);
  w.key("list");
  w.begin_array();
  w.string("x");
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.key("o");
  w.begin_object();
  w.end_object();
  w.end_object();
  EXPECT_EQ(out, "{\n  \"a\": 1,\n  \"list\": [\n    \"x\"\n  ],\n  \"empty\": [],\n  \"o\": {}\n}");
}

}  // namespace
