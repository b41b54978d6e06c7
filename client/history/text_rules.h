#pragma once
// Text rules of the user state: trimming Unicode white space, ASCII case-insensitive equality
// and the upper-casing used by the style normalisers.
#include <string>
#include <string_view>

namespace client::history {

// Drops Unicode White_Space code points from both ends (UTF-8 in, a view into it out).
std::string_view trim_white_space(std::string_view s);

// Letters A-Z equal a-z; every other byte must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

// Letters A-Z lowered; every other byte kept.
std::string ascii_lower(std::string_view s);

// Upper case for the comparisons of the style normalisers: ASCII letters, and the one
// non-ASCII letter whose upper case is an ASCII letter (U+017F long s gives "S").
std::string upper_case(std::string_view s);

}  // namespace client::history
