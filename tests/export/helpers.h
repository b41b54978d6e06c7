#pragma once
// Running an export into a temporary folder, the test fonts, and a pdftoppm raster to probe.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/export/export_pdf.h"
#include "walk.h"

namespace export_test {

// Noto Music and a proportional face: the fonts folder of the build's setup, else the system's.
const std::vector<uint8_t>& music_font();
const std::vector<uint8_t>& proportional_font();
client::pdf_export::ExportFonts test_fonts();
client::pdf_export::ExportFonts no_fonts();

struct Run {
  shared::Status<client::pdf_export::ExportError> status;
  std::vector<uint8_t> bytes;  // the written file, empty when none
  bool exists = false;
};

// Exports into a fresh temporary file (pre-filled with `existing` when given).
Run run_export(const std::vector<uint8_t>& pdf, const client::sidecar::SidecarState& s, float zoom,
               const client::pdf_export::ExportOptions& opts,
               const std::optional<std::vector<uint8_t>>& existing = std::nullopt);

// One page rendered by pdftoppm at 72 dpi: one pixel per point, origin top-left.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> at(int x, int y) const;
  // Pixels in the box (PDF space, origin bottom-left) darker than the paper.
  int ink(float left, float bottom, float right, float top) const;
};
// `crop_box`: the page's crop box, as a viewer shows it, instead of its media box.
Raster rasterise(const std::vector<uint8_t>& pdf, int page = 1, bool crop_box = false);

// Page 1 rendered by PDFium at 72 dpi, the same way up: Helvetica drawn from PDFium's own
// Helvetica-metric face rather than whatever sans face the system substitutes.
Raster render_in_pdfium(const std::vector<uint8_t>& pdf);

// Whether the face fontconfig gives pdftoppm for Helvetica has Helvetica's metrics (Nimbus Sans
// and its kin); any other face draws the standard font's text at its own sizes.
bool pdftoppm_has_helvetica_metrics();

std::string qpdf_qdf(const std::vector<uint8_t>& pdf);

}  // namespace export_test
