#pragma once
// PDF files of plain coloured pages (new blank scores, blank pages to insert), and the small
// colour and count rules of the blank-pages dialog.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/result.h"

namespace shared::pdf {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr size_t kMaxBlankPages = 100;
inline constexpr Rgb kDefaultPaper{26, 22, 19};

struct BlankPdfRequest {
  size_t page_count = 1;
  std::array<float, 2> page_size{612.f, 792.f};
  Rgb color{};
};

struct BlankPdfError {
  enum class Kind { NoPages, TooManyPages, BadPageSize, WriteFailed };
  Kind kind = Kind::NoPages;
  size_t count = 0;            // TooManyPages
  float width = 0, height = 0;  // BadPageSize
  std::string text;             // WriteFailed

  std::string message() const;
};

// How the open score came to be: the paper colour when the application made it blank.
struct DocumentProvenance {
  std::optional<Rgb> blank_color;

  static DocumentProvenance blank(Rgb c) { return DocumentProvenance{c}; }
  // The colour the blank-pages dialog offers first for the open score.
  Rgb insert_default_color() const { return blank_color.value_or(kDefaultPaper); }
  bool operator==(const DocumentProvenance&) const = default;
};

Result<std::vector<uint8_t>, BlankPdfError> generate_blank_pdf(const BlankPdfRequest& req);

// The fill-and-size content text shared by every page.
std::string blank_page_content(Rgb c, float width, float height);

size_t clamp_page_count(size_t n);
std::string to_hex(Rgb c);
std::optional<Rgb> parse_hex(std::string_view text);

// The information dictionary's producer for every PDF the application generates.
inline constexpr const char* kProducer = "Zorvy VEMU";

}  // namespace shared::pdf
