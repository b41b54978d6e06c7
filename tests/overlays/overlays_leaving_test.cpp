// Every way out of a document and every save keeps what an open in-page editor holds: the mark
// is in the annotation file read back afterwards.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client/actions/documents.h"
#include "client/actions/editor_commits.h"
#include "client/actions/toolbar_ops.h"
#include "client/export/export_action.h"
#include "client/sidecar/sidecar_file.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"
#include "platform/dialogs/file_dialogs.h"
#include "rig.h"
#include "shared/pdf/blank_pdf.h"
#include "tests/export/walk.h"

namespace overlays_test {
namespace {

namespace fs = std::filesystem;
namespace sc = client::sidecar;

// Each way out has its own case in the switch of the first test; a new one needs that case and an
// entry in the `ways` table there.
enum class Way { Save, SaveAs, Quit, Open, Drop, Close };
enum class Editor { Fretboard, ViolinFingerboard, PianoKeyboard, Text, Comment, CommentEdit };

// The page is blank, so anything the export test later finds drawn on it comes from the editor's
// mark.
void write_pdf(const fs::path& p) {
  shared::pdf::BlankPdfRequest req;
  req.page_count = 1;
  const auto bytes = shared::pdf::generate_blank_pdf(req).value();
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The real frame with a PDF opened from a folder of its own and scripted dialogs.
struct FileRig : Rig {
  // Holds the PDFs and the annotation files written next to them.
  fs::path dir;
  std::shared_ptr<platform::dialogs::ScriptedDialogs> dialogs = std::make_shared<platform::dialogs::ScriptedDialogs>();

  // A constructor cannot use ASSERT, so a load that never finishes shows up as empty `page_rects`,
  // and each test checks for that right after building the rig.
  explicit FileRig(const std::string& name) : Rig(0) {
    // The process id and the name keep test processes running side by side, and the cases within
    // one run, out of each other's folders.
    dir = fs::temp_directory_path() / ("cantelior-leaving-" + std::to_string(::getpid()) + "-" + name);
    // A folder left by an earlier run under the same process id could hold an annotation file that
    // the checks would take for a new one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_pdf(dir / "song.pdf");
    write_pdf(dir / "other.pdf");
    app().document.headless = false;
    app().services().dialogs = dialogs;
    client::app::open_file_path(app(), dir / "song.pdf");
    // Gives up after 6000 rounds of at least 5 ms, so after 30 seconds or more; the frames in
    // between let the app take in the loaded pages.
    for (int i = 0; i < 6000 && app().document.page_rects.empty(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Runs before the base Rig is destroyed, so files have to be read while the rig is still in
  // scope.
  ~FileRig() { fs::remove_all(dir); }
};

// Opens `e` on page 0 with something in it; the id or text to look for afterwards.
std::string open_editor(FileRig& r, Editor e) {
  auto& a = r.app();
  const ImRect pg = r.page(0);
  switch (e) {
    case Editor::Fretboard:
      client::app::open_fretboard_editor(a, 0, {0.2f, 0.2f});
      r.m().fretboard_editor->diagram.open_mute[0] = 1;
      r.frames(2);
      return r.m().fretboard_editor->diagram.id;
    case Editor::ViolinFingerboard: {
      // Placed 100 units in from the page's top left corner, with the page's own corners passed as
      // the bounds.
      client::app::open_violin_fingerboard_editor(a, {pg.Min.x + 100, pg.Min.y + 100},
                                                  {{pg.Min.x, pg.Min.y}, {pg.Max.x, pg.Max.y}}, 1.0f, 0);
      auto& ed = *client::app::strings(a).fingerboard_editor;
      client::app::tap(ed, shared::violin::DotCell{1, 1});
      r.frames(2);
      return ed.data.id;
    }
    case Editor::PianoKeyboard: {
      // The keyboard is placed before its editor opens, so finding its id would not prove that the
      // edit was kept. The change to 3 octaves is made in the editor's data alone, and `in_file`
      // looks for it.
      const std::string id = client::tools::piano_keyboard::place_keyboard_from_dial(a, 0, 0.1f, 0.1f, 0, 0, 800, 1000);
      client::tools::piano_keyboard::edit_piano_keyboard(a, id);
      r.m().keyboard_editor->data.octaves = 3;
      r.frames(2);
      return id;
    }
    case Editor::Text:
      // The tool has to be current for a frame before the click, and the click needs a frame to
      // open the editor before the text is typed.
      a.current_tool = ToolType::Text;
      r.frames(1);
      r.click(r.at(0, 0.3f, 0.3f));
      r.frame();
      r.h.type("kept text");
      r.frames(2);
      // No id is at hand for a mark still being typed, so the text itself is what gets looked up.
      return "kept text";
    case Editor::Comment:
      a.current_tool = ToolType::Comment;
      r.frames(1);
      r.click(r.at(0, 0.3f, 0.3f));
      r.frame();
      r.h.type("kept comment");
      r.frames(2);
      return "kept comment";
    case Editor::CommentEdit: {
      shared::model::CommentData c{"c1", "ana", 0, {0.5f, 0.6f}, "old", {0, 0, 0, 255}, 5};
      // The old comment goes into both the sidecar state and the document's record, so the edit
      // starts from a comment that exists in each.
      a.sidecar().comments[c.id] = c;
      client::app::write_record(a, "comments_map", c);
      // Opens the editor by setting its state directly, starting from the stored text. The buffer
      // changes only after some frames, so "old" in the result means the edit was lost.
      a.tools.page.editing_comment_id = "c1";
      a.tools.page.comment_buffer = "old";
      r.frames(3);
      a.tools.page.comment_buffer = "kept edit";  // as typed
      r.frames(2);
      return "kept edit";
    }
  }
  return {};
}

// Diagrams, fingerboards and keyboards are looked up by id, texts and comments by comparing every
// entry's text with `want`.
bool in_file(const sc::SidecarState& s, Editor e, const std::string& want) {
  switch (e) {
    case Editor::Fretboard: return s.fretboard_diagrams.contains(want);
    case Editor::ViolinFingerboard: return s.violin_fingerboards.contains(want);
    // `contains` comes first because `at` throws on a missing id.
    case Editor::PianoKeyboard: return s.piano_keyboards.contains(want) && s.piano_keyboards.at(want).octaves == 3;
    case Editor::Text:
      for (const auto& [id, t] : s.texts)
        if (t.text == want) return true;
      return false;
    case Editor::Comment:
    case Editor::CommentEdit:
      for (const auto& [id, c] : s.comments)
        if (c.text == want) return true;
      return false;
  }
  return false;
}

// Runs 6 ways times 6 editors, 36 cases, each with a fresh rig and folder so that no case sees
// another's files.
TEST(LeavingWithAnEditorOpen, TheMarkIsInTheFileEveryWayOut) {
  const std::pair<Way, const char*> ways[] = {{Way::Save, "save"}, {Way::SaveAs, "save as"}, {Way::Quit, "quit"},
                                              {Way::Open, "open"}, {Way::Drop, "drop"},       {Way::Close, "close"}};
  const std::pair<Editor, const char*> editors[] = {
      {Editor::Fretboard, "fretboard"}, {Editor::ViolinFingerboard, "violin fingerboard"},
      {Editor::PianoKeyboard, "piano keyboard"}, {Editor::Text, "text"}, {Editor::Comment, "comment"},
      {Editor::CommentEdit, "comment edit"}};
  for (const auto& [way, way_name] : ways) {
    for (const auto& [editor, editor_name] : editors) {
      SCOPED_TRACE(std::string(way_name) + " with the " + editor_name + " editor open");
      FileRig r(std::string(way_name) + "-" + editor_name);
      ASSERT_FALSE(r.app().document.page_rects.empty());
      const std::string want = open_editor(r, editor);
      // The annotation file sits beside the PDF under the same stem. For Open and Drop it is still
      // this one, since the mark belongs to the document being left, not to other.pdf.
      fs::path file = r.dir / "song.vemu";
      switch (way) {
        case Way::Save: r.key(Key::S, {.ctrl = true}); break;
        case Way::SaveAs:
          file = r.dir / "chosen.vemu";
          // The answer has to be waiting before the shortcut brings up the dialog.
          r.dialogs->answer(file);
          r.key(Key::S, {.ctrl = true, .shift = true});
          break;
        case Way::Quit: EXPECT_TRUE(r.shell->close_requested()); break;
        case Way::Open:
          r.dialogs->answer(r.dir / "other.pdf");
          r.key(Key::O, {.ctrl = true});
          break;
        case Way::Drop:
          r.h.ctx().dropped_files.push_back((r.dir / "other.pdf").native());
          r.frame();
          break;
        case Way::Close: EXPECT_TRUE(client::app::close_from_toolbox(r.app())); break;
      }
      r.frame();
      // Read back from disk, because after some of these ways the app no longer shows the
      // document.
      auto f = sc::read_sidecar_file(file);
      ASSERT_TRUE(f);
      EXPECT_TRUE(in_file(f->state, editor, want));
      // Checked for the two saves only, as they stay in the document.
      if (way == Way::Save || way == Way::SaveAs) EXPECT_FALSE(r.app().changed_since_saved());
    }
  }
}

// Export with an editor open: the editor commits first, so the document and the exported file
// hold what it showed (a comment is kept but never drawn).
TEST(ExportWithAnEditorOpen, TheFileHoldsWhatTheEditorShowed) {
  const std::pair<Editor, const char*> editors[] = {
      {Editor::Fretboard, "fretboard"}, {Editor::ViolinFingerboard, "violin fingerboard"},
      {Editor::PianoKeyboard, "piano keyboard"}, {Editor::Text, "text"}, {Editor::Comment, "comment"},
      {Editor::CommentEdit, "comment edit"}};
  for (const auto& [editor, editor_name] : editors) {
    SCOPED_TRACE(std::string("export with the ") + editor_name + " editor open");
    FileRig r(std::string("export-") + editor_name);
    ASSERT_FALSE(r.app().document.page_rects.empty());
    const std::string want = open_editor(r, editor);
    const fs::path out = r.dir / "out.pdf";
    r.dialogs->answer(out);
    r.app().commands.export_pdf(r.app());
    // Without this wait the file could be read before the export has finished writing it.
    client::pdf_export::wait_for_export(r.app());
    r.frame();
    // Nothing was saved here, so the mark is looked for in the live document instead of an
    // annotation file.
    EXPECT_TRUE(in_file(sc::SidecarState::from_doc(r.app().doc()), editor, want));
    std::ifstream f(out, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto w = export_test::walk(bytes);
    ASSERT_EQ(w.error, "");
    ASSERT_EQ(w.pages.size(), 1u);
    if (editor == Editor::Comment || editor == Editor::CommentEdit) continue;
    EXPECT_FALSE(w.pages[0].empty());
    if (editor != Editor::Text) continue;
    std::vector<std::string> texts;
    for (const auto& o : w.pages[0])
      if (o.type == 1) texts.push_back(export_test::utf8(o.text));
    // Comparing the whole list also fails if the text is drawn twice or split into several
    // objects.
    EXPECT_EQ(texts, std::vector<std::string>{want});
  }
}

// A PDF that does not load goes back to the document open before it, or home; no annotation file
// is written for it, and Save afterwards saves the document shown.
TEST(FailedLoad, GoesBackAndWritesNothingForIt) {
  FileRig r("failed-load");
  ASSERT_FALSE(r.app().document.page_rects.empty());
  {
    // The enclosing block closes the stream, so the bytes are on disk before the loader opens the
    // file.
    std::ofstream f(r.dir / "x.pdf");
    f << "this is no PDF";
  }
  client::app::open_file_path(r.app(), r.dir / "x.pdf");
  for (int i = 0; i < 6000 && r.app().current_path != r.dir / "song.pdf"; ++i) {
    r.frame();
    std::this_thread::sleep_for(5ms);  // the loader runs on its own thread
  }
  // The loop also ends on a timeout; this check is what turns that into a failure.
  EXPECT_EQ(r.app().current_path, r.dir / "song.pdf");
  // The path can be back before the pages are, so they get a wait of their own before Save is
  // pressed.
  for (int i = 0; i < 6000 && r.app().document.page_rects.empty(); ++i) {
    r.frame();
    std::this_thread::sleep_for(5ms);  // its pages come back from the loader's thread
  }
  EXPECT_FALSE(r.app().document.page_rects.empty());
  r.key(Key::S, {.ctrl = true});
  EXPECT_FALSE(fs::exists(r.dir / "x.vemu"));
  // From the home screen it goes home.
  ASSERT_TRUE(client::app::close_from_toolbox(r.app()));
  client::app::open_file_path(r.app(), r.dir / "x.pdf");
  for (int i = 0; i < 6000 && !r.app().mode.is_home(); ++i) {
    r.frame();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(r.app().mode.is_home());
  EXPECT_FALSE(fs::exists(r.dir / "x.vemu"));
}

}  // namespace
}  // namespace overlays_test
