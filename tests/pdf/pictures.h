#pragma once
// Picture fixtures made with the image libraries.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A w × h picture whose top-left quarter is red, top-right green, bottom-left blue, bottom-right white.
Pixels quadrants(uint32_t w, uint32_t h);

std::vector<uint8_t> png(const Pixels& p);
std::vector<uint8_t> bmp(const Pixels& p);
std::vector<uint8_t> gif(const Pixels& p);  // up to four distinct colours
enum class JpegKind { Grey, Rgb, Progressive, Ycck, Cmyk };
std::vector<uint8_t> jpeg(const Pixels& p, JpegKind kind, int quality = 95);
// Inserts an APP1 EXIF block with the orientation right after the start marker.
std::vector<uint8_t> with_exif(std::vector<uint8_t> jpeg, int orientation);
// A TIFF structure with only the orientation tag.
std::vector<uint8_t> exif_tiff(int orientation, bool little_endian = true);
std::vector<uint8_t> webp(const Pixels& p, int exif_orientation = 0);
std::vector<uint8_t> tiff(const Pixels& p, int orientation = 1);
// A PNG whose header claims w × h but holds no image data.
std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h);

}  // namespace fixtures
