/*
 * Drives exports and outside tools in temporary folders, and turns their output into bytes or
 * packed RGB pixels that tests can probe. The bytes that run_export reads back are what rasterise,
 * render_in_pdfium and qpdf_qdf take as input. Both renderers fill the same Raster layout, three
 * bytes per pixel with the top row first, so at and ink work on either. The font data and the
 * Helvetica check are computed on first use and kept for the rest of the process.
 */
#include "helpers.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "../pdf/fixtures.h"

namespace export_test {
namespace {

// The first path that opens wins, so the order of the list is the order of preference. When none
// opens, the result is an empty vector rather than an error.
std::vector<uint8_t> first_readable(std::initializer_list<std::string> paths) {
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    if (in) return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return {};
}

}  // namespace

const std::vector<uint8_t>& music_font() {
  static const auto f = first_readable({std::string(CANTELIOR_FONT_DIR) + "/NotoMusic-Regular.ttf",
                                        "/usr/share/fonts/truetype/noto/NotoMusic-Regular.ttf"});
  return f;
}

const std::vector<uint8_t>& proportional_font() {
  static const auto f = first_readable({std::string(CANTELIOR_FONT_DIR) + "/Ubuntu-Light.ttf",
                                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
  return f;
}

client::pdf_export::ExportFonts test_fonts() { return {music_font(), proportional_font()}; }
client::pdf_export::ExportFonts no_fonts() { return {}; }

Run run_export(const std::vector<uint8_t>& pdf, const client::sidecar::SidecarState& s, float zoom,
               const client::pdf_export::ExportOptions& opts, const std::optional<std::vector<uint8_t>>& existing) {
  const std::string dir = fixtures::temp_dir();
  const std::string path = dir + "/out.pdf";
  // Puts a file at the target before the export runs; otherwise the path does not exist yet.
  if (existing) fixtures::write_file(path, *existing);
  Run r{client::pdf_export::export_pdf(pdf, s, path, zoom, opts), {}, false};
  // Asks the disk, not the status: after a failed export, bytes still holds whatever file is at
  // the target.
  r.exists = std::filesystem::exists(path);
  if (r.exists) r.bytes = fixtures::read_file(path);
  // Nothing but the target may be left in the folder.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  if (entries > (r.exists ? 1u : 0u)) throw std::runtime_error("the export left a stray file behind");
  std::filesystem::remove_all(dir);
  return r;
}

std::array<uint8_t, 3> Raster::at(int x, int y) const {
  // Points outside the raster read as black, which ink counts as dark, so a box given to ink
  // should lie on the page.
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

int Raster::ink(float left, float bottom, float right, float top) const {
  int n = 0;
  // Flips PDF heights into raster rows: on a page 792 high, a box from 100 to 120 covers rows 672
  // to 692, both ends included.
  for (int y = static_cast<int>(height - top); y <= static_cast<int>(height - bottom); ++y)
    for (int x = static_cast<int>(left); x <= static_cast<int>(right); ++x) {
      auto p = at(x, y);
      // A pixel counts when its channels average below 200; white paper sums to 765.
      if (p[0] + p[1] + p[2] < 600) ++n;
    }
  return n;
}

Raster rasterise(const std::vector<uint8_t>& pdf, int page, bool crop_box) {
  const std::string dir = fixtures::temp_dir();
  fixtures::write_file(dir + "/in.pdf", pdf);
  std::string out;
  const std::string p = std::to_string(page);
  // With -singlefile pdftoppm adds no page number to the name, so the output is page.ppm whichever
  // page is asked for.
  std::vector<std::string> args{"pdftoppm", "-r", "72", "-f", p, "-l", p, "-singlefile"};
  if (crop_box) args.push_back("-cropbox");
  args.insert(args.end(), {dir + "/in.pdf", dir + "/page"});
  int rc = fixtures::run_command(args, out);
  if (rc != 0) throw std::runtime_error("pdftoppm failed: " + out);
  auto bytes = fixtures::read_file(dir + "/page.ppm");
  std::filesystem::remove_all(dir);
  // P6 header: magic, width, height, maxval, one whitespace byte.
  Raster r;
  size_t pos = 0;
  auto token = [&] {
    while (pos < bytes.size() && isspace(bytes[pos])) ++pos;
    std::string t;
    while (pos < bytes.size() && !isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
    return t;
  };
  if (token() != "P6") throw std::runtime_error("not a P6 raster");
  r.width = std::stoi(token());
  r.height = std::stoi(token());
  token();
  // The maxval token stops on the whitespace byte that ends the header. Just that one is stepped
  // over, since a pixel byte may itself have the value of a space or newline.
  ++pos;
  r.rgb.assign(bytes.begin() + static_cast<long>(pos), bytes.end());
  return r;
}

Raster render_in_pdfium(const std::vector<uint8_t>& pdf) {
  namespace c = platform::pdfium::c;
  auto lib = platform::pdfium::bind_pdfium();
  if (!lib) throw std::runtime_error("PDFium: " + lib.error().description);
  const auto& api = (*lib)->api();
  auto doc = (*lib)->open(pdf);
  if (!doc) throw std::runtime_error("PDFium: " + doc.error().description());
  auto page = (*lib)->load_page(*doc, 0);
  if (!page) throw std::runtime_error("PDFium: the page did not load");
  Raster r;
  r.width = static_cast<int>(std::lround(page.width()));
  r.height = static_cast<int>(std::lround(page.height()));
  std::vector<uint8_t> rgba(static_cast<size_t>(r.width) * r.height * 4);
  // The bitmap draws straight into rgba, so the pixels are still there after it is destroyed.
  c::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(r.width, r.height, c::kBitmapBGRA, rgba.data(), r.width * 4);
  if (!bmp) throw std::runtime_error("PDFium: no bitmap");
  // Rendering paints no paper of its own; on the zeroed buffer, the blank parts of the page would
  // read as black.
  api.FPDFBitmap_FillRect(bmp, 0, 0, r.width, r.height, 0xFFFFFFFF);
  // The reversed byte order stores red first, which lets the loop below copy the first three bytes
  // of each pixel as RGB.
  api.FPDF_RenderPageBitmap(bmp, page.handle(), 0, 0, r.width, r.height, 0, c::kRenderReverseByteOrder);
  api.FPDFBitmap_Destroy(bmp);
  r.rgb.reserve(rgba.size() / 4 * 3);
  for (size_t i = 0; i < rgba.size(); i += 4) r.rgb.insert(r.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return r;
}

bool pdftoppm_has_helvetica_metrics() {
  static const bool metric = [] {
    std::string family;
    // If fc-match cannot answer, the metrics count as absent, and callers skip what depends on
    // them.
    if (fixtures::run_command({"fc-match", "-f", "%{family[0]}", "Helvetica"}, family) != 0) return false;
    for (const char* kin : {"Nimbus Sans", "Liberation Sans", "Arimo", "TeX Gyre Heros", "FreeSans", "Helvetica", "Arial"})
      if (family.starts_with(kin)) return true;
    return false;
  }();
  return metric;
}

std::string qpdf_qdf(const std::vector<uint8_t>& pdf) {
  const std::string dir = fixtures::temp_dir();
  fixtures::write_file(dir + "/in.pdf", pdf);
  std::string out;
  // QDF form with object streams disabled leaves dictionaries as plain text, so tests can search
  // for names such as /FontFile2.
  fixtures::run_command({"qpdf", "--qdf", "--object-streams=disable", dir + "/in.pdf", dir + "/out.pdf"}, out);
  auto bytes = fixtures::read_file(dir + "/out.pdf");
  std::filesystem::remove_all(dir);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace export_test
