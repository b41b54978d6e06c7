/*
 * Defines what each stamp can show and the record that stores it. Every enumeration has two text
 * forms: codec_variant_names gives identifiers and as_str gives the displayed text. Both are
 * arrays in enumerator order, so inserting or moving an enumerator means editing each table with
 * it. One macro then builds the five records, so a change to the shared fields is made in one
 * place.
 */
#pragma once
// Records of the one-label stamps: right-hand and left-hand fingering, string numbers,
// accidentals and notation symbols. All five share one shape: header, position, what the stamp
// shows, colour and size. In JSON a missing colour is opaque black and a missing size is 20.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/model/basic.h"

namespace shared::model {

// The drag menu yields the first four; vemu_finger_from_vector does not return X.
enum class VemuFinger : uint32_t { P, I, M, A, X };
constexpr std::array<std::string_view, 5> codec_variant_names(VemuFinger) { return {"P", "I", "M", "A", "X"}; }
constexpr std::string_view as_str(VemuFinger f) {
  constexpr std::array<std::string_view, 5> t{"p", "i", "m", "a", "X"};
  // The modulo keeps an out-of-range value inside the table, at the price of showing another
  // label: 7 gives index 2, m.
  return t[static_cast<uint32_t>(f) % t.size()];
}

// F0 comes after F4, so a value is not the finger's number: F1 is 0 and F0 is 4. Use as_str for
// the digit.
enum class LhFinger : uint32_t { F1, F2, F3, F4, F0, X };
constexpr std::array<std::string_view, 6> codec_variant_names(LhFinger) {
  return {"F1", "F2", "F3", "F4", "F0", "X"};
}
constexpr std::string_view as_str(LhFinger f) {
  constexpr std::array<std::string_view, 6> t{"1", "2", "3", "4", "0", "X"};
  return t[static_cast<uint32_t>(f) % t.size()];
}

// Values start at 0 for string 1. string_number_from_vector casts its sector number 0 to 5
// straight to this type, so S1 to S6 must stay first and in order.
enum class StringNumber : uint32_t { S1, S2, S3, S4, S5, S6, X };
constexpr std::array<std::string_view, 7> codec_variant_names(StringNumber) {
  return {"S1", "S2", "S3", "S4", "S5", "S6", "X"};
}
constexpr std::string_view as_str(StringNumber n) {
  constexpr std::array<std::string_view, 7> t{"1", "2", "3", "4", "5", "6", "X"};
  return t[static_cast<uint32_t>(n) % t.size()];
}

// Has no X, unlike the finger and string enumerations.
enum class Accidental : uint32_t { Sharp, Flat, Natural };
constexpr std::array<std::string_view, 3> codec_variant_names(Accidental) { return {"Sharp", "Flat", "Natural"}; }
constexpr std::string_view as_str(Accidental a) {
  constexpr std::array<std::string_view, 3> t{"\u266F", "\u266D", "\u266E"};
  return t[static_cast<uint32_t>(a) % t.size()];
}

// notation_symbol_from_index casts a plain index to this type, so the order also fixes which index
// selects which symbol.
enum class NotationSymbol : uint32_t {
  Fermata, Accent, Marcato, Tenuto, Staccato, Staccatissimo, Trill, Mordent,
  Turn, Caesura, BreathMark, Segno, Coda, Harmonic, Arpeggio,
};
constexpr std::array<std::string_view, 15> codec_variant_names(NotationSymbol) {
  return {"Fermata", "Accent", "Marcato", "Tenuto", "Staccato", "Staccatissimo", "Trill", "Mordent",
          "Turn",    "Caesura", "BreathMark", "Segno", "Coda", "Harmonic", "Arpeggio"};
}
// Must equal the number of enumerators. It sizes both text tables below and bounds the index
// conversion.
inline constexpr size_t kNotationSymbolCount = 15;
constexpr std::string_view as_str(NotationSymbol s) {
  // Most entries are one code point, but the mordent is two, so do not treat an entry as a single
  // character.
  constexpr std::array<std::string_view, kNotationSymbolCount> t{
      "\U0001D110", ">", "^", "\u2014", "\u00B7", "\U0001D14F", "\U0001D196", "\U0001D19C\U0001D19D",
      "\U0001D197", "\U0001D113", "\U0001D112", "\U0001D10B", "\U0001D10C", "\u00B0", "\U0001D183"};
  return t[static_cast<uint32_t>(s) % t.size()];
}
// Plain ASCII for fonts without music symbols.
constexpr std::string_view ascii_fallback(NotationSymbol s) {
  // Mordent and Turn share ~, so this text cannot be turned back into a symbol. Some entries, such
  // as tr and //, are two characters wide.
  constexpr std::array<std::string_view, kNotationSymbolCount> t{"U", ">", "^", "-", ".",  "v", "tr", "~",
                                                                 "~", "//", "'", "S", "O", "o", "}"};
  return t[static_cast<uint32_t>(s) % t.size()];
}
// Callers clamp the index to at most 14.
constexpr NotationSymbol notation_symbol_from_index(uint32_t i) {
  // An index past the end gives the last symbol, so 20 becomes Arpeggio; as_str would wrap round
  // instead.
  return static_cast<NotationSymbol>(i < kNotationSymbolCount ? i : kNotationSymbolCount - 1);
}

namespace detail {
// The record macro passes the address of this function to field as the default for the colour. It
// equals a default-built Color, so a record made in code and one read without the key agree.
inline Color default_stamp_color() { return Color{0, 0, 0, 255}; }
// Repeats the 20.0f that the macro gives the size member; change both together.
inline float default_stamp_size() { return 20.0f; }
}  // namespace detail

// The five records differ only in their type name, the name of field 5 and its enumeration.
#define CANTELIOR_STAMP_RECORD(Name, Enum, member, key)                                              \
  struct Name {                                                                                      \
    std::string id;                                                                                  \
    std::string author;                                                                              \
    uint16_t page_index = 0;                                                                         \
    PagePoint pos;                                                                                   \
    Enum member{};                                                                                   \
    Color color;                                                                                     \
    float size = 20.0f;                                                                              \
    static constexpr std::string_view type_name = #Name;                                             \
    static constexpr auto fields = std::tuple{                                                       \
        field("id", &Name::id),        field("author", &Name::author), field("page_index", &Name::page_index), \
        field("pos", &Name::pos),      field(key, &Name::member),                                    \
        field("color", &Name::color, &detail::default_stamp_color),                                  \
        field("size", &Name::size, &detail::default_stamp_size)};                                    \
    bool operator==(const Name&) const = default;                                                    \
  }

// The macro leaves out the final semicolon, so each use supplies it. The value-initialised member
// starts at enumerator 0, here P.
CANTELIOR_STAMP_RECORD(VemuStampData, VemuFinger, finger, "finger");
// A new record starts at F1, not at the open string, because F0 is not the zero value.
CANTELIOR_STAMP_RECORD(LhStampData, LhFinger, finger, "finger");
// The member name and the key are separate macro arguments, so the member can be renamed without
// changing the stored key.
CANTELIOR_STAMP_RECORD(StringStampData, StringNumber, number, "number");
CANTELIOR_STAMP_RECORD(AccidentalStampData, Accidental, accidental, "accidental");
// Starts as Fermata, the enumerator with value 0.
CANTELIOR_STAMP_RECORD(NotationStampData, NotationSymbol, symbol, "symbol");

#undef CANTELIOR_STAMP_RECORD

}  // namespace shared::model
