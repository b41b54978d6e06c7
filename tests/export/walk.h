#pragma once
// Reopens an exported PDF in PDFium and reads back every page object.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pdfium/pdfium.h"

namespace export_test {

struct Seg {
  int type = 0;  // 0 line, 1 bezier, 2 move
  float x = 0, y = 0;
  bool close = false;
};

struct Obj {
  int type = 0;  // 1 text, 2 path
  std::vector<Seg> segs;
  std::optional<std::array<unsigned, 4>> stroke, fill;
  float stroke_width = 0;
  int fill_mode = -1;
  bool stroked = false;
  float font_size = 0;
  std::string font;      // base font name
  std::u16string text;   // extracted text, without blanks at either end
  std::array<float, 6> matrix{};
  std::array<float, 4> bounds{};  // left, bottom, right, top
  bool has_bounds = false;
};

struct Walked {
  std::string error;
  std::vector<std::vector<Obj>> pages;
  std::vector<std::array<float, 2>> sizes;
};

Walked walk(std::span<const uint8_t> pdf);

std::string utf8(const std::u16string& s);

}  // namespace export_test
