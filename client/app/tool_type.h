/*
 * Describes each tool by one row of a compile-time table indexed by the tool's number, and answers
 * lookups from that row. The label, glyph and letter accessors and both hub_of functions read
 * through tool_info, so a number outside the set ends at one fallback entry instead of past the
 * array. The row arrays here repeat the table's row bits by hand, and the hub menus repeat its hub
 * numbers, so a tool that moves has to be changed in each place. HubMemory then holds one tool per
 * hub, in slots numbered like the hubs.
 */
#pragma once
// The tool set: the armed-tool value, every tool's glyph or painted icon, label, letter key, the
// rows that offer it, and the violin and piano hubs.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

namespace client::tools {

// The numbers are spelled out because they index kTools and set the limits tested by
// is_violin_only, is_piano_only and row_chip. tool_from_value also turns stored numbers into
// tools, so renumbering would change what saved data means.
enum class ToolType : uint8_t {
  None = 0,
  Pencil = 1,
  Highlighter = 2,
  Eraser = 3,
  Text = 4,
  Barre = 5,
  Comment = 6,
  Mover = 7,
  Audio = 8,
  VemuStamp = 9,
  LhFingering = 10,
  StringNumber = 11,
  Accidental = 12,
  Ligado = 13,
  VoiceHighlighter = 14,
  Fretboard = 15,
  Notation = 16,
  MetricRuler = 17,
  MagicPen = 18,
  ViolinBow = 19,
  ViolinPosition = 20,
  ViolinString = 21,
  ViolinArticulation = 22,
  ViolinShift = 23,
  ViolinBowRuler = 24,
  ViolinFingerboard = 25,
  ViolinHarmonic = 26,
  PianoFingering = 27,
  PianoSubstitution = 28,
  PianoPedalLine = 29,
  PianoPedal = 30,
  PianoHands = 31,
  PianoTouch = 32,
  PianoKeyboard = 33,
  PianoHarmony = 34,
};

// One more than the highest tool number. A new tool needs this raised and a row added to kTools; a
// row left out still compiles, as a default entry with an empty label and no hub.
inline constexpr unsigned kToolCount = 35;

constexpr uint8_t tool_value(ToolType t) { return static_cast<uint8_t>(t); }
// The tool of a stored or typed number; none outside 0 … 34.
constexpr std::optional<ToolType> tool_from_value(unsigned v) {
  // The check runs on the full unsigned value before it is narrowed: 256 is refused here, whereas
  // the cast alone would wrap it to 0, which is None.
  if (v >= kToolCount) return std::nullopt;
  return static_cast<ToolType>(v);
}

// The three tools drawn by a look function instead of a glyph.
enum class PaintedIcon : uint8_t { None, Accidental, MetricRuler, Fretboard };

// Rows that offer a tool, as bits.
namespace row {
// Each value is a separate bit, so one byte can name several rows at once.
inline constexpr uint8_t kToolbox = 1, kGuitar = 2, kMusic = 4, kViolin = 8, kPiano = 16;
}

// The two hub fields are independent, because a shared tool can belong to a hub of both
// instruments.
struct ToolInfo {
  std::string_view glyph;  // empty for a painted icon and for None
  PaintedIcon painted = PaintedIcon::None;
  std::string_view label;  // empty for None
  char letter = 0;         // the shortcut letter of tools 1 … 18
  uint8_t rows = 0;
  int8_t violin_hub = -1;  // -1: no hub
  int8_t piano_hub = -1;
};

namespace detail {
using P = PaintedIcon;
// S marks the tools shared by all four instrument rows, 2 | 4 | 8 | 16 = 30; the toolbox bit is
// not part of it.
inline constexpr uint8_t T = row::kToolbox, G = row::kGuitar, M = row::kMusic, V = row::kViolin, Pr = row::kPiano,
                         S = G | M | V | Pr;
// Entries are matched to tools by position alone: index 13 is Ligado because Ligado = 13. A row
// inserted in the middle would shift the glyph, label, letter and hubs of the tools after it.
inline constexpr std::array<ToolInfo, kToolCount> kTools = {{
    {"", P::None, "", 0, 0, -1, -1},
    {"\u270F", P::None, "Pencil (P)", 'P', T, -1, -1},
    {"\u2712", P::None, "Highlighter (H)", 'H', T, -1, -1},
    {"\u2702", P::None, "Eraser (E)", 'E', T, -1, -1},
    {"\U0001F524", P::None, "Text (T)", 'T', T, -1, -1},
    {"\u03B2", P::None, "Barre (B)", 'B', G, -1, -1},
    {"\U0001F4AC", P::None, "Comment (C)", 'C', T, -1, -1},
    {"\u2196", P::None, "Mover (V)", 'V', T, -1, -1},
    {"\U0001F50A", P::None, "Audio (A)", 'A', T, -1, -1},
    {"\u270B", P::None, "VEMU Stamp (S)", 'S', G, -1, -1},
    {"1", P::None, "LH Fingering (F)", 'F', G, -1, -1},
    {"\u25CE", P::None, "String Number (N)", 'N', G, -1, -1},
    {"", P::Accidental, "Accidental (K)", 'K', S, 1, 2},
    {"~", P::None, "Ligado (L)", 'L', S, 0, 1},
    {"\u266A", P::None, "Voice Highlighter (D)", 'D', S, 2, 2},
    {"", P::Fretboard, "Fretboard (G)", 'G', G, -1, -1},
    {"\U0001D110", P::None, "Notation (M)", 'M', S, 2, 2},
    {"", P::MetricRuler, "Metric Ruler (R)", 'R', S, 2, 2},
    {"\u2728", P::None, "Magic Pen (W)", 'W', T, -1, -1},
    {"\U0001D1AA", P::None, "Bow", 0, V, 0, -1},
    {"I\u00AA", P::None, "Position", 0, V, 1, -1},
    {"IV", P::None, "String", 0, V, 1, -1},
    {"+", P::None, "Articulation", 0, V, 0, -1},
    {"\u2197", P::None, "Shift", 0, V, 1, -1},
    {"\u2194", P::None, "Bow Ruler", 0, V, 0, -1},
    {"\u2630", P::None, "Fingerboard", 0, V, 1, -1},
    {"\u25CA", P::None, "Harmonic", 0, V, 2, -1},
    {"5", P::None, "Fingering", 0, Pr, -1, 0},
    {"5\u20134", P::None, "Substitution", 0, Pr, -1, 0},
    {"_/\\_", P::None, "Pedal Line", 0, Pr, -1, 1},
    {"Ped.", P::None, "Pedal", 0, Pr, -1, 1},
    {"R|L", P::None, "Hands", 0, Pr, -1, 0},
    {"\u2B07", P::None, "Touch", 0, Pr, -1, 1},
    {"\U0001F3B9", P::None, "Keyboard", 0, Pr, -1, 0},
    {"V\u2077", P::None, "Harmony", 0, Pr, -1, 2},
}};
// Carries hub -1 for both instruments and letter 0, so an unknown tool belongs to no hub and has
// no shortcut.
inline constexpr ToolInfo kUnknown = {"?", P::None, "Tool", 0, 0, -1, -1};
}  // namespace detail

// A value outside the set gives the "?" / "Tool" entry.
constexpr const ToolInfo& tool_info(ToolType t) {
  // Both results are static objects, so the returned reference never dangles.
  return tool_value(t) < kToolCount ? detail::kTools[tool_value(t)] : detail::kUnknown;
}
constexpr std::string_view tool_label(ToolType t) { return tool_info(t).label; }
constexpr std::string_view tool_glyph(ToolType t) { return tool_info(t).glyph; }
// Gives 0 for None and for tools 19 … 34, so a caller matching keys has to treat 0 as no shortcut.
constexpr char tool_letter(ToolType t) { return tool_info(t).letter; }

// Tests the number range, not the hub: Ligado (13) has a violin hub but is shared, so it gives
// false.
constexpr bool is_violin_only(ToolType t) { return tool_value(t) >= 19 && tool_value(t) <= 26; }
constexpr bool is_piano_only(ToolType t) { return tool_value(t) >= 27 && tool_value(t) <= 34; }

// The arming rule: choosing the armed tool disarms, any other tool is armed.
constexpr ToolType toggled(ToolType armed, ToolType chosen) { return armed == chosen ? ToolType::None : chosen; }

// A row's tool as its button shows it: the table's entry for tools 12 … 34, else "?" / "Tool".
struct Chip {
  std::string_view glyph;
  PaintedIcon painted = PaintedIcon::None;
  std::string_view label;
};
constexpr Chip row_chip(ToolType t) {
  // Tools 1 … 11 get the placeholder even though the table describes them: Barre (5) comes out as
  // "?". The lowest number in the violin and piano rows is Accidental, 12, so their tools pass
  // this test.
  if (tool_value(t) < 12 || tool_value(t) >= kToolCount) return {"?", PaintedIcon::None, "Tool"};
  const ToolInfo& i = tool_info(t);
  return {i.glyph, i.painted, i.label};
}

// Tools of the toolbox and the guitar and music rows, in button order.
inline constexpr std::array<ToolType, 8> kToolboxTools = {ToolType::Pencil, ToolType::MagicPen, ToolType::Highlighter,
                                                          ToolType::Eraser, ToolType::Text,     ToolType::Comment,
                                                          ToolType::Audio,  ToolType::Mover};
// Button order is independent of the tool numbers. The members are the tools whose table row has
// the guitar bit, five of them through S.
inline constexpr std::array<ToolType, 10> kGuitarRowTools = {
    ToolType::Barre,        ToolType::Ligado,     ToolType::VoiceHighlighter, ToolType::VemuStamp,
    ToolType::LhFingering,  ToolType::StringNumber, ToolType::Accidental,     ToolType::Notation,
    ToolType::MetricRuler,  ToolType::Fretboard};
inline constexpr std::array<ToolType, 5> kMusicRowTools = {ToolType::Ligado, ToolType::VoiceHighlighter,
                                                           ToolType::Accidental, ToolType::Notation,
                                                           ToolType::MetricRuler};

namespace violin {

// The values serve as the table's violin_hub numbers and as slots of HubMemory::violin, so
// reordering them means changing both.
enum class ViolinHub : uint8_t { BowArticulation = 0, LeftHandIntonation = 1, ExpressionPulse = 2 };
inline constexpr std::array<ViolinHub, 3> kHubs = {ViolinHub::BowArticulation, ViolinHub::LeftHandIntonation,
                                                   ViolinHub::ExpressionPulse};

// The same 13 tools that the three hub menus divide between them, 4 + 5 + 4.
inline constexpr std::array<ToolType, 13> kRowTools = {
    ToolType::ViolinBow,      ToolType::ViolinPosition, ToolType::ViolinString,     ToolType::ViolinArticulation,
    ToolType::ViolinShift,    ToolType::ViolinBowRuler, ToolType::ViolinFingerboard, ToolType::ViolinHarmonic,
    ToolType::Ligado,         ToolType::VoiceHighlighter, ToolType::Accidental,     ToolType::Notation,
    ToolType::MetricRuler};

constexpr std::optional<ViolinHub> hub_of(ToolType t) {
  const int8_t h = tool_info(t).violin_hub;
  // Tested before the cast, since -1 would otherwise become hub value 255. Barre and the
  // piano-only tools end here, and so does a number outside the set.
  if (h < 0) return std::nullopt;
  return static_cast<ViolinHub>(h);
}
std::span<const ToolType> tools(ViolinHub hub);  // menu order
std::string_view hub_label(ViolinHub hub);
ToolType start_memory(ViolinHub hub);
constexpr Chip chip(ToolType t) { return row_chip(t); }

}  // namespace violin

namespace piano {

enum class PianoHub : uint8_t { FingeringHands = 0, PedalingTouch = 1, VoicingHarmony = 2 };
inline constexpr std::array<PianoHub, 3> kHubs = {PianoHub::FingeringHands, PianoHub::PedalingTouch,
                                                  PianoHub::VoicingHarmony};

// The five shared tools at the end are the same as in the violin row; the hub menus divide these
// 13 as 4 + 4 + 5.
inline constexpr std::array<ToolType, 13> kRowTools = {
    ToolType::PianoFingering, ToolType::PianoSubstitution, ToolType::PianoPedalLine, ToolType::PianoPedal,
    ToolType::PianoHands,     ToolType::PianoTouch,        ToolType::PianoKeyboard,  ToolType::PianoHarmony,
    ToolType::Ligado,         ToolType::VoiceHighlighter,  ToolType::Accidental,     ToolType::Notation,
    ToolType::MetricRuler};

// Reads its own column, so a shared tool can sit in a differently numbered hub than for the
// violin: Ligado is in hub 0 there and hub 1 here, Accidental in 1 and 2.
constexpr std::optional<PianoHub> hub_of(ToolType t) {
  const int8_t h = tool_info(t).piano_hub;
  if (h < 0) return std::nullopt;
  return static_cast<PianoHub>(h);
}
std::span<const ToolType> tools(PianoHub hub);  // menu order
std::string_view hub_label(PianoHub hub);
ToolType start_memory(PianoHub hub);
constexpr Chip chip(ToolType t) { return row_chip(t); }

}  // namespace piano

// Each hub's tool armed last; the start values are each hub's first tool.
struct HubMemory {
  // Slot n belongs to the hub with value n. start_memory returns these initial values, so changing
  // one also changes what it reports.
  std::array<ToolType, 3> violin = {ToolType::ViolinBow, ToolType::ViolinPosition, ToolType::ViolinHarmonic};
  std::array<ToolType, 3> piano = {ToolType::PianoFingering, ToolType::PianoPedalLine, ToolType::PianoHarmony};
  bool operator==(const HubMemory&) const = default;
};

// The number and the label, for test output and diagnostics.
std::ostream& operator<<(std::ostream& os, ToolType t);

}  // namespace client::tools
