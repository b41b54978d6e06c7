/*
 * Checks the symbol dial and the tool list of the magic pen through plain function calls, without
 * a window. The dial tests turn a drag vector into a symbol and keep the dial's centre inside a
 * page. The list tests pass small lists through functions that return a new list, or nullopt when
 * a change would leave no tool. Expected lists mostly follow the catalogue's order, whatever order
 * went in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "client/model/notation_dial.h"
#include "client/app/magic_pen_list.h"
#include "client/history/history_config.h"

namespace nd = client::notation_dial;
namespace mp = client::magic_pen;
using shared::model::NotationSymbol;

namespace {

// The vector of length r at `deg` degrees counter-clockwise from straight up (y down).
std::pair<float, float> left_of_up(float deg, float r = 50) {
  // With y pointing down, up is a negative y: 0 degrees gives (0, -r) and 90 degrees gives (-r,
  // 0), which is left.
  const float a = deg * std::numbers::pi_v<float> / 180.0f;
  return {-r * std::sin(a), -r * std::cos(a)};
}

TEST(NotationDial, SymbolFromVector) {
  struct Case {
    float dx, dy;
    std::optional<NotationSymbol> want;
  };
  const auto l11 = left_of_up(11), l13 = left_of_up(13);
  // A vector shorter than 10 selects nothing, while exactly 10 does. The border between the top
  // symbol and its left neighbour lies between 11 and 13 degrees.
  const Case cases[] = {
      {9.9f, 0, std::nullopt},
      {7, 7.07f, std::nullopt},  // length 9.95
      {0, -10, NotationSymbol::Fermata},
      {10, 0, NotationSymbol::Staccato},
      {-10, 0, NotationSymbol::Segno},
      {l11.first, l11.second, NotationSymbol::Fermata},
      {l13.first, l13.second, NotationSymbol::Arpeggio},
      {10, 10, NotationSymbol::Trill},
  };
  for (const auto& c : cases) EXPECT_EQ(nd::symbol_from_vector(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
}

TEST(NotationDial, ClampCenter) {
  const nd::Rect page{{0, 0}, {1000, 800}};
  EXPECT_EQ(nd::clamp_center(page, {20, 400}, 152), (nd::Point{152, 400}));
  EXPECT_EQ(nd::clamp_center(page, {990, 790}, 152), (nd::Point{848, 648}));
  // The page is 200 wide, less than the 304 that two margins of 152 need, so x goes to the middle,
  // (100 + 300) / 2 = 200.
  EXPECT_EQ(nd::clamp_center(nd::Rect{{100, 0}, {300, 800}}, {120, 400}, 152), (nd::Point{200, 400}));
}

TEST(NotationDial, Glyphs) {
  EXPECT_EQ(nd::symbol_glyph(NotationSymbol::Fermata), "\U0001D110");
  EXPECT_EQ(nd::symbol_glyph(NotationSymbol::Tenuto), "\u2014");
  EXPECT_EQ(nd::symbol_glyph(NotationSymbol::Staccato), "\u00B7");
  // This glyph is made of two code points, so a glyph has to be handled as a string and not as one
  // character.
  EXPECT_EQ(nd::symbol_glyph(NotationSymbol::Mordent), "\U0001D19C\U0001D19D");
  EXPECT_EQ(nd::symbol_glyph(NotationSymbol::Harmonic), "\u00B0");
  EXPECT_EQ(nd::symbol_glyph(NotationSymbol::Arpeggio), "\U0001D183");
}

// The numbers are cast unchecked, so a test can pass values that are not in the catalogue, such as
// 18.
mp::ToolList L(std::initializer_list<int> values) {
  mp::ToolList out;
  for (int v : values) out.push_back(static_cast<mp::ToolType>(v));
  return out;
}
constexpr mp::ToolType t(int v) { return static_cast<mp::ToolType>(v); }

TEST(MagicPenList, SetEnabled) {
  EXPECT_EQ(mp::set_enabled(L({3}), t(3), false), std::nullopt);
  EXPECT_EQ(mp::set_enabled(L({3}), t(16), true), L({3, 16}));
  // Adding a tool also sorts the list: 16 and 3 swap places because the catalogue has 3 first.
  EXPECT_EQ(mp::set_enabled(L({16, 3}), t(5), true), L({3, 16, 5}));
  // Switching a tool off removes its duplicates too.
  EXPECT_EQ(mp::set_enabled(L({3, 3, 16}), t(3), false), L({16}));
  EXPECT_EQ(mp::set_enabled(L({3}), t(18), true), L({3}));  // not in the catalogue
}

TEST(MagicPenList, Groups) {
  // A group that is partly on is completed; one that is fully on is removed, unless that would
  // empty the list.
  EXPECT_EQ(mp::toggle_group(L({3, 4}), mp::DialGroup::General), L({3, 4, 6, 8, 7}));
  EXPECT_TRUE(mp::group_enabled(L({3, 4, 6, 8, 7}), mp::DialGroup::General));
  EXPECT_EQ(mp::toggle_group(L({3, 4, 6, 8, 7}), mp::DialGroup::General), std::nullopt);
  EXPECT_EQ(mp::toggle_group(L({3, 4, 6, 8, 7, 16}), mp::DialGroup::General), L({16}));
  EXPECT_EQ(mp::group_button_label(mp::DialGroup::Guitar), "Guitar Tools");
}

TEST(MagicPenList, DeselectAndSelectAll) {
  // The tool kept is the first in catalogue order, not the first in the list. An empty list falls
  // back to 3.
  EXPECT_EQ(mp::deselect_all(L({15, 12, 7})), L({7}));
  EXPECT_EQ(mp::deselect_all(L({})), L({3}));
  EXPECT_EQ(mp::select_all(L({16}), mp::catalog()), L({3, 4, 6, 8, 7, 13, 12, 16, 5, 9, 10, 11, 15}));
}

TEST(MagicPenList, Ids) {
  // Unknown ids are dropped; if none is left, the default tools are used.
  EXPECT_EQ(mp::tools_from_ids(std::vector<std::string>{"notation", "eraser", "pencil"}), L({3, 16}));
  EXPECT_EQ(mp::tools_from_ids(std::vector<std::string>{"pencil"}), L({3, 4, 6, 8, 7}));
  EXPECT_EQ(mp::ids_from_tools(L({16, 3, 18})), (std::vector<std::string>{"eraser", "notation"}));
  EXPECT_EQ(mp::default_tool_ids(), (std::vector<std::string>{"eraser", "text", "comment", "audio", "mover"}));
  for (mp::ToolType tool : mp::catalog())
    EXPECT_EQ(mp::tools_from_ids(std::vector{std::string(*mp::tool_id(tool))}), mp::ToolList{tool});
  EXPECT_EQ(mp::tool_id(t(17)), std::nullopt);
  EXPECT_EQ(mp::kKeepOneNotice, "At least one tool has to stay on the dial.");
}

// The user state keeps its own copy of the pen's default list.
TEST(MagicPenList, UserStateDefaultIsThePensDefault) {
  EXPECT_EQ(client::history::HistoryConfig{}.magic_pen_tools, mp::default_tool_ids());
}

TEST(MagicPenList, OfferedTools) {
  // With false, 5 and 9 are taken out, and 3 steps in when nothing remains. The order given is
  // kept.
  EXPECT_EQ(mp::offered_tools(L({5, 9}), false), L({3}));
  EXPECT_EQ(mp::offered_tools(L({5, 9}), true), L({5, 9}));
  EXPECT_EQ(mp::offered_tools(L({16, 5, 4}), false), L({16, 4}));
}

}  // namespace
