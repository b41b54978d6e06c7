#pragma once
// Annotated PDF export: a copy of the score with every mark but comments and audio clips drawn
// into the page content as path and text objects.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/app/export_state.h"
#include "client/model/root_maps.h"
#include "client/sidecar/sidecar_state.h"
#include "shared/result.h"

namespace client::pdf_export {

struct ExportError {
  std::string text;
};

// The PDFium and file steps an export can fail at.
enum class ExportStep : uint8_t {
  LoadPage,
  CreatePath,
  PathSegment,
  PathClose,
  StrokeColor,
  StrokeWidth,
  FillColor,
  DrawMode,
  CreateText,
  SetText,
  Bounds,
  Transform,
  AddObject,
  GenerateContent,
  Save,
  Write,
};

// A face the board falls back to for characters its proportional face lacks.
struct ExportFallbackFace {
  std::span<const uint8_t> data;
  bool raised = false;    // drawn 0.0333 of the size higher than the proportional face
  bool em_sized = false;  // sized by its em rather than by its line height
};

// TrueType data of the music font and the proportional font; empty data counts as a font that
// failed to load. The fallbacks, in the board's order, draw texts Helvetica cannot show.
struct ExportFonts {
  std::span<const uint8_t> music;
  std::span<const uint8_t> proportional;
  std::vector<ExportFallbackFace> fallbacks;
};
// The look's embedded Noto Music and Ubuntu Light, and the board's fallback faces.
ExportFonts embedded_fonts();

struct ExportOptions {
  ExportFonts fonts = embedded_fonts();
  // Test seam: returns true to make a step fail as PDFium would. The kind is the mark kind being
  // drawn (none outside a mark).
  std::function<bool(std::optional<model::MarkKind> kind, ExportStep step)> fault;
  // Writes the finished file; the default is the atomic write.
  WriteFile write_file;
  // Told each step and each page done, when given.
  ExportProgress* progress = nullptr;
};

// Draws the snapshot's marks into a copy of the PDF and writes it to `path` as given. On any
// failure the target is left as it was.
shared::Status<ExportError> export_pdf(std::span<const uint8_t> pdf_bytes, const sidecar::SidecarState& sidecar,
                                       const std::filesystem::path& path, float zoom, const ExportOptions& opts = {});

}  // namespace client::pdf_export
