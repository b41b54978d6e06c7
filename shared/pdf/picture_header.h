#pragma once
// Bounded readers of picture headers: the format from the leading bytes, the pixel size without
// decoding, the JPEG frame layout, and the stored EXIF orientation. Safe on any input.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shared/result.h"

namespace shared::pdf {

enum class PictureFormat { Png, Jpeg, Gif, Bmp, WebP, Tiff };

const char* format_name(PictureFormat f);
std::optional<PictureFormat> detect_format(std::span<const uint8_t> bytes);

struct PictureHeader {
  uint32_t width = 0, height = 0;
  // Bytes per pixel the decoder produces natively (for the memory limit).
  uint32_t native_bytes_per_pixel = 4;
  // JPEG only: components and bits per sample of the frame.
  int jpeg_components = 0;
  int jpeg_precision = 0;
};

Result<PictureHeader> read_header(std::span<const uint8_t> bytes, PictureFormat format);

// EXIF orientation 1 … 8 (1 = no transformation); anything unreadable counts as 1.
int read_orientation(std::span<const uint8_t> bytes, PictureFormat format);
// The orientation tag of a TIFF structure (an EXIF block after its "Exif\0\0" prefix, or a TIFF file).
int tiff_orientation(std::span<const uint8_t> tiff);

}  // namespace shared::pdf
