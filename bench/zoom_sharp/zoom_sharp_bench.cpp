// How soon a zoomed page turns sharp: the application in its real window (1280 × 800) on three
// scores, each in a process of its own: a one-page Letter score, a dense full-score page, and page
// 900 of a 1,000-page score. On each the zoom goes from 100 % to 200 %, 300 % and 500 % (back to
// 100 % and 3 s of rest before each), and for each the bench prints the time from the end of the zoom's pause to
// the first frame in which every part of the pages on screen is drawn at the zoom's resolution,
// read from the board's draw list (the topmost image at points 8 px apart across the view), and
// the longest frame in that time.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" zoom_sharp_bench [--rounds N]
//   zoom_sharp_bench --scores DIR   (writes the three scores to DIR and ends)
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/common/window_bench.h"
#include "client/actions/frame_driver.h"
#include "client/actions/toolbar_ops.h"
#include "client/app/pdf_viewer_app.h"
#include "client/pdf/stream.h"
#include "client/ui/app_shell.h"
#include "platform/gui/glfw/window.h"
#include "tests/harness/draw_sharpness.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kZooms[] = {200, 300, 500};

// The window's textures with the size each was made at; tiles are the store's own.
class SizedTextures final : public bench::ForwardingTextures {
 public:
  using ForwardingTextures::ForwardingTextures;
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    const auto id = inner_.upload(name, w, h, px);
    if (id) made[id] = {w, h};
    return id;
  }
  platform::gui::TextureId create(const std::string& name, uint32_t w, uint32_t h) override {
    const auto id = inner_.create(name, w, h);
    if (id) made[id] = {w, h};
    return id;
  }
  void release(platform::gui::TextureId id) override {
    made.erase(id);
    inner_.release(id);
  }
  // The pixel size of what a draw command binds: a texture held whole, or a tile of one held as tiles.
  std::unordered_map<platform::gui::TextureId, std::pair<uint32_t, uint32_t>> drawable() const {
    std::unordered_map<platform::gui::TextureId, std::pair<uint32_t, uint32_t>> out;
    for (const auto& [id, size] : made) {
      const auto tiles = inner_.tiles(id);
      if (tiles.empty()) out[id] = size;
      for (const auto& t : tiles)
        if (t.id) out[t.id] = {platform::gui::kTileSize, platform::gui::kTileSize};
    }
    return out;
  }
  std::unordered_map<platform::gui::TextureId, std::pair<uint32_t, uint32_t>> made;
};

struct Run {
  size_t page = 0;  // 0-based page to read at
  enum Step { Opening, Resting, Waiting, Back, Done } step = Opening;
  Clock::time_point step_started, pause_end;
  size_t zoom = 0;  // of kZooms
  std::vector<double> sharp_ms;  // per zoom; negative: never within 10 s
  std::vector<double> longest_frame_ms;
  double frame_max = 0;
};

class Scenario final : public platform::gui::ShellApp {
 public:
  Scenario(platform::gui::GuiContext& ctx, Run& run, std::string pdf) : textures_(*ctx.textures), run_(run) {
    ctx.textures = &textures_;
    shell_ = bench::window_shell(ctx, std::move(pdf));
  }
  void frame(platform::gui::GuiContext& ctx) override {
    shell_->frame(ctx);
    auto& app = shell_->app();
    const auto now = Clock::now();
    ctx.repaint->request_after(std::chrono::milliseconds(100));  // the scenario goes on without input
    auto next = [&](Run::Step s) {
      run_.step = s;
      run_.step_started = now;
    };
    using std::chrono::seconds;
    switch (run_.step) {
      case Run::Opening:
        if (!app.document.pages.page_textures.empty()) {
          client::app::set_zoom_percent(app, 100);
          if (run_.page) client::app::go_to_page_number(app, double(run_.page + 1));
          next(Run::Resting);
        }
        break;
      case Run::Back:
        // Back to 100 % on the same page between zooms.
        client::app::set_zoom_percent(app, 100);
        if (run_.page) client::app::go_to_page_number(app, double(run_.page + 1));
        next(Run::Resting);
        break;
      case Run::Resting:
        if (now - run_.step_started > seconds(3)) {
          client::app::set_zoom_percent(app, kZooms[run_.zoom]);
          run_.pause_end = now + client::app::kZoomDebounce;
          run_.frame_max = 0;
          next(Run::Waiting);
        }
        break;
      case Run::Waiting:
        if (now >= run_.pause_end && sharp(app)) {
          run_.sharp_ms.push_back(ms(now - run_.pause_end));
          run_.longest_frame_ms.push_back(run_.frame_max);
          if (++run_.zoom < std::size(kZooms)) {
            next(Run::Back);
          } else {
            next(Run::Done);
            ctx.requests.close = true;
          }
        } else if (now - run_.step_started > seconds(10)) {
          run_.sharp_ms.push_back(-1);
          run_.longest_frame_ms.push_back(run_.frame_max);
          next(Run::Done);
          ctx.requests.close = true;
        }
        break;
      default:
        break;
    }
  }
  void note_frame(double frame_ms) {
    if (run_.step == Run::Waiting && Clock::now() >= run_.pause_end) run_.frame_max = std::max(run_.frame_max, frame_ms);
  }
  void save() override { shell_->save(); }
  void fonts_ready() override { shell_->fonts_ready(); }
  bool close_requested() override { return true; }

 private:
  // Every part of the pages on screen drawn at the zoom's resolution in this frame's board.
  bool sharp(const client::app::PdfViewerApp& app) const {
    const ImGuiWindow* board = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).starts_with("##board/board_scroll")) board = w;
    if (!board || !app.board.viewport_size) return false;
    const auto sizes = textures_.drawable();
    const auto quads = harness::drawn_quads(*board->DrawList, [&](ImTextureID t) {
      auto it = sizes.find(platform::gui::TextureId(uintptr_t(t)));
      return it == sizes.end() ? std::nullopt : std::optional(it->second);
    });
    const ImRect v = board->InnerClipRect;
    const auto& rects = app.document.page_rects;
    const auto& pages = app.document.pages;
    size_t seen = 0;
    for (size_t i = 0; i < rects.size() && i < pages.page_sizes.size(); ++i) {
      const ImVec2 a(std::max(rects[i][0], v.Min.x), std::max(rects[i][1], v.Min.y));
      const ImVec2 b(std::min(rects[i][2], v.Max.x), std::min(rects[i][3], v.Max.y));
      if (!(b.x > a.x) || !(b.y > a.y)) continue;
      ++seen;
      const auto [w, h] = pages.page_sizes[i];
      const int tw = client::pdf::target_width(w, h, app.zoom * 2.f);
      const int th = client::pdf::render_height(w, h, tw);
      if (!harness::area_sharp(quads, a, b, float(tw) / (w * app.zoom), float(th) / (h * app.zoom))) return false;
    }
    return seen > 0;
  }
  SizedTextures textures_;
  Run& run_;
  std::unique_ptr<client::ui::AppShell> shell_;
};

// One score in this process: "sharp.<zoom> ms" and "frame.<zoom> ms" lines after "figures".
int run_score(const std::string& pdf, size_t page) {
  Run run;
  run.page = page;
  Scenario* scenario = nullptr;
  platform::gui::WindowOptions options;
  options.width = 1280;
  options.height = 800;
  options.on_frame = [&](std::chrono::nanoseconds d) {
    if (scenario) scenario->note_frame(std::chrono::duration<double, std::milli>(d).count());
  };
  if (auto err = platform::gui::run_window(options, [&](platform::gui::GuiContext& ctx) {
        auto s = std::make_unique<Scenario>(ctx, run, pdf);
        scenario = s.get();
        return s;
      })) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  std::printf("figures\n");
  for (size_t i = 0; i < run.sharp_ms.size(); ++i)
    std::printf("sharp.%d %.1f\nframe.%d %.1f\n", kZooms[i], run.sharp_ms[i], kZooms[i], run.longest_frame_ms[i]);
  return 0;
}

using Figures = std::map<std::string, double>;

std::optional<Figures> score_in_child(const char* self, const std::string& pdf, size_t page) {
  const std::string cmd = std::string("'") + self + "' --score '" + pdf + "' --page " + std::to_string(page);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  Figures f;
  bool reading = false;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    if (!reading) {
      reading = !std::strcmp(line, "figures\n");
      continue;
    }
    char key[128];
    double v = 0;
    if (std::sscanf(line, "%127s %lf", key, &v) == 2) f[key] = v;
  }
  if (pclose(p) != 0 || !reading) return std::nullopt;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string score, keep;
  size_t page = 0;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--score")) score = argv[i + 1];
    if (!std::strcmp(argv[i], "--page")) page = size_t(std::atol(argv[i + 1]));
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--scores")) keep = argv[i + 1];
  }
  if (!score.empty()) return run_score(score, page);

  const std::string dir = keep.empty() ? fixtures::temp_dir() : keep;
  struct Doc {
    const char* what;
    std::string path;
    size_t page;
  };
  const Doc docs[] = {{"one-page Letter score", dir + "/one.pdf", 0},
                      {"dense full-score page", dir + "/dense.pdf", 0},
                      {"1,000 pages, page 900", dir + "/long.pdf", 899}};
  fixtures::write_file(docs[0].path, fixtures::big_score_pdf(1));
  fixtures::write_file(docs[1].path, fixtures::dense_score_pdf());
  fixtures::write_file(docs[2].path, fixtures::big_score_pdf(1000));
  if (!keep.empty()) return 0;
  std::printf("from the end of the 500 ms pause to the first frame with the pages on screen sharp (ms),\n"
              "median of %d runs, the longest frame in that time in brackets\n", rounds);
  std::printf("  %-24s %16s %16s %16s\n", "", "200 %", "300 %", "500 %");
  int failed = 0;
  for (const Doc& d : docs) {
    std::vector<std::vector<double>> sharp(std::size(kZooms)), frame(std::size(kZooms));
    for (int r = 0; r < rounds; ++r) {
      const auto f = score_in_child(argv[0], d.path, d.page);
      if (!f) {
        ++failed;
        continue;
      }
      for (size_t z = 0; z < std::size(kZooms); ++z) {
        const std::string k = std::to_string(kZooms[z]);
        if (auto it = f->find("sharp." + k); it != f->end()) sharp[z].push_back(it->second);
        if (auto it = f->find("frame." + k); it != f->end()) frame[z].push_back(it->second);
      }
    }
    auto median = [](std::vector<double> v) {
      if (v.empty()) return -1.0;
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf("  %-24s", d.what);
    for (size_t z = 0; z < std::size(kZooms); ++z) {
      const double s = median(sharp[z]);
      if (s < 0) std::printf(" %16s", "never");
      else std::printf(" %7.0f (%5.0f)", s, median(frame[z]));
    }
    std::printf("\n");
  }
  std::filesystem::remove_all(dir);
  if (failed) std::printf("%d runs failed\n", failed);
  return failed ? 1 : 0;
}
