/*
 * Compares the fonts built into the program with the font files on disk, byte for byte, and fixes
 * the exact length of four of them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/embed/fonts.h"

namespace {

// Each embedded font is byte-identical to its file in .deps/fonts, starts with a TrueType/OpenType tag and
// lies in the executable's read-only data (no copy).
TEST(EmbeddedFonts, MatchFilesAndAreAligned) {
  for (const auto& f : platform::embed::all_fonts) {
    SCOPED_TRACE(std::string(f.name));
    std::ifstream in(std::string(CANTELIOR_FONT_DIR) + "/" + std::string(f.name), std::ios::binary);
    ASSERT_TRUE(in) << "missing font file";
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto b = f.bytes();
    // std::equal below reads b.size() bytes from file, so a shorter file must end the test here.
    ASSERT_EQ(b.size(), file.size());
    EXPECT_TRUE(std::equal(b.begin(), b.end(), file.begin()));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % 16, 0u);
    // ASSERT ends the test before b[3] could be read past the end.
    ASSERT_GE(b.size(), 4u);
    const bool ttf = b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0;
    const bool otf = b[0] == 'O' && b[1] == 'T' && b[2] == 'T' && b[3] == 'O';
    EXPECT_TRUE(ttf || otf);
    EXPECT_EQ(b.data(), f.bytes().data());
  }
}

// The test above still passes when a font file and its embedded copy change together; these
// lengths catch such a swap.
TEST(EmbeddedFonts, PinnedSizes) {
  EXPECT_EQ(platform::embed::vazirmatn_ui().size(), 122740u);
  EXPECT_EQ(platform::embed::noto_sans_arabic().size(), 244072u);
  EXPECT_EQ(platform::embed::noto_sans_hebrew().size(), 26892u);
  EXPECT_EQ(platform::embed::noto_music().size(), 80984u);
}

}  // namespace
