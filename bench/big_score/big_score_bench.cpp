// The application in its real window on a generated 1,000-page engraved score and on a 1-page
// score made the same way, each in a process of its own, one after the other:
//   - launch (the window shell starting) to the first frame with the first page painted, against
//     bare PDFium opening the same file and rendering its first page at the same scale;
//   - resident memory at rest on page 1 (3, 10 and 30 s after the launch), after zooming to 5,
//     after going to page 500, after coming back to page 1, after an export, after a second
//     export, after a page insertion, and the peak;
//   - the time of every frame while pages load, while zooming to 5 (ten presses), while going to
//     page 500 (499 presses of Ctrl+Right) and back (each until the board shows the page, and 5 s
//     more), while reading (a page turn a second) and while
//     scrolling with the wheel, with their medians and maxima;
//   - while reading and scrolling: frames in which a page in view was not sharp (a placeholder or a
//     copy below the zoom's resolution) and the longest such stretch;
//   - ten cycles of opening the score, reading its first page at 300 % and closing it: resident
//     memory on the home screen after the first Close and after the last.
// Then, in a third process, a 1,000-page A4 score read far down at 27 % (a page height × zoom that
// is not whole): at pages 900 and 995, five page turns a second apart, with the same count of
// frames not sharp.
// Last, each in a process of its own, the same ten cycles alone from a fresh launch, at 300 % and
// at 131 %, for both scores (`--cycles-only`: only these).
// When `xournalpp` is on the PATH it opens the same two files, and its resident memory at rest is
// given beside ours (it is only started and measured).
//
//   xvfb-run -a -s "-screen 0 1280x800x24" big_score_bench [--pages N] [--bare-rounds N] [--cycles-only]
// `--scores-to DIR` only writes the three scores there (score.pdf, one-page.pdf, score-a4.pdf), for
// one run by hand: `--cycles DIR/score.pdf --percent 300`, `--score DIR/score.pdf`.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/app/pdf_viewer_app.h"
#include "client/app/status_message.h"
#include "client/pdf/stream.h"
#include "client/pdf_merge/insertion.h"
#include "client/theme/style.h"
#include "client/actions/documents.h"
#include "client/actions/toolbar_ops.h"
#include "client/ui/app_shell.h"
#include "platform/dialogs/file_dialogs.h"
#include "platform/gui/glfw/window.h"
#include "platform/pdfium/pdfium.h"
#include "bench/common/window_bench.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

extern char** environ;

namespace pf = platform::pdfium;
namespace c = platform::pdfium::c;
using Clock = std::chrono::steady_clock;
using platform::gui::Key;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using bench::status_kib;
uint64_t rss_kib() { return status_kib("self", "VmRSS"); }
uint64_t peak_kib() { return status_kib("self", "VmHWM"); }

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

// The window's textures, with the name and width each one was made under.
class NamedTextures final : public bench::ForwardingTextures {
 public:
  struct Made {
    std::string name;
    uint32_t width = 0;
  };
  using ForwardingTextures::ForwardingTextures;
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    const auto id = inner_.upload(name, w, h, px);
    if (id) made[id] = {name, w};
    return id;
  }
  void release(platform::gui::TextureId id) override {
    made.erase(id);
    inner_.release(id);
  }
  platform::gui::TextureId create(const std::string& name, uint32_t w, uint32_t h) override {
    const auto id = inner_.create(name, w, h);
    if (id) made[id] = {name, w};
    return id;
  }
  std::unordered_map<platform::gui::TextureId, Made> made;
  // GPU textures held now: a texture held as tiles counts its tiles (spare tiles not included).
  size_t gpu_textures() const {
    size_t n = 0;
    for (const auto& [id, m] : made) n += std::max<size_t>(1, inner_.tiles(id).size());
    return n;
  }

};

// Whether every page on screen shows an image at the resolution of the zoom last settled.
bool pages_in_view_sharp(const NamedTextures& textures, const client::app::PdfViewerApp& app) {
  const auto& pages = app.document.pages;
  const auto& rects = app.document.page_rects;
  if (!app.board.viewport_size) return false;
  const float top = app.toolbars.top_bars_height, bottom = top + app.board.viewport_size->second;
  for (size_t i = 0; i < rects.size() && i < pages.page_textures.size() && i < pages.page_sizes.size(); ++i) {
    if (rects[i][3] <= top || rects[i][1] >= bottom) continue;
    auto it = textures.made.find(pages.page_textures[i]);
    if (it == textures.made.end() || it->second.name != "pdf_page_" + std::to_string(i)) return false;
    const auto [w, h] = pages.page_sizes[i];
    if (it->second.width < uint32_t(client::pdf::target_width(w, h, app.zoom * 2.f))) return false;
  }
  return true;
}

enum Phase {
  Launch,
  Loading,
  Resting,
  Zooming,
  Paging,
  Back,
  Reading,
  Wheel,
  Exporting,
  Exporting2,
  Inserting,
  Cycling,
  Done,
  kPhases
};
const char* kPhaseNames[kPhases] = {"launch",      "loading",        "at rest", "zooming to 5",    "to page 500",
                                    "back to page 1", "reading",     "wheel scrolling", "export", "second export",
                                    "insertion",   "open and close", "done"};
constexpr int kCycles = 10;

// Open and Close: from the open score, ten times: closes it, waits 3 s on the home screen, opens
// it again, sets `percent` and waits for the pages in view sharp at it (or 10 s); then a last
// Close. Resident memory on the home screen 3 s after each Close.
struct Cycles {
  double percent = 300;
  std::vector<uint64_t> home_kib;  // after the first Close, then after each cycle
  bool done() const { return home_kib.size() > size_t(kCycles); }
  // One frame's step; true once the last Close's figure is in.
  bool step(client::app::PdfViewerApp& app, const NamedTextures& textures, const std::string& pdf,
            Clock::time_point now) {
    using std::chrono::seconds;
    const auto in_step = now - since_;
    auto go = [&](Step s) {
      step_ = s;
      since_ = now;
    };
    switch (step_) {
      case Step::Start:
        (void)client::app::close_from_toolbox(app);
        go(Step::Home);
        break;
      case Step::Home:
        if (in_step < seconds(3)) break;
        home_kib.push_back(rss_kib());
        if (done()) return true;
        client::app::open_file_path(app, pdf);
        go(Step::Opening);
        break;
      case Step::Opening:
        if (!app.document.pages.page_textures.empty() && app.board.viewport_size) {
          client::app::set_zoom_percent(app, percent);
          go(Step::Zoomed);
        }
        break;
      case Step::Zoomed:
        if ((in_step > seconds(1) && !app.document.last_zoom_change && pages_in_view_sharp(textures, app)) ||
            in_step > seconds(10))
          go(Step::Start);
        break;
    }
    return false;
  }
  // The score is open already: the first cycle begins with setting the zoom.
  void from_open_score() { step_ = Step::Opening; }
  // A frame's time, as the frames that end the score (the Close and the home screen after it) or
  // open it from the home screen (the open until its pages are in, and the first second at the
  // zoom). A score the process was launched with is no open after a Close: its frames until the
  // first Close are kept apart, as the launch's first zoom.
  void note_frame(double ms, Clock::time_point now) {
    const bool opening =
        step_ == Step::Opening || (step_ == Step::Zoomed && now - since_ < std::chrono::seconds(1));
    if (step_ == Step::Home) close_ms.push_back(ms);
    else if (opening) (home_kib.empty() ? launch_zoom_ms : open_ms).push_back(ms);
  }
  std::vector<double> close_ms, open_ms, launch_zoom_ms;

 private:
  enum class Step { Start, Home, Opening, Zoomed } step_ = Step::Start;
  Clock::time_point since_;
};

struct Run {
  Phase phase = Launch;
  Clock::time_point launched, phase_started;
  std::optional<double> first_frame_ms, first_page_ms;
  bool first_page_frame = false;
  float first_zoom = 0;
  std::vector<double> frames[kPhases];
  uint64_t rss_after[kPhases] = {}, peak_after[kPhases] = {};
  uint64_t rss_at[3] = {};  // at rest, 3, 10 and 30 s after the launch
  size_t textures_after[kPhases] = {}, gpu_textures_after[kPhases] = {};
  int zoom_presses = 0, page_presses = 0, turns = 0, notches = 0;
  // Reading and wheel scrolling: frames with a page in view that was not sharp, and the longest run.
  size_t unsharp_frames[kPhases] = {};
  double unsharp_longest_ms[kPhases] = {};
  std::optional<Clock::time_point> unsharp_since;
  // To page 500 and back: when the board had taken every press and shown the page (or given up, 90 s on).
  std::optional<Clock::time_point> arrived;
  std::optional<double> arrived_ms[kPhases];
  std::optional<double> insertion_ms;  // from the request to the frame that found the pages in
  std::optional<double> export_ms[2];  // from the request to the frame that showed "Exported …"
  Cycles cycles;  // at 300 %, after the export and the insertion
  std::unique_ptr<NamedTextures> textures;          // the window's store, as the scenario counts it
};

class Scenario final : public platform::gui::ShellApp {
 public:
  Scenario(platform::gui::GuiContext& ctx, Run& run, std::string pdf, std::string out_dir)
      : run_(run), textures_(store_for(run, ctx)), pdf_(pdf), out_dir_(std::move(out_dir)) {
    dialogs_ = std::make_shared<platform::dialogs::ScriptedDialogs>();
    shell_ = bench::window_shell(ctx, std::move(pdf), dialogs_);
  }

  void frame(platform::gui::GuiContext& ctx) override {
    shell_->frame(ctx);
    auto& app = shell_->app();
    const auto now = Clock::now();
    auto& pages = app.document.pages;
    auto next = [&](Phase p) {
      run_.rss_after[run_.phase] = rss_kib();
      run_.peak_after[run_.phase] = peak_kib();
      run_.textures_after[run_.phase] = textures_.made.size();
      run_.gpu_textures_after[run_.phase] = textures_.gpu_textures();
      run_.phase = p;
      run_.phase_started = now;
      run_.unsharp_since.reset();
      run_.arrived.reset();
    };
    const auto in_phase = now - run_.phase_started;
    const auto since_launch = now - run_.launched;
    ctx.repaint->request_after(std::chrono::milliseconds(200));  // the scenario goes on without input
    if (run_.phase == Reading || run_.phase == Wheel) count_unsharp(app, now);
    using std::chrono::milliseconds, std::chrono::seconds;
    switch (run_.phase) {
      case Launch:
        if (!pages.page_textures.empty() && textures_.made[pages.page_textures[0]].name == "pdf_page_0") {
          run_.first_page_frame = true;  // painted by this frame's swap
          run_.first_zoom = app.zoom;
          next(Loading);
        }
        break;
      case Loading:
        if (since_launch >= seconds(3)) {
          run_.rss_at[0] = rss_kib();
          next(Resting);
        }
        break;
      case Resting:
        if (!run_.rss_at[1] && since_launch >= seconds(10)) run_.rss_at[1] = rss_kib();
        if (since_launch >= seconds(30)) {
          run_.rss_at[2] = rss_kib();
          next(Zooming);
        }
        break;
      case Zooming:
        if (run_.zoom_presses < 10 && in_phase > milliseconds(200) * (run_.zoom_presses + 1)) {
          press(ctx, Key::Equal);
          ++run_.zoom_presses;
        }
        if (run_.zoom_presses == 10 && in_phase > seconds(5)) next(Paging);
        break;
      case Paging:
        for (int i = 0; i < 25 && run_.page_presses < 499; ++i, ++run_.page_presses) press(ctx, Key::Right);
        if (run_.page_presses == 499 && arrived(ctx, app, std::min<size_t>(499, std::max<size_t>(pages.page_sizes.size(), 1) - 1), now) && now - *run_.arrived > seconds(5)) {
          run_.page_presses = 0;
          next(Back);
        }
        break;
      case Back:
        for (int i = 0; i < 25 && run_.page_presses < 499; ++i, ++run_.page_presses) press(ctx, Key::Left);
        if (run_.page_presses == 499 && arrived(ctx, app, 0, now) && now - *run_.arrived > seconds(5)) next(Reading);
        break;
      case Reading:
        // A page turn a second.
        if (run_.turns < 10 && in_phase > seconds(1) * (run_.turns + 1)) {
          press(ctx, Key::Right);
          ++run_.turns;
        }
        if (run_.turns == 10 && in_phase > seconds(12)) next(Wheel);
        break;
      case Wheel:
        // Four notches a second down the score.
        if (run_.notches < 40 && in_phase > milliseconds(250) * (run_.notches + 1)) {
          ctx.input.scroll(0, -platform::gui::kPointsPerNotch, {});
          ++run_.notches;
        }
        if (run_.notches == 40 && in_phase > seconds(12)) next(Exporting);
        break;
      case Exporting:
      case Exporting2:
        if (export_step(app, now)) next(run_.phase == Exporting ? Exporting2 : Inserting);
        break;
      case Inserting:
        if (in_phase < milliseconds(100)) break;
        if (insertion_step(app, now)) next(Cycling);
        break;
      case Cycling:
        if (run_.cycles.step(app, textures_, pdf_, now)) {
          next(Done);
          ctx.requests.close = true;
        }
        break;
      default:
        break;
    }
  }
  // The counting store, kept by the run: it outlives the window's own handles (the home screen's
  // logo holds one).
  static NamedTextures& store_for(Run& run, platform::gui::GuiContext& ctx) {
    run.textures = std::make_unique<NamedTextures>(*ctx.textures);
    ctx.textures = run.textures.get();
    return *run.textures;
  }
  // The menu's Export to PDF; true 3 s after its notice showed (what it let go has gone).
  bool export_step(client::app::PdfViewerApp& app, Clock::time_point now) {
    const int k = run_.phase == Exporting ? 0 : 1;
    const std::string name = k == 0 ? "exported.pdf" : "exported-2.pdf";
    if (!export_started_[k]) {
      dialogs_->answer(std::filesystem::path(out_dir_) / name);
      app.commands.export_pdf(app);
      export_started_[k] = now;
      return false;
    }
    const auto* s = client::app::visible_status(app);
    if (!run_.export_ms[k] && s && s->text == "Exported " + name) run_.export_ms[k] = ms(now - *export_started_[k]);
    if (!run_.export_ms[k] && s && s->text.starts_with("Could not export")) {
      std::fprintf(stderr, "%s\n", s->text.c_str());
      std::exit(1);
    }
    return run_.export_ms[k] && now - *export_started_[k] > std::chrono::milliseconds(int64_t(*run_.export_ms[k])) +
                                                               std::chrono::seconds(3);
  }
  // Two blank pages appended; true 5 s after they are in (the worker ended and the score reloaded).
  bool insertion_step(client::app::PdfViewerApp& app, Clock::time_point now) {
    if (!inserted_) {
      client::pdf_merge::apply_insert_blank(app, 2, {255, 255, 255}, true);
      inserted_ = true;
      insert_started_ = now;
      return false;
    }
    if (!run_.insertion_ms && !app.insertion.running) run_.insertion_ms = ms(now - insert_started_);
    return run_.insertion_ms && now - insert_started_ > std::chrono::milliseconds(int64_t(*run_.insertion_ms)) +
                                                            std::chrono::seconds(5);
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
  // Whether the presses have all been taken (a frame takes a key's press or release at a time) and
  // the board shows `page`; the first time, notes when.
  bool arrived(platform::gui::GuiContext& ctx, const client::app::PdfViewerApp& app, size_t page,
               Clock::time_point now) {
    if (run_.arrived) return true;
    const bool there = !ctx.input.has_pending() && !app.board.pending_page_scroll && app.board.current_page == page;
    if (!there && now - run_.phase_started < std::chrono::seconds(90)) return false;
    run_.arrived = now;
    if (there) run_.arrived_ms[run_.phase] = ms(now - run_.phase_started);
    return true;
  }
  void count_unsharp(client::app::PdfViewerApp& app, Clock::time_point now) {
    if (pages_in_view_sharp(textures_, app)) {
      run_.unsharp_since.reset();
      return;
    }
    ++run_.unsharp_frames[run_.phase];
    if (!run_.unsharp_since) run_.unsharp_since = now;
    run_.unsharp_longest_ms[run_.phase] = std::max(run_.unsharp_longest_ms[run_.phase], ms(now - *run_.unsharp_since));
  }
  Run& run_;
  NamedTextures& textures_;
  std::string pdf_, out_dir_;
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs_;
  std::unique_ptr<client::ui::AppShell> shell_;
  std::optional<Clock::time_point> export_started_[2];
  bool inserted_ = false;
  Clock::time_point insert_started_;
};

// The A4 score far down at an odd zoom: 27 % once the first page is painted; two seconds later
// page 900, and after it page 995. At each, from three seconds after the jump, five page turns a
// second apart, counting the frames with a page in view not sharp.
struct FarRun {
  enum Step { Opening, Zoomed, Jumped, Reading, Done } step = Opening;
  Clock::time_point step_started;
  size_t stop = 0;             // of kFarStops
  std::vector<double> frames;  // while reading
  size_t unsharp = 0;
  double unsharp_longest_ms = 0;
  std::optional<Clock::time_point> unsharp_since;
  int turns = 0;
};
constexpr double kFarStops[] = {900, 995};

class FarReading final : public platform::gui::ShellApp {
 public:
  FarReading(platform::gui::GuiContext& ctx, FarRun& run, std::string pdf) : textures_(*ctx.textures), run_(run) {
    ctx.textures = &textures_;
    shell_ = bench::window_shell(ctx, std::move(pdf));
  }
  void frame(platform::gui::GuiContext& ctx) override {
    shell_->frame(ctx);
    auto& app = shell_->app();
    const auto now = Clock::now();
    const auto in_step = now - run_.step_started;
    auto next = [&](FarRun::Step s) {
      run_.step = s;
      run_.step_started = now;
      run_.unsharp_since.reset();
    };
    ctx.repaint->request_after(std::chrono::milliseconds(200));
    using std::chrono::seconds;
    switch (run_.step) {
      case FarRun::Opening:
        if (!app.document.pages.page_textures.empty()) {
          client::app::set_zoom_percent(app, 27);
          next(FarRun::Zoomed);
        }
        break;
      case FarRun::Zoomed:
        if (in_step > seconds(2)) {
          client::app::go_to_page_number(app, kFarStops[run_.stop]);
          next(FarRun::Jumped);
        }
        break;
      case FarRun::Jumped:
        if (in_step > seconds(3)) next(FarRun::Reading);
        break;
      case FarRun::Reading:
        count_unsharp(app, now);
        if (run_.turns < 5 && in_step > seconds(1) * (run_.turns + 1)) {
          const platform::gui::Mods ctrl{.ctrl = true};
          ctx.input.key(Key::LeftControl, true, ctrl);
          ctx.input.key(Key::Right, true, ctrl);
          ctx.input.key(Key::Right, false, ctrl);
          ctx.input.key(Key::LeftControl, false, {});
          ++run_.turns;
        }
        if (run_.turns == 5 && in_step > seconds(6)) {
          run_.turns = 0;
          if (++run_.stop < std::size(kFarStops)) {
            client::app::go_to_page_number(app, kFarStops[run_.stop]);
            next(FarRun::Jumped);
          } else {
            next(FarRun::Done);
            ctx.requests.close = true;
          }
        }
        break;
      default:
        break;
    }
  }
  void save() override { shell_->save(); }
  void fonts_ready() override { shell_->fonts_ready(); }
  bool close_requested() override { return true; }

 private:
  void count_unsharp(const client::app::PdfViewerApp& app, Clock::time_point now) {
    if (pages_in_view_sharp(textures_, app)) {
      run_.unsharp_since.reset();
      return;
    }
    ++run_.unsharp;
    if (!run_.unsharp_since) run_.unsharp_since = now;
    run_.unsharp_longest_ms = std::max(run_.unsharp_longest_ms, ms(now - *run_.unsharp_since));
  }
  NamedTextures textures_;
  FarRun& run_;
  std::unique_ptr<client::ui::AppShell> shell_;
};

// Only the open and Close cycles, at one zoom, in a process of their own.
struct CycleRun {
  Cycles cycles;
  std::unique_ptr<NamedTextures> textures;  // outlives the window's handles, as the scenario's does
};

class CyclesOnly final : public platform::gui::ShellApp {
 public:
  CyclesOnly(platform::gui::GuiContext& ctx, CycleRun& run, std::string pdf) : run_(run), pdf_(pdf) {
    run.textures = std::make_unique<NamedTextures>(*ctx.textures);
    ctx.textures = run.textures.get();
    shell_ = bench::window_shell(ctx, std::move(pdf));
    run.cycles.from_open_score();
  }
  void frame(platform::gui::GuiContext& ctx) override {
    shell_->frame(ctx);
    ctx.repaint->request_after(std::chrono::milliseconds(200));
    if (!run_.cycles.done() && run_.cycles.step(shell_->app(), *run_.textures, pdf_, Clock::now()))
      ctx.requests.close = true;
  }
  void save() override { shell_->save(); }
  void fonts_ready() override { shell_->fonts_ready(); }
  bool close_requested() override { return true; }

 private:
  CycleRun& run_;
  std::string pdf_;
  std::unique_ptr<client::ui::AppShell> shell_;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double mib(uint64_t kib) { return double(kib) / 1024; }

// One score in this process: prints the figures as "key value" lines after "figures".
int run_score(const std::string& pdf, int bare_rounds) {
  const std::string dir = fixtures::temp_dir();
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
  std::filesystem::remove_all(dir);
  if (!run.first_page_ms) {
    std::printf("the first page was never painted\n");
    return 1;
  }
  // Bare PDFium at the scale the application opened with (after the window, on a quiet process).
  const float scale = run.first_zoom * 2.f;
  std::vector<double> bare;
  for (int r = 0; r < bare_rounds; ++r) bare.push_back(bare_first_page(pdf, scale));
  std::printf("figures\n");
  std::printf("zoom %.3f\nscale %.3f\nfirst_page_ms %.1f\nbare_ms %.1f\nfirst_frame_ms %.1f\n", run.first_zoom, scale,
              *run.first_page_ms, median(bare), run.first_frame_ms.value_or(0));
  std::printf("rss_3s %.1f\nrss_10s %.1f\nrss_30s %.1f\n", mib(run.rss_at[0]), mib(run.rss_at[1]), mib(run.rss_at[2]));
  for (int p = Loading; p < Done; ++p) {
    const auto& f = run.frames[p];
    std::printf("rss.%d %.1f\npeak.%d %.1f\n", p, mib(run.rss_after[p]), p, mib(run.peak_after[p]));
    std::printf("textures.%d %zu\ngpu.%d %zu\n", p, run.textures_after[p], p, run.gpu_textures_after[p]);
    if (f.empty()) continue;
    const auto over = std::count_if(f.begin(), f.end(), [](double v) { return v > 33.0; });
    std::printf("frames.%d %zu\nmedian.%d %.1f\nmax.%d %.1f\nover.%d %ld\n", p, f.size(), p, median(f), p,
                *std::max_element(f.begin(), f.end()), p, long(over));
    std::printf("unsharp.%d %zu\nunsharp_ms.%d %.0f\n", p, run.unsharp_frames[p], p, run.unsharp_longest_ms[p]);
    std::printf("arrived_ms.%d %.1f\n", p, run.arrived_ms[p].value_or(-1));
  }
  std::printf("peak %.1f\n", mib(peak_kib()));
  std::printf("insertion_ms %.1f\n", run.insertion_ms.value_or(0));
  std::printf("export_ms %.1f\nexport2_ms %.1f\n", run.export_ms[0].value_or(0), run.export_ms[1].value_or(0));
  const auto& home = run.cycles.home_kib;
  std::printf("rss_home_first %.1f\nrss_home_last %.1f\n", mib(home.empty() ? 0 : home.front()),
              mib(run.cycles.done() ? home.back() : 0));
  return 0;
}

// Open and Close cycles at `percent` in this process: the home screen's memory after each Close.
int run_cycles(const std::string& pdf, double percent) {
  CycleRun run;
  run.cycles.percent = percent;
  platform::gui::WindowOptions options;
  options.on_frame = [&](std::chrono::nanoseconds d) { run.cycles.note_frame(ms(d), Clock::now()); };
  if (auto err = platform::gui::run_window(
          options, [&](platform::gui::GuiContext& ctx) { return std::make_unique<CyclesOnly>(ctx, run, pdf); })) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  if (!run.cycles.done()) {
    std::printf("the cycles did not finish\n");
    return 1;
  }
  std::printf("figures\n");
  for (size_t k = 0; k < run.cycles.home_kib.size(); ++k) std::printf("home.%zu %.1f\n", k, mib(run.cycles.home_kib[k]));
  const auto longest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  const auto over = [](const std::vector<double>& v) { return std::count_if(v.begin(), v.end(), [](double x) { return x > 50; }); };
  std::printf("close_max %.1f\nclose_over %ld\nopen_max %.1f\nopen_over %ld\n", longest(run.cycles.close_ms),
              over(run.cycles.close_ms), longest(run.cycles.open_ms), over(run.cycles.open_ms));
  std::printf("launch_zoom_max %.1f\n", longest(run.cycles.launch_zoom_ms));
  return 0;
}

// The far A4 reading in this process: its figures as "key value" lines after "figures".
int run_far(const std::string& pdf) {
  FarRun run;
  platform::gui::WindowOptions options;
  options.on_frame = [&](std::chrono::nanoseconds d) {
    if (run.step == FarRun::Reading) run.frames.push_back(ms(d));
  };
  if (auto err = platform::gui::run_window(
          options, [&](platform::gui::GuiContext& ctx) { return std::make_unique<FarReading>(ctx, run, pdf); })) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  if (run.step != FarRun::Done || run.frames.empty()) {
    std::printf("the far reading did not finish\n");
    return 1;
  }
  std::printf("figures\n");
  std::printf("far_frames %zu\nfar_median %.1f\nfar_max %.1f\nfar_unsharp %zu\nfar_unsharp_ms %.0f\n", run.frames.size(),
              median(run.frames), *std::max_element(run.frames.begin(), run.frames.end()), run.unsharp,
              run.unsharp_longest_ms);
  return 0;
}

using Figures = std::map<std::string, double>;

// Runs this program with `args` in a child process and reads its figures.
std::optional<Figures> figures_of_child(const char* self, const std::string& args) {
  const std::string cmd = std::string("'") + self + "' " + args;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  Figures f;
  bool reading = false;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    if (!reading) {
      if (!std::strcmp(line, "figures\n")) reading = true;
      else std::fputs(line, stdout);
      continue;
    }
    char key[128];
    double v = 0;
    if (std::sscanf(line, "%127s %lf", key, &v) == 2) f[key] = v;
  }
  if (pclose(p) != 0 || !reading) return std::nullopt;
  return f;
}

// One score in a child process: the whole scenario (`--score`) or the far reading (`--far-score`).
std::optional<Figures> score_in_child(const char* self, const std::string& pdf, int bare_rounds,
                                      const char* flag = "--score") {
  return figures_of_child(self, std::string(flag) + " '" + pdf + "' --bare-rounds " + std::to_string(bare_rounds));
}

// Open and Close cycles of each score at each zoom, each in a child process: [score][zoom].
constexpr double kCyclePercents[2] = {300, 131};
using CycleFigures = std::array<std::array<Figures, 2>, 2>;
std::optional<CycleFigures> cycles_in_children(const char* self, const std::string& big, const std::string& one) {
  CycleFigures out;
  const std::string* scores[2] = {&big, &one};
  for (int s = 0; s < 2; ++s)
    for (int z = 0; z < 2; ++z) {
      auto f = figures_of_child(self, "--cycles '" + *scores[s] + "' --percent " +
                                          std::to_string(int(kCyclePercents[z])));
      if (!f) return std::nullopt;
      out[size_t(s)][size_t(z)] = std::move(*f);
    }
  return out;
}

// The home screen's memory after the first Close and after ten more cycles, and the goals.
void report_cycles(const CycleFigures& c, int pages) {
  auto F = [](const Figures& f, const std::string& k) {
    auto it = f.find(k);
    return it == f.end() ? 0.0 : it->second;
  };
  const std::string last = "home." + std::to_string(kCycles);
  std::printf("\nopen and Close, %d cycles, each run alone (home screen, MiB):\n", kCycles);
  std::printf("  %-10s %-6s  first  last  change   each Close\n", "score", "zoom");
  const std::string names[2] = {std::to_string(pages) + " pages", "1 page"};
  for (int s = 0; s < 2; ++s)
    for (int z = 0; z < 2; ++z) {
      const Figures& f = c[size_t(s)][size_t(z)];
      std::printf("  %-10s %3.0f %%  %6.0f %5.0f %+7.0f  ", names[s].c_str(), kCyclePercents[z], F(f, "home.0"),
                  F(f, last), F(f, last) - F(f, "home.0"));
      for (int k = 0; k <= kCycles; ++k) std::printf(" %.0f", F(f, "home." + std::to_string(k)));
      std::printf("\n");
    }
  std::printf("  the frames that close and open the score (goal: each at most 50 ms):\n");
  for (int s = 0; s < 2; ++s)
    for (int z = 0; z < 2; ++z) {
      const Figures& f = c[size_t(s)][size_t(z)];
      std::printf("  %-10s %3.0f %%  Close: longest %.1f ms, %.0f over 50; open: longest %.1f ms, %.0f over 50\n",
                  names[s].c_str(), kCyclePercents[z], F(f, "close_max"), F(f, "close_over"), F(f, "open_max"),
                  F(f, "open_over"));
    }
  // At the first zoom of a process the software renderer compiles one more shader, once.
  std::printf("  the launch's first zoom, before any Close (no goal), longest frame:");
  for (int s = 0; s < 2; ++s)
    for (int z = 0; z < 2; ++z)
      std::printf(" %.1f ms%s", F(c[size_t(s)][size_t(z)], "launch_zoom_max"), s == 1 && z == 1 ? "\n" : ",");
  for (int s = 0; s < 2; ++s) {
    const Figures &high = c[size_t(s)][0], &low = c[size_t(s)][1];
    std::printf("  %s at 300 %%: %+.0f MiB over the first Close (goal: at most 20), %+.0f MiB against 131 %% "
                "(goal: at most 30)\n",
                names[s].c_str(), F(high, last) - F(high, "home.0"), F(high, last) - F(low, last));
  }
}

bool on_path(const char* exe) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  for (size_t b = 0; b <= all.size();) {
    size_t e = all.find(':', b);
    if (e == std::string::npos) e = all.size();
    const std::filesystem::path dir = all.substr(b, e - b);
    if (!dir.empty() && ::access((dir / exe).c_str(), X_OK) == 0) return true;
    b = e + 1;
  }
  return false;
}

// Xournal++ on the file, left idle: its resident memory 3, 10 and 30 s after the start (MiB).
std::optional<std::array<double, 3>> xournal_at_rest(const std::string& pdf, const std::string& home) {
  std::vector<std::string> args = {"xournalpp", pdf};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A home of its own, so it reads and writes no settings of this user.
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "HOME=", 5) && std::strncmp(*e, "XDG_CONFIG_HOME=", 16)) env_s.push_back(*e);
  env_s.push_back("HOME=" + home);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xournalpp", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return std::nullopt;
  std::array<double, 3> at{};
  const auto t0 = Clock::now();
  const int marks[3] = {3, 10, 30};
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_until(t0 + std::chrono::seconds(marks[i]));
    at[i] = mib(status_kib(std::to_string(pid), "VmRSS"));
  }
  ::kill(pid, SIGTERM);
  int st = 0;
  for (int i = 0; i < 50 && ::waitpid(pid, &st, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (::waitpid(pid, &st, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
  }
  if (at[0] == 0) return std::nullopt;
  return at;
}

// The window while exporting and while pages go in: the longest frame, and how long the work took.
void report_long_work(const Figures& f) {
  auto F = [&](const std::string& k) {
    auto it = f.find(k);
    return it == f.end() ? 0.0 : it->second;
  };
  auto P = [](int p) { return std::to_string(p); };
  std::printf("  exporting: the longest frame %.1f ms (goal 50 ms), \"Exported\" after %.0f ms; the second: %.1f ms, "
              "after %.0f ms\n",
              F("max." + P(Exporting)), F("export_ms"), F("max." + P(Exporting2)), F("export2_ms"));
  std::printf("  inserting 2 pages: the longest frame %.1f ms (goal 50 ms), the pages in after %.0f ms\n",
              F("max." + P(Inserting)), F("insertion_ms"));
}

}  // namespace

int main(int argc, char** argv) {
  int pages = 1000, bare_rounds = 5;
  double percent = 300;
  bool cycles_only = false;
  std::string score, far, cycles, scores_to;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--pages")) pages = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--bare-rounds")) bare_rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--score")) score = argv[i + 1];
    if (!std::strcmp(argv[i], "--far-score")) far = argv[i + 1];
    if (!std::strcmp(argv[i], "--cycles")) cycles = argv[i + 1];
    if (!std::strcmp(argv[i], "--percent")) percent = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--scores-to")) scores_to = argv[i + 1];
  }
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--cycles-only")) cycles_only = true;
  if (!score.empty()) return run_score(score, bare_rounds);
  if (!far.empty()) return run_far(far);
  if (!cycles.empty()) return run_cycles(cycles, percent);

  const std::string dir = scores_to.empty() ? fixtures::temp_dir() : scores_to;
  const std::string big = dir + "/score.pdf", one = dir + "/one-page.pdf";
  auto g0 = Clock::now();
  const auto bytes = fixtures::big_score_pdf(pages);
  fixtures::write_file(big, bytes);
  fixtures::write_file(one, fixtures::big_score_pdf(1));
  const std::string a4 = dir + "/score-a4.pdf";
  fixtures::write_file(a4, fixtures::big_score_pdf(1000, 595, 842));
  std::printf("generated %d pages, %.1f MB, in %.0f ms\n", pages, double(bytes.size()) / 1e6, ms(Clock::now() - g0));
  std::fflush(stdout);
  if (!scores_to.empty()) return 0;  // the scores kept there, for one child's run by hand

  if (cycles_only) {
    const auto fc = cycles_in_children(argv[0], big, one);
    std::filesystem::remove_all(dir);
    if (!fc) {
      std::printf("a cycles' run failed\n");
      return 1;
    }
    report_cycles(*fc, pages);
    return 0;
  }
  const auto fb = score_in_child(argv[0], big, bare_rounds);
  const auto f1 = score_in_child(argv[0], one, 1);
  const auto fa = score_in_child(argv[0], a4, 0, "--far-score");
  const auto fc = cycles_in_children(argv[0], big, one);
  if (!fb || !f1 || !fa || !fc) {
    std::printf("a score's run failed\n");
    std::filesystem::remove_all(dir);
    return 1;
  }
  auto F = [](const Figures& f, const std::string& k) {
    auto it = f.find(k);
    return it == f.end() ? 0.0 : it->second;
  };
  auto P = [](const char* key, int p) { return std::string(key) + "." + std::to_string(p); };

  const Figures& b = *fb;
  std::printf("first page at zoom %.3f (scale %.3f): app %.0f ms, bare PDFium %.0f ms (median of %d): %.2fx, +%.0f ms\n",
              F(b, "zoom"), F(b, "scale"), F(b, "first_page_ms"), F(b, "bare_ms"), bare_rounds,
              F(b, "first_page_ms") / std::max(F(b, "bare_ms"), 1e-3), F(b, "first_page_ms") - F(b, "bare_ms"));
  std::printf("the window's first frame came at %.0f ms\n", F(b, "first_frame_ms"));

  std::printf("\nframes on %d pages:\n", pages);
  for (int p = Loading; p < Done; ++p) {
    if (!F(b, P("frames", p))) continue;
    std::printf("  %-16s %5.0f frames, median %5.1f ms, max %6.1f ms, over 33 ms: %.0f", kPhaseNames[p],
                F(b, P("frames", p)), F(b, P("median", p)), F(b, P("max", p)), F(b, P("over", p)));
    if (p == Paging || p == Back) {
      if (F(b, P("arrived_ms", p)) >= 0) std::printf("; the page shown after %.0f ms", F(b, P("arrived_ms", p)));
      else std::printf("; the page not shown after 90 s");
    }
    if (p == Reading || p == Wheel)
      std::printf("; a page in view not sharp in %.0f frames, for %.0f ms at most", F(b, P("unsharp", p)),
                  F(b, P("unsharp_ms", p)));
    std::printf("\n");
  }
  std::printf("  %-16s %5.0f frames, median %5.1f ms, max %6.1f ms; a page in view not sharp in %.0f frames, for %.0f "
              "ms at most\n",
              "A4, pages 900+", F(*fa, "far_frames"), F(*fa, "far_median"), F(*fa, "far_max"), F(*fa, "far_unsharp"),
              F(*fa, "far_unsharp_ms"));

  report_long_work(b);

  std::printf("\nresident memory (MiB)        %5d pages   1 page   above\n", pages);
  auto row = [&](const char* what, double big_v, double one_v) {
    std::printf("  %-26s %9.0f %8.0f %7.0f\n", what, big_v, one_v, big_v - one_v);
  };
  row("at rest, 3 s", F(b, "rss_3s"), F(*f1, "rss_3s"));
  row("at rest, 10 s", F(b, "rss_10s"), F(*f1, "rss_10s"));
  row("at rest, 30 s", F(b, "rss_30s"), F(*f1, "rss_30s"));
  row("after zoom 5", F(b, P("rss", Zooming)), F(*f1, P("rss", Zooming)));
  row("after page 500", F(b, P("rss", Paging)), F(*f1, P("rss", Paging)));
  row("back on page 1", F(b, P("rss", Back)), F(*f1, P("rss", Back)));
  row("peak to there", F(b, P("peak", Back)), F(*f1, P("peak", Back)));
  row("after reading", F(b, P("rss", Wheel)), F(*f1, P("rss", Wheel)));
  row("after export", F(b, P("rss", Exporting)), F(*f1, P("rss", Exporting)));
  row("after a second export", F(b, P("rss", Exporting2)), F(*f1, P("rss", Exporting2)));
  row("after insertion", F(b, P("rss", Inserting)), F(*f1, P("rss", Inserting)));
  row("peak, export and insertion", F(b, P("peak", Inserting)), F(*f1, P("peak", Inserting)));
  row("peak, with the cycles", F(b, "peak"), F(*f1, "peak"));
  row("home, after the first Close", F(b, "rss_home_first"), F(*f1, "rss_home_first"));
  row("home, after ten more", F(b, "rss_home_last"), F(*f1, "rss_home_last"));
  std::printf("  the export: %+.0f MiB, the second: %+.0f MiB (goal: within 50, then nothing)\n",
              F(b, P("rss", Exporting)) - F(b, P("rss", Wheel)), F(b, P("rss", Exporting2)) - F(b, P("rss", Exporting)));
  std::printf("  %d open and Close cycles at 300 %%: %+.0f MiB on %d pages, %+.0f MiB on 1 page (goal: at most 20)\n",
              kCycles, F(b, "rss_home_last") - F(b, "rss_home_first"), pages,
              F(*f1, "rss_home_last") - F(*f1, "rss_home_first"));
  std::printf("  page textures held (GPU textures, tiles counted): at rest %.0f (%.0f), zoom 5 %.0f (%.0f), "
              "page 500 %.0f (%.0f)\n",
              F(b, P("textures", Resting)), F(b, P("gpu", Resting)), F(b, P("textures", Zooming)),
              F(b, P("gpu", Zooming)), F(b, P("textures", Paging)), F(b, P("gpu", Paging)));
  report_cycles(*fc, pages);

  if (on_path("xournalpp")) {
    const std::string home = dir + "/xournal-home";
    std::filesystem::create_directories(home);
    const auto xb = xournal_at_rest(big, home), x1 = xournal_at_rest(one, home);
    std::printf("\nXournal++ at rest (MiB)      %5d pages   1 page   above   (ours above)\n", pages);
    const char* at[3] = {"3 s", "10 s", "30 s"};
    const char* ours[3] = {"rss_3s", "rss_10s", "rss_30s"};
    for (int i = 0; i < 3; ++i)
      if (xb && x1)
        std::printf("  %-26s %9.0f %8.0f %7.0f %9.0f\n", at[i], (*xb)[i], (*x1)[i], (*xb)[i] - (*x1)[i],
                    F(b, ours[i]) - F(*f1, ours[i]));
    if (!xb || !x1) std::printf("  xournalpp did not start\n");
  } else {
    std::printf("\nxournalpp is not installed: no comparison\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
