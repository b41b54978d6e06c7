#pragma once
// Turns a picture file into a one-page PDF showing it: JPEGs that need no turning are embedded
// as they are, everything else is decoded, turned upright and stored as compressed RGB.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/pdf/picture_header.h"
#include "shared/result.h"

namespace shared::pdf {

struct ImageToPdfError {
  enum class Kind { EmptyFile, Unreadable, TooLarge, NotConverted };
  Kind kind = Kind::EmptyFile;
  std::string text;                 // Unreadable, NotConverted
  uint32_t width = 0, height = 0;   // TooLarge

  std::string message() const;
};

inline constexpr uint64_t kMaxPicturePixels = 178'956'970;
inline constexpr uint64_t kMaxDecodeBytes = 512ull * 1024 * 1024;
inline constexpr float kMaxPageSide = 1224.f;

Result<std::vector<uint8_t>, ImageToPdfError> image_to_pdf(std::span<const uint8_t> bytes);

bool is_supported_image(std::string_view extension);
bool is_image_file(std::string_view name);

// Page size in points for a picture of w × h pixels: the longer side at most 1224, no side below 1.
std::array<float, 2> fit_page(float w, float h);

// A decoded picture, 8-bit RGBA, rows from the top.
struct Rgba8 {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
Result<Rgba8> decode_picture(std::span<const uint8_t> bytes, PictureFormat format, const PictureHeader& header);
// Applies an EXIF orientation (1 … 8).
Rgba8 apply_orientation(const Rgba8& in, int orientation);
// Straight-alpha RGBA composed over white into RGB.
std::vector<uint8_t> over_white(const Rgba8& img);

}  // namespace shared::pdf
