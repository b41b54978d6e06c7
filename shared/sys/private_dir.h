#pragma once
// Folders of our own inside the shared temporary folder: a parent is made 0700 when missing and
// must then be a real folder (no link) owned by us that nobody else may write to; a leaf is made
// exclusively with 0700, so nobody can have placed it before us.
#include <filesystem>
#include <string>

#include "shared/result.h"

namespace shared::sys {

// Makes `dir` (one level, 0700) when missing and checks it as a parent.
Status<std::string> ensure_private_parent(const std::filesystem::path& dir);
// Makes the leaf `dir` exclusively (0700); a folder already there fails.
Status<std::string> make_private_leaf(const std::filesystem::path& dir);
// Makes `parent/name` followed by "_" and a random suffix (mkdtemp, 0700).
Result<std::filesystem::path> make_private_unique(const std::filesystem::path& parent, const std::string& name);

}  // namespace shared::sys
