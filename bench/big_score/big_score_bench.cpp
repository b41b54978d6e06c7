// The application in its real window on a generated 1,000-page engraved score, against bare
// PDFium opening the same file and rendering its first page at the same scale:
//   - launch (the window shell starting) to the first frame with the first page painted;
//   - the time of every frame while pages load, while zooming to 5 (ten presses) and while
//     going to page 500 (499 presses of Ctrl+Right), with their medians and maxima;
//   - peak resident memory after reading, zooming, an export and a page insertion.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" big_score_bench [--pages N] [--bare-rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/export/export_action.h"
#include "client/pdf/stream.h"
#include "client/pdf_merge/insertion.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "client/ui/page_budget.h"
#include "platform/dialogs/file_dialogs.h"
#include "platform/gui/glfw/window.h"
#include "platform/pdfium/pdfium.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

namespace pf = platform::pdfium;
namespace c = platform::pdfium::c;
using Clock = std::chrono::steady_clock;
using platform::gui::Key;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

uint64_t peak_rss_kib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Bare PDFium: read the file, bind, open, render the first page at the scale; the time it took.
double bare_first_page(const std::string& path, float scale) {
  const auto t0 = Clock::now();
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  auto lib = pf::bind_pdfium();
  if (!lib) {
    std::fprintf(stderr, "%s\n", lib.error().description.c_str());
    std::exit(1);
  }
  const pf::Api& api = (*lib)->api();
  c::FPDF_DOCUMENT doc = api.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), nullptr);
  c::FPDF_PAGE page = api.FPDF_LoadPage(doc, 0);
  const float w = api.FPDF_GetPageWidthF(page), h = api.FPDF_GetPageHeightF(page);
  const int tw = client::pdf::target_width(w, h, scale), th = client::pdf::render_height(w, h, tw);
  c::FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(tw, th, c::kBitmapBGRA, nullptr, 0);
  api.FPDFBitmap_FillRect(bmp, 0, 0, tw, th, 0xFFFFFFFF);
  api.FPDF_RenderPageBitmap(bmp, page, 0, 0, tw, th, 0, 0x11);
  const double t = ms(Clock::now() - t0);
  api.FPDFBitmap_Destroy(bmp);
  api.FPDF_ClosePage(page);
  api.FPDF_CloseDocument(doc);
  return t;
}

// The window's textures, with the name each one was made under.
class NamedTextures final : public platform::gui::Textures {
 public:
  explicit NamedTextures(platform::gui::Textures& inner) : inner_(inner) {}
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    const auto id = inner_.upload(name, w, h, px);
    if (id) names[id] = name;
    return id;
  }
  void release(platform::gui::TextureId id) override {
    names.erase(id);
    inner_.release(id);
  }
  platform::gui::TextureId create(const std::string& name, uint32_t w, uint32_t h) override {
    const auto id = inner_.create(name, w, h);
    if (id) names[id] = name;
    return id;
  }
  bool write_rows(platform::gui::TextureId id, uint32_t y, uint32_t w, uint32_t rows, std::span<const uint8_t> px) override {
    return inner_.write_rows(id, y, w, rows, px);
  }
  bool write_rect(platform::gui::TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* px,
                  uint32_t row_pixels) override {
    return inner_.write_rect(id, x, y, w, h, px, row_pixels);
  }
  size_t tile_count(uint32_t w, uint32_t h) const override { return inner_.tile_count(w, h); }
  bool write_tile(platform::gui::TextureId id, size_t k, std::span<const uint8_t> px) override {
    return inner_.write_tile(id, k, px);
  }
  std::span<const platform::gui::Tile> tiles(platform::gui::TextureId id) const override { return inner_.tiles(id); }
  uint64_t texture_bytes(uint32_t w, uint32_t h) const override { return inner_.texture_bytes(w, h); }
  std::unordered_map<platform::gui::TextureId, std::string> names;
  // GPU textures held now: a texture held as tiles counts its tiles (spare tiles not included).
  size_t gpu_textures() const {
    size_t n = 0;
    for (const auto& [id, name] : names) n += std::max<size_t>(1, inner_.tiles(id).size());
    return n;
  }

 private:
  platform::gui::Textures& inner_;
};

enum Phase { Launch, Loading, Zooming, Paging, Exporting, Inserting, Done, kPhases };
const char* kPhaseNames[kPhases] = {"launch", "loading", "zooming to 5", "going to page 500", "export", "insertion", "done"};

struct Run {
  Phase phase = Launch;
  Clock::time_point launched, phase_started;
  std::optional<double> first_frame_ms, first_page_ms;
  bool first_page_frame = false;
  float first_zoom = 0;
  std::vector<double> frames[kPhases];
  uint64_t rss_after[kPhases] = {};
  size_t textures_after[kPhases] = {}, gpu_textures_after[kPhases] = {};
  int zoom_presses = 0, page_presses = 0;
};

class Scenario final : public platform::gui::ShellApp {
 public:
  Scenario(platform::gui::GuiContext& ctx, Run& run, std::string pdf, std::string out_dir)
      : textures_(*ctx.textures), run_(run), out_dir_(std::move(out_dir)) {
    ctx.textures = &textures_;
    client::theme::apply_style();
    client::app::StartArgs start;
    start.files = {std::move(pdf)};
    dialogs_ = std::make_shared<platform::dialogs::ScriptedDialogs>();
    start.services.dialogs = dialogs_;
    client::ui::attach_gui_services(start.services, ctx);
    shell_ = std::make_unique<client::ui::AppShell>(client::app::PdfViewerApp::create(std::move(start)), ctx);
  }

  void frame(platform::gui::GuiContext& ctx) override {
    shell_->frame(ctx);
    auto& app = shell_->app();
    const auto now = Clock::now();
    auto& pages = app.document.pages;
    auto next = [&](Phase p) {
      run_.rss_after[run_.phase] = peak_rss_kib();
      run_.textures_after[run_.phase] = textures_.names.size();
      run_.gpu_textures_after[run_.phase] = textures_.gpu_textures();
      run_.phase = p;
      run_.phase_started = now;
    };
    const auto in_phase = now - run_.phase_started;
    ctx.repaint->request_after(std::chrono::milliseconds(200));  // the scenario goes on without input
    switch (run_.phase) {
      case Launch:
        if (!pages.page_textures.empty() && textures_.names[pages.page_textures[0]] == "pdf_page_0") {
          run_.first_page_frame = true;  // painted by this frame's swap
          run_.first_zoom = app.zoom;
          next(Loading);
        }
        break;
      case Loading:
        if (in_phase > std::chrono::seconds(3)) next(Zooming);
        break;
      case Zooming:
        if (run_.zoom_presses < 10 && in_phase > std::chrono::milliseconds(200) * (run_.zoom_presses + 1)) {
          press(ctx, Key::Equal);
          ++run_.zoom_presses;
        }
        if (run_.zoom_presses == 10 && in_phase > std::chrono::seconds(5)) next(Paging);
        break;
      case Paging:
        for (int i = 0; i < 25 && run_.page_presses < 499; ++i, ++run_.page_presses) press(ctx, Key::Right);
        if (run_.page_presses == 499 && in_phase > std::chrono::seconds(5)) next(Exporting);
        break;
      case Exporting:
        dialogs_->answer(std::filesystem::path(out_dir_) / "exported.pdf");
        client::pdf_export::export_pdf_action(app);
        next(Inserting);
        break;
      case Inserting:
        if (in_phase < std::chrono::milliseconds(100)) break;
        if (!inserted_) {
          client::pdf_merge::apply_insert_blank(app, 2, {255, 255, 255}, true);
          inserted_ = true;
        } else if (in_phase > std::chrono::seconds(5)) {
          next(Done);
          ctx.requests.close = true;
        }
        break;
      default:
        break;
    }
  }
  void save() override { shell_->save(); }
  void fonts_ready() override { shell_->fonts_ready(); }
  bool close_requested() override { return true; }  // nothing to keep: a generated score
  client::app::PdfViewerApp& app() { return shell_->app(); }

 private:
  static void press(platform::gui::GuiContext& ctx, Key k) {
    const platform::gui::Mods ctrl{.ctrl = true};
    ctx.input.key(Key::LeftControl, true, ctrl);
    ctx.input.key(k, true, ctrl);
    ctx.input.key(k, false, ctrl);
    ctx.input.key(Key::LeftControl, false, {});
  }
  NamedTextures textures_;
  Run& run_;
  std::string out_dir_;
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs_;
  std::unique_ptr<client::ui::AppShell> shell_;
  bool inserted_ = false;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 1000, bare_rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pages")) pages = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--bare-rounds")) bare_rounds = std::atoi(argv[i + 1]);
  }
  const std::string dir = fixtures::temp_dir();
  const std::string pdf = dir + "/score.pdf";
  auto g0 = Clock::now();
  const auto bytes = fixtures::big_score_pdf(pages);
  fixtures::write_file(pdf, bytes);
  std::printf("generated %d pages, %.1f MB, in %.0f ms\n", pages, double(bytes.size()) / 1e6, ms(Clock::now() - g0));

  Run run;
  platform::gui::WindowOptions options;
  options.on_frame = [&](std::chrono::nanoseconds d) {
    if (!run.first_frame_ms) run.first_frame_ms = ms(Clock::now() - run.launched);
    if (run.first_page_frame) {
      run.first_page_ms = ms(Clock::now() - run.launched);
      run.first_page_frame = false;
    }
    run.frames[run.phase].push_back(ms(d));
  };
  run.launched = Clock::now();
  if (auto err = platform::gui::run_window(options, [&](platform::gui::GuiContext& ctx) {
        return std::make_unique<Scenario>(ctx, run, pdf, dir);
      })) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }

  // Bare PDFium at the scale the application opened with (after the window, on a quiet process).
  const float scale = run.first_zoom * 2.f;
  std::vector<double> bare;
  for (int r = 0; r < bare_rounds; ++r) bare.push_back(bare_first_page(pdf, scale));
  const double bare_ms = median(bare);
  if (!run.first_page_ms) {
    std::printf("the first page was never painted\n");
    return 1;
  }
  std::printf("first page at zoom %.3f (scale %.3f): app %.0f ms, bare PDFium %.0f ms (median of %d): %.2fx, +%.0f ms\n",
              run.first_zoom, scale, *run.first_page_ms, bare_ms, bare_rounds, *run.first_page_ms / bare_ms,
              *run.first_page_ms - bare_ms);
  std::printf("the window's first frame came at %.0f ms\n", run.first_frame_ms.value_or(0));
  for (int p = Loading; p < Done; ++p) {
    const auto& f = run.frames[p];
    if (f.empty()) continue;
    const double worst = *std::max_element(f.begin(), f.end());
    const auto over = std::count_if(f.begin(), f.end(), [](double v) { return v > 33.0; });
    std::printf("%-18s %4zu frames, median %5.1f ms, max %6.1f ms, over 33 ms: %ld; peak RSS %.0f MiB\n", kPhaseNames[p],
                f.size(), median(f), worst, long(over), double(run.rss_after[p]) / 1024);
    std::printf("%-18s textures at the end: %zu (%zu on the GPU, tiles counted)\n", "", run.textures_after[p],
                run.gpu_textures_after[p]);
  }
  const double limit = double(client::ui::kPageTextureBudget + (uint64_t(1) << 30)) / (1 << 20);
  std::printf("peak RSS %.0f MiB (texture budget + 1 GiB = %.0f MiB)\n", double(peak_rss_kib()) / 1024, limit);
  std::filesystem::remove_all(dir);
  return 0;
}
