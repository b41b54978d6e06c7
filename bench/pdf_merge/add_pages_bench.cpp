// The add-pages dialog over a long source in the real window: the generated 1,000-page score is
// open and at rest, then the dialog opens with the same file as its source. Resident memory with
// the score alone, with the dialog open, after scrolling its strip to the far end and back, and
// after closing it; the preview images held at each step.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" add_pages_bench [--pages N]
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "client/app/pdf_viewer_app.h"
#include "client/pdf_merge/insertion.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "platform/dialogs/file_dialogs.h"
#include "platform/gui/glfw/window.h"
#include "bench/common/window_bench.h"
#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

uint64_t status_kib(const char* field) { return bench::status_kib("self", field); }
double mib(uint64_t kib) { return double(kib) / 1024; }

// The window's textures, counting those made as preview images (not placeholders) and their bytes.
class CountedTextures final : public bench::ForwardingTextures {
 public:
  using ForwardingTextures::ForwardingTextures;
  // Only uploads that gave an id are counted, at four bytes a pixel: 100 x 140 makes 56,000. The
  // width is widened first, so the product is computed in 64 bits.
  platform::gui::TextureId upload(const std::string& name, uint32_t w, uint32_t h, std::span<const uint8_t> px) override {
    const auto id = inner_.upload(name, w, h, px);
    if (id && name.starts_with("merge_preview_") && !name.ends_with("_ph")) previews[id] = uint64_t(w) * h * 4;
    return id;
  }
  // Erasing an id that was never recorded does nothing, so every release can come through here,
  // preview or not.
  void release(platform::gui::TextureId id) override {
    previews.erase(id);
    inner_.release(id);
  }
  uint64_t preview_bytes() const {
    uint64_t n = 0;
    for (const auto& [id, b] : previews) n += b;
    return n;
  }
  std::unordered_map<platform::gui::TextureId, uint64_t> previews;  // id → bytes
};

// The steps serve both as the scenario's state and as indexes into the arrays of Figures. kSteps
// is the array size and, as a state, means finished. The names below must keep the same order.
enum Step { Resting, Open, Scrolling, Closed, kSteps };
const char* kStepNames[kSteps] = {"score at rest", "dialog open", "strip scrolled", "dialog closed"};

// Belongs to main and is filled by the scenario, so the figures are still there once the window
// and the scenario are gone.
struct Figures {
  uint64_t rss[kSteps] = {}, peak[kSteps] = {};
  size_t previews[kSteps] = {};
  uint64_t preview_bytes[kSteps] = {};
  size_t most_previews = 0;
  uint64_t most_preview_bytes = 0;
  size_t source_pages = 0;
  bool painted = false;
};

// A state machine advanced once per window frame: the shell draws first, then the current step
// looks at the result and either waits, feeds input or records its figures and moves on.
class Scenario final : public platform::gui::ShellApp {
 public:
  Scenario(platform::gui::GuiContext& ctx, Figures& out, std::string pdf)
      : textures_(*ctx.textures), out_(out), pdf_(std::move(pdf)) {
    // The counter wraps the real textures before the shell is made, so the shell's uploads go
    // through it from the start.
    ctx.textures = &textures_;
    shell_ = bench::window_shell(ctx, pdf_);
  }

  void frame(platform::gui::GuiContext& ctx) override {
    shell_->frame(ctx);
    auto& app = shell_->app();
    const auto now = Clock::now();
    ctx.repaint->request_after(100ms);  // the scenario goes on without input
    // Updated every frame, because the highest count may fall between two steps and the recorded
    // figures would miss it.
    out_.most_previews = std::max(out_.most_previews, textures_.previews.size());
    out_.most_preview_bytes = std::max(out_.most_preview_bytes, textures_.preview_bytes());
    // VmRSS is the memory resident now, while VmHWM is the highest it has been since the process
    // began. The peak column therefore never falls from one step to the next.
    auto note = [&](Step s) {
      out_.rss[s] = status_kib("VmRSS");
      out_.peak[s] = status_kib("VmHWM");
      out_.previews[s] = textures_.previews.size();
      out_.preview_bytes[s] = textures_.preview_bytes();
    };
    const auto since = now - step_started_;
    switch (step_) {
      case Resting:
        // Nothing is measured until the score has a page texture. The painted flag lets main tell
        // a run that got this far from one that showed nothing.
        if (!app.document.pages.page_textures.empty() && !started_) {
          started_ = true;
          step_started_ = now;
          out_.painted = true;
        }
        if (started_ && since > 10s) {
          note(Resting);
          client::pdf_merge::open_merge_source(app, pdf_);
          next(Open, now);
        }
        break;
      case Open:
        // Read again on each frame of this step, so a count that is filled in only after the
        // dialog opens still ends up in the figures.
        out_.source_pages = app.document.pages.merge_page_count;
        if (since > 10s) {
          note(Open);
          next(Scrolling, now);
        }
        break;
      case Scrolling:
        // Eight notches a second with Shift over the strip: to the far end, then back to the start.
        if (ImGuiWindow* strip = strip_window()) {
          const ImVec2 c(strip->Pos.x + strip->Size.x / 2, strip->Pos.y + strip->Size.y / 2);
          ctx.input.pointer_move(c.x, c.y);
          // Notch n is due n x 125 ms into the step. A frame sends at most one, so after a slow
          // frame the missed notches follow one per frame.
          if (since > 125ms * (notches_ + 1)) {
            // A strip that has no range yet has both scroll and maximum at 0, which would pass for
            // its far end; hence the second condition.
            const bool back = strip->Scroll.x >= strip->ScrollMax.x && strip->ScrollMax.x > 0;
            if (back) going_back_ = true;
            // Back at the start, the moment is stored once and later frames leave it alone. No
            // more notches are sent from then on.
            if (going_back_ && strip->Scroll.x <= 0) {
              if (!settle_) settle_ = now;
            } else {
              ctx.input.scroll(0, (going_back_ ? 1.f : -1.f) * 100 * platform::gui::kPointsPerNotch, {.shift = true});
            }
            ++notches_;
          }
        }
        // Five seconds of rest after the return, so the figures show what is still held and not
        // the scrolling itself.
        if (settle_ && now - *settle_ > 5s) {
          note(Scrolling);
          press_escape(ctx);
          next(Closed, now);
        }
        // 120 s leave time for about 960 notches. After that the step records what it has and
        // closes the dialog, so the run goes on instead of scrolling forever.
        if (since > 120s) {
          std::fprintf(stderr, "the strip did not scroll to its end and back\n");
          note(Scrolling);
          press_escape(ctx);
          next(Closed, now);
        }
        break;
      case Closed:
        // The dialog must really be closed, not just asked to. Moving on to kSteps keeps the
        // figures from being written again while the window shuts down.
        if (since > 5s && !app.document.add_pages_open) {
          note(Closed);
          ctx.requests.close = true;
          step_ = kSteps;
        }
        break;
      default:
        break;
    }
  }
  void save() override { shell_->save(); }
  void fonts_ready() override { shell_->fonts_ready(); }
  bool close_requested() override { return true; }  // nothing to keep: a generated score

 private:
  // Called after the shell has drawn the current frame, so the dialog can react in the next frame
  // at the earliest.
  static void press_escape(platform::gui::GuiContext& ctx) {
    ctx.input.key(platform::gui::Key::Escape, true, {});
    ctx.input.key(platform::gui::Key::Escape, false, {});
  }
  void next(Step s, Clock::time_point now) {
    step_ = s;
    step_started_ = now;
  }
  // ImGui derives the window's id from the part after ###, so the visible title may change but
  // that part may not. The strip is taken to be the child window begun last; another child added
  // after it in the dialog would be scrolled instead. Gives null while there is no dialog or it
  // has no children.
  static ImGuiWindow* strip_window() {
    ImGuiWindow* dialog = ImGui::FindWindowByName("Add Pages###merge_modal");
    if (!dialog || dialog->DC.ChildWindows.empty()) return nullptr;
    return dialog->DC.ChildWindows.back();
  }
  // Declared before the shell and so destroyed after it: the shell can still release textures
  // while it is being torn down.
  CountedTextures textures_;
  Figures& out_;
  std::string pdf_;
  std::unique_ptr<client::ui::AppShell> shell_;
  Step step_ = Resting;
  bool started_ = false, going_back_ = false;
  int notches_ = 0;
  std::optional<Clock::time_point> settle_;
  Clock::time_point step_started_ = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
  int pages = 1000;
  // Arguments are read in pairs of name and value. If --pages is given twice the last one counts,
  // and a name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2)
    if (!std::strcmp(argv[i], "--pages")) pages = std::atoi(argv[i + 1]);
  const std::string dir = fixtures::temp_dir();
  const std::string pdf = dir + "/score.pdf";
  fixtures::write_file(pdf, fixtures::big_score_pdf(pages));
  Figures f;
  platform::gui::WindowOptions options;
  options.width = 1280;
  options.height = 800;
  // The window runs inside this call, so the callback may hold the figures and the path by
  // reference.
  const auto err = platform::gui::run_window(
      options, [&](platform::gui::GuiContext& ctx) { return std::make_unique<Scenario>(ctx, f, pdf); });
  // Removed before the results are checked, so the early returns below don't leave the generated
  // score behind.
  std::filesystem::remove_all(dir);
  if (err) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  // A zero resident size for the last step means it was never recorded, for instance because the
  // window was closed early.
  if (!f.painted || !f.rss[Closed]) {
    std::printf("the scenario did not finish\n");
    return 1;
  }
  std::printf("a %d-page score, the add-pages dialog over the same file (%zu source pages), window 1280 x 800\n",
              pages, f.source_pages);
  std::printf("\n  %-16s %10s %10s %10s %10s %12s\n", "", "RSS MiB", "above", "peak MiB", "previews", "preview MiB");
  // The "above" column is the difference from the score at rest, so the first row shows +0.
  for (int s = 0; s < kSteps; ++s)
    std::printf("  %-16s %10.0f %+10.0f %10.0f %10zu %12.1f\n", kStepNames[s], mib(f.rss[s]),
                mib(f.rss[s]) - mib(f.rss[Resting]), mib(f.peak[s]), f.previews[s],
                double(f.preview_bytes[s]) / (1 << 20));
  std::printf("  most preview images held at once: %zu (%.1f MiB)\n", f.most_previews,
              double(f.most_preview_bytes) / (1 << 20));
  return 0;
}
