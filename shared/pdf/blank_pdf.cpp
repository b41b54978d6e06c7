/*
 * Builds a PDF of identical plain coloured pages in memory, and converts and limits the values a
 * user enters for them. generate_blank_pdf checks the request first, then adds a content stream
 * and a page object for each page. The page tree's reference is reserved before the loop because
 * each page names its parent, and it is filled once the list of pages is complete. On failure the
 * error's kind tells which of its other fields are set.
 */
#include "shared/pdf/blank_pdf.h"

#include <cmath>
#include <cstdio>

#include "shared/pdf/pdf_writer.h"
#include "shared/pdf/trim.h"

namespace shared::pdf {

std::string BlankPdfError::message() const {
  switch (kind) {
    case Kind::NoPages:
      return "Ask for at least one page.";
    case Kind::TooManyPages:
      return "That is " + std::to_string(count) + " pages; " + std::to_string(kMaxBlankPages) +
             " at a time is the most this can add.";
    case Kind::BadPageSize:
      return "A page cannot be " + float_text(width) + " by " + float_text(height) + " points.";
    case Kind::WriteFailed:
      return "The blank document could not be written: " + text;
  }
  return {};
}

// Colour channels become fractions of 1, and the filled rectangle starts at the origin and spans
// the page. Rgb{26, 22, 19} gives "0.1020 0.0863 0.0745 rg".
std::string blank_page_content(Rgb c, float width, float height) {
  auto ch = [](uint8_t v) { return static_cast<double>(static_cast<float>(v) / 255.0f); };
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f rg 0 0 ", ch(c.r), ch(c.g), ch(c.b));
  return std::string(buf) + float_text(width) + " " + float_text(height) + " re f\n";
}

Result<std::vector<uint8_t>, BlankPdfError> generate_blank_pdf(const BlankPdfRequest& req) {
  BlankPdfError err;
  // A fresh error already has the kind NoPages.
  if (req.page_count == 0) return unexpected(err);
  if (req.page_count > kMaxBlankPages) {
    err.kind = BlankPdfError::Kind::TooManyPages;
    err.count = req.page_count;
    return unexpected(err);
  }
  const float w = req.page_size[0], h = req.page_size[1];
  // The finite test catches NaN and infinity, the negated comparison zero and negative sizes.
  if (!std::isfinite(w) || !(w > 0) || !std::isfinite(h) || !(h > 0)) {
    err.kind = BlankPdfError::Kind::BadPageSize;
    err.width = w;
    err.height = h;
    return unexpected(err);
  }

  Document doc("1.5");
  Ref tree = doc.reserve();
  const std::string content = blank_page_content(req.color, w, h);
  Array kids;
  for (size_t i = 0; i < req.page_count; ++i) {
    Stream s;
    s.data.assign(content.begin(), content.end());
    Ref c = doc.add(std::move(s));
    Dict page;
    page.set("Type", name("Page"))
        .set("Parent", tree)
        .set("MediaBox", Array{0, 0, Real{w}, Real{h}})
        .set("Resources", Dict{})
        .set("Contents", c);
    kids.push_back(doc.add(std::move(page)));
  }
  Dict pages;
  pages.set("Type", name("Pages")).set("Kids", std::move(kids)).set("Count", static_cast<int64_t>(req.page_count));
  doc.set(tree, std::move(pages));
  Dict catalog;
  catalog.set("Type", name("Catalog")).set("Pages", tree);
  doc.set_root(doc.add(std::move(catalog)));
  Dict info;
  info.set("Producer", LiteralString{kProducer});
  doc.set_info(doc.add(std::move(info)));
  auto bytes = doc.write();
  if (!bytes) {
    err.kind = BlankPdfError::Kind::WriteFailed;
    err.text = bytes.error();
    return unexpected(err);
  }
  return std::move(*bytes);
}

// Brings a count into the range generate_blank_pdf accepts: 0 becomes 1 and 250 becomes 100.
size_t clamp_page_count(size_t n) {
  if (n == 0) return 1;
  return n > kMaxBlankPages ? kMaxBlankPages : n;
}

std::string to_hex(Rgb c) {
  // Exactly enough for '#', six digits and the terminating null.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

// Accepts surrounding space, any number of leading '#' and either letter case, but needs exactly
// six digits. "#1A1613" gives Rgb{26, 22, 19}, so the output of to_hex reads back unchanged.
std::optional<Rgb> parse_hex(std::string_view text) {
  std::string_view t = trim_unicode(text);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  if (t.size() != 6) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  uint8_t v[3];
  for (int i = 0; i < 3; ++i) {
    int hi = digit(t[2 * i]), lo = digit(t[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return Rgb{v[0], v[1], v[2]};
}

}  // namespace shared::pdf
