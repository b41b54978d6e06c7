/*
 * Checks text search over PDFs built in memory: which pages match, where the hits lie, and what
 * comes back when the search is skipped or fails. Hit rectangles are read as left, top, right,
 * bottom, in fractions of the page as shown, with y growing downwards. Most tests put a fixed
 * environment in place first, so the machine's own SKIP_PDFIUM setting cannot change the outcome.
 * Some pass their own binder in order to count or force failures without touching the real
 * library.
 */
#include <gtest/gtest.h>

#include <optional>

#include "client/pdf/search.h"
#include "shared/sys/env.h"
#include "tests/pdf/fixtures.h"

using client::pdf::perform_search;
using client::pdf::SearchMatch;
namespace pf = platform::pdfium;

namespace {

// Three pages: plain text with a phrase broken over two lines, a page of zero width, and a page
// turned by 90 degrees. Several tests rely on the exact words and positions, so a change here
// shifts their expected counts and fractions.
std::vector<uint8_t> text_pdf() {
  fixtures::FixturePage p1;
  p1.text = {{72, 700, 12, "The cat sat on the mat, the end."},
             {72, 600, 12, "A quick brown"},
             {72, 585, 12, "fox jumps over."}};
  fixtures::FixturePage zero;
  zero.width = 0;
  zero.text = {{10, 10, 12, "the"}};
  fixtures::FixturePage p3;
  p3.rotate = 90;
  p3.text = {{72, 700, 12, "the last page"}};
  return fixtures::make_pdf({p1, zero, p3});
}

// Replaces the process-wide environment source for one scope, reporting every variable but
// SKIP_PDFIUM as unset. The destructor installs an empty source rather than the previous one, so
// guards must not be nested: the inner one would end the outer one's effect.
struct EnvGuard {
  explicit EnvGuard(std::optional<std::string> skip) {
    shared::sys::set_env_source([skip](const std::string& n) -> std::optional<std::string> {
      if (n == "SKIP_PDFIUM") return skip;
      return std::nullopt;
    });
  }
  ~EnvGuard() { shared::sys::set_env_source({}); }
};

size_t count_on(const std::vector<SearchMatch>& m, size_t page) {
  size_t n = 0;
  for (const auto& x : m) n += x.page_index == page;
  return n;
}

}  // namespace

TEST(PageSearch, FindsEveryOccurrenceWithPageFractions) {
  EnvGuard env(std::nullopt);
  auto r = perform_search(text_pdf(), "the");
  ASSERT_TRUE(r) << r.error();
  // Page 0 has three (case folded); the page after the zero-width one keeps its index.
  EXPECT_EQ(count_on(*r, 0), 3u);
  // Index 2 shows that pages are numbered by their place in the document, even after one with no
  // width.
  EXPECT_EQ(count_on(*r, 2), 1u);
  for (const auto& m : *r) {
    ASSERT_FALSE(m.rects.empty());
    for (const auto& q : m.rects) {
      EXPECT_LE(q[0], q[2]);
      EXPECT_LE(q[1], q[3]);
      for (float v : q) {
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 1.f);
      }
    }
  }
  // The first hit sits near the top-left: x ≈ 72/612, y ≈ (792-700)/792 from the top.
  const auto& first = r->front().rects.front();
  EXPECT_NEAR(first[0], 72.f / 612.f, 0.01);
  // The bottom edge is compared with the baseline, as "The" has no descenders: 92 / 792 is about
  // 0.116.
  EXPECT_NEAR(first[3], (792.f - 700.f) / 792.f, 0.02);

  // On the page turned by /Rotate 90 the hit is given in the turned page's frame: the text near
  // the unturned top-left corner shows near the top-right.
  const auto& turned = r->back().rects.front();
  EXPECT_EQ(r->back().page_index, 2u);
  // Turning clockwise makes the old height the new x axis: a baseline at 700 of 792 points lands
  // near 0.88. The old left margin of 72 points becomes the distance from the top.
  EXPECT_GT(turned[0], 0.8f);
  EXPECT_NEAR(turned[1], 72.f / 612.f, 0.02);

  // Comparing the whole results checks that upper case in the query changes neither the hits nor
  // their order.
  auto upper = perform_search(text_pdf(), "THE");
  ASSERT_TRUE(upper);
  EXPECT_EQ(*upper, *r);
}

// A page whose box starts at (60, 80) gives the hits of a page of the box's size whose text sits
// at the same place in the box, turned or not.
TEST(PageSearch, HitsOnACroppedPageAreMeasuredFromItsBox) {
  EnvGuard env(std::nullopt);
  std::vector<fixtures::FixturePage> pages;
  for (int rotate : {0, 90}) {
    fixtures::FixturePage plain;
    plain.width = 500;
    plain.height = 680;
    plain.rotate = rotate;
    plain.text = {{72, 600, 12, "cropped word"}};
    fixtures::FixturePage cropped;
    // The box measures 560 - 60 = 500 by 760 - 80 = 680, the size of the plain page. The text at
    // (132, 680) less the box's corner (60, 80) is (72, 600), the plain page's position.
    cropped.crop_box = std::array<float, 4>{60, 80, 560, 760};
    cropped.rotate = rotate;
    cropped.text = {{132, 680, 12, "cropped word"}};
    pages.push_back(plain);
    pages.push_back(cropped);
  }
  auto r = perform_search(fixtures::make_pdf(pages), "word");
  ASSERT_TRUE(r) << r.error();
  // Stops here on a wrong count, since the loop indexes the hits in pairs: plain at even places,
  // cropped right after it.
  ASSERT_EQ(r->size(), 4u);
  for (size_t i = 0; i < 4; i += 2) {
    const auto& want = (*r)[i];
    const auto& got = (*r)[i + 1];
    EXPECT_EQ(got.page_index, i + 1);
    ASSERT_EQ(got.rects.size(), want.rects.size());
    for (size_t k = 0; k < want.rects.size(); ++k)
      for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got.rects[k][c], want.rects[k][c], 1e-4) << i << " " << c;
  }
  // Unturned: "word" starts about 72 + 7 characters in from the box's left edge.
  EXPECT_GT((*r)[1].rects[0][0], 0.2f);
  EXPECT_LT((*r)[1].rects[0][0], 0.3f);
  EXPECT_NEAR((*r)[1].rects[0][3], (680.f - 600.f) / 680.f, 0.02);
}

// The two words end one line and begin the next, so the space in the query has to match the line
// break. Each line then adds its own rectangle to the single match.
TEST(PageSearch, APhraseAcrossALineBreakIsOneMatchWithTwoRects) {
  EnvGuard env(std::nullopt);
  auto r = perform_search(text_pdf(), "brown fox");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(r->front().page_index, 0u);
  ASSERT_EQ(r->front().rects.size(), 2u);
  EXPECT_LT(r->front().rects[0][1], r->front().rects[1][1]) << "the first line lies above the second";
}

TEST(PageSearch, TheQueryIsNotTrimmedForTheSearchItself) {
  EnvGuard env(std::nullopt);
  auto plain = perform_search(text_pdf(), "at");
  // If the leading space were dropped before searching, this query would find the same three hits
  // as the plain one.
  auto spaced = perform_search(text_pdf(), " at");
  ASSERT_TRUE(plain && spaced);
  EXPECT_EQ(count_on(*plain, 0), 3u);   // cat, sat, mat
  EXPECT_EQ(count_on(*spaced, 0), 0u);  // no word starts with "at"
}

TEST(PageSearch, BlankQueriesAndSkipReturnNothingWithoutBinding) {
  int binds = 0;
  // Counts its calls and fails every time, so a search that gets as far as binding shows up both
  // in the count and in the error.
  auto binder = [&]() -> shared::Result<pf::Bound, pf::BindError> {
    ++binds;
    return shared::unexpected(pf::BindError{"not expected"});
  };
  {
    EnvGuard env(std::nullopt);
    auto r = perform_search(text_pdf(), "  \t ", binder);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
  }
  // Each of these settings yields an empty success, not an error, and the count below shows that
  // the binder was not reached.
  for (const char* v : {"", "1"}) {
    EnvGuard env{std::string(v)};
    auto r = perform_search(text_pdf(), "the", binder);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
  }
  EXPECT_EQ(binds, 0);
  // A value that is not valid text does not count as set.
  EnvGuard env{std::string("\xFF")};
  auto r = perform_search(text_pdf(), "the", binder);
  // The count rises from 0 to 1 here, so this search did go on to bind, and the binder's text
  // appears behind the fixed prefix.
  EXPECT_EQ(binds, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to bind to pdfium: not expected");
}

TEST(PageSearch, FailureTexts) {
  EnvGuard env(std::nullopt);
  auto unbound = perform_search(text_pdf(), "the", [] {
    // Neither path exists, so binding fails whether or not the machine has the library installed.
    return pf::bind_system_first({{"/nonexistent/libpdfium.so"}, "/nonexistent/sys.so"});
  });
  ASSERT_FALSE(unbound);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(unbound.error().rfind("Failed to bind to pdfium: ", 0), 0u) << unbound.error();

  const std::string bad = "not a pdf at all";
  auto junk = perform_search(std::vector<uint8_t>(bad.begin(), bad.end()), "the");
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error(), "Failed to load PDF: " + pf::OpenError{pf::OpenError::Kind::Format}.description());

  // The search has no password to offer, so a locked document must come back as an error that
  // names the cause.
  auto locked = perform_search(fixtures::qpdf_encrypt(text_pdf(), "pw"), "the");
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().find("password error"), std::string::npos);

  auto pdf = text_pdf();
  pdf.resize(pdf.size() / 3);
  auto cut = perform_search(pdf, "the");  // damaged: either a load failure or what PDFium recovers
  if (!cut) {
    EXPECT_EQ(cut.error().rfind("Failed to load PDF: ", 0), 0u);
  }
}

// Only the final status ends the wait: the loop spins while the channel is empty, and a sender
// that went away without a result would fail the status check instead of hanging.
TEST(PageSearch, ThreadSendsOneResult) {
  EnvGuard env(std::nullopt);
  auto [tx, rx] = shared::channel<client::pdf::SearchResult>();
  client::pdf::spawn_search(text_pdf(), "fox", std::move(tx));
  client::pdf::SearchResult got;
  shared::RecvStatus st;
  while ((st = rx.try_recv(got)) == shared::RecvStatus::Empty) std::this_thread::yield();
  ASSERT_EQ(st, shared::RecvStatus::Value);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
}

TEST(PageSearch, Utf16Conversion) {
  // The three characters take two, three and four steps of width: one unit for "a", one for
  // U+00E9, and a surrogate pair for U+1D11E, where 0xD11E splits into 0x34 and 0x11E, giving
  // 0xD834 and 0xDD1E. A zero unit ends the text.
  EXPECT_EQ(client::pdf::to_utf16z("a\xC3\xA9\xF0\x9D\x84\x9E"),
            (std::vector<unsigned short>{'a', 0xE9, 0xD834, 0xDD1E, 0}));
  // A byte that is not valid UTF-8 becomes the replacement character instead of vanishing or
  // failing the conversion.
  EXPECT_EQ(client::pdf::to_utf16z("\xFF"), (std::vector<unsigned short>{0xFFFD, 0}));
}
