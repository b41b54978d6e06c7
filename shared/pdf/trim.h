#pragma once
// Unicode-aware trimming of UTF-8 text (White_Space characters at both ends).
#include <string_view>

namespace shared::pdf {

std::string_view trim_unicode(std::string_view s);
bool eq_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace shared::pdf
