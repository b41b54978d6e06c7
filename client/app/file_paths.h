#pragma once
// What a document's path says: its kind, its text, its extension.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::app {

enum class FileKind { Picture, Annotation, Pdf };

// The text after the last dot of the last component, lower-cased; empty when there is none or
// it is not UTF-8.
std::string file_extension(const std::filesystem::path& p);
FileKind classify_path(const std::filesystem::path& p);

// A path as text, bytes that are not UTF-8 each replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);
// The path with its extension replaced (or, without one, extended).
std::filesystem::path with_extension(std::filesystem::path p, std::string_view ext);
// The whole file; none with the reason in `err` (an errno value) when it cannot be read.
std::optional<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& p, int* err = nullptr);
// True when the file's first 1,024 bytes hold "%PDF-".
bool looks_like_pdf(const std::filesystem::path& p);

// True when both name one file however they are written: the same device and inode (a link or a
// "./" path), or, where a file is missing, the same place.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
// The rule of every command that writes where the user chose: never onto the open PDF (none
// when `open_pdf` is empty).
bool is_open_pdf(const std::filesystem::path& target, const std::filesystem::path& open_pdf);
inline constexpr const char* kTargetIsOpenPdf = "the chosen file is the open PDF";
// An export's further refusals: the open score's marks, or any score's (a name ending in .vemu).
inline constexpr const char* kTargetIsOwnMarks = "the chosen file is the open score's annotation file";
inline constexpr const char* kTargetIsMarksFile = "the chosen file is an annotation file (.vemu)";

}  // namespace client::app
