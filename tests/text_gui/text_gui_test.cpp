/*
 * Draws the search bar, the comments panel and the comment composer in the headless frame harness
 * and works them with keys, typed text and clicks. Input is queued on the harness, frames are
 * drawn to process it, and the test then reads the painted texts and the app state. Most panel and
 * search tests use Rig, which draws just two windows and holds back search answers, while the
 * shell tests at the end draw the whole application frame, one of them with a real search. Several
 * frames follow an input where a click, a focus change or a new layout needs them.
 */
#include <gtest/gtest.h>

#include "client/actions/search_ops.h"
#include "client/comments/panel_actions.h"
#include "client/ui/app_shell.h"
#include "client/ui/comments/comments_panel.h"
#include "client/ui/search/search_bar.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "client/ui/comments/markdown_view.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

#include <thread>

namespace {

using harness::FrameHarness;
using platform::gui::Key;
using shared::model::CommentData;

// The prologue (keys, the search result) and the two windows, without the rest of the workspace.
struct Rig {
  // Declared first, so it is built before the app and the sink and destroyed after them: the
  // session takes its clock from here and the sink its textures.
  FrameHarness h;
  std::unique_ptr<client::app::PdfViewerApp> app_;
  std::unique_ptr<client::ui::GuiPageSink> sink;
  std::vector<shared::Sender<client::pdf::SearchResult>> searches;  // held until the test answers
  explicit Rig(float w = 1280, float ht = 800) : h(w, ht) {
    auto session = client::app::AppSession::fresh();
    session.clock = h.clock_ptr();
    session.remove_folder = true;
    session.user_name = "ana";
    // Bytes and query are ignored and only the sender is kept, so searches[i] answers the search
    // that was started as number i, counted from 0.
    session.services.search = [this](auto, std::string, shared::Sender<client::pdf::SearchResult> tx) {
      searches.push_back(std::move(tx));
    };
    app_ = client::app::PdfViewerApp::with_session(std::move(session));
    app_->document.headless = true;
    app_->mode.value = client::app::AppMode::LocalDocument{};
    client::ui::attach_gui_services(app_->services(), h.ctx());
    sink = std::make_unique<client::ui::GuiPageSink>(*app_, h.textures());
  }
  client::app::PdfViewerApp& app() { return *app_; }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      h.frame([&] {
        client::ui::FrameEnv env{h.ctx(), *sink};
        // The prologue has to run before the windows, so that a key or a search answer received
        // since the last frame already shows in this one. When it returns false, neither window is
        // drawn.
        if (!client::ui::frame_prologue(*app_, env)) return;
        client::ui::render_comments_panel(*app_, env);
        client::ui::render_search_window(*app_, env);
      });
    }
  }
  // h.texts also returns runs that merely contain s, so the whole text is compared. Without that,
  // a longer label or sentence could pass for the button that is asked for.
  bool shows(std::string_view s) const {
    for (auto* t : h.texts(s))
      if (t->text == s) return true;
    return false;
  }
  size_t count(std::string_view s) const {
    size_t n = 0;
    for (auto* t : h.texts(s)) n += t->text == s;
    return n;
  }
  // Fills the sidecar's map only. The tests that store an edit also call sync_to_doc, so that the
  // document knows the comment before its text changes.
  void comment(const char* id, const char* author, std::optional<uint64_t> ts, std::string text = "words") {
    app().sidecar().comments[id] = CommentData{id, author, 0, {0.5f, 0.5f}, std::move(text), {0, 0, 0, 255}, ts};
  }
};

// The bar shows the count as "1 of n", so a different n for each answer reveals which search was
// taken.
std::vector<client::pdf::SearchMatch> hits(size_t n) {
  std::vector<client::pdf::SearchMatch> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = {{{0, 0, 0.1f, 0.1f}}, i};
  return v;
}

TEST(SearchBar, NoPdfShowsZeroOfZeroAndEscapeEmpties) {
  Rig r;
  r.h.tap(Key::F, {.ctrl = true});
  r.frames(3);  // the empty field takes the focus
  EXPECT_TRUE(r.shows("Search PDF"));
  r.h.type("abc");
  r.frames(2);
  EXPECT_EQ(r.app().document.search.query, "abc");
  EXPECT_TRUE(r.searches.empty());
  EXPECT_TRUE(r.shows("0 of 0"));
  r.h.tap(Key::Escape);
  r.frames();
  EXPECT_FALSE(r.app().document.search.open);
  EXPECT_TRUE(r.app().document.search.query.empty());
  r.h.tap(Key::F, {.ctrl = true});
  r.frames();
  EXPECT_TRUE(r.app().document.search.open);
  // Escape emptied the query, so the reopened bar has no count to show, although there is still no
  // PDF.
  EXPECT_FALSE(r.shows("0 of 0"));
}

TEST(SearchBar, OnlyTheLastOfQuickEditsShowsAndEnterCycles) {
  Rig r;
  r.app().document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(10, 1);
  r.h.tap(Key::F, {.ctrl = true});
  r.frames(3);
  // A frame after each letter makes three separate edits, so the service is started for "a", "ab"
  // and "abc".
  for (const char* c : {"a", "b", "c"}) {
    r.h.type(c);
    r.frames();
  }
  ASSERT_EQ(r.searches.size(), 3u);
  // Later edits have replaced the receivers of these two searches. Their answers must not show,
  // not even while the third search is still running.
  r.searches[0].send(hits(5));
  r.searches[1].send(hits(4));
  r.frames();
  EXPECT_FALSE(r.shows("1 of 5"));
  EXPECT_FALSE(r.shows("1 of 4"));
  r.searches[2].send(hits(3));
  r.frames(2);
  EXPECT_TRUE(r.shows("1 of 3"));
  r.h.tap(Key::Enter);
  r.frames(2);
  EXPECT_TRUE(r.shows("2 of 3"));
  r.h.tap(Key::Enter);  // the field took the focus back, so Enter works again
  r.frames(2);
  EXPECT_TRUE(r.shows("3 of 3"));
  r.h.tap(Key::Enter);
  r.frames(2);
  EXPECT_TRUE(r.shows("1 of 3"));

  // Full screen hides the bar but leaves the search state alone: afterwards the same hits and the
  // same position are back without a new search.
  r.app().status.windows.full_screen = true;
  r.frames();
  EXPECT_FALSE(r.shows("Search PDF"));
  r.app().status.windows.full_screen = false;
  r.frames();
  EXPECT_TRUE(r.shows("1 of 3"));
}

TEST(SearchBar, ClosingWhileSearchingDropsTheResult) {
  Rig r;
  r.app().document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(10, 1);
  r.h.tap(Key::F, {.ctrl = true});
  r.frames(3);
  r.h.type("x");
  r.frames();
  ASSERT_EQ(r.searches.size(), 1u);
  r.h.tap(Key::F, {.ctrl = true});
  r.frames();
  // send returns false once the receiver is gone, which shows that closing the bar dropped the
  // running search itself and not just its window.
  EXPECT_FALSE(r.searches[0].send(hits(2)));
  r.frames();
  EXPECT_TRUE(r.app().document.search.matches.empty());
  EXPECT_FALSE(r.app().document.search.scroll_to_current);
}

TEST(CommentsPanel, CardsShowTheirButtonsByOwnerAndReadOnly) {
  Rig r;
  // The session's user is "ana", so this card is the user's own and the other is not. Both cards
  // have "Go to page" and "Mark Read", which makes two of each, while "Edit" and "Delete" appear
  // once.
  r.comment("mine", "ana", 1700000000000ULL);
  r.comment("theirs", "bo", 1700000100000ULL);
  r.app().status.comments.show_comments_panel = true;
  r.frames(2);
  EXPECT_TRUE(r.shows("Comments"));
  EXPECT_EQ(r.count("Go to page"), 2u);
  EXPECT_EQ(r.count("Mark Read"), 2u);
  EXPECT_EQ(r.count("Edit"), 1u);  // other people's cards show two buttons
  EXPECT_EQ(r.count("Delete"), 1u);
  r.app().read_only = true;
  r.frames();
  EXPECT_EQ(r.count("Edit"), 0u);  // and so do read-only cards
  EXPECT_EQ(r.count("Delete"), 0u);
}

TEST(CommentsPanel, NarrowWindowsShowNothingAndNoCommentsShowsTheLine) {
  // At a width of 200 the panel is left out altogether, although it is switched on and there is a
  // comment to show.
  Rig narrow(200, 600);
  narrow.comment("c", "ana", std::nullopt);
  narrow.app().status.comments.show_comments_panel = true;
  narrow.frames(2);
  EXPECT_FALSE(narrow.shows("Comments"));
  Rig empty;
  empty.app().status.comments.show_comments_panel = true;
  empty.frames(2);
  EXPECT_TRUE(empty.shows("No comments on this document yet."));
}

TEST(CommentsPanel, ClickingDeleteAndConfirmRemovesTheComment) {
  Rig r;
  r.comment("mine", "ana", 1700000000000ULL);
  r.app().status.comments.show_comments_panel = true;
  r.frames(2);
  // Clicks the first run found for the label, then draws four frames so that the click is handled
  // and the changed buttons are painted. A failed ASSERT leaves only this lambda, not the test.
  auto click = [&](std::string_view label) {
    auto t = r.h.texts(label);
    ASSERT_FALSE(t.empty()) << label;
    const ImVec2 c = t.front()->rect.center();
    r.h.click(c.x, c.y);
    r.frames(4);
  };
  // Deleting takes two clicks: the first only notes the id as pending and turns the button into
  // "Confirm?", and the second removes the comment.
  click("Delete");
  EXPECT_EQ(r.app().status.comments.pending_delete_comment_id, "mine");
  EXPECT_TRUE(r.shows("Confirm?"));
  click("Confirm?");
  EXPECT_EQ(r.app().sidecar().comments.count("mine"), 0u);
}

TEST(CommentsPanel, EditTypeAndEnterStoresTheTrimmedText) {
  Rig r;
  r.comment("mine", "ana", std::nullopt, "Play softer");
  r.app().sidecar().sync_to_doc(r.app().doc());
  r.app().status.comments.show_comments_panel = true;
  r.frames(2);
  auto edit = r.h.texts("Edit");
  ASSERT_FALSE(edit.empty());
  r.h.click(edit.front()->rect.center().x, edit.front()->rect.center().y);
  r.frames(4);
  ASSERT_EQ(r.app().status.comments.panel_edit_comment_id, "mine");
  r.h.tap(Key::End);
  r.frames(2);
  // Eleven backspaces for the eleven characters of "Play softer" (4 + 1 + 6), with frames between
  // them so that each press is handled by itself.
  for (int i = 0; i < 11; ++i) {
    r.h.tap(Key::Backspace);
    r.frames(2);
  }
  EXPECT_EQ(r.app().status.comments.panel_edit_buffer, "");
  r.h.type("  Slower,");
  r.frames();
  r.h.tap(Key::Enter, {.shift = true});  // a new line, not the end of the edit
  r.frames(2);
  r.h.type("please  ");
  r.frames();
  EXPECT_EQ(r.app().status.comments.panel_edit_buffer, "  Slower,\nplease  ");
  // Plain Enter ends the edit. The buffer kept its outer spaces until now; storing trims both ends
  // but keeps the line break in the middle.
  r.h.tap(Key::Enter);
  r.frames(2);
  EXPECT_FALSE(r.app().status.comments.panel_edit_comment_id);
  EXPECT_EQ(r.app().sidecar().comments.at("mine").text, "Slower,\nplease");
}

// The panel's edit at both window sizes: a click on Save stores the text and a click on Cancel
// drops it. The button is held a few frames, as a hand holds it: the editor does not take the
// press back in the meantime.
TEST(CommentsPanel, EditSaveAndCancelTakeTheirClicks) {
  for (ImVec2 size : {ImVec2(1280, 800), ImVec2(800, 600)}) {
    SCOPED_TRACE(size.x);
    Rig r(size.x, size.y);
    r.comment("mine", "ana", std::nullopt, "Play softer");
    r.app().sidecar().sync_to_doc(r.app().doc());
    r.app().status.comments.show_comments_panel = true;
    r.frames(2);
    // Clicks the last run whose text is exactly the label. Press and release are sent separately
    // with four frames between them, so an editor that grabs the focus back during the hold would
    // make the click fail.
    auto click = [&](std::string_view label) {
      const client::theme::RecordedShape* hit = nullptr;
      for (auto* t : r.h.texts(label))
        if (t->text == label) hit = t;
      ASSERT_TRUE(hit) << label;
      r.h.pointer(hit->rect.center().x, hit->rect.center().y);
      r.frames();
      r.h.button(0, true);
      r.frames(4);
      r.h.button(0, false);
      r.frames(2);
    };
    auto& p = r.app().status.comments;
    struct Step {
      const char* button;
      const char* typed;
      const char* stored;
    };
    // The steps build on each other. Save turns "Play softer" into "Play softer now"; Cancel then
    // starts from that text, holds "Play softer now later" in the buffer and must leave "Play
    // softer now" stored.
    for (const Step& step : {Step{"Save", " now", "Play softer now"}, Step{"Cancel", " later", "Play softer now"}}) {
      SCOPED_TRACE(step.button);
      click("Edit");
      ASSERT_EQ(p.panel_edit_comment_id, "mine");
      r.frames(2);
      r.h.type(step.typed);
      r.frames(2);
      // An edit opens with the cursor behind the stored text, so the typed words are appended
      // without pressing End first.
      ASSERT_EQ(p.panel_edit_buffer, std::string(r.app().sidecar().comments.at("mine").text) + step.typed);
      click(step.button);
      EXPECT_FALSE(p.panel_edit_comment_id);
      EXPECT_EQ(r.app().sidecar().comments.at("mine").text, step.stored);
      // A failed ASSERT inside click returns from the lambda alone, so the test stops here instead
      // of running the next step on a state it does not expect.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The edit's hint and its buttons never overlap, however narrow the panel.
TEST(CommentsPanel, EditHintKeepsClearOfTheButtons) {
  for (ImVec2 size : {ImVec2(1280, 800), ImVec2(800, 600)}) {
    SCOPED_TRACE(size.x);
    Rig r(size.x, size.y);
    r.comment("mine", "ana", std::nullopt, "Play softer");
    r.app().status.comments.show_comments_panel = true;
    r.frames(2);
    // Opens the edit through the action, without a click. The frames that follow lay out the hint
    // and the buttons before they are measured.
    client::app::begin_panel_edit(r.app(), r.app().sidecar().comments.at("mine"));
    r.frames(3);
    // Both returns must have the same type for the lambda's return type to be deduced, hence the
    // explicit optional. It is empty when no run has exactly this label.
    auto rect = [&](std::string_view label) {
      for (auto* t : r.h.texts(label))
        if (t->text == label) return std::optional(t->rect);
      return std::optional<client::theme::Rect>();
    };
    const auto hint = rect("Shift+Enter for a new line"), cancel = rect("Cancel"), save = rect("Save");
    ASSERT_TRUE(hint && cancel && save);
    for (const auto& b : {*cancel, *save}) {
      // The hint may end left of the button, end above it or start below it, and touching edges
      // count as apart. A hint to the right of a button is not accepted.
      const bool apart = hint->max.x <= b.min.x || hint->max.y <= b.min.y || b.max.y <= hint->min.y;
      EXPECT_TRUE(apart) << "hint " << hint->min.x << ".." << hint->max.x << " button " << b.min.x << ".." << b.max.x;
    }
  }
}

TEST(Composer, ToolbarBoldWrapsTheCursorAndKeepsTheSelection) {
  FrameHarness h;
  std::string body;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    client::ui::markdown::render_comment_composer("compose", body, "Add a comment...", 260);
    ImGui::End();
  };
  h.frame(draw);
  EXPECT_FALSE(h.texts("Add a comment...").empty());
  EXPECT_FALSE(h.texts("Shift+Enter for a new line").empty());
  auto b = h.texts("B");
  ASSERT_FALSE(b.empty());
  const ImVec2 c = b.front()->rect.center();
  // The pointer rests on the button for one frame before the click, so that the press lands on
  // something already hovered.
  h.pointer(c.x, c.y);
  h.frame(draw);
  h.click(c.x, c.y);
  h.frames(3, draw);
  // Bold on an empty body inserts the opening and the closing marker with nothing between them:
  // "**" and "**" make "****".
  EXPECT_EQ(body, "****");
}

}  // namespace

namespace {

// The whole frame at both window sizes with a panel edit open: a click on the File menu opens it
// and it stays open (the editor does not take the focus back while it shows).
TEST(CommentsPanelShell, AMenuOpensOverAnOpenEdit) {
  namespace tb = client::ui::toolbars;
  for (ImVec2 size : {ImVec2(1280, 800), ImVec2(800, 600)}) {
    SCOPED_TRACE(size.x);
    harness::FrameHarness h{size.x, size.y};
    auto shell = harness::sandboxed_shell(h);
    tb::ItemLog log;
    tb::set_item_log(&log);
    auto& app = shell->app();
    app.mode.value = client::app::AppMode::LocalDocument{};
    // The author is the shell's own user name, which makes this the user's own comment, as an edit
    // requires.
    app.sidecar().comments["mine"] = CommentData{"mine", app.user_name(), 0, {0.5f, 0.5f}, "Play softer", {0, 0, 0, 255},
                                                 std::nullopt};
    app.status.comments.show_comments_panel = true;
    for (int i = 0; i < 2; ++i) h.frame(*shell);
    client::app::begin_panel_edit(app, app.sidecar().comments.at("mine"));
    for (int i = 0; i < 4; ++i) h.frame(*shell);
    const auto* file = log.find("File");
    ASSERT_TRUE(file);
    h.click(file->rect.center().x, file->rect.center().y);
    for (int i = 0; i < 8; ++i) h.frame(*shell);
    // Looked up again because the entry found before the click describes an earlier frame. The
    // eight frames in between give the editor time to take the focus back, which would close the
    // menu.
    file = log.find("File");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->selected) << "the File menu is not open";
    EXPECT_TRUE(log.find("Save (Ctrl+S)"));
    EXPECT_EQ(app.status.comments.panel_edit_comment_id, "mine");
    // The log is a local of this pass, so the toolbars must not keep its address beyond it.
    tb::set_item_log(nullptr);
  }
}

// The whole frame, a real search of a three-page score: the letters typed into the field are not
// tool keys, and every edit's search runs while the hits of the one before show.
TEST(SearchBarShell, AWordTypedInTheWholeFrameFindsItsHits) {
  harness::FrameHarness h{1280, 800};
  auto shell_owner = harness::sandboxed_shell(h);
  client::ui::AppShell& shell = *shell_owner;
  shell.app().mode.value = client::app::AppMode::LocalDocument{};
  std::vector<fixtures::FixturePage> pages(3);
  for (auto& p : pages) p.text = {{72, 400, 14, "Allegro"}};
  shell.app().document.pages.pdf_data = std::make_shared<const std::vector<uint8_t>>(fixtures::make_pdf(pages));
  // The bytes are put in place directly instead of being opened as a document, so the page sizes
  // are set by hand to match the three pages.
  shell.app().document.pages.page_sizes.assign(3, {612.0f, 792.0f});
  for (int i = 0; i < 3; ++i) h.frame(shell);
  h.tap(Key::F, {.ctrl = true});
  for (int i = 0; i < 3; ++i) h.frame(shell);
  for (const char* c : {"A", "l", "l", "e", "g", "r", "o"}) {
    // A letter arrives both as a key and as text, as from a keyboard, so a tool shortcut gets its
    // chance to fire. The cast relies on letter keys having the value of their capital letter.
    h.press(static_cast<Key>(std::toupper(c[0])));
    h.type(c);
    h.release(static_cast<Key>(std::toupper(c[0])));
    h.frame(shell);
    // Waits for the search thread for up to 20 × 20 ms = 400 ms a letter. A frame has to follow
    // each sleep because it is the frame that takes the answer and clears rx, which ends the loop.
    for (int i = 0; i < 20 && shell.app().document.search.rx; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      h.frame(shell);
    }
  }
  EXPECT_EQ(shell.app().document.search.query, "Allegro");
  EXPECT_EQ(shell.app().document.search.matches.size(), 3u);
  EXPECT_EQ(shell.app().current_tool, client::tools::ToolType::None) << "a typed letter armed a tool";
}
}  // namespace
