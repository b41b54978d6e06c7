/*
 * Turns one picture file into a one-page PDF whose page takes its size from the picture's pixels.
 * image_to_pdf detects the format, reads the header and refuses empty, zero-area or oversized
 * pictures before any decoding. An upright JPEG goes to jpeg_passthrough, which embeds the
 * original bytes if they decode without a warning and have a suitable colour layout. Other
 * pictures go to flate_rgb, which decodes them, turns them upright and blends them over white.
 * Both paths yield an ImageObject, which assemble compresses where that pays and wraps in the PDF
 * objects.
 */
#include "shared/pdf/image_to_pdf.h"

#include <stb/stb_image.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "shared/pdf/blank_pdf.h"
#include "shared/pdf/pdf_writer.h"
#include "shared/pdf/trim.h"

namespace shared::pdf {
namespace {

using Bytes = std::span<const uint8_t>;

ImageToPdfError unreadable(std::string text) {
  ImageToPdfError e;
  e.kind = ImageToPdfError::Kind::Unreadable;
  e.text = std::move(text);
  return e;
}

// ---- decoders -------------------------------------------------------------

struct TjHandle {
  // Null when the decompressor could not be created, so users test it before the first call.
  tjhandle h = tjInitDecompress();
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

// The text is read from the handle, so call this before the handle is destroyed or used again.
std::string tj_error(tjhandle h) { return std::string("JPEG: ") + tjGetErrorStr2(h); }

// Decodes with TurboJPEG; warnings (such as a truncated scan) still give the decoded image.
bool tj_ok(tjhandle h, int rc) { return rc == 0 || tjGetErrorCode(h) == TJERR_WARNING; }

// Searches the raw bytes for an APP14 marker (FF EE) with "Adobe" after its two length bytes,
// without walking the segments. The search starts behind the two-byte start marker and covers at
// most the first 256 KiB; the margin of 16 keeps the comparison inside the buffer.
bool has_adobe_marker(Bytes b) {
  for (size_t i = 2; i + 16 < b.size() && i < 65536 * 4; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xEE && std::memcmp(&b[i + 4], "Adobe", 5) == 0) return true;
  return false;
}

Result<Rgba8> decode_jpeg(Bytes b) {
  TjHandle tj;
  if (!tj.h) return fail("JPEG: decoder could not start");
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj.h, b.data(), static_cast<unsigned long>(b.size()), &w, &h, &sub, &cs) != 0)
    return fail(tj_error(tj.h));
  Rgba8 out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  const size_t n = size_t(out.width) * out.height;
  // Four bytes per pixel fit both CMYK and RGBA, so the CMYK branch can convert in place.
  out.pixels.resize(n * 4);
  if (cs == TJCS_CMYK || cs == TJCS_YCCK) {
    // Four-component pictures come out as CMYK; Adobe's files store it inverted.
    if (!tj_ok(tj.h, tjDecompress2(tj.h, b.data(), static_cast<unsigned long>(b.size()), out.pixels.data(), w, 0, h,
                                   TJPF_CMYK, 0)))
      return fail(tj_error(tj.h));
    const bool inverted = has_adobe_marker(b);
    for (size_t i = 0; i < n; ++i) {
      uint8_t* p = &out.pixels[i * 4];
      // Here 255 means no ink, as in the inverted form; plain CMYK is flipped to match. The
      // product of a channel and black is then the light that remains: plain C=0, K=55 becomes 255
      // and 200, which gives red 200.
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      p[0] = static_cast<uint8_t>(c * k / 255);
      p[1] = static_cast<uint8_t>(m * k / 255);
      p[2] = static_cast<uint8_t>(y * k / 255);
      p[3] = 255;
    }
    return out;
  }
  if (!tj_ok(tj.h, tjDecompress2(tj.h, b.data(), static_cast<unsigned long>(b.size()), out.pixels.data(), w, 0, h,
                                 TJPF_RGBA, 0)))
    return fail(tj_error(tj.h));
  return out;
}

Result<Rgba8> decode_stb(Bytes b, const char* what) {
  int w = 0, h = 0, comp = 0;
  // The last argument forces four channels whatever the file holds, so the copy below can count on
  // RGBA. The length is capped because stb takes it as an int.
  stbi_uc* data = stbi_load_from_memory(b.data(), static_cast<int>(std::min<size_t>(b.size(), INT32_MAX)), &w, &h, &comp, 4);
  if (!data) {
    // stb may give no reason, and building a string from a null pointer is undefined.
    const char* why = stbi_failure_reason();
    return fail(std::string(what) + ": " + (why ? why : "could not be decoded"));
  }
  Rgba8 out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.pixels.assign(data, data + size_t(out.width) * out.height * 4);
  stbi_image_free(data);
  return out;
}

Result<Rgba8> decode_webp(Bytes b) {
  int w = 0, h = 0;
  uint8_t* data = WebPDecodeRGBA(b.data(), b.size(), &w, &h);
  if (!data) return fail("WebP: the bitstream could not be decoded");
  Rgba8 out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  // The buffer belongs to libwebp, so the pixels are copied out before WebPFree releases it.
  out.pixels.assign(data, data + size_t(out.width) * out.height * 4);
  WebPFree(data);
  return out;
}

// libtiff over a memory buffer.
struct MemTiff {
  // A view of the caller's bytes, which must outlive the TIFF handle.
  Bytes b;
  // May lie beyond the end after a seek; mt_read treats that as end of data.
  toff_t pos = 0;
};
// Near the end it returns a short count: with 100 bytes, position 90 and a request for 20, it
// copies 10.
tsize_t mt_read(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemTiff*>(h);
  if (m->pos >= m->b.size()) return 0;
  const size_t k = std::min<size_t>(static_cast<size_t>(n), m->b.size() - m->pos);
  std::memcpy(buf, m->b.data() + m->pos, k);
  m->pos += k;
  return static_cast<tsize_t>(k);
}
tsize_t mt_write(thandle_t, tdata_t, tsize_t) { return 0; }
// toff_t is unsigned, so a backward offset arrives as a huge value and the addition wraps round to
// the intended position. The result is not clamped to the buffer.
toff_t mt_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemTiff*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->b.size();
  m->pos = base + off;
  return m->pos;
}
int mt_close(thandle_t) { return 0; }
toff_t mt_size(thandle_t h) { return static_cast<MemTiff*>(h)->b.size(); }
// Zero tells libtiff that no mapping is available, so it reads through mt_read.
int mt_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void mt_unmap(thandle_t, tdata_t, toff_t) {}

// libtiff's error handler is process-wide and gets no user pointer; a thread-local string keeps
// the messages of parallel decodes apart. A later message replaces an earlier one.
thread_local std::string t_tiff_error;
void tiff_error_handler(const char* module, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  t_tiff_error = buf;
}
// Warnings are dropped so that they neither reach stderr nor replace the error text.
void tiff_quiet(const char*, const char*, va_list) {}

Result<Rgba8> decode_tiff(Bytes b) {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(tiff_error_handler);
    TIFFSetWarningHandler(tiff_quiet);
  });
  // Clears what an earlier decode on this thread left, which would otherwise be quoted as the
  // reason for a new failure.
  t_tiff_error.clear();
  MemTiff mem{b, 0};
  // The "m" in the mode turns memory mapping off. mem is declared before guard, so it still exists
  // when TIFFClose runs.
  TIFF* tif = TIFFClientOpen("picture", "rm", &mem, mt_read, mt_write, mt_seek, mt_close, mt_size, mt_map, mt_unmap);
  if (!tif) return fail("TIFF: " + (t_tiff_error.empty() ? std::string("could not be opened") : t_tiff_error));
  std::unique_ptr<TIFF, void (*)(TIFF*)> guard(tif, TIFFClose);
  uint32_t w = 0, h = 0;
  uint16_t orient = ORIENTATION_TOPLEFT;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // The defaulted read gives the standard top-left value when the tag is absent.
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orient);
  if (w == 0 || h == 0) return fail("TIFF has no image size");
  // Ask for the stored row and column order; the orientation is applied afterwards like EXIF.
  static const uint16_t kStoredOrder[9] = {ORIENTATION_TOPLEFT,  ORIENTATION_TOPLEFT,  ORIENTATION_TOPRIGHT,
                                           ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT,  ORIENTATION_TOPLEFT,
                                           ORIENTATION_TOPRIGHT, ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT};
  // A tag above 8 is treated as 1. For 5 to 8 the entry names only the corner where the stored
  // data starts, since the swap of rows and columns is left to apply_orientation: a tag of 6 asks
  // for ORIENTATION_TOPRIGHT.
  const int req = kStoredOrder[orient <= 8 ? orient : 1];
  Rgba8 out;
  out.width = w;
  out.height = h;
  out.pixels.resize(size_t(w) * h * 4);
  // The final 0 tells libtiff not to stop at the first read error, so a partly damaged picture can
  // still give an image.
  if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<uint32_t*>(out.pixels.data()), req, 0))
    return fail("TIFF: " + (t_tiff_error.empty() ? std::string("could not be decoded") : t_tiff_error));
  // The raster holds A B G R packed little-endian: the bytes are r, g, b, a already.
  return out;
}

// ---- image objects ----------------------------------------------------------

struct ImageObject {
  Stream stream;
  // True for raw samples, false for an embedded JPEG, which is compressed already.
  bool may_compress = false;
  // Size of the picture as stored in the stream, after any rotation; the page size is computed
  // from it.
  uint32_t width = 0, height = 0;
};

// Sets no Filter, which means raw samples; whoever stores encoded data must add the matching
// entry.
ImageObject image_dict(uint32_t w, uint32_t h, const char* colour_space) {
  ImageObject o;
  o.width = w;
  o.height = h;
  o.stream.dict.set("Type", name("XObject"))
      .set("Subtype", name("Image"))
      .set("Width", static_cast<int64_t>(w))
      .set("Height", static_cast<int64_t>(h))
      .set("ColorSpace", name(colour_space))
      .set("BitsPerComponent", 8);
  return o;
}

// Leaves the samples raw despite its name; assemble does the compression. Transparency is lost
// here, since the result has only three channels.
Result<ImageObject, ImageToPdfError> flate_rgb(Bytes b, PictureFormat f, const PictureHeader& header, int orientation) {
  auto decoded = decode_picture(b, f, header);
  if (!decoded) return unexpected(unreadable(decoded.error()));
  // An upright picture is moved rather than copied, which matters for a large raster.
  Rgba8 upright = orientation == 1 ? std::move(*decoded) : apply_orientation(*decoded, orientation);
  ImageObject o = image_dict(upright.width, upright.height, "DeviceRGB");
  o.stream.data = over_white(upright);
  o.may_compress = true;
  return o;
}

// The header must describe these same bytes, since its size, precision and component count go into
// the image dictionary or decide the path.
Result<ImageObject, ImageToPdfError> jpeg_passthrough(Bytes b, const PictureHeader& header) {
  // Decode once (at an eighth of the size: every coefficient is still read) to check the data.
  TjHandle tj;
  if (!tj.h) return unexpected(unreadable("JPEG: decoder could not start"));
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj.h, b.data(), static_cast<unsigned long>(b.size()), &w, &h, &sub, &cs) != 0)
    return unexpected(unreadable(tj_error(tj.h)));
  // Rounds up as TurboJPEG does when scaling: a width of 1001 gives 126, and 1000 gives 125.
  const int sw = (w + 7) / 8, sh = (h + 7) / 8;
  const bool four = cs == TJCS_CMYK || cs == TJCS_YCCK;
  std::vector<uint8_t> scratch(size_t(sw) * sh * 4);
  const int rc = tjDecompress2(tj.h, b.data(), static_cast<unsigned long>(b.size()), scratch.data(), sw, 0, sh,
                               four ? TJPF_CMYK : TJPF_RGBA, 0);
  // A hard error ends the attempt, while a warning passes this test and is caught by the nonzero
  // rc check that follows.
  if (!tj_ok(tj.h, rc)) return unexpected(unreadable(tj_error(tj.h)));
  // Damaged data (a warning such as a truncated scan) is not embedded as it is: the decoded
  // picture goes the RGB path, so the PDF never carries a broken JPEG stream.
  if (rc != 0) return flate_rgb(b, PictureFormat::Jpeg, header, 1);
  // The colour space comes from the frame header; only 8-bit grey and 8-bit three-component
  // pictures go in as they are (CMYK and YCCK would show wrong as RGB).
  const char* space = nullptr;
  // Any other precision or component count leaves space null, which sends the picture down the RGB
  // path.
  if (header.jpeg_precision == 8 && header.jpeg_components == 1) space = "DeviceGray";
  if (header.jpeg_precision == 8 && header.jpeg_components == 3) space = "DeviceRGB";
  if (!space) return flate_rgb(b, PictureFormat::Jpeg, header, 1);
  ImageObject o = image_dict(header.width, header.height, space);
  o.stream.dict.set("Filter", name("DCTDecode"));
  // The whole file becomes the stream, so the picture is not encoded a second time and loses no
  // quality.
  o.stream.data.assign(b.begin(), b.end());
  o.may_compress = false;
  return o;
}

// Takes the page size in points and stretches the image over the whole page, so the caller must
// keep the proportions. Failures in compression or writing both come back as NotConverted.
Result<std::vector<uint8_t>, ImageToPdfError> assemble(ImageObject image, float pw, float ph) {
  ImageToPdfError not_converted;
  not_converted.kind = ImageToPdfError::Kind::NotConverted;
  if (image.may_compress && !image.stream.dict.get("Filter")) {
    auto z = zlib_compress(image.stream.data, Z_BEST_COMPRESSION);
    if (!z) {
      not_converted.text = z.error();
      return unexpected(not_converted);
    }
    // Compression must save at least 20 bytes: 1000 raw bytes are replaced only by a result of 980
    // or fewer. Data and Filter change together, or a reader would decode the stream wrongly.
    if (z->size() + 20 <= image.stream.data.size()) {
      image.stream.data = std::move(*z);
      image.stream.dict.set("Filter", name("FlateDecode"));
    }
  }
  Document doc("1.5");
  Ref img = doc.add(std::move(image.stream));
  // Reserved now because the page names its parent before the page tree can list the page.
  Ref tree = doc.reserve();
  // PDF draws an image into a unit square, so the matrix scales that square to the page. The name
  // Im0 must match the key in the XObject resources.
  const std::string content = "q " + float_text(pw) + " 0 0 " + float_text(ph) + " 0 0 cm /Im0 Do Q";
  Stream cs;
  cs.data.assign(content.begin(), content.end());
  Ref contents = doc.add(std::move(cs));
  Dict xobjects;
  xobjects.set("Im0", img);
  Dict resources;
  resources.set("XObject", std::move(xobjects));
  Dict page;
  page.set("Type", name("Page"))
      .set("Parent", tree)
      .set("MediaBox", Array{0, 0, Real{pw}, Real{ph}})
      .set("Resources", std::move(resources))
      .set("Contents", contents);
  Ref page_ref = doc.add(std::move(page));
  Dict pages;
  pages.set("Type", name("Pages")).set("Kids", Array{page_ref}).set("Count", 1);
  doc.set(tree, std::move(pages));
  Dict catalog;
  catalog.set("Type", name("Catalog")).set("Pages", tree);
  doc.set_root(doc.add(std::move(catalog)));
  Dict info;
  info.set("Producer", LiteralString{kProducer});
  doc.set_info(doc.add(std::move(info)));
  auto bytes = doc.write();
  if (!bytes) {
    not_converted.text = bytes.error();
    return unexpected(not_converted);
  }
  return std::move(*bytes);
}

}  // namespace

std::string ImageToPdfError::message() const {
  switch (kind) {
    case Kind::EmptyFile:
      return "That file is empty";
    case Kind::Unreadable:
      return "That image could not be read (" + text + ")";
    case Kind::TooLarge:
      return "That image is too large to open (" + std::to_string(width) + "x" + std::to_string(height) + " pixels)";
    case Kind::NotConverted:
      return "That image could not be turned into a PDF (" + text + ")";
  }
  return {};
}

// Estimates the memory from the header before a decoder allocates anything. A pixel size of 0 in
// the header counts as 1, so that it cannot switch the limit off.
Result<Rgba8> decode_picture(Bytes b, PictureFormat f, const PictureHeader& header) {
  const uint64_t need = uint64_t{header.width} * header.height * std::max<uint32_t>(header.native_bytes_per_pixel, 1);
  if (need > kMaxDecodeBytes) return fail("decoding it would need more than 512 MiB");
  // Only a starting value, replaced by the decoder chosen below.
  Result<Rgba8> r = fail("");
  switch (f) {
    case PictureFormat::Jpeg: r = decode_jpeg(b); break;
    case PictureFormat::Png: r = decode_stb(b, "PNG"); break;
    case PictureFormat::Gif: r = decode_stb(b, "GIF"); break;
    case PictureFormat::Bmp: r = decode_stb(b, "BMP"); break;
    case PictureFormat::WebP: r = decode_webp(b); break;
    case PictureFormat::Tiff: r = decode_tiff(b); break;
  }
  if (r && (r->width == 0 || r->height == 0)) return fail("the decoded picture has no pixels");
  return r;
}

// Walks the output and looks up the source pixel for each position. Orientations 5 to 8 exchange
// width and height; values outside 2 to 8 return an unchanged copy.
Rgba8 apply_orientation(const Rgba8& in, int o) {
  if (o < 2 || o > 8) return in;
  const uint32_t W = in.width, H = in.height;
  const bool swap = o >= 5;
  Rgba8 out;
  out.width = swap ? H : W;
  out.height = swap ? W : H;
  out.pixels.resize(in.pixels.size());
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t sx = x, sy = y;
      switch (o) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x; sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y; sy = x; break;
        // A quarter turn clockwise: for a 4 by 3 source the output is 3 by 4, and its top right
        // pixel (2, 0) comes from source (0, 0).
        case 6: sx = y; sy = H - 1 - x; break;
        case 7: sx = W - 1 - y; sy = H - 1 - x; break;
        case 8: sx = W - 1 - y; sy = x; break;
      }
      // The row lengths differ once the sides are swapped: the target uses out.width, the source
      // W.
      std::memcpy(&out.pixels[(size_t(y) * out.width + x) * 4], &in.pixels[(size_t(sy) * W + sx) * 4], 4);
    }
  }
  return out;
}

// Blends each channel with white by its alpha, and the added 127 rounds to the nearest value. A
// channel of 100 with alpha 128 gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255, and
// alpha 255 keeps the channel.
std::vector<uint8_t> over_white(const Rgba8& img) {
  const size_t n = size_t(img.width) * img.height;
  std::vector<uint8_t> rgb(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &img.pixels[i * 4];
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<uint8_t>((p[c] * a + (255 - a) * 255 + 127) / 255);
  }
  return rgb;
}

// One pixel becomes one point until the longer side exceeds kMaxPageSide; then both sides shrink
// by the same factor. A picture twice that limit wide and 300 high gets a page 150 high.
std::array<float, 2> fit_page(float w, float h) {
  const float m = std::max(w, h);
  if (m <= kMaxPageSide) return {w, h};
  const float s = kMaxPageSide / m;
  // A very thin picture could shrink below one point, so each side is held at 1 even though this
  // alters the proportions.
  return {std::max(w * s, 1.f), std::max(h * s, 1.f)};
}

Result<std::vector<uint8_t>, ImageToPdfError> image_to_pdf(Bytes bytes) {
  if (bytes.empty()) return unexpected(ImageToPdfError{});
  auto format = detect_format(bytes);
  if (!format) return unexpected(unreadable("the picture format could not be recognised"));
  auto header = read_header(bytes, *format);
  if (!header) return unexpected(unreadable(header.error()));
  const uint32_t w = header->width, h = header->height;
  if (w == 0 || h == 0)
    return unexpected(unreadable("it has no area (" + std::to_string(w) + "x" + std::to_string(h) + ")"));
  // The product is taken in 64 bits, because 65536 by 65536 would wrap to 0 in 32 bits and pass
  // the check.
  if (uint64_t{w} * h > kMaxPicturePixels) {
    ImageToPdfError e;
    e.kind = ImageToPdfError::Kind::TooLarge;
    e.width = w;
    e.height = h;
    return unexpected(e);
  }
  const int orientation = read_orientation(bytes, *format);
  // An embedded JPEG keeps its stored pixel order and the page applies no rotation, so only an
  // upright one can take the direct path.
  auto image = (*format == PictureFormat::Jpeg && orientation == 1) ? jpeg_passthrough(bytes, *header)
                                                                     : flate_rgb(bytes, *format, *header, orientation);
  if (!image) return unexpected(image.error());
  // Uses the finished image's size, not the header's: a 4000 by 3000 picture with orientation 6 is
  // 3000 by 4000 by now.
  const auto page = fit_page(static_cast<float>(image->width), static_cast<float>(image->height));
  return assemble(std::move(*image), page[0], page[1]);
}

// Takes an extension with or without leading dots, in either letter case; an empty one is refused.
bool is_supported_image(std::string_view ext) {
  std::string_view t = trim_unicode(ext);
  while (!t.empty() && t.front() == '.') t.remove_prefix(1);
  if (t.empty()) return false;
  for (const char* known : {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tiff"})
    if (eq_ignore_ascii_case(t, known)) return true;
  return false;
}

// Judges by the name alone, using what follows the last dot: "scan.PNG" passes, while
// "scan.png.zip", "png" and a name ending in a dot do not.
bool is_image_file(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return is_supported_image(name.substr(dot + 1));
}

}  // namespace shared::pdf
