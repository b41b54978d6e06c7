/*
 * Turns pictures built in memory into one-page PDFs with image_to_pdf and checks the results: the
 * text of their objects, whether qpdf and PDFium accept them, and the colours of a rendered page.
 * The text checks depend on fixed object numbers, which check_pdf pins down for the helpers that
 * look objects up. Colour checks sample the middle of each quadrant, so a wrong turn or colour
 * conversion shows up as the wrong colour there. Header reading, pixel rules and file names are
 * tested directly, without going through a PDF.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/pdf/stream.h"
#include "shared/pdf/image_to_pdf.h"
#include "shared/pdf/picture_header.h"
#include "tests/pdf/fixtures.h"
#include "tests/pdf/pdfium_helpers.h"
#include "tests/pdf/pictures.h"

using namespace shared::pdf;
using fixtures::JpegKind;

namespace {

// Building the string from a range keeps NUL bytes, so the whole file, compressed streams
// included, can be searched as text.
std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Returns what stands between the object's header line and the next endobj. The newline in front
// of the number keeps object 1 from matching inside "11 0 obj". An absent object gives a marker
// text, so the comparison fails with something readable.
std::string object_text(const std::string& file, int num) {
  std::string head = "\n" + std::to_string(num) + " 0 obj\n";
  auto at = file.find(head);
  if (at == std::string::npos) return "<missing>";
  at += head.size();
  return file.substr(at, file.find("\nendobj", at) - at);
}

// The image dictionary of object 1, up to its Length.
std::string image_dict(const std::string& file) {
  std::string o = object_text(file, 1);
  // The length varies with the encoded data; without it the dictionary can be compared exactly.
  return o.substr(0, o.find(" /Length"));
}

// Renders page 0 at one pixel per point.
client::pdf::RgbaImage render(const std::vector<uint8_t>& pdf) {
  auto [tx, rx] = shared::channel<client::pdf::PdfLoadMessage>();
  auto st = client::pdf::load_pdf_streaming(pdf, tx, {}, 1.f, false, client::pdf::make_current_page_cell(0));
  EXPECT_TRUE(st);
  client::pdf::PdfLoadMessage m;
  // This loop does not wait: it takes what is queued once the load call has returned, and passes
  // over messages that are not pages.
  while (rx.try_recv(m) == shared::RecvStatus::Value)
    if (auto* p = std::get_if<client::pdf::PdfLoadMessage::Page>(&m.value)) return std::move(p->image);
  ADD_FAILURE() << "no page rendered";
  return {};
}

using Rgb3 = std::array<int, 3>;
// Takes fractions of the width and height, each below 1, so one call works for any picture size.
// On a 40 by 20 image, (0.75, 0.25) is pixel x 30, y 5, at byte (5 * 40 + 30) * 4 = 920. Alpha is
// left out.
Rgb3 at(const client::pdf::RgbaImage& img, double fx, double fy) {
  const auto x = static_cast<uint32_t>(fx * img.width), y = static_cast<uint32_t>(fy * img.height);
  const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}
// Compares channel by channel. The tolerance absorbs JPEG loss, yet any two of the four quadrant
// colours differ by 255 in at least one channel, so they cannot be confused.
bool near(Rgb3 a, Rgb3 b, int tol = 48) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > tol) return false;
  return true;
}
const Rgb3 kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Every PDF we write passes qpdf and reopens in PDFium.
void check_pdf(const std::vector<uint8_t>& pdf, const std::string& what) {
  auto q = fixtures::qpdf_check_failure(pdf);
  // The message is evaluated only when the check fails, and then q holds qpdf's output, so the
  // dereference is valid.
  EXPECT_FALSE(q) << what << ": " << *q;
  auto r = fixtures::reopen(pdf);
  EXPECT_EQ(r.error, "") << what;
  EXPECT_EQ(r.pages, 1) << what;
  const std::string f = text_of(pdf);
  EXPECT_EQ(f.substr(0, 9), "%PDF-1.5\n") << what;
  // These texts pin the numbering: 1 is the image, 2 the page tree, 3 the content stream, 4 the
  // page, 5 the catalog and 6 the document information. A writer that renumbers its objects must
  // change these checks and the lookups in the tests below.
  EXPECT_EQ(object_text(f, 2), "<< /Type /Pages /Kids [4 0 R] /Count 1 >>") << what;
  EXPECT_NE(object_text(f, 4).find("/Type /Page /Parent 2 0 R /MediaBox [0 0 "), std::string::npos) << what;
  EXPECT_NE(object_text(f, 4).find("/Resources << /XObject << /Im0 1 0 R >> >> /Contents 3 0 R"), std::string::npos)
      << what;
  EXPECT_EQ(object_text(f, 5), "<< /Type /Catalog /Pages 2 0 R >>") << what;
  EXPECT_EQ(object_text(f, 6), "<< /Producer (Zorvy VEMU) >>") << what;
  EXPECT_NE(f.find("/Root 5 0 R /Info 6 0 R"), std::string::npos) << what;
}

}  // namespace

TEST(PictureToPdf, ErrorsInTheirOrder) {
  using K = ImageToPdfError::Kind;
  auto png = fixtures::png(fixtures::quadrants(8, 8));
  auto cut_png = png;
  // The PNG signature and the IHDR chunk take 33 bytes, so the size can still be read and the
  // picture fails only when it is decoded.
  cut_png.resize(60);
  // A frame header, then a scan without tables.
  const std::vector<uint8_t> bad_jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 8,    0, 16,   0, 16,   3,    1,   0x22,
                                         0,    0xFF, 0xDA, 0x00, 0x08, 1,    1, 0,    0, 0x3F, 0, 0x12, 0x34, 0xFF, 0xD9};
  // The size limit counts pixels, not sides: 20000 by 10000 is 200,000,000 pixels and is refused,
  // although each side is far shorter than the 178,956,970 accepted in a single row.
  struct Case {
    std::vector<uint8_t> bytes;
    K kind;
    std::string message;  // empty: only the start is checked
  } cases[] = {
      {{}, K::EmptyFile, "That file is empty"},
      {std::vector<uint8_t>(64, 0x42), K::Unreadable,
       "That image could not be read (the picture format could not be recognised)"},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}, K::Unreadable,
       "That image could not be read (PNG header is missing or truncated)"},
      {fixtures::png_header_only(0, 480), K::Unreadable, "That image could not be read (it has no area (0x480))"},
      {fixtures::png_header_only(20000, 10000), K::TooLarge, "That image is too large to open (20000x10000 pixels)"},
      {fixtures::png_header_only(178'956'971, 1), K::TooLarge, ""},
      // Exactly at the limit it is accepted, and only then fails to decode.
      {fixtures::png_header_only(178'956'970, 1), K::Unreadable, ""},
      {cut_png, K::Unreadable, ""},
      {bad_jpeg, K::Unreadable, ""},
      {{0xFF, 0xD8, 0xFF, 0xD9}, K::Unreadable, "That image could not be read (JPEG ends before its first scan)"},
      {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 5, 0}, K::Unreadable, "That image could not be read (it has no area (0x5))"},
  };
  for (const auto& c : cases) {
    auto r = image_to_pdf(c.bytes);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind, c.kind) << r.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
  // No case in the table yields NotConverted, so its wording is checked on an error filled in by
  // hand.
  ImageToPdfError nc;
  nc.kind = K::NotConverted;
  nc.text = "zlib";
  EXPECT_EQ(nc.message(), "That image could not be turned into a PDF (zlib)");
}

TEST(PictureToPdf, UprightJpegIsEmbeddedUnchanged) {
  auto jpg = fixtures::jpeg(fixtures::quadrants(4000, 3000), JpegKind::Rgb, 60);
  auto pdf = image_to_pdf(jpg);
  ASSERT_TRUE(pdf) << pdf.error().message();
  check_pdf(*pdf, "4000x3000 jpeg");
  const std::string f = text_of(*pdf);
  EXPECT_EQ(image_dict(f),
            "<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter /DCTDecode");
  EXPECT_NE(f.find(text_of(jpg)), std::string::npos) << "the JPEG bytes are embedded as they are";
  // The longer side is scaled to 1224 points: 1224 / 4000 = 0.306, and 3000 * 0.306 = 918. An
  // image is drawn into a unit square, so the matrix carries the page size. The operators between
  // stream and endstream are 31 bytes long.
  EXPECT_EQ(object_text(f, 3), "<< /Length 31 >>\nstream\nq 1224 0 0 918 0 0 cm /Im0 Do Q\nendstream");

  // Orientation 6: decoded, turned to 3000 × 4000, stored as compressed RGB.
  auto turned = image_to_pdf(fixtures::with_exif(jpg, 6));
  ASSERT_TRUE(turned);
  check_pdf(*turned, "jpeg exif 6");
  const std::string t = text_of(*turned);
  EXPECT_EQ(image_dict(t),
            "<< /Type /XObject /Subtype /Image /Width 3000 /Height 4000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter /FlateDecode");
  // The page turns with the picture: 1224 is now its height and 918 its width.
  EXPECT_NE(object_text(t, 3).find("q 918 0 0 1224 0 0 cm /Im0 Do Q"), std::string::npos);
}

TEST(PictureToPdf, JpegColourSpacesComeFromTheHeader) {
  const auto q = fixtures::quadrants(64, 48);
  struct Case {
    JpegKind kind;
    std::string dict_tail;
    // False for grey, where the quadrants have no colours to recognise and the render is skipped.
    bool colour;
  } cases[] = {
      {JpegKind::Grey, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", false},
      {JpegKind::Rgb, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", true},
      {JpegKind::Progressive, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", true},
      {JpegKind::Ycck, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", true},
      {JpegKind::Cmyk, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", true},
  };
  for (const auto& c : cases) {
    auto jpg = fixtures::jpeg(q, c.kind);
    auto pdf = image_to_pdf(jpg);
    const std::string what = "jpeg kind " + std::to_string(static_cast<int>(c.kind));
    ASSERT_TRUE(pdf) << what << ": " << pdf.error().message();
    check_pdf(*pdf, what);
    const std::string d = image_dict(text_of(*pdf));
    // Starting at the colour space leaves out the width and height. DCTDecode here means the JPEG
    // was kept, FlateDecode that it was decoded to RGB first, as happens with both four-colour
    // kinds.
    EXPECT_EQ(d.substr(d.find("/ColorSpace")), c.dict_tail) << what;
    if (!c.colour) continue;
    auto img = render(*pdf);
    EXPECT_TRUE(near(at(img, 0.25, 0.25), kRed)) << what;
    EXPECT_TRUE(near(at(img, 0.75, 0.25), kGreen)) << what;
    EXPECT_TRUE(near(at(img, 0.25, 0.75), kBlue)) << what;
    EXPECT_TRUE(near(at(img, 0.75, 0.75), kWhite)) << what;
  }
}

TEST(PictureToPdf, OrientationsTurnThePictureUpright) {
  // 40 × 20 quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
  const auto q = fixtures::quadrants(40, 20);
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    uint32_t w, h;
    // Three corners are enough to tell every turn and mirror image apart. Orientation 6 is a
    // quarter turn clockwise: blue moves from bottom left to top left, red to top right and white
    // to bottom left, and 40 by 20 becomes 20 by 40. Orientation 8 turns the other way and 3 is a
    // half turn.
    Rgb3 top_left, top_right, bottom_left;
  } cases[] = {
      {"jpeg 1", fixtures::with_exif(fixtures::jpeg(q, JpegKind::Rgb), 1), 40, 20, kRed, kGreen, kBlue},
      {"jpeg 3", fixtures::with_exif(fixtures::jpeg(q, JpegKind::Rgb), 3), 40, 20, kWhite, kBlue, kGreen},
      {"jpeg 6", fixtures::with_exif(fixtures::jpeg(q, JpegKind::Rgb), 6), 20, 40, kBlue, kRed, kWhite},
      {"jpeg 8", fixtures::with_exif(fixtures::jpeg(q, JpegKind::Rgb), 8), 20, 40, kGreen, kWhite, kRed},
      {"webp 6", fixtures::webp(q, 6), 20, 40, kBlue, kRed, kWhite},
      {"tiff 8", fixtures::tiff(q, 8), 20, 40, kGreen, kWhite, kRed},
      {"tiff 3", fixtures::tiff(q, 3), 40, 20, kWhite, kBlue, kGreen},
      {"png", fixtures::png(q), 40, 20, kRed, kGreen, kBlue},
      {"bmp", fixtures::bmp(q), 40, 20, kRed, kGreen, kBlue},
      {"gif", fixtures::gif(q), 40, 20, kRed, kGreen, kBlue},
      {"webp", fixtures::webp(q), 40, 20, kRed, kGreen, kBlue},
  };
  for (const auto& c : cases) {
    auto pdf = image_to_pdf(c.bytes);
    ASSERT_TRUE(pdf) << c.what << ": " << pdf.error().message();
    check_pdf(*pdf, c.what);
    auto img = render(*pdf);
    // Pictures this small get one point per pixel, and render draws one pixel per point, so the
    // image has the size of the upright picture.
    EXPECT_EQ(img.width, c.w) << c.what;
    EXPECT_EQ(img.height, c.h) << c.what;
    EXPECT_TRUE(near(at(img, 0.25, 0.25), c.top_left)) << c.what;
    EXPECT_TRUE(near(at(img, 0.75, 0.25), c.top_right)) << c.what;
    EXPECT_TRUE(near(at(img, 0.25, 0.75), c.bottom_left)) << c.what;
  }
}

TEST(PictureToPdf, FormatComesFromContentAndSmallDataStaysRaw) {
  // A PNG (whatever its name) goes the RGB path; one pixel does not compress by 20 bytes.
  fixtures::Pixels one{1, 1, {10, 20, 30, 255}};
  auto pdf = image_to_pdf(fixtures::png(one));
  ASSERT_TRUE(pdf);
  check_pdf(*pdf, "1x1 png");
  const std::string f = text_of(*pdf);
  // The missing Filter entry shows that the data is raw: the three bytes are 10, 20 and 30, and
  // the alpha byte is gone.
  EXPECT_EQ(object_text(f, 1),
            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Length 3 >>\nstream\n\x0A\x14\x1E\nendstream");
}

TEST(PictureToPdf, PixelRules) {
  // With alpha 128, green and blue become (0 * 128 + 255 * 127) / 255 = 127, while red stays 255.
  EXPECT_EQ(over_white({1, 1, {255, 0, 0, 128}}), (std::vector<uint8_t>{255, 127, 127}));
  // A fully transparent pixel turns white whatever its colour; an opaque one is unchanged.
  EXPECT_EQ(over_white({1, 2, {0, 0, 0, 0, 9, 9, 9, 255}}), (std::vector<uint8_t>{255, 255, 255, 9, 9, 9}));
  // Pages shrink to a longer side of 1224 but never grow, so 1000 by 800 stays as it is. No side
  // falls below 1: 10000 by 1 would give a height of 0.1224 and gets 1. For 1225 by 10 the height
  // is 10 * 1224 / 1225 = 9.991837.
  struct Fit {
    float w, h, pw, ph;
  } fits[] = {{4000, 3000, 1224, 918}, {3000, 4000, 918, 1224}, {10000, 1, 1224, 1},
              {1000, 800, 1000, 800},  {1224, 1224, 1224, 1224}, {1225, 10, 1224, 9.991837f}};
  for (const auto& f : fits) {
    auto p = fit_page(f.w, f.h);
    EXPECT_FLOAT_EQ(p[0], f.pw) << f.w << "x" << f.h;
    EXPECT_FLOAT_EQ(p[1], f.ph) << f.w << "x" << f.h;
  }
  // Orientation 5 (transpose) and 7 (transverse) of a 2 × 1 picture [A B].
  Rgba8 ab{2, 1, {1, 1, 1, 1, 2, 2, 2, 2}};
  // Transposing makes the row a column with A above B, so the bytes keep their order and only the
  // width of 1 shows the change. Transverse puts B above A, the same bytes as the mirrored row of
  // orientation 2.
  EXPECT_EQ(apply_orientation(ab, 5).pixels, (std::vector<uint8_t>{1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(apply_orientation(ab, 5).width, 1u);
  EXPECT_EQ(apply_orientation(ab, 7).pixels, (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1}));
  EXPECT_EQ(apply_orientation(ab, 2).pixels, (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1}));
}

TEST(PictureToPdf, ExtensionsAndFileNames) {
  // Case, surrounding spaces and leading dots do not matter, but the spelling does: "tiff" is
  // accepted and "tif" is not.
  for (const char* yes : {".PNG", "JPG", "Tiff", "jpeg", " ..webp ", "gif", "bmp"}) EXPECT_TRUE(is_supported_image(yes)) << yes;
  for (const char* no : {"tif", "svg", "", ".", "pdf"}) EXPECT_FALSE(is_supported_image(no)) << no;
  // Only the last extension of the file name counts. A dot in a folder name is no extension, nor
  // is a bare "png" without a dot.
  EXPECT_TRUE(is_image_file("/scores/scan.JPG"));
  EXPECT_FALSE(is_image_file("/scores/op.12/page"));
  EXPECT_FALSE(is_image_file("png"));
  EXPECT_FALSE(is_image_file("/scores/a.png.pdf"));
}

TEST(PictureHeaders, SizesAndOrientationsWithoutDecoding) {
  // Unequal sides reveal swapped ones: the header gives the stored 30 by 10 even for orientations
  // 6 and 8, which turn the picture on its side.
  const auto q = fixtures::quadrants(30, 10);
  struct Case {
    std::string what;
    std::vector<uint8_t> bytes;
    PictureFormat format;
    int orientation;
  } cases[] = {
      {"png", fixtures::png(q), PictureFormat::Png, 1},
      {"bmp", fixtures::bmp(q), PictureFormat::Bmp, 1},
      {"gif", fixtures::gif(q), PictureFormat::Gif, 1},
      {"jpeg exif 8", fixtures::with_exif(fixtures::jpeg(q, JpegKind::Progressive), 8), PictureFormat::Jpeg, 8},
      {"webp lossless", fixtures::webp(q), PictureFormat::WebP, 1},
      {"webp exif 3", fixtures::webp(q, 3), PictureFormat::WebP, 3},
      {"tiff 6", fixtures::tiff(q, 6), PictureFormat::Tiff, 6},
  };
  for (const auto& c : cases) {
    auto f = detect_format(c.bytes);
    // The assertion also guards the dereferences of f below.
    ASSERT_EQ(f, c.format) << c.what;
    auto h = read_header(c.bytes, *f);
    ASSERT_TRUE(h) << c.what << ": " << h.error();
    EXPECT_EQ(h->width, 30u) << c.what;
    EXPECT_EQ(h->height, 10u) << c.what;
    EXPECT_EQ(read_orientation(c.bytes, *f), c.orientation) << c.what;
  }
  auto big = fixtures::exif_tiff(6, false);
  EXPECT_EQ(tiff_orientation(big), 6);
  EXPECT_EQ(tiff_orientation(fixtures::exif_tiff(9)), 1) << "out of range counts as none";
  auto cut = big;
  // A TIFF header takes 8 bytes and a directory entry 12, so no whole entry fits in what is left
  // and the orientation falls back to 1.
  cut.resize(12);
  EXPECT_EQ(tiff_orientation(cut), 1);
  auto grey = fixtures::jpeg(q, JpegKind::Grey);
  auto gh = read_header(grey, PictureFormat::Jpeg);
  ASSERT_TRUE(gh);
  EXPECT_EQ(gh->jpeg_components, 1);
  EXPECT_EQ(gh->jpeg_precision, 8);
  auto cmyk = read_header(fixtures::jpeg(q, JpegKind::Cmyk), PictureFormat::Jpeg);
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(cmyk->jpeg_components, 4);
}

TEST(PictureToPdf, DamagedPicturesGiveErrorsNotCrashes) {
  const auto q = fixtures::quadrants(24, 16);
  const std::vector<std::vector<uint8_t>> pictures = {
      fixtures::png(q),  fixtures::bmp(q), fixtures::gif(q), fixtures::with_exif(fixtures::jpeg(q, JpegKind::Rgb), 6),
      fixtures::jpeg(q, JpegKind::Progressive), fixtures::webp(q, 3), fixtures::tiff(q, 8),
      fixtures::jpeg(q, JpegKind::Cmyk)};
  // A fixed seed makes every run damage the same bytes, so a failure can be repeated. The
  // generator relies on unsigned arithmetic wrapping at 32 bits.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const auto& pic : pictures) {
    for (size_t cut : {size_t{4}, size_t{12}, size_t{30}, pic.size() / 2, pic.size() - 1}) {
      // The minimum keeps the fixed cuts within a picture shorter than 30 bytes.
      std::vector<uint8_t> t(pic.begin(), pic.begin() + static_cast<long>(std::min(cut, pic.size())));
      auto r = image_to_pdf(t);
      // Either outcome is accepted, since a decoder may tolerate a missing tail. A success must
      // still be a valid PDF, and a failure must blame the picture, not the conversion.
      if (r) {
        check_pdf(*r, "truncated picture decoded leniently");
      } else {
        EXPECT_NE(r.error().kind, ImageToPdfError::Kind::NotConverted);
      }
    }
    for (int round = 0; round < 20; ++round) {
      auto d = pic;
      // Flips one bit in each of four draws. The right side of the assignment is evaluated first,
      // so the bit is drawn before the byte position; swapping them would change the damage done
      // by a given seed.
      for (int k = 0; k < 4; ++k) d[next() % d.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
      auto r = image_to_pdf(d);
      if (r) {
        // A page count of 1 also proves that the document opened, because reopen leaves -1
        // otherwise.
        EXPECT_EQ(fixtures::reopen(*r).pages, 1);
      }
    }
  }
}
