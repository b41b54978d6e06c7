// The Export to PDF command on a sandboxed application object with scripted dialogs.
#include <gtest/gtest.h>

#include <sstream>

#include "../pdf/fixtures.h"
#include "client/app/status_message.h"
#include "client/export/export_action.h"
#include "helpers.h"

namespace {

using namespace export_test;
namespace pe = client::pdf_export;

// One test's surroundings: a sandboxed application plus a separate sink for each way the export
// can report, so a test can check both where a message went and where it did not. The temporary
// folder goes with the rig, so files must be read back before it is destroyed.
struct Rig {
  std::unique_ptr<client::app::PdfViewerApp> app = client::app::PdfViewerApp::new_sandboxed();
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();
  std::ostringstream out, err;
  std::vector<std::string> crashes, notices, failures;
  std::string dir = fixtures::temp_dir();

  // The application and the rig share one dialogs object, so a test can queue answers before the
  // run and read the requests after it.
  Rig() { app->services().dialogs = dialogs; }
  ~Rig() { std::filesystem::remove_all(dir); }
  // Runs the command and waits for the export to end, so callers can check files and sinks at
  // once. The hooks refer to the rig's own members, which must outlive the export.
  void run() {
    pe::ExportActionHooks h;
    h.report_crash = [&](const std::string& t) { crashes.push_back(t); };
    h.notice = [&](const std::string& t) { notices.push_back(t); };
    h.failure_notice = [&](const std::string& t) { failures.push_back(t); };
    h.out = &out;
    h.err = &err;
    h.options.fonts = test_fonts();
    pe::export_pdf_action(*app, h);
    pe::wait_for_export(*app);
  }
  // Puts the bytes straight into the document without parsing them, so they need not be a PDF.
  // current_path is left alone; tests that need one set it themselves.
  void open(std::vector<uint8_t> pdf) {
    app->document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(std::move(pdf));
  }
};

TEST(ExportAction, WritesTheLiveDocumentsMarks) {
  Rig r;
  r.open(fixtures::make_pdf(std::vector<fixtures::FixturePage>(2)));
  // The page index counts from zero: 1 is the second page, so page 0 must come back empty.
  shared::model::StrokeData s{"s", "me", 1, {{0.1f, 0.1f}, {0.2f, 0.2f}}, {1, 2, 3, 255}, 4};
  r.app->write_one_step(s);
  shared::model::CommentData c{"c", "me", 1, {0.5f, 0.5f}, "hidden", {}, std::nullopt};
  r.app->write_one_step(c);
  // A width that followed the zoom would not read back as the stored 4.
  r.app->zoom = 2;
  const std::string target = r.dir + "/marked";  // no extension is added
  r.dialogs->answer(target);
  r.run();
  ASSERT_EQ(r.dialogs->requests.size(), 1u);
  EXPECT_EQ(r.dialogs->requests[0].kind, platform::dialogs::DialogRequest::Kind::Save);
  EXPECT_EQ(r.dialogs->requests[0].filters, (std::vector<platform::dialogs::FileFilter>{{"PDF", {"pdf"}}}));
  // No current_path is set here, so there is no score name to build a suggestion from.
  EXPECT_EQ(r.dialogs->requests[0].default_name, std::nullopt);
  EXPECT_EQ(r.out.str(), "Export PDF successful to: \"" + target + "\"\n");
  EXPECT_EQ(r.err.str(), "");
  EXPECT_TRUE(r.crashes.empty());
  // The notice carries the bare file name, while standard output gives the full path.
  EXPECT_EQ(r.notices, std::vector<std::string>{"Exported marked"});
  EXPECT_TRUE(r.failures.empty());
  auto w = walk(fixtures::read_file(target));
  ASSERT_EQ(w.pages.size(), 2u);
  EXPECT_TRUE(w.pages[0].empty());
  ASSERT_EQ(w.pages[1].size(), 1u);  // the stroke; the comment is never drawn
  EXPECT_NEAR(w.pages[1][0].stroke_width, 4, 1e-4);  // the stored thickness, whatever the zoom
}

TEST(ExportAction, FailureGoesToTheCrashPathAndStandardError) {
  Rig r;
  r.open({'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'});
  r.dialogs->answer(r.dir + "/out.pdf");
  r.run();
  ASSERT_EQ(r.crashes.size(), 1u);
  // rfind with position 0 matches at the start only, so this is a prefix test and the rest of the
  // message may vary.
  EXPECT_EQ(r.crashes[0].rfind("Export PDF Error: PDFium could not open the document", 0), 0u) << r.crashes[0];
  EXPECT_EQ(r.err.str().rfind("Failed to export PDF: PDFium could not open", 0), 0u);
  EXPECT_EQ(r.out.str(), "");
  EXPECT_FALSE(std::filesystem::exists(r.dir + "/out.pdf"));
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].rfind("Could not export the PDF: PDFium could not open the document", 0), 0u) << r.failures[0];
  EXPECT_TRUE(r.notices.empty());
}

// A folder that cannot be written: the reason shows; the dialog started at the score.
TEST(ExportAction, AnUnwritableFolderShowsWhy) {
  Rig r;
  r.open(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)));
  r.app->current_path = r.dir + "/scores/song.pdf";
  // The folder "missing" is never created, so the write fails. "scores" does not exist either: the
  // suggested name comes from the path text alone.
  r.dialogs->answer(r.dir + "/missing/out.pdf");
  r.run();
  ASSERT_EQ(r.dialogs->requests.size(), 1u);
  EXPECT_EQ(r.dialogs->requests[0].default_name, r.dir + "/scores/song (annotated).pdf");
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_NE(r.failures[0].find("No such file or directory"), std::string::npos) << r.failures[0];
  // A failed write also reaches the crash path, unlike a refused target, which leaves crashes
  // empty in the tests below.
  EXPECT_EQ(r.crashes.size(), 1u);
}

// The open PDF is never the target, however the chosen path names it: the score stays as it was,
// and the window says why.
TEST(ExportAction, NeverOntoTheOpenPdf) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    const char* open;    // the open PDF's path, in the folder
    const char* target;  // the chosen path ("./…" from the folder)
  } cases[] = {
      {"its own path", "song.pdf", "song.pdf"},
      {"a symbolic link to it", "song.pdf", "link.pdf"},
      {"opened through a link, chosen by its file", "link.pdf", "song.pdf"},
      {"a ./ path", "song.pdf", "./song.pdf"},
      {"a hard link", "song.pdf", "hard.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.open(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)));
    // A copy of the bytes taken before the export, to compare with the file afterwards.
    const auto score = *r.app->document.pages.pdf_data;
    fixtures::write_file(r.dir + "/song.pdf", score);
    // A relative link target resolves against the link's own folder, not the working directory.
    fs::create_symlink("song.pdf", r.dir + "/link.pdf");
    // A hard link is a second name for the same file with no link to follow, so comparing resolved
    // paths cannot reveal it.
    fs::create_hard_link(r.dir + "/song.pdf", r.dir + "/hard.pdf");
    r.app->current_path = r.dir + "/" + c.open;
    shared::model::StrokeData s{"s", "me", 0, {{0.1f, 0.1f}, {0.2f, 0.2f}}, {1, 2, 3, 255}, 4};
    r.app->write_one_step(s);
    // "./song.pdf" only names the score from inside its folder. The working directory belongs to
    // the whole process, so it is put back once run() has waited for the export, and before the
    // rig deletes the folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(r.dir);
    r.dialogs->answer(std::string(c.target).starts_with("./") ? c.target : r.dir + "/" + c.target);
    r.run();
    fs::current_path(cwd);
    EXPECT_EQ(fixtures::read_file(r.dir + "/song.pdf"), score);
    // Replacing the link with a regular file would leave song.pdf intact, so the link is checked
    // as well.
    EXPECT_TRUE(fs::is_symlink(r.dir + "/link.pdf"));
    EXPECT_EQ(r.failures, std::vector<std::string>{"Could not export the PDF: the chosen file is the open PDF"});
    EXPECT_EQ(r.err.str(), "Failed to export PDF: the chosen file is the open PDF\n");
    EXPECT_EQ(r.out.str(), "");
    EXPECT_TRUE(r.crashes.empty());
    EXPECT_TRUE(r.notices.empty());
    // The dialog offered another name beside the score.
    ASSERT_EQ(r.dialogs->requests.size(), 1u);
    // The suggestion uses the name the score was opened by, without following links: link.pdf
    // gives "link (annotated).pdf".
    EXPECT_EQ(r.dialogs->requests[0].default_name,
              r.dir + "/" + fs::path(c.open).stem().native() + " (annotated).pdf");
  }
  // Through the Export command itself: the refusal is the window's status message.
  Rig r;
  r.open(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)));
  const auto score = *r.app->document.pages.pdf_data;
  fixtures::write_file(r.dir + "/song.pdf", score);
  fs::create_symlink(r.dir + "/song.pdf", r.dir + "/link.pdf");
  r.app->current_path = r.dir + "/song.pdf";
  r.dialogs->answer(r.dir + "/link.pdf");
  // No hooks and no wait here: the refusal must already be visible when the command returns.
  r.app->commands.export_pdf(*r.app);
  EXPECT_EQ(fixtures::read_file(r.dir + "/song.pdf"), score);
  const auto* status = client::app::visible_status(*r.app);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "Could not export the PDF: the chosen file is the open PDF");
  EXPECT_TRUE(status->failure);
}

// Nor onto marks: the open score's annotation file (however it is named) or any other .vemu.
// Each stays byte for byte as it was, and no file appears.
TEST(ExportAction, NeverOntoAnAnnotationFile) {
  namespace fs = std::filesystem;
  const std::string own = "Could not export the PDF: the chosen file is the open score's annotation file";
  const std::string other = "Could not export the PDF: the chosen file is an annotation file (.vemu)";
  // The failure members are references to own and other, which must be declared first and outlive
  // the table.
  const struct {
    const char* name;
    const char* target;
    const std::string& failure;
  } cases[] = {
      {"the score's own, by name", "sesto-full.vemu", own},
      {"the score's own, through a link", "link.pdf", own},
      {"the score's own, through a hard link", "hard.pdf", own},
      {"another score's, by name", "tito.vemu", other},
      {"another score's, through a link", "tito-link.pdf", other},
      {"a new one, in capitals", "NEW.VEMU", other},
  };
  // The two contents differ, so one annotation file written over the other would show.
  const std::vector<uint8_t> marks = {'V', 'E', 'M', 'U', 1, 2, 3}, others = {'V', 'E', 'M', 'U', 9};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.open(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)));
    fixtures::write_file(r.dir + "/sesto-full.pdf", *r.app->document.pages.pdf_data);
    fixtures::write_file(r.dir + "/sesto-full.vemu", marks);
    fixtures::write_file(r.dir + "/tito.vemu", others);
    // The links end in .pdf, so the chosen name's extension alone cannot give them away; the file
    // behind it has to be looked at.
    fs::create_symlink("sesto-full.vemu", r.dir + "/link.pdf");
    fs::create_hard_link(r.dir + "/sesto-full.vemu", r.dir + "/hard.pdf");
    fs::create_symlink(r.dir + "/tito.vemu", r.dir + "/tito-link.pdf");
    r.app->current_path = r.dir + "/sesto-full.pdf";
    r.dialogs->answer(r.dir + "/" + c.target);
    r.run();
    EXPECT_EQ(fixtures::read_file(r.dir + "/sesto-full.vemu"), marks);
    EXPECT_EQ(fixtures::read_file(r.dir + "/tito.vemu"), others);
    EXPECT_TRUE(fs::is_symlink(r.dir + "/link.pdf"));
    EXPECT_TRUE(fs::is_symlink(r.dir + "/tito-link.pdf"));
    // This target does not exist beforehand, so its refusal rests on the extension, whatever its
    // case.
    EXPECT_FALSE(fs::exists(r.dir + "/NEW.VEMU"));
    EXPECT_EQ(r.failures, std::vector<std::string>{c.failure});
    // Both messages share one reason: the window's prefix is cut off and the standard error prefix
    // put in its place.
    EXPECT_EQ(r.err.str(), "Failed to export PDF: " + c.failure.substr(std::string("Could not export the PDF: ").size()) + "\n");
    EXPECT_EQ(r.out.str(), "");
    EXPECT_TRUE(r.crashes.empty());
    EXPECT_TRUE(r.notices.empty());
  }
}

TEST(ExportAction, HeadlessCancelledOrNothingOpen) {
  {
    Rig r;  // no PDF open: the dialog shows, then nothing happens
    r.dialogs->answer(r.dir + "/out.pdf");
    r.run();
    EXPECT_EQ(r.dialogs->requests.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(r.dir + "/out.pdf"));
    EXPECT_EQ(r.out.str() + r.err.str(), "");
  }
  {
    Rig r;
    r.open(fixtures::make_pdf(std::vector<fixtures::FixturePage>(1)));
    // No answer was queued, which the scripted dialogs treat as a cancel.
    r.run();  // cancelled
    EXPECT_EQ(r.out.str() + r.err.str(), "");
    r.app->document.headless = true;
    // An answer is waiting, so a dialog opened by mistake would lead to a written file. The one
    // request counted below is from the cancelled run.
    r.dialogs->answer(r.dir + "/out.pdf");
    r.run();
    EXPECT_EQ(r.dialogs->requests.size(), 1u);  // no second dialog while headless
    EXPECT_FALSE(std::filesystem::exists(r.dir + "/out.pdf"));
  }
}

}  // namespace
