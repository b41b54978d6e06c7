/*
 * Supplies the menu tools, the label and the start tool of each violin and piano hub, and prints a
 * tool to a stream. The menu arrays are constexpr at namespace scope, so the spans handed out stay
 * valid for the whole run. Their membership repeats the hub columns of kTools, so moving a tool to
 * another hub means changing both.
 */
#include "client/app/tool_type.h"

#include <ostream>

namespace client::tools {

namespace violin {

namespace {
using enum ToolType;
constexpr std::array<ToolType, 4> kBow = {ViolinBow, ViolinBowRuler, ViolinArticulation, Ligado};
constexpr std::array<ToolType, 5> kLeft = {ViolinPosition, ViolinString, ViolinShift, ViolinFingerboard, Accidental};
constexpr std::array<ToolType, 4> kExpression = {ViolinHarmonic, VoiceHighlighter, Notation, MetricRuler};
}  // namespace

std::span<const ToolType> tools(ViolinHub hub) {
  switch (hub) {
    case ViolinHub::BowArticulation: return kBow;
    case ViolinHub::LeftHandIntonation: return kLeft;
    case ViolinHub::ExpressionPulse: return kExpression;
  }
  // Reached only by a number cast to the enum that names no hub; the span is then empty.
  return {};
}

std::string_view hub_label(ViolinHub hub) {
  switch (hub) {
    case ViolinHub::BowArticulation: return "Bow & Articulation";
    case ViolinHub::LeftHandIntonation: return "Left Hand & Intonation";
    case ViolinHub::ExpressionPulse: return "Expression & Pulse";
  }
  return "";
}

// Reads a freshly built HubMemory, so this is the default and not the tool armed last. The modulo
// keeps a cast-in number inside the three slots.
ToolType start_memory(ViolinHub hub) { return HubMemory{}.violin[static_cast<size_t>(hub) % 3]; }

}  // namespace violin

namespace piano {

namespace {
using enum ToolType;
constexpr std::array<ToolType, 4> kFingering = {PianoFingering, PianoSubstitution, PianoHands, PianoKeyboard};
constexpr std::array<ToolType, 4> kPedaling = {PianoPedalLine, PianoPedal, PianoTouch, Ligado};
constexpr std::array<ToolType, 5> kVoicing = {PianoHarmony, VoiceHighlighter, Notation, MetricRuler, Accidental};
}  // namespace

std::span<const ToolType> tools(PianoHub hub) {
  switch (hub) {
    case PianoHub::FingeringHands: return kFingering;
    case PianoHub::PedalingTouch: return kPedaling;
    case PianoHub::VoicingHarmony: return kVoicing;
  }
  return {};
}

std::string_view hub_label(PianoHub hub) {
  switch (hub) {
    case PianoHub::FingeringHands: return "Fingering & Hands";
    case PianoHub::PedalingTouch: return "Pedaling & Touch";
    case PianoHub::VoicingHarmony: return "Voicing & Harmony";
  }
  return "";
}

ToolType start_memory(PianoHub hub) { return HubMemory{}.piano[static_cast<size_t>(hub) % 3]; }

}  // namespace piano

std::ostream& operator<<(std::ostream& os, ToolType t) {
  // Without the cast to unsigned the uint8_t would print as a character.
  os << static_cast<unsigned>(tool_value(t));
  // None has an empty label and prints as a bare 0; Pencil prints as 1 (Pencil (P)).
  if (tool_value(t) != 0) os << " (" << tool_label(t) << ")";
  return os;
}

}  // namespace client::tools
