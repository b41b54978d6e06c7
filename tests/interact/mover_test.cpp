// The eraser, the double-click editors and select-and-move, frame by frame.
#include "client/actions/page_mover.h"

#include <cmath>
#include <limits>

#include "client/tools/piano_keyboard.h"
#include "client/tools/string_tools.h"
#include "fixture.h"
#include "shared/metric_ruler/records.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"

// The frame epilogue's room update (its header and the string tools' both name a ScreenRect).
namespace client::app {
void send_frame_update(PdfViewerApp& app, const FrameCtx& ctx);
}

namespace interact_test {
namespace {

namespace sm = shared::model;
using client::app::PageInput;

// Page 0 on screen at (100, 50), 512 x 1024 points at zoom 1 (or twice that at zoom 2).
PageInput page(float zoom = 1.0f, uint16_t index = 0) {
  PageInput in;
  in.page_index = index;
  in.rect = {{100, 50}, {100 + 512 * zoom, 50 + 1024 * zoom}};
  in.scale = zoom;
  in.hovered = true;
  return in;
}
// Turns page fractions into a screen position. With the default page, at(page(), 0.5f, 0.5f) is
// (100 + 256, 50 + 512) = (356, 562).
shared::tools::Point at(const PageInput& p, float fx, float fy) {
  return {p.rect.min.x + fx * (p.rect.max.x - p.rect.min.x), p.rect.min.y + fy * (p.rect.max.y - p.rect.min.y)};
}

// Points are page fractions rather than screen points, so a stored stroke is the same at any zoom.
sm::StrokeData stroke(std::string id, std::vector<PagePoint> pts, uint16_t page = 0) {
  sm::StrokeData s;
  s.id = std::move(id);
  s.page_index = page;
  s.points = std::move(pts);
  s.thickness = 2;
  return s;
}
sm::BarreData barre(std::string id, PagePoint a, PagePoint b) {
  sm::BarreData r;
  r.id = std::move(id);
  r.start = a;
  r.end = b;
  r.thickness = 2;
  return r;
}

// Each frame() call hands page_mover a fresh FrameCtx, so the `changed` flag a test reads belongs
// to that one frame and never carries over from an earlier one.
class MoverTest : public AppTest {
 protected:
  client::app::FrameCtx frame(const PageInput& in) {
    client::app::FrameCtx ctx;
    client::app::page_mover(*app, ctx, in);
    return ctx;
  }
  // A drag of the selection by (dx, dy) screen points in `steps` frames, then its stop.
  std::vector<bool> drag(PageInput in, float dx, float dy, int steps) {
    // The result holds steps + 2 flags: the start frame, one per move and the stop frame, so
    // back() is the stop. `in` is taken by value, which leaves the caller's input untouched.
    std::vector<bool> changed;
    // The pointer stays at the page centre for the whole gesture; the movement reaches page_mover
    // through drag_delta alone.
    in.interact_pos = at(in, 0.5f, 0.5f);
    in.drag_started = true;
    changed.push_back(frame(in).changed);
    in.drag_started = false;
    in.dragged = true;
    // The total is split evenly over the move frames, so (0, 512) in 4 steps gives 128 points a
    // frame.
    in.drag_delta = {dx / steps, dy / steps};
    for (int i = 0; i < steps; ++i) changed.push_back(frame(in).changed);
    in.dragged = false;
    // The delta is cleared before the stop frame, otherwise the last step would be reported a
    // second time.
    in.drag_delta = {};
    in.drag_stopped = true;
    changed.push_back(frame(in).changed);
    return changed;
  }
};

// The stroke and the barre both run through (0.5, 0.5), under the pointer. The first frame takes
// the barre and the second the stroke, so the references to each can be seen to drop with their
// own mark and no sooner: last_placed after frame one, selection and context_target after frame
// two.
TEST_F(MoverTest, HeldEraserRemovesOneMarkPerFrameInHitOrder) {
  app->current_tool = ToolType::Eraser;
  put("strokes_map", stroke("s", {{0.2f, 0.5f}, {0.8f, 0.5f}}));
  put("barres_map", barre("b", {0.2f, 0.5f}, {0.8f, 0.5f}));
  app->selection = SelectedItem(SelectedKind::Stroke, "s");
  app->tools.page.context_target = app->selection;
  app->last_placed = SelectedItem(SelectedKind::Barre, "b");
  PageInput in = page();
  // A button held down with only latest_pointer set, and no click or drag reported, is enough to
  // erase.
  in.primary_down = true;
  in.latest_pointer = at(in, 0.5f, 0.5f);
  EXPECT_FALSE(frame(in).changed);
  EXPECT_FALSE(has("barres_map", "b"));
  EXPECT_TRUE(has("strokes_map", "s"));
  EXPECT_FALSE(app->last_placed);
  EXPECT_TRUE(app->selection);
  EXPECT_FALSE(frame(in).changed);
  EXPECT_FALSE(has("strokes_map", "s"));
  EXPECT_FALSE(app->selection);
  EXPECT_FALSE(app->tools.page.context_target);
  // The stroke has to be gone from the sidecar as well as from the document's map.
  EXPECT_TRUE(app->sidecar().strokes.empty());
}

TEST_F(MoverTest, OtherToolsEraseNothingAndAZeroSizePageTakesNoInput) {
  put("strokes_map", stroke("s", {{0.2f, 0.5f}, {0.8f, 0.5f}}));
  PageInput in = page();
  in.primary_down = true;
  in.latest_pointer = at(in, 0.5f, 0.5f);
  // The same held button over the same stroke removes nothing under the Mover.
  app->current_tool = ToolType::Mover;
  frame(in);
  EXPECT_TRUE(has("strokes_map", "s"));
  app->current_tool = ToolType::Eraser;
  // The eraser is now active over the stroke, so the zero width is what keeps the mark. Such a
  // page has no width to divide by when a screen position is turned into a page fraction.
  in.rect.max.x = in.rect.min.x;
  frame(in);
  EXPECT_TRUE(has("strokes_map", "s"));
}

TEST_F(MoverTest, RoomEraserSendsTheWholeStateOncePerMarkAndKeepsLastSent) {
  join_room();
  app->current_tool = ToolType::Eraser;
  put("strokes_map", stroke("keep", {{0.1f, 0.1f}, {0.2f, 0.1f}}));
  put("strokes_map", stroke("s", {{0.2f, 0.5f}, {0.8f, 0.5f}}));
  put("barres_map", barre("b", {0.2f, 0.5f}, {0.8f, 0.5f}));
  // Taken after the three puts, so the later comparison covers just the erasing frames.
  const auto before = app->room_sync.last_sent;
  PageInput in = page();
  // Here the eraser is driven by a running drag and interact_pos, where the held-button test uses
  // primary_down and latest_pointer.
  in.dragged = true;
  in.interact_pos = at(in, 0.5f, 0.5f);
  // Three frames meet two marks: the third finds nothing under the pointer and must send nothing,
  // hence two updates below. "keep" lies at y 0.1, well away from the pointer at 0.5.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(in).changed);
  const auto ups = updates();
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(app->room_sync.last_sent, before);
  // The last update alone rebuilds the document: the kept stroke, none of the erased marks.
  ydoc::Doc peer;
  ASSERT_TRUE(peer.apply_update(ups.back().crdt_delta).ok());
  auto t = peer.transact();
  EXPECT_TRUE(t.contains(*peer.get_map("strokes_map"), "keep"));
  EXPECT_FALSE(t.contains(*peer.get_map("strokes_map"), "s"));
  EXPECT_FALSE(t.contains(*peer.get_map("barres_map"), "b"));
  EXPECT_EQ(ups.back().room_code, "ROOM1");
}

TEST_F(MoverTest, ReadOnlyRoomEraserSendsNothing) {
  join_room();
  // The gesture is the one that sends an update per mark in the test above; with read_only set,
  // none may leave the app.
  app->read_only = true;
  app->current_tool = ToolType::Eraser;
  put("strokes_map", stroke("s", {{0.2f, 0.5f}, {0.8f, 0.5f}}));
  PageInput in = page();
  in.dragged = true;
  in.interact_pos = at(in, 0.5f, 0.5f);
  frame(in);
  EXPECT_TRUE(updates().empty());
}

TEST_F(MoverTest, ErasingTheOpenTextClosesItsInputWithoutWriting) {
  app->current_tool = ToolType::Eraser;
  sm::TextData t;
  t.id = "t";
  t.pos = {0.5f, 0.5f};
  t.text = "hello";
  t.size = 20;
  put("texts_map", t);
  // The input has to be open before the click, or the two checks at the end would hold without the
  // eraser doing anything.
  ASSERT_TRUE(client::app::begin_text_edit(*app, "t"));
  PageInput in = page();
  in.clicked = in.primary_clicked = true;
  in.interact_pos = at(in, 0.5f, 0.5f);
  // The click goes 5 points right of and below the text's stored position, to (361, 567), and must
  // still count as a hit on the text.
  in.interact_pos->x += 5;
  in.interact_pos->y += 5;
  frame(in);
  EXPECT_FALSE(has("texts_map", "t"));
  EXPECT_FALSE(client::app::markup(*app).editing_text);
  EXPECT_FALSE(client::app::markup(*app).text_place);
}

// In a room a drag is one update, sent by the epilogue of its stop frame, and one undo step.
TEST_F(MoverTest, RoomDragSendsOneUpdateAtItsStop) {
  join_room();
  put("strokes_map", stroke("s", {{0.4f, 0.5f}, {0.6f, 0.5f}}));
  // Marks the setup stroke as already sent, so the single update counted below is owed to the
  // drag.
  app->room_sync.last_sent = app->doc().state_vector();
  clock->advance(2s);  // the drag's writes do not join the stroke's own step
  const size_t depth = app->undo_mgr().undo_depth();
  app->selection = SelectedItem(SelectedKind::Stroke, "s");
  app->current_tool = ToolType::Mover;
  PageInput in = page();
  in.interact_pos = at(in, 0.5f, 0.5f);
  std::vector<size_t> sent;
  // Mirrors the app's order within a frame: page_mover fills the context first, then
  // send_frame_update reads that same context. Noting the update count after each frame shows in
  // which frame the send took place.
  auto step = [&] {
    auto ctx = frame(in);
    client::app::send_frame_update(*app, ctx);
    sent.push_back(updates().size());
  };
  in.drag_started = true;
  step();
  in.drag_started = false;
  in.dragged = true;
  in.drag_delta = {5, 10};
  // Eight moves of (5, 10) add up to (40, 80) screen points.
  for (int i = 0; i < 8; ++i) step();
  in.dragged = false;
  in.drag_delta = {};
  in.drag_stopped = true;
  step();
  // Ten entries: the start frame, eight moves and the stop, with the count rising only at the
  // last.
  EXPECT_EQ(sent, (std::vector<size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // 40 of 512 points is 0.078125 of the width, which takes the first point from 0.4 to 0.478125.
  EXPECT_NEAR(stored<sm::StrokeData>("strokes_map", "s")->points[0].x, 0.4f + 40.0f / 512, 1e-5);
  // The moves and the stop together add a single undo step to the depth read before the drag.
  EXPECT_EQ(app->undo_mgr().undo_depth(), depth + 1);
}

// Deleting a mark (the eraser forgets it through the same helper) closes what is open on it,
// and no diagram editor's later commit writes it back.
TEST_F(MoverTest, RemovedMarksCloseTheEditorsOpenOnThem) {
  namespace ca = client::app;
  namespace kb = client::tools::piano_keyboard;
  auto& m = ca::markup(*app);
  // Deletes through the selection, as delete_selected_markup acts on whatever is selected. On
  // failure ASSERT_TRUE returns from this lambda alone, so the test body would carry on.
  auto remove = [&](SelectedKind kind, const std::string& id) {
    app->selection = SelectedItem(kind, id);
    ASSERT_TRUE(ca::delete_selected_markup(*app));
  };
  // Fretboard diagram.
  ca::open_fretboard_editor(*app, 0, {0.2f, 0.2f});
  m.fretboard_editor->tap_cell(2, 1);
  // The id is copied while the editor is known to be open; it is needed later to reopen the
  // diagram and to look it up in the map.
  const std::string fret = m.fretboard_editor->diagram.id;
  ASSERT_TRUE(ca::commit_fretboard_editor(*app));
  // The diagram is committed and then reopened, so the deletion meets an editor that is working on
  // a stored mark rather than on a new one.
  ca::edit_fretboard_diagram(*app, fret);
  ASSERT_TRUE(m.fretboard_editor);
  remove(SelectedKind::FretboardDiagram, fret);
  EXPECT_FALSE(m.fretboard_editor);
  // With the editor closed the commit reports false, and the map check that follows shows the
  // diagram was not written back.
  EXPECT_FALSE(ca::commit_fretboard_editor(*app));
  EXPECT_FALSE(has("fretboard_diagrams_map", fret));
  // Violin fingerboard.
  ca::open_violin_fingerboard_editor(*app, {200, 200}, page().rect, 1.0f, 0);
  ASSERT_TRUE(ca::commit_violin_fingerboard_editor(*app));
  // The new board's id is taken from the markup targets, which must be set once the commit has
  // succeeded; it is dereferenced here without a check.
  const std::string board = *m.targets.violin_fingerboard;
  ca::edit_violin_fingerboard(*app, board);
  ASSERT_TRUE(app->strings.fingerboard_editor);
  remove(SelectedKind::ViolinFingerboard, board);
  EXPECT_FALSE(app->strings.fingerboard_editor);
  EXPECT_FALSE(ca::commit_violin_fingerboard_editor(*app));
  EXPECT_FALSE(has("violin_fingerboards_map", board));
  // Piano keyboard.
  const std::string keys = kb::place_keyboard_from_dial(*app, 0, 0.3f, 0.3f, 0, 0, 512, 1024);
  kb::edit_piano_keyboard(*app, keys);
  ASSERT_TRUE(m.keyboard_editor);
  remove(SelectedKind::PianoKeyboard, keys);
  EXPECT_FALSE(m.keyboard_editor);
  EXPECT_FALSE(kb::commit_piano_keyboard_editor(*app));
  EXPECT_FALSE(has("piano_keyboards_map", keys));
  // A notation dial changing a stored stamp.
  sm::NotationStampData n;
  n.id = "n";
  n.pos = {0.5f, 0.5f};
  put("notation_stamps_map", n);
  ca::open_notation_dial_on(*app, "n", 0, n.pos);
  remove(SelectedKind::NotationStamp, "n");
  EXPECT_FALSE(app->strings.notation.is_open());
  // The comment being edited and the one shown in its popup.
  sm::CommentData c;
  c.id = "c";
  c.author = app->user_name();
  c.pos = {0.4f, 0.4f};
  c.text = "mine";
  put("comments_map", c);
  // The comment is placed in the sidecar by hand in addition to the document's map.
  app->sidecar().comments.emplace(c.id, c);
  // Both ids name the same comment, so one deletion has to clear the edit state and the popup
  // state.
  app->tools.page.editing_comment_id = "c";
  app->tools.page.open_comment_id = "c";
  remove(SelectedKind::Comment, "c");
  EXPECT_FALSE(app->tools.page.editing_comment_id);
  EXPECT_FALSE(app->tools.page.open_comment_id);
}

TEST_F(MoverTest, DragMovesBySelectionAndSetsChangedOnlyAtItsStop) {
  struct Row {
    const char* name;
    SelectedKind kind;
    float zoom, dx, dy;
  };
  // dx and dy are whole-drag distances in screen points. The two stroke rows cover the same half
  // page, 512 / 1024 at zoom 1 and 1024 / 2048 at zoom 2, so they must end in the same place.
  const Row rows[] = {
      {"stroke across the page bottom", SelectedKind::Stroke, 1, 0, 512},
      {"stroke at zoom 2", SelectedKind::Stroke, 2, 0, 1024},
      {"barre end handle", SelectedKind::BarreEnd, 1, 51.2f, 102.4f},
      {"ligado handle", SelectedKind::LigadoHandle, 2, 100, 204.8f},
      {"ruler end", SelectedKind::MetricRulerEnd, 1, 51.2f, 300},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row puts its four records again under the same ids, so a row starts from the original
    // coordinates and not from where the previous drag left them.
    app->selection.reset();
    put("strokes_map", stroke("s", {{0.4f, 0.8f}, {0.6f, 0.9f}}));
    put("barres_map", barre("b", {0.2f, 0.3f}, {0.6f, 0.3f}));
    sm::LigadoData l;
    l.id = "l";
    l.start = {0.2f, 0.4f};
    l.end = {0.6f, 0.4f};
    l.bow = 0.05f;
    put("ligados_map", l);
    shared::metric_ruler::MetricRulerData ru;
    ru.id = "r";
    ru.start = {0.2f, 0.6f};
    ru.end = {0.5f, 0.6f};
    ru.size = 12;
    put("metric_rulers_map", ru);
    const std::string id = r.kind == SelectedKind::Stroke      ? "s"
                           : r.kind == SelectedKind::BarreEnd  ? "b"
                           : r.kind == SelectedKind::LigadoHandle ? "l"
                                                               : "r";
    app->selection = SelectedItem(r.kind, id);
    app->current_tool = ToolType::Mover;
    const auto changed = drag(page(r.zoom), r.dx, r.dy, 4);
    // Four steps give six flags; the first five must be false, as only the stop frame reports the
    // change.
    for (size_t i = 0; i + 1 < changed.size(); ++i) EXPECT_FALSE(changed[i]);
    EXPECT_TRUE(changed.back());
    // Dividing by the page's size on screen gives the expected shift in page fractions: 51.2 / 512
    // = 0.1 at zoom 1, 204.8 / 2048 = 0.1 at zoom 2.
    const float fx = r.dx / (512 * r.zoom), fy = r.dy / (1024 * r.zoom);
    switch (r.kind) {
      case SelectedKind::Stroke: {
        auto s = stored<sm::StrokeData>("strokes_map", "s");
        ASSERT_TRUE(s);
        // The mean y passed 1.05: the stroke is on page 1 with its shape kept.
        EXPECT_EQ(s->page_index, 1);
        // The points reach y 1.3 and 1.4, a mean of 1.35. Every point loses the same 1.05, giving
        // 0.25 and 0.35, so the 0.1 between them survives the page change.
        EXPECT_NEAR(s->points[0].y, 0.8f + fy - 1.05f, 1e-5);
        EXPECT_NEAR(s->points[1].y - s->points[0].y, 0.1f, 1e-5);
        EXPECT_NEAR(s->points[0].x, 0.4f, 1e-6);
        // The sidecar's copy must equal the stored record, page index included.
        EXPECT_EQ(app->sidecar().strokes.at("s"), *s);
        break;
      }
      // Horizontal movement goes to the dragged end alone (0.6 to 0.7), while vertical movement
      // shifts both ends (0.3 to 0.4), which keeps the barre level.
      case SelectedKind::BarreEnd: {
        auto b = stored<sm::BarreData>("barres_map", "b");
        EXPECT_NEAR(b->end.x, 0.6f + fx, 1e-5);
        EXPECT_NEAR(b->start.x, 0.2f, 1e-6);
        EXPECT_NEAR(b->start.y, 0.3f + fy, 1e-5);
        EXPECT_NEAR(b->end.y, 0.3f + fy, 1e-5);
        break;
      }
      // The handle changes only the bow, by the vertical part of the drag: 0.05 + 0.1 = 0.15. The
      // ends are compared exactly because they must not move at all, even though this drag also
      // goes 100 points sideways.
      case SelectedKind::LigadoHandle: {
        auto g = stored<sm::LigadoData>("ligados_map", "l");
        EXPECT_NEAR(g->bow, 0.05f + fy, 1e-5);
        EXPECT_EQ(g->start.x, 0.2f);
        EXPECT_EQ(g->start.y, 0.4f);
        EXPECT_EQ(g->end.x, 0.6f);
        break;
      }
      // The ruler's end moves in x from 0.5 to 0.6 with its start fixed. For y the check is that
      // both ends agree, whatever height they end up at.
      default: {
        auto g = stored<shared::metric_ruler::MetricRulerData>("metric_rulers_map", "r");
        EXPECT_EQ(g->start.y, g->end.y);  // never slanted
        EXPECT_NEAR(g->end.x, 0.5f + fx, 1e-5);
        EXPECT_NEAR(g->start.x, 0.2f, 1e-6);
        break;
      }
    }
  }
}

TEST_F(MoverTest, BadOrVanishedRecordsStayAndTheDragStillEndsChanged) {
  app->current_tool = ToolType::Mover;
  // Three raw bytes take the place of a stroke record. The drag has to leave them exactly as they
  // are and still report the change at its stop.
  put_bytes("strokes_map", "bad", {1, 2, 3});
  app->selection = SelectedItem(SelectedKind::Stroke, "bad");
  EXPECT_TRUE(drag(page(), 10, 10, 2).back());
  {
    // The enclosing braces end this transaction before the next drag works on the same document.
    auto t = app->doc().transact();
    auto v = t.get(*app->doc().get_map("strokes_map"), "bad");
    ASSERT_TRUE(v && v->is_bytes());
    EXPECT_EQ(std::vector<uint8_t>(v->bytes.begin(), v->bytes.end()), (std::vector<uint8_t>{1, 2, 3}));
  }
  // A mark deleted by a peer mid-drag: nothing is re-created and the stop still reports it.
  app->selection = SelectedItem(SelectedKind::Barre, "gone");
  EXPECT_TRUE(drag(page(), 10, 10, 2).back());
  EXPECT_FALSE(has("barres_map", "gone"));
}

TEST_F(MoverTest, DoubleClicks) {
  app->current_tool = ToolType::Mover;
  put("barres_map", barre("b", {0.2f, 0.3f}, {0.8f, 0.3f}));
  sm::CommentData mine, theirs;
  mine.id = "c1";
  mine.author = app->user_name();
  mine.pos = {0.5f, 0.6f};
  mine.text = "mine";
  theirs = mine;
  theirs.id = "c2";
  theirs.author = "bo";
  theirs.pos = {0.5f, 0.8f};
  theirs.text = "theirs";
  // Both comments go into the document's map and into the sidecar, under the same ids.
  for (const auto& c : {mine, theirs}) {
    put("comments_map", c);
    app->sidecar().comments[c.id] = c;
  }
  // A double click arrives in a frame that also carries clicked and primary_clicked, so the plain
  // click handling sees it too.
  auto dbl = [&](float fx, float fy) {
    PageInput in = page();
    in.clicked = in.primary_clicked = in.double_clicked = true;
    in.interact_pos = at(in, fx, fy);
    frame(in);
  };
  dbl(0.2f, 0.3f);  // the start handle: nothing
  EXPECT_FALSE(app->strings.barre_dial.edited_id);
  dbl(0.5f, 0.3f);
  EXPECT_EQ(app->strings.barre_dial.edited_id, "b");
  // The popup is opened first, so the checks below can tell that a refused edit leaves it open.
  app->tools.page.open_comment_id = "c2";
  dbl(0.5f, 0.8f);  // another member's words stay theirs
  EXPECT_FALSE(app->tools.page.editing_comment_id);
  EXPECT_EQ(app->tools.page.open_comment_id, "c2");
  // Editing one's own comment loads its text into the buffer and closes the popup, which was still
  // showing c2.
  dbl(0.5f, 0.6f);
  EXPECT_EQ(app->tools.page.editing_comment_id, "c1");
  EXPECT_EQ(app->tools.page.comment_buffer, "mine");
  EXPECT_FALSE(app->tools.page.open_comment_id);
}

TEST(AdjustPageAndY, CrossingRule) {
  struct Row {
    uint16_t page;
    float y;
    size_t count;
    uint16_t want_page;
    float want_y;
  };
  // A y above 1.05 moves to the next page and loses 1.05, repeatedly if need be: 3.2 - 3 * 1.05 =
  // 0.05 on page 3. Exactly 1.05 stays. A negative y on page 0 has no earlier page to go to, and
  // with a count of 1 or 0 there is no next page, so those values come back unchanged.
  const Row rows[] = {{0, 1.05f, 2, 0, 1.05f}, {0, 1.06f, 2, 1, 0.01f}, {0, 3.2f, 5, 3, 0.05f},
                      {0, -0.2f, 2, 0, -0.2f}, {0, 1.5f, 1, 0, 1.5f},   {0, 1.5f, 0, 0, 1.5f}};
  for (const auto& r : rows) {
    // Page and y are adjusted in place, so the function works on copies of the row's values.
    uint16_t p = r.page;
    float y = r.y;
    client::app::adjust_page_and_y(p, y, r.count);
    EXPECT_EQ(p, r.want_page);
    EXPECT_NEAR(y, r.want_y, 1e-5);
  }
}

}  // namespace
}  // namespace interact_test
