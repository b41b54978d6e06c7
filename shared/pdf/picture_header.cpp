/*
 * Recognises picture files and pulls size and orientation out of their headers without decoding
 * pixels, by reading fixed offsets or hopping along length-prefixed segments and chunks.
 * detect_format supplies the format that read_header and read_orientation then take as given; the
 * JPEG walk, for one, starts at byte 2 without rechecking the signature. JPEG, WebP and PNG can
 * carry an EXIF block, itself a small TIFF structure, so tiff_tag serves those as well as TIFF
 * files. read_header reports damage as an error, while read_orientation falls back to 1.
 */
#include "shared/pdf/picture_header.h"

#include <algorithm>
#include <cstring>

namespace shared::pdf {
namespace {

using Bytes = std::span<const uint8_t>;

// The length is passed in because some signatures contain zero bytes, such as "II*\0", which
// strlen would cut short.
bool starts_with(Bytes b, const char* magic, size_t n) { return b.size() >= n && std::memcmp(b.data(), magic, n) == 0; }
// These readers do no bounds checks; the caller must have made sure the bytes are there.
uint32_t be16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }
uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t le24(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// Carries the byte order with the data, since a TIFF can be little- or big-endian throughout.
// Offsets are not checked here.
struct Tiff {
  Bytes b;
  bool little = true;
  uint32_t u16(size_t at) const { return little ? le16(&b[at]) : be16(&b[at]); }
  uint32_t u32(size_t at) const { return little ? le32(&b[at]) : be32(&b[at]); }
};

// Finds a tag of IFD0; returns the value of a SHORT or LONG with count 1.
std::optional<uint32_t> tiff_tag(Bytes b, uint16_t tag) {
  if (b.size() < 8) return std::nullopt;
  Tiff t{b, true};
  if (b[0] == 'I' && b[1] == 'I') t.little = true;
  else if (b[0] == 'M' && b[1] == 'M') t.little = false;
  else return std::nullopt;
  if (t.u16(2) != 42) return std::nullopt;
  const uint32_t ifd = t.u32(4);
  // The size is at least 8 here, so the subtraction cannot wrap; it leaves room for the two-byte
  // entry count. An offset below 8 would point into the header.
  if (ifd < 8 || ifd > b.size() - 2) return std::nullopt;
  const uint32_t n = t.u16(ifd);
  const size_t first = size_t{ifd} + 2;
  for (uint32_t i = 0; i < n; ++i) {
    // An entry takes 12 bytes: tag 2, type 2, count 4, value 4. With the directory at 8, entries
    // start at 10, 22, 34.
    const size_t e = first + size_t{i} * 12;
    // The entry count comes from the file and may claim more than is there, so the end is tested
    // for each entry.
    if (e + 12 > b.size()) return std::nullopt;
    if (t.u16(e) != tag) continue;
    const uint32_t type = t.u16(e + 2), count = t.u32(e + 4);
    // With several values the field may hold an offset to them instead of a value, so the tag
    // counts as unreadable.
    if (count != 1) return std::nullopt;
    // A SHORT sits in the first two of the four value bytes. Reading all four in a big-endian file
    // would turn 6 into 0x00060000.
    if (type == 3) return t.u16(e + 8);
    if (type == 4) return t.u32(e + 8);
    return std::nullopt;
  }
  return std::nullopt;
}

int exif_block_orientation(Bytes b) {
  // The prefix is optional here: a PNG eXIf chunk starts directly with the TIFF header.
  if (starts_with(b, "Exif\0\0", 6)) b = b.subspan(6);
  return tiff_orientation(b);
}

// C4, C8 and CC lie inside the range but are not frame headers: Huffman tables, a reserved marker
// and arithmetic-coding conditioning.
bool is_sof(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks JPEG marker segments up to the first scan; calls `seg(marker, payload)` for each.
template <class F>
Status<> walk_jpeg(Bytes b, F&& seg) {
  // Skips the two-byte start-of-image marker.
  size_t i = 2;
  while (i < b.size()) {
    if (b[i] != 0xFF) return fail("JPEG marker expected at byte " + std::to_string(i));
    while (i < b.size() && b[i] == 0xFF) ++i;  // fill bytes
    if (i >= b.size()) break;
    const uint8_t m = b[i++];
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no payload
    if (m == 0xD9) return fail("JPEG ends before its first scan");
    if (i + 2 > b.size()) break;
    const uint32_t len = be16(&b[i]);
    // The length counts its own two bytes, so a value below 2 is invalid and the payload is len -
    // 2 bytes long.
    if (len < 2 || i + len > b.size()) return fail("JPEG segment runs past the end of the file");
    // A visitor that returns false has what it needs; the walk then ends with success.
    if (!seg(m, b.subspan(i + 2, len - 2))) return Ok{};
    // Entropy-coded data follows the scan header, so segments can no longer be stepped over by
    // length.
    if (m == 0xDA) return Ok{};
    i += len;
  }
  return fail("JPEG header is truncated");
}

}  // namespace

const char* format_name(PictureFormat f) {
  switch (f) {
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::WebP: return "WebP";
    case PictureFormat::Tiff: return "TIFF";
  }
  return "?";
}

std::optional<PictureFormat> detect_format(Bytes b) {
  if (starts_with(b, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
  if (starts_with(b, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  if (starts_with(b, "GIF87a", 6) || starts_with(b, "GIF89a", 6)) return PictureFormat::Gif;
  // RIFF is a container shared with other kinds of media, so the form type at byte 8 has to match
  // too.
  if (b.size() >= 12 && starts_with(b, "RIFF", 4) && std::memcmp(&b[8], "WEBP", 4) == 0) return PictureFormat::WebP;
  if (starts_with(b, "II*\0", 4) || starts_with(b, "MM\0*", 4)) return PictureFormat::Tiff;
  if (starts_with(b, "BM", 2)) return PictureFormat::Bmp;
  return std::nullopt;
}

Result<PictureHeader> read_header(Bytes b, PictureFormat f) {
  PictureHeader h;
  switch (f) {
    case PictureFormat::Png: {
      // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, CRC 4.
      if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0) return fail("PNG header is missing or truncated");
      h.width = be32(&b[16]);
      h.height = be32(&b[20]);
      const uint32_t depth = b[24], colour = b[25];
      // Palette pictures (type 3) count as three channels because their indices expand to RGB.
      // Type 4 is grey with alpha, type 6 is RGBA; with 16-bit samples the latter takes 4 * 2 = 8
      // bytes.
      const uint32_t channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
      if (channels == 0) return fail("PNG has an unknown colour type " + std::to_string(colour));
      h.native_bytes_per_pixel = channels * (depth > 8 ? 2 : 1);
      return h;
    }
    case PictureFormat::Gif:
      if (b.size() < 10) return fail("GIF header is truncated");
      h.width = le16(&b[6]);
      h.height = le16(&b[8]);
      return h;
    case PictureFormat::Bmp: {
      if (b.size() < 26) return fail("BMP header is truncated");
      const uint32_t dib = le32(&b[14]);
      // The size of the info header selects the layout: the 12-byte one stores 16-bit sides, those
      // from 40 bytes up store signed 32-bit sides.
      if (dib == 12) {
        h.width = le16(&b[18]);
        h.height = le16(&b[20]);
        return h;
      }
      if (dib < 40 || b.size() < 30) return fail("BMP has an unsupported header of " + std::to_string(dib) + " bytes");
      const auto w = static_cast<int32_t>(le32(&b[18])), hh = static_cast<int32_t>(le32(&b[22]));
      if (w < 0) return fail("BMP has a negative width");
      // Negating this value would overflow. Other negative heights are valid and mean that rows
      // run from the top, so the sign is dropped below.
      if (hh == INT32_MIN) return fail("BMP height is out of range");
      h.width = static_cast<uint32_t>(w);
      h.height = static_cast<uint32_t>(hh < 0 ? -hh : hh);
      return h;
    }
    case PictureFormat::WebP: {
      // Covers the furthest byte read below, the last of the VP8X height at offset 29.
      if (b.size() < 30) return fail("WebP header is truncated");
      if (std::memcmp(&b[12], "VP8 ", 4) == 0) {
        // The chunk data starts at 20; three bytes of frame tag come before the start code.
        if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return fail("WebP VP8 frame has no start code");
        // The side is in the low 14 bits; the two above them hold a scaling hint.
        h.width = le16(&b[26]) & 0x3FFF;
        h.height = le16(&b[28]) & 0x3FFF;
        h.native_bytes_per_pixel = 3;
      } else if (std::memcmp(&b[12], "VP8L", 4) == 0) {
        if (b[20] != 0x2F) return fail("WebP lossless frame has no signature");
        // Both sides are packed as 14-bit values less one. A 100 × 50 picture stores 99 + (49 <<
        // 14) = 802915, which unpacks to 99 and 49 before 1 is added.
        const uint32_t v = le32(&b[21]);
        h.width = (v & 0x3FFF) + 1;
        h.height = ((v >> 14) & 0x3FFF) + 1;
      } else if (std::memcmp(&b[12], "VP8X", 4) == 0) {
        h.width = le24(&b[24]) + 1;
        h.height = le24(&b[27]) + 1;
        // Bit 0x10 of the VP8X flags says that the picture has alpha.
        h.native_bytes_per_pixel = (b[20] & 0x10) ? 4 : 3;
      } else {
        return fail("WebP has no image chunk");
      }
      return h;
    }
    case PictureFormat::Tiff: {
      auto w = tiff_tag(b, 256), hh = tiff_tag(b, 257);
      if (!w || !hh) return fail("TIFF has no readable image size");
      h.width = *w;
      h.height = *hh;
      const uint32_t spp = tiff_tag(b, 277).value_or(1), bps = tiff_tag(b, 258).value_or(1);
      // Capping the samples at 8 keeps the product small whatever the file claims, and the lower
      // bound of 1 covers a stored 0.
      h.native_bytes_per_pixel = std::max<uint32_t>(1, std::min<uint32_t>(spp, 8) * (bps > 8 ? 2 : 1));
      return h;
    }
    case PictureFormat::Jpeg: {
      bool found = false;
      auto st = walk_jpeg(b, [&](uint8_t m, Bytes p) {
        // Stopping here leaves found false although the walk succeeds, which leads to the "no
        // frame header" error below.
        if (m == 0xDA) return false;
        if (!is_sof(m)) return true;
        // The fields read are precision (1 byte), height (2), width (2) and component count (1),
        // with height before width.
        if (p.size() < 6) return true;
        h.jpeg_precision = p[0];
        h.height = be16(&p[1]);
        h.width = be16(&p[3]);
        h.jpeg_components = p[5];
        h.native_bytes_per_pixel = std::max<uint32_t>(1, p[5]);
        found = true;
        return false;
      });
      if (found) return h;
      if (!st) return fail(st.error());
      return fail("JPEG has no frame header before its first scan");
    }
  }
  return fail("unknown picture format");
}

int tiff_orientation(Bytes tiff) {
  auto v = tiff_tag(tiff, 274);
  return (v && *v >= 1 && *v <= 8) ? static_cast<int>(*v) : 1;
}

int read_orientation(Bytes b, PictureFormat f) {
  switch (f) {
    case PictureFormat::Jpeg: {
      int o = 1;
      // The walk's status is ignored on purpose: if the segments are damaged before an EXIF block
      // turns up, o is still 1.
      walk_jpeg(b, [&](uint8_t m, Bytes p) {
        if (m == 0xDA) return false;
        // APP1 segments also carry XMP, so one without the prefix is passed over and the walk goes
        // on.
        if (m == 0xE1 && starts_with(p, "Exif\0\0", 6)) {
          o = exif_block_orientation(p);
          return false;
        }
        return true;
      });
      return o;
    }
    case PictureFormat::Tiff:
      return tiff_orientation(b);
    case PictureFormat::WebP: {
      // Chunks begin after "RIFF", the file size and "WEBP", four bytes each.
      size_t i = 12;
      while (i + 8 <= b.size()) {
        const uint32_t len = le32(&b[i + 4]);
        // Compared by subtraction, which cannot wrap because the loop condition guarantees i + 8
        // bytes.
        if (len > b.size() - i - 8) return 1;
        if (std::memcmp(&b[i], "EXIF", 4) == 0) return exif_block_orientation(b.subspan(i + 8, len));
        // Chunk data is padded to an even length: a length of 5 advances by 8 + 5 + 1 = 14.
        i += 8 + size_t{len} + (len & 1);
      }
      return 1;
    }
    case PictureFormat::Png: {
      size_t i = 8;
      while (i + 12 <= b.size()) {
        const uint32_t len = be32(&b[i]);
        // The 12 bytes around the data are length, type and CRC. PNG has no padding, unlike WebP.
        if (len > b.size() - i - 12) return 1;
        if (std::memcmp(&b[i + 4], "eXIf", 4) == 0) return exif_block_orientation(b.subspan(i + 8, len));
        if (std::memcmp(&b[i + 4], "IDAT", 4) == 0 || std::memcmp(&b[i + 4], "IEND", 4) == 0) return 1;
        i += 12 + size_t{len};
      }
      return 1;
    }
    case PictureFormat::Gif:
    case PictureFormat::Bmp:
      return 1;
  }
  return 1;
}

}  // namespace shared::pdf
