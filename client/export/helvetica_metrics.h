#pragma once
// The standard font Helvetica by its published metrics (in ems): what every conforming viewer
// draws it to, whatever face stands in for it on the machine.
namespace client::pdf_export::helvetica {

inline constexpr float kAscender = 0.718f;
inline constexpr float kDescender = -0.207f;
inline constexpr float kCapHeight = 0.718f;

// The advance of a character Helvetica's encoding (WinAnsi) holds; 0 for any other.
float advance(char32_t cp);

}  // namespace client::pdf_export::helvetica
