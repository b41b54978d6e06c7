/*
 * Pins down the exact bytes and error messages of a small PDF writer, the blank documents built on
 * it, and the parser that turns a typed page list into indices. The writer cases pick serialized
 * objects out of the output by number, so they depend on the order in which objects are added.
 * Generated documents are also checked by qpdf and reopened in PDFium, which covers structure that
 * text comparison cannot. The parsing cases are tables that pair an input with its 0-based result,
 * or with both the error kind and the message shown for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "shared/pdf/blank_pdf.h"
#include "shared/pdf/page_selection.h"
#include "shared/pdf/pdf_writer.h"
#include "tests/pdf/fixtures.h"
#include "tests/pdf/pdfium_helpers.h"

using namespace shared::pdf;

namespace {

// Building from the range keeps zero bytes too, so an offset in the string equals the offset in
// the file.
std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The text between "N 0 obj\n" and "\nendobj".
std::string object_text(const std::string& file, int num) {
  // The leading newline stops object 1 from matching inside "11 0 obj".
  std::string head = "\n" + std::to_string(num) + " 0 obj\n";
  auto at = file.find(head);
  // A marker instead of a failure lets a test assert that an object is absent.
  if (at == std::string::npos) return "<missing>";
  at += head.size();
  // Without an "endobj" the length becomes a huge unsigned number, and substr then returns the
  // rest of the file.
  return file.substr(at, file.find("\nendobj", at) - at);
}

}  // namespace

TEST(PdfWriter, FloatTextIsShortestWithoutExponent) {
  EXPECT_EQ(float_text(612.f), "612");
  EXPECT_EQ(float_text(595.28f), "595.28");
  EXPECT_EQ(float_text(0.f), "0");
  EXPECT_EQ(float_text(-1.f), "-1");
  // The nearest float is really 100000002004087734272; the shortest digits that identify it are
  // padded with zeros instead.
  EXPECT_EQ(float_text(1e20f), "100000000000000000000");
  EXPECT_EQ(float_text(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(float_text(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(float_text(918.f), "918");
  EXPECT_EQ(float_text(0.001f), "0.001");
  EXPECT_EQ(float_text(-0.f), "-0");
  EXPECT_EQ(float_text(1224.5f), "1224.5");
}

TEST(PdfWriter, EscapesNamesAndStringsAndRejectsBadValues) {
  Document doc("1.5");
  Dict d;
  // Setting N a second time replaces the value but keeps the key's first position, so /N still
  // comes before /S and appears once.
  d.set("N", name("A B#/")).set("S", LiteralString{"a(b)\\c\n"}).set("N", name("Replaced"));
  Ref r = doc.add(std::move(d));
  doc.set_root(r);
  auto out = doc.write();
  ASSERT_TRUE(out) << out.error();
  // Parentheses and the backslash get a backslash in front, while the newline becomes the octal
  // escape \012.
  EXPECT_EQ(object_text(text_of(*out), 1), "<< /N /Replaced /S (a\\(b\\)\\\\c\\012) >>");

  Document bad("1.5");
  // PDF numbers have no form for infinity, so write() must fail rather than emit the "inf" that
  // float_text gives.
  bad.set_root(bad.add(Dict{}.set("X", Real{std::numeric_limits<float>::infinity()})));
  EXPECT_FALSE(bad.write());
  Document unfilled("1.5");
  // A reserved number that is not given a body makes write() fail, even though the root object
  // itself is complete.
  unfilled.reserve();
  unfilled.set_root(unfilled.add(Dict{}));
  EXPECT_FALSE(unfilled.write());
}

TEST(BlankPdf, OnePageHasTheFixedObjectsAndContent) {
  auto pdf = generate_blank_pdf({1, {612, 792}, {26, 22, 19}});
  ASSERT_TRUE(pdf);
  const std::string f = text_of(*pdf);
  EXPECT_EQ(f.substr(0, 9), "%PDF-1.5\n");
  EXPECT_EQ(object_text(f, 1), "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // Length 41 counts the content's own trailing newline but not the second one before "endstream".
  // The colour is each channel over 255 with four decimals: 26 / 255 gives 0.1020.
  EXPECT_EQ(object_text(f, 2), "<< /Length 41 >>\nstream\n0.1020 0.0863 0.0745 rg 0 0 612 792 re f\n\nendstream");
  EXPECT_EQ(object_text(f, 3),
            "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 2 0 R >>");
  EXPECT_EQ(object_text(f, 4), "<< /Type /Catalog /Pages 1 0 R >>");
  EXPECT_EQ(object_text(f, 5), "<< /Producer (Zorvy VEMU) >>");
  EXPECT_EQ(object_text(f, 6), "<missing>");
  // Size is one more than the highest object number: objects 1 to 5 plus the reserved entry 0 make
  // 6.
  EXPECT_NE(f.find("trailer\n<< /Size 6 /Root 4 0 R /Info 5 0 R >>"), std::string::npos);
  EXPECT_EQ(blank_page_content({26, 22, 19}, 612, 792), "0.1020 0.0863 0.0745 rg 0 0 612 792 re f\n");
}

TEST(BlankPdf, ContentTextOfExtremeColoursAndSizes) {
  EXPECT_EQ(blank_page_content({0, 0, 0}, 595.28f, 841.89f), "0.0000 0.0000 0.0000 rg 0 0 595.28 841.89 re f\n");
  EXPECT_EQ(blank_page_content({255, 255, 255}, 612, 792), "1.0000 1.0000 1.0000 rg 0 0 612 792 re f\n");
}

TEST(BlankPdf, InputErrorsAndTheirMessages) {
  // Sizes in the messages use the same spelling as float_text, which is why "NaN", "inf" and "-0"
  // turn up in the expected texts.
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    BlankPdfRequest req;
    BlankPdfError::Kind kind;
    std::string message;
  } cases[] = {
      {{0, {612, 792}, {}}, BlankPdfError::Kind::NoPages, "Ask for at least one page."},
      {{101, {612, 792}, {}}, BlankPdfError::Kind::TooManyPages,
       "That is 101 pages; 100 at a time is the most this can add."},
      {{1, {0, 792}, {}}, BlankPdfError::Kind::BadPageSize, "A page cannot be 0 by 792 points."},
      {{1, {612, inf}, {}}, BlankPdfError::Kind::BadPageSize, "A page cannot be 612 by inf points."},
      {{1, {-0.f, 792}, {}}, BlankPdfError::Kind::BadPageSize, "A page cannot be -0 by 792 points."},
      {{1, {nan, -1}, {}}, BlankPdfError::Kind::BadPageSize, "A page cannot be NaN by -1 points."},
      // The count is checked before the size.
      {{0, {0, 0}, {}}, BlankPdfError::Kind::NoPages, "Ask for at least one page."},
  };
  for (const auto& c : cases) {
    auto r = generate_blank_pdf(c.req);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message(), c.message);
  }
  // WriteFailed is built by hand because the requests above only reach the input errors.
  BlankPdfError w;
  w.kind = BlankPdfError::Kind::WriteFailed;
  w.text = "disk full";
  EXPECT_EQ(w.message(), "The blank document could not be written: disk full");
}

TEST(BlankPdf, WrittenFilesPassQpdfAndReopenInPdfium) {
  struct Case {
    size_t pages;
    float w, h;
  } cases[] = {{1, 612, 792}, {100, 595.28f, 841.89f}, {3, 1e-30f, 5}};
  for (const auto& c : cases) {
    auto pdf = generate_blank_pdf({c.pages, {c.w, c.h}, {10, 200, 30}});
    ASSERT_TRUE(pdf) << c.pages;
    auto q = fixtures::qpdf_check_failure(*pdf);
    EXPECT_FALSE(q) << *q;
    auto r = fixtures::reopen(*pdf);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.pages, static_cast<int>(c.pages));
    // The 1e-30 wide page is only checked for validity and page count, not for its reopened size.
    if (c.w > 1) {
      EXPECT_NEAR(r.sizes.at(0)[0], c.w, 0.01);
      EXPECT_NEAR(r.sizes.at(0)[1], c.h, 0.01);
    }
    const std::string f = text_of(*pdf);
    // Object 1 is the page tree. With 100 pages, the last page has content 200 and dictionary 201,
    // followed by catalog 202 and information dictionary 203.
    const int k = static_cast<int>(c.pages);
    // Page k has content 2k and dictionary 2k+1; then the catalog and the information dictionary.
    EXPECT_NE(object_text(f, 2 * k + 1).find("/Contents " + std::to_string(2 * k) + " 0 R"), std::string::npos);
    EXPECT_EQ(object_text(f, 2 * k + 2), "<< /Type /Catalog /Pages 1 0 R >>");
    EXPECT_EQ(object_text(f, 2 * k + 3), "<< /Producer (Zorvy VEMU) >>");
  }
}

TEST(BlankPdf, CountClampAndHexColours) {
  EXPECT_EQ(clamp_page_count(0), 1u);
  EXPECT_EQ(clamp_page_count(1), 1u);
  EXPECT_EQ(clamp_page_count(100), 100u);
  EXPECT_EQ(clamp_page_count(1000), 100u);
  EXPECT_EQ(to_hex({0, 10, 255}), "#000AFF");
  EXPECT_EQ(to_hex({26, 22, 19}), "#1A1613");
  // Letter case, a doubled "#" and surrounding blanks are accepted; a space between the digits is
  // not, as "1a 613" below shows.
  for (const char* ok : {"1a1613", "#1A1613", "  ##1a1613 \t"}) EXPECT_EQ(parse_hex(ok), (Rgb{26, 22, 19})) << ok;
  for (const char* bad : {"#1A161", "#1A16133", "#GG1613", "", "#", "1a 613"}) EXPECT_FALSE(parse_hex(bad)) << bad;
  EXPECT_EQ(DocumentProvenance{}.insert_default_color(), (Rgb{26, 22, 19}));
  EXPECT_EQ(DocumentProvenance::blank({1, 2, 3}).insert_default_color(), (Rgb{1, 2, 3}));
}

TEST(PageSelection, ValidListsGiveIndicesInWrittenOrder) {
  struct Case {
    const char* text;
    size_t count;
    // Order and repeats are kept: "5, 1" gives {4, 0} and "3, 3" gives {2, 2}. "all" of an empty
    // document is a valid empty list, not an error. The last row wraps the number in a no-break
    // and an ideographic space, which are trimmed like ordinary ones.
    std::vector<size_t> want;
  } cases[] = {
      {"all", 5, {0, 1, 2, 3, 4}}, {"ALL", 5, {0, 1, 2, 3, 4}}, {" All ", 5, {0, 1, 2, 3, 4}},
      {"all", 0, {}},              {"3", 5, {2}},               {"1-3", 5, {0, 1, 2}},
      {"1,3,5-7", 10, {0, 2, 4, 5, 6}}, {"3, 3", 5, {2, 2}},    {"5, 1", 5, {4, 0}},
      {"7-7", 10, {6}},            {"+4", 5, {3}},              {"1 - 3", 5, {0, 1, 2}},
      {"\xC2\xA0" "2\xE3\x80\x80", 5, {1}},
  };
  for (const auto& c : cases) {
    auto r = parse_page_selection(c.text, c.count);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.text;
  }
}

TEST(PageSelection, ErrorsAndTheirMessages) {
  using K = SelectionError::Kind;
  const std::string enter = "Enter pages to add, e.g. all, 3, 1-14, 1,3,5-7";
  struct Case {
    const char* text;
    size_t count;
    K kind;
    // A range splits at its first dash: "-3" has an empty left side, and "1-2-3" leaves "2-3" as
    // the right side. 18446744073709551616 is 2^64 and does not fit, so it is no number, while one
    // less parses and is merely past the end.
    std::string message;
  } cases[] = {
      {"", 5, K::NothingEntered, enter},
      {"   ", 5, K::NothingEntered, enter},
      {"1,,2", 5, K::NothingEntered, enter},
      {"1,", 5, K::NothingEntered, enter},
      {"-3", 5, K::NothingEntered, enter},
      {"3-", 5, K::NothingEntered, enter},
      {"all, 3", 5, K::NotANumber, "\"all\" is not a page number"},
      {"1-2-3", 5, K::NotANumber, "\"2-3\" is not a page number"},
      {"x", 5, K::NotANumber, "\"x\" is not a page number"},
      {"1 3", 5, K::NotANumber, "\"1 3\" is not a page number"},
      {"+", 5, K::NotANumber, "\"+\" is not a page number"},
      {"18446744073709551616", 5, K::NotANumber, "\"18446744073709551616\" is not a page number"},
      {"0", 5, K::PageZero, "Pages are numbered from 1"},
      {"12", 10, K::PastEnd, "Page 12 is past the end (this PDF has 10)"},
      {"3-12", 10, K::PastEnd, "Page 12 is past the end (this PDF has 10)"},
      {"18446744073709551615", 10, K::PastEnd, "Page 18446744073709551615 is past the end (this PDF has 10)"},
      {"7-5", 10, K::Backwards, "Range 7-5 runs backwards"},
      // The first bad item wins; the left side of a range is read first.
      {"x-0", 10, K::NotANumber, "\"x\" is not a page number"},
      {"2, 0, x", 10, K::PageZero, "Pages are numbered from 1"},
  };
  for (const auto& c : cases) {
    auto r = parse_page_selection(c.text, c.count);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
  // The result is 0-based, so page 4 of 4 is accepted and gives 3.
  EXPECT_EQ(*parse_one(" 4 ", 4), 3u);
  EXPECT_EQ(parse_one("", 4).error().kind, K::NothingEntered);
}
