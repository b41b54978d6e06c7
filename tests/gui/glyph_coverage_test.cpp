// Every code point the interface paints has a face: the string literals of the client's sources
// (labels, hints, tips, mark texts and their tables) walked through the font lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/gui/font_atlas.h"

namespace {

namespace fs = std::filesystem;
using platform::gui::Family;
using platform::gui::FontAtlas;

void append_utf8_code_points(std::string_view s, std::set<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (c >= 0x80) out.insert(c);
    i += n;
  }
}

// The non-ASCII code points inside the string literals of one C++ source (\u and \U escapes and
// raw UTF-8; comments and character literals skipped).
std::set<char32_t> literal_code_points(const std::string& src) {
  std::set<char32_t> out;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else if (src[i] == '\'') {
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
    } else if (src[i] == '"') {
      std::string raw;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] != '\\') {
          raw += src[i];
          continue;
        }
        const char e = src[++i];
        if (e == 'u' || e == 'U') {
          const size_t len = e == 'u' ? 4 : 8;
          const auto c = static_cast<char32_t>(std::stoul(src.substr(i + 1, len), nullptr, 16));
          if (c >= 0x80) out.insert(c);
          i += len;
        }
      }
      append_utf8_code_points(raw, out);
    }
  }
  return out;
}

// Painted as nothing.
bool zero_width(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFE0E || c == 0xFE0F || c == 0xFEFF;
}

TEST(GlyphCoverage, EveryPaintedLiteralHasAFace) {
  const fs::path root = fs::path(CANTELIOR_SOURCE_DIR) / "client";
  size_t files = 0, checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto ext = e.path().extension();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream f(e.path());
    std::stringstream ss;
    ss << f.rdbuf();
    ++files;
    for (char32_t c : literal_code_points(ss.str())) {
      if (zero_width(c)) continue;
      ++checked;
      EXPECT_TRUE(FontAtlas::face_for(Family::Proportional, c))
          << "U+" << std::hex << std::uppercase << uint32_t(c) << " in " << e.path().lexically_relative(root);
    }
  }
  EXPECT_GT(files, 100u);
  EXPECT_GT(checked, 20u);
}

}  // namespace
