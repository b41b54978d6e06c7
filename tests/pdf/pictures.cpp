/*
 * Turns one in-memory RGBA picture into the bytes of many image formats, so that tests can feed
 * decoders data whose look is known. A caller builds the pixels first and hands them to an
 * encoder, which returns a complete file in a vector. Where a library can do the job it does. The
 * GIF, the EXIF block, the extended WebP container and the bare PNG header are put together byte
 * by byte with the small append helpers. Orientation is written only as metadata: the pixels stay
 * as they were given, so a reader has to apply the turn itself.
 */
#include "tests/pdf/pictures.h"

#include <jpeglib.h>
#include <stb/stb_image_write.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "tests/pdf/fixtures.h"

namespace fixtures {
namespace {

void append_be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void append_le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 0; s < 32; s += 8) v.push_back(static_cast<uint8_t>(x >> s));
}
// Keeps only the low 16 bits of x, so a larger GIF side would wrap around: 65537 is written as 1.
void append_le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Write callback for stb. It appends instead of assigning, so output that comes in several calls
// ends up joined in order. ctx must point to the receiving vector.
void to_vector(void* ctx, void* data, int size) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  auto* p = static_cast<uint8_t*>(data);
  v->insert(v->end(), p, p + size);
}

}  // namespace

Pixels quadrants(uint32_t w, uint32_t h) {
  // The casts to size_t make the size and index products run in size_t rather than in uint32_t.
  Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
      // Integer halves give the spare column or row of an odd side to the right or bottom: with w
      // = 5, columns 0 and 1 are left and 2 to 4 are right. A 1 × 1 picture is all white, since 0
      // >= 0 holds both ways.
      const bool right = x >= w / 2, bottom = y >= h / 2;
      const uint8_t c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      const auto& k = c[(bottom ? 2 : 0) + (right ? 1 : 0)];
      q[0] = k[0];
      q[1] = k[1];
      q[2] = k[2];
      q[3] = 255;
    }
  return p;
}

std::vector<uint8_t> png(const Pixels& p) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(to_vector, &out, static_cast<int>(p.width), static_cast<int>(p.height), 4, p.rgba.data(),
                         static_cast<int>(p.width * 4));
  return out;
}

std::vector<uint8_t> bmp(const Pixels& p) {
  std::vector<uint8_t> out;
  stbi_write_bmp_to_func(to_vector, &out, static_cast<int>(p.width), static_cast<int>(p.height), 4, p.rgba.data());
  return out;
}

// Builds the palette in order of first appearance and ignores alpha, so pixels that differ only in
// alpha share an entry. A fifth colour throws.
std::vector<uint8_t> gif(const Pixels& p) {
  // Palette of up to four colours; LZW with a clear code before every pair of pixels keeps every code 3 bits wide.
  std::vector<std::array<uint8_t, 3>> palette;
  std::vector<uint8_t> index;
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
    std::array<uint8_t, 3> c{p.rgba[i * 4], p.rgba[i * 4 + 1], p.rgba[i * 4 + 2]};
    size_t k = 0;
    while (k < palette.size() && palette[k] != c) ++k;
    if (k == palette.size()) palette.push_back(c);
    if (palette.size() > 4) throw std::runtime_error("gif fixture: more than four colours");
    index.push_back(static_cast<uint8_t>(k));
  }
  // The header declares four entries, so a picture with fewer colours is padded with black to keep
  // the bytes after the table in place.
  palette.resize(4, {0, 0, 0});
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  append_le16(out, p.width);
  append_le16(out, p.height);
  out.insert(out.end(), {0xF1, 0, 0});  // global table of 4 entries
  for (auto& c : palette) out.insert(out.end(), c.begin(), c.end());
  out.push_back(0x2C);
  append_le16(out, 0);
  append_le16(out, 0);
  append_le16(out, p.width);
  append_le16(out, p.height);
  out.push_back(0);
  out.push_back(2);  // minimum code size
  std::vector<uint8_t> data;
  uint32_t acc = 0, bits = 0;
  // Packs 3-bit codes from the lowest bit up. Codes 4, 0, 1 give 4 + (0 << 3) + (1 << 6) = 68, so
  // the byte 0x44 goes out and one bit stays in acc for the next code.
  auto emit = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < index.size(); ++i) {
    // With a minimum code size of 2, codes 0 to 3 are colours, 4 clears the table and 5 ends the
    // data. Clearing this often stops the decoder's table from growing to the point where codes
    // become 4 bits wide.
    if (i % 2 == 0) emit(4);
    emit(index[i]);
  }
  emit(5);
  // The last code seldom ends on a byte boundary, so the bits left over go out in a final byte
  // padded with zeros.
  if (bits) data.push_back(static_cast<uint8_t>(acc));
  // GIF image data travels in sub-blocks, each led by its length in one byte, hence the limit of
  // 255. A sub-block of length 0 ends the list.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

// Cmyk goes through libjpeg and the other kinds through TurboJPEG, which picks the file's colour
// space from the pixel format and subsampling passed to it.
std::vector<uint8_t> jpeg(const Pixels& p, JpegKind kind, int quality) {
  if (kind == JpegKind::Cmyk) {
    // Plain (not Adobe-inverted) CMYK through the libjpeg API.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = p.width;
    cinfo.image_height = p.height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    // Has to follow jpeg_set_colorspace, which turns this marker on for CMYK. With the marker
    // present, readers commonly take the inks as inverted.
    cinfo.write_Adobe_marker = FALSE;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(p.width) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
      const uint8_t* src = &p.rgba[size_t(cinfo.next_scanline) * p.width * 4];
      for (uint32_t x = 0; x < p.width; ++x) {
        const int r = src[x * 4], g = src[x * 4 + 1], b = src[x * 4 + 2];
        // Takes out as much black as possible, then scales the other inks to what remains. For RGB
        // 200, 100, 0: k = 55, d = 200, and C, M, Y become 0, 127, 255. Pure black has d = 0, so
        // the test on d avoids a division by zero.
        const int k = 255 - std::max(r, std::max(g, b));
        const int d = 255 - k;
        row[x * 4] = static_cast<uint8_t>(d ? (d - r) * 255 / d : 0);
        row[x * 4 + 1] = static_cast<uint8_t>(d ? (d - g) * 255 / d : 0);
        row[x * 4 + 2] = static_cast<uint8_t>(d ? (d - b) * 255 / d : 0);
        row[x * 4 + 3] = static_cast<uint8_t>(k);
      }
      JSAMPROW rp = row.data();
      jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // mem and size are final only after jpeg_finish_compress. The buffer was allocated by libjpeg
    // with malloc, so it is copied and then released with free.
    std::vector<uint8_t> out(mem, mem + size);
    free(mem);
    return out;
  }
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> src = p.rgba;
  int pf = TJPF_RGBA, sub = TJSAMP_444, flags = 0;
  if (kind == JpegKind::Grey) sub = TJSAMP_GRAY;
  if (kind == JpegKind::Progressive) flags = TJFLAG_PROGRESSIVE;
  // CMYK input makes TurboJPEG store YCCK. The RGB bytes already serve as inverted C, M and Y, so
  // only the alpha byte needs a new meaning.
  if (kind == JpegKind::Ycck) {
    pf = TJPF_CMYK;
    for (size_t i = 0; i < src.size(); i += 4) {
      // TurboJPEG's CMYK is inverted (255 = no ink): no ink of K, C'M'Y' = R G B.
      src[i + 3] = 255;
    }
  }
  if (tjCompress2(tj, src.data(), static_cast<int>(p.width), 0, static_cast<int>(p.height), pf, &buf, &size, sub,
                  quality, flags) != 0)
    throw std::runtime_error(std::string("tjCompress2: ") + tjGetErrorStr2(tj));
  std::vector<uint8_t> out(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// Lays out 26 bytes: an 8-byte header, the entry count, one 12-byte entry and a zero offset
// meaning that no further directory follows.
std::vector<uint8_t> exif_tiff(int orientation, bool little) {
  std::vector<uint8_t> t;
  auto u16 = [&](uint32_t v) {
    if (little) append_le16(t, v);
    else { t.push_back(static_cast<uint8_t>(v >> 8)); t.push_back(static_cast<uint8_t>(v)); }
  };
  auto u32 = [&](uint32_t v) {
    if (little) append_le32(t, v);
    else append_be32(t, v);
  };
  t.push_back(little ? 'I' : 'M');
  t.push_back(little ? 'I' : 'M');
  u16(42);
  // Offset of the directory, counted from the first byte of this structure: it starts right behind
  // the header.
  u32(8);
  u16(1);
  u16(274);
  u16(3);
  u32(1);
  u16(static_cast<uint32_t>(orientation));
  // The entry's value field is four bytes wide and a 16-bit value fills the first two in either
  // byte order, so the padding comes after it.
  u16(0);
  u32(0);
  return t;
}

std::vector<uint8_t> with_exif(std::vector<uint8_t> j, int orientation) {
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
  // Even orientations are written little-endian and odd ones big-endian, so a test that runs
  // through several orientations covers both byte orders.
  auto t = exif_tiff(orientation, orientation % 2 == 0);
  block.insert(block.end(), t.begin(), t.end());
  // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, stored as
  // 0x00 0x22.
  std::vector<uint8_t> seg = {0xFF, 0xE1, static_cast<uint8_t>((block.size() + 2) >> 8),
                              static_cast<uint8_t>(block.size() + 2)};
  seg.insert(seg.end(), block.begin(), block.end());
  j.insert(j.begin() + 2, seg.begin(), seg.end());
  return j;
}

// An orientation of 0 returns the encoder's simple file as it is; any other value rebuilds the
// container around the same image chunk.
std::vector<uint8_t> webp(const Pixels& p, int exif_orientation) {
  uint8_t* out = nullptr;
  size_t n = WebPEncodeLosslessRGBA(p.rgba.data(), static_cast<int>(p.width), static_cast<int>(p.height),
                                    static_cast<int>(p.width * 4), &out);
  std::vector<uint8_t> simple(out, out + n);
  WebPFree(out);
  if (!exif_orientation) return simple;
  // Extended container: VP8X, the image chunk, then EXIF.
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  append_le32(body, 10);
  // The flag bits announce an EXIF chunk (0x08) and alpha (0x10); the three bytes after them are
  // reserved.
  body.insert(body.end(), {0x08 | 0x10, 0, 0, 0});
  // The canvas sides are stored minus one in 24 bits, low byte first, so a width of 300 is written
  // as 299: 0x2B, 0x01, 0x00.
  for (uint32_t v : {p.width - 1, p.height - 1}) {
    body.push_back(static_cast<uint8_t>(v));
    body.push_back(static_cast<uint8_t>(v >> 8));
    body.push_back(static_cast<uint8_t>(v >> 16));
  }
  // Skips the simple file's own 12-byte RIFF and WEBP header, leaving just its chunks.
  body.insert(body.end(), simple.begin() + 12, simple.end());
  auto exif = exif_tiff(exif_orientation);
  body.insert(body.end(), {'E', 'X', 'I', 'F'});
  append_le32(body, static_cast<uint32_t>(exif.size()));
  body.insert(body.end(), exif.begin(), exif.end());
  // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's own size but
  // does count in the file's.
  if (exif.size() & 1) body.push_back(0);
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  append_le32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> tiff(const Pixels& p, int orientation) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/pic.tiff";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
  // Puts the whole picture into a single strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
  std::vector<uint8_t> row(size_t(p.width) * 3);
  for (uint32_t y = 0; y < p.height; ++y) {
    // Copies three of every four bytes, which drops alpha to match the three samples per pixel set
    // above.
    for (uint32_t x = 0; x < p.width; ++x) std::memcpy(&row[x * 3], &p.rgba[(size_t(y) * p.width + x) * 4], 3);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  // Closing writes out the pending data and the directory, so the file can be read back only after
  // this. It is then deleted before its directory, because rmdir removes only empty ones.
  TIFFClose(t);
  auto bytes = read_file(path);
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return bytes;
}

std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  append_be32(ihdr, w);
  append_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  append_be32(out, 13);
  out.insert(out.end(), ihdr.begin(), ihdr.end());
  // A PNG chunk's CRC covers its type and data but not its length, which is why the 17 bytes are
  // gathered separately from the length of 13.
  append_be32(out, static_cast<uint32_t>(crc32(0, ihdr.data(), static_cast<uInt>(ihdr.size()))));
  return out;
}

}  // namespace fixtures
