#pragma once
// The annotation file: the snapshot in its binary layout, with no header, version or checksum.
// The reader also accepts the fifteen older layouts (each a shorter list of the same fields) and
// the legacy JSON form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/sidecar/sidecar_state.h"
#include "shared/codec/codec.h"
#include "shared/result.h"

namespace client::sidecar {

enum class SidecarLayout : uint8_t {
  Current, V14, V13, V12, V11, V10, V9, V8, V7, V6, V5, V4, V3, V2, V1, V0, LegacyJson,
};

struct LayoutInfo {
  SidecarLayout layout;
  std::string_view name;
  size_t field_count;    // fields of the layout
  size_t smallest_size;  // both optionals absent, every map empty
};

// Newest first: the order in which the reader tries them. V1 to V14 hold the first 7 to 22
// fields of the current layout; V0 lacks embedded_pdf (pdf_path followed by the first five maps).
inline constexpr std::array<LayoutInfo, 16> kBinaryLayouts = {{
    {SidecarLayout::Current, "current", 24, 178}, {SidecarLayout::V14, "V14", 22, 162},
    {SidecarLayout::V13, "V13", 21, 154},         {SidecarLayout::V12, "V12", 20, 146},
    {SidecarLayout::V11, "V11", 18, 130},         {SidecarLayout::V10, "V10", 17, 122},
    {SidecarLayout::V9, "V9", 16, 114},           {SidecarLayout::V8, "V8", 15, 106},
    {SidecarLayout::V7, "V7", 14, 98},            {SidecarLayout::V6, "V6", 13, 90},
    {SidecarLayout::V5, "V5", 12, 82},            {SidecarLayout::V4, "V4", 11, 74},
    {SidecarLayout::V3, "V3", 10, 66},            {SidecarLayout::V2, "V2", 8, 50},
    {SidecarLayout::V1, "V1", 7, 42},             {SidecarLayout::V0, "V0", 6, 41},
}};

std::string_view layout_name(SidecarLayout l);

// Why the current layout could not be read.
struct SidecarError {
  shared::codec::DecodeError error;
  size_t field = 0;  // index of the field that failed
  std::string message() const;
};

struct DecodedSidecar {
  SidecarState state;
  SidecarLayout layout = SidecarLayout::Current;
  size_t bytes_read = 0;    // bytes taken by the layout that won (the whole text for JSON)
  size_t unread_bytes = 0;  // bytes after them
  // An older layout won although bytes were left: most likely a newer file cut short or damaged
  // in a later map, whose marks from that map on are missing. Saving over it would lose them.
  bool possibly_damaged() const {
    return layout != SidecarLayout::Current && layout != SidecarLayout::LegacyJson && unread_bytes > 0;
  }
};

// The current layout; sized first, one allocation.
std::vector<uint8_t> encode_sidecar(const SidecarState& state);

// The current layout, else the newest older layout that reads, else the legacy JSON form; when
// all fail, the current layout's error. The fields are read once: layout V1..V14 decodes exactly
// when its fields are a complete prefix of what the current layout read.
shared::Result<DecodedSidecar, SidecarError> decode_sidecar(std::span<const uint8_t> bytes);

// The legacy JSON form alone.
shared::Result<SidecarState> decode_sidecar_json(std::span<const uint8_t> bytes);

// The annotation file beside a PDF: its last extension replaced by (or, without one, extended
// with) "vemu".
std::filesystem::path annotation_path(const std::filesystem::path& pdf);

// Encodes and writes atomically (temporary file in the same folder, fsync, rename).
shared::Status<std::string> write_sidecar_file(const std::filesystem::path& path, const SidecarState& state);

// Why an annotation file could not be loaded.
struct SidecarReadError {
  enum class Kind : uint8_t {
    Missing,      // no file at the path: nothing to lose
    Unreadable,   // there, but opening or reading it failed
    Undecodable,  // read whole, but no layout and not the JSON form decodes it
  };
  Kind kind = Kind::Undecodable;
  std::string message;
  // The file is there but gave no marks: it may be the user's only copy of them, so a save must
  // not replace it without asking.
  bool undecodable() const { return kind != Kind::Missing; }
};

// Reads and decodes a whole file.
shared::Result<DecodedSidecar, SidecarReadError> read_sidecar_file(const std::filesystem::path& path);

// True when saving over the file that gave this load result could lose marks: an older layout
// won with bytes left over (`possibly_damaged`), or the file is there and did not load at all
// (`undecodable`). False for a clean load and for a missing file.
bool overwrite_needs_asking(const shared::Result<DecodedSidecar, SidecarReadError>& loaded);

}  // namespace client::sidecar
