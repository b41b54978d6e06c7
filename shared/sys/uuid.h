#pragma once
// Random version-4 UUIDs as lower-case hyphenated text (36 characters).
#include <string>

namespace shared::sys {

std::string new_uuid_v4();

}  // namespace shared::sys
