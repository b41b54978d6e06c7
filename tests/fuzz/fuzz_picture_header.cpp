// Fuzzes the bounded picture readers: format recognition, header sizes, EXIF orientation.
#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/pdf/picture_header.h"

using namespace shared::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  (void)detect_format(bytes);
  // Each reader gets the same bytes whatever detect_format returned, so it also meets data of
  // other formats.
  for (auto f : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Gif, PictureFormat::Bmp, PictureFormat::WebP,
                 PictureFormat::Tiff}) {
    auto h = read_header(bytes, f);
    if (h && h->native_bytes_per_pixel == 0) __builtin_trap();
    // The result must lie in 1..8 even when read_header returned nothing for these bytes; there is
    // no failure value to skip.
    const int o = read_orientation(bytes, f);
    if (o < 1 || o > 8) __builtin_trap();
  }
  const int t = tiff_orientation(bytes);
  if (t < 1 || t > 8) __builtin_trap();
  return 0;
}
