// Exporting a 1,000-page score on a held disk while whole application frames keep running: the
// window goes on drawing ("Exporting…" over a blocked board), the file written is the one the
// export function writes for the same score and marks, and a close asked for meanwhile waits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/frame_driver.h"
#include "client/actions/update_actions.h"
#include "client/app/status_message.h"
#include "client/export/export_action.h"
#include "client/export/export_pdf.h"
#include "client/ui/export/page_dialogs.h"
#include "platform/dialogs/file_dialogs.h"
#include "shared/sys/atomic_write.h"
#include "tests/app/fixture.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/big_score.h"
#include "tests/page_dialogs/refused_keys.h"
#include "tests/pdf/pdfium_helpers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The file without its trailer's identifier; empty when it has none.
std::string without_file_id(const std::vector<uint8_t>& pdf) {
  std::string s(pdf.begin(), pdf.end());
  const auto at = s.rfind("/ID[");
  const auto end = at == std::string::npos ? at : s.find(']', at);
  if (end == std::string::npos) return {};
  return s.erase(at, end + 1 - at);
}

struct ExportRig {
  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell;
  client::app::PdfViewerApp& app;
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();
  std::filesystem::path dir, score;
  double longest = 0;  // of the frames run by `frame`

  ExportRig(float w, float hgt, int pages)
      : h(w, hgt), shell(harness::sandboxed_shell(h)), app(shell->app()), dir(app.session_folder()),
        score(dir / "score.pdf") {
    app.document.headless = false;  // the command asks a dialog for the target
    app.services().dialogs = dialogs;
    app_test::write_file(score, fixtures::big_score_pdf(pages));
    client::app::open_file_path(app, score);
    app.write_one_step(shared::model::StrokeData{"first", "ana", 0, {{0.2f, 0.2f}, {0.4f, 0.3f}}, {}, 2});
    app.write_one_step(shared::model::StrokeData{"last", "ana", uint16_t(pages - 1), {{0.5f, 0.5f}, {0.6f, 0.7f}}, {}, 3});
  }
  // One frame on a clock that keeps pace with the real one; its own time is measured.
  void frame(const std::function<void()>& before = {}) {
    const auto t0 = Clock::now();
    if (before) before();
    h.frame(*shell, 16ms);
    longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    std::this_thread::sleep_for(10ms);
  }
  std::string status() {
    auto* s = client::app::visible_status(app);
    return s ? s->text : std::string();
  }
};

TEST(ExportFrames, AThousandPagesOnAHeldDiskKeepTheWindowDrawing) {
  ExportRig r(1280, 800, 1000);
  ASSERT_TRUE(r.app.pdf_bytes());
  // A disk that takes its time: the file's write waits until the test lets it go.
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  r.app.exporting.write_file = [released](const std::string& p, std::span<const uint8_t> bytes) {
    (void)released.wait_for(std::chrono::seconds(30));
    return shared::sys::atomic_write(p, bytes);
  };
  for (int i = 0; i < 20; ++i) r.frame();
  r.longest = 0;
  const auto target = r.dir / "annotated.pdf";
  r.dialogs->answer(target);
  r.frame([&] { r.app.commands.export_pdf(r.app); });
  // While the write is held, frames go on: the window draws the progress and takes no edit, and
  // a dropped file is refused with a word.
  bool shown = false, blocked = false;
  auto deadline = Clock::now() + 60s;
  while (!(shown && blocked) && Clock::now() < deadline) {
    r.frame();
    if (!r.h.texts("Exporting\u2026").empty() && !r.h.texts("1000 pages").empty()) shown = true;
    if (client::app::input_blocked(r.app)) blocked = true;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(r.app.exporting.running) << "the export ended inside a frame";
  const auto other = r.dir / "other.pdf";
  app_test::write_file(other, fixtures::big_score_pdf(2));
  r.frame([&] { r.h.ctx().dropped_files.push_back(other.string()); });
  EXPECT_EQ(r.status(), "Wait until the export is written");
  EXPECT_EQ(r.app.current_path, r.score);
  go.set_value();
  deadline = Clock::now() + 60s;
  while (r.status() != "Exported annotated.pdf" && Clock::now() < deadline) r.frame();
  ASSERT_EQ(r.status(), "Exported annotated.pdf");
  std::printf("the longest frame while exporting: %.1f ms\n", r.longest);
  EXPECT_FALSE(client::app::input_blocked(r.app));
  r.frame();
  EXPECT_TRUE(r.h.texts("Exporting\u2026").empty());
  // The file is the one the export writes for the same score and marks (but for the file
  // identifier PDFium makes anew for each save).
  const auto expected = r.dir / "expected.pdf";
  ASSERT_TRUE(client::pdf_export::export_pdf(*r.app.pdf_bytes(), client::sidecar::SidecarState::from_doc(r.app.doc()),
                                             expected, r.app.zoom));
  const auto written = without_file_id(app_test::read_file(target));
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written, without_file_id(app_test::read_file(expected)));
}

// While the worker writes the file, every key it refuses says why, once per press: a held key's
// repeats add nothing. Keys that still work say nothing.
TEST(ExportFrames, RefusedKeysSayWhy) {
  using platform::gui::Key;
  using platform::gui::Mods;
  ExportRig r(800, 600, 10);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  r.app.exporting.write_file = [released](const std::string& p, std::span<const uint8_t> bytes) {
    (void)released.wait_for(std::chrono::seconds(30));
    return shared::sys::atomic_write(p, bytes);
  };
  r.frame();
  r.dialogs->answer(r.dir / "annotated.pdf");
  r.app.commands.export_pdf(r.app);
  r.frame();
  ASSERT_TRUE(r.app.exporting.running);
  const size_t asked = r.dialogs->requests.size();
  refused_keys::check_refused_keys(r.app, r.h, [&] { r.frame(); }, [&] { return r.status(); },
                                   "Wait until the export is written");
  EXPECT_EQ(r.dialogs->requests.size(), asked);  // Ctrl+O and Save As opened nothing
  EXPECT_TRUE(r.app.changed_since_saved());      // Ctrl+S wrote nothing
  // A held key: its first press shows the word, its repeats leave it as it was.
  r.app.status.status.reset();
  r.h.press(Key::Delete);
  r.frame();
  ASSERT_TRUE(r.app.status.status);
  const auto at = r.app.status.status->at;
  for (int i = 0; i < 5; ++i) {
    r.h.ctx().input.key(Key::Delete, true, {}, true);
    r.frame();
  }
  r.h.release(Key::Delete);
  r.frame();
  ASSERT_TRUE(r.app.status.status);
  EXPECT_EQ(r.app.status.status->at, at);
  go.set_value();
  const auto deadline = Clock::now() + 30s;
  while (r.app.exporting.running && Clock::now() < deadline) r.frame();
}

// Closing the window, or Restart Now, while the worker writes the file: the Quit waits, the
// window goes on drawing, and it closes (the restart starts the new version) once the file is whole.
TEST(ExportFrames, CloseWhileItRunsWaitsForIt) {
  for (const bool restart : {false, true}) {
    ExportRig r(800, 600, 10);
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    r.app.exporting.write_file = [released](const std::string& p, std::span<const uint8_t> bytes) {
      (void)released.wait_for(std::chrono::seconds(30));  // until the test lets it go
      return shared::sys::atomic_write(p, bytes);
    };
    std::vector<std::string> started;
    r.app.services().executable_path = "/opt/cantelior/client";
    r.app.services().start_process = [&](const std::string& p) {
      started.push_back(p);
      return true;
    };
    r.frame();
    const auto target = r.dir / "annotated.pdf";
    r.dialogs->answer(target);
    r.app.commands.export_pdf(r.app);
    if (restart) EXPECT_FALSE(client::app::restart_into_new_version(r.app));
    else EXPECT_FALSE(r.shell->close_requested());
    r.frame();
    EXPECT_FALSE(r.h.ctx().requests.close);
    EXPECT_FALSE(r.h.texts("Exporting\u2026").empty());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(started.empty());
    go.set_value();
    const auto deadline = Clock::now() + 30s;
    while (!r.h.ctx().requests.close && Clock::now() < deadline) r.frame();
    EXPECT_TRUE(r.h.ctx().requests.close);
    EXPECT_EQ(r.status(), "Exported annotated.pdf");
    EXPECT_TRUE(r.shell->close_requested());
    EXPECT_EQ(started, restart ? std::vector<std::string>{"/opt/cantelior/client"} : std::vector<std::string>{});
    EXPECT_EQ(fixtures::reopen(app_test::read_file(target)).pages, 10);
    // The marks were saved on the way out.
    EXPECT_FALSE(r.app.changed_since_saved());
  }
}

// A Quit put off for the export says so in the progress window; a failed write ends the wait
// without closing and shows its message, and the next Quit leaves.
TEST(ExportFrames, AQuitPutOffSaysSoAndAFailureEndsTheWait) {
  ExportRig r(800, 600, 10);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  r.app.exporting.write_file = [released](const std::string&, std::span<const uint8_t>) {
    (void)released.wait_for(std::chrono::seconds(30));
    return shared::Status<std::string>(shared::unexpected(std::string("No space left on device")));
  };
  r.frame();
  const auto target = r.dir / "annotated.pdf";
  r.dialogs->answer(target);
  r.app.commands.export_pdf(r.app);
  r.frame();
  EXPECT_FALSE(r.h.texts("Exporting\u2026").empty());
  EXPECT_TRUE(r.h.texts(client::ui::kQuitWhenDone).empty()) << "no Quit asked yet";
  EXPECT_FALSE(r.shell->close_requested());
  r.frame();
  EXPECT_FALSE(r.h.texts(client::ui::kQuitWhenDone).empty());
  go.set_value();
  const auto deadline = Clock::now() + 30s;
  while (r.app.exporting.running && Clock::now() < deadline) r.frame();
  for (int i = 0; i < 3; ++i) r.frame();
  EXPECT_FALSE(r.h.ctx().requests.close);
  EXPECT_TRUE(client::app::failure_showing(r.app));
  EXPECT_NE(r.status().find("No space left on device"), std::string::npos) << r.status();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(r.shell->close_requested());
}

}  // namespace
