// The Export command as the menu runs it: a failure reaches the relay as a crash report and
// shows in the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "client/actions/command_hooks.h"
#include "client/app/pdf_viewer_app.h"
#include "client/export/export_action.h"
#include "platform/dialogs/file_dialogs.h"
#include "tests/net/relay_peer.h"

namespace {

// The server address is set before the app is built, so the export's failure report goes to the
// relay of this test.
TEST(ExportCommand, AFailureIsReportedToTheRelayAndShown) {
  net_test::RelayPeer relay;
  ::setenv("CRDT_SERVER_URL", relay.url().c_str(), 1);
  auto app = client::app::PdfViewerApp::new_sandboxed();
  client::app::install_landed_command_hooks(*app);
  auto dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();
  app->services().dialogs = dialogs;
  const auto dir = std::filesystem::temp_directory_path() / ("export-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  dialogs->answer(dir / "out.pdf");
  // Four bytes without a PDF header: PDFium refuses to open them, and that is the failure the test
  // needs.
  app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'n', 'o', 'p', 'e'});
  app->commands.export_pdf(*app);
  client::pdf_export::wait_for_export(*app);
  // The report is fetched first and checked after unsetenv, so a failed ASSERT does not leave the
  // variable set for later tests in this process.
  auto got = relay.wait_recv("CrashReport");
  ::unsetenv("CRDT_SERVER_URL");
  ASSERT_TRUE(got);
  // rfind from position 0 can match only at the start, so this checks a prefix and leaves PDFium's
  // own wording free.
  EXPECT_EQ(std::string((*got)["backtrace"]).rfind("Export PDF Error: PDFium could not open", 0), 0u) << (*got)["backtrace"];
  ASSERT_TRUE(app->status.status);
  EXPECT_TRUE(app->status.status->failure);
  EXPECT_EQ(app->status.status->text.rfind("Could not export the PDF: PDFium could not open", 0), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
