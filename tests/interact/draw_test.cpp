// The drawing and placing tools on a page, frame by frame: strokes (local and streamed to a
// room), the click-opened editors, the any-tool click, and the start-to-end gestures.
#include "client/actions/page_tools.h"

#include <cmath>
#include <limits>

#include "client/actions/epilogue.h"
#include "client/model/barre_label.h"
#include "client/sync/live_stroke.h"
#include "fixture.h"
#include "shared/model/records.h"

namespace interact_test {
namespace {

namespace sm = shared::model;
using client::app::FrameCtx;
using client::app::ToolInput;
using shared::tools::Point;

// Page 0 on screen at (100, 50), 500 x 800 points at zoom 1 (twice that at zoom 2).
ToolInput page(float zoom = 1.0f, uint16_t index = 0) {
  ToolInput in;
  in.page.page_index = index;
  in.page.rect = {{100, 50}, {100 + 500 * zoom, 50 + 800 * zoom}};
  in.page.scale = zoom;
  in.page.hovered = true;
  return in;
}
Point at(const ToolInput& p, float fx, float fy) {
  const auto& r = p.page.rect;
  return {r.min.x + fx * (r.max.x - r.min.x), r.min.y + fy * (r.max.y - r.min.y)};
}

class DrawTest : public AppTest {
 protected:
  // One frame of the page step followed by the epilogue's room update; returns `changed`.
  bool frame(const ToolInput& in) {
    FrameCtx ctx;
    client::app::page_basic_tools(*app, ctx, in);
    client::app::send_frame_update(*app, ctx);
    return ctx.changed;
  }
  // A press at `from`, drag frames through `path` (screen points), and the stop there.
  std::vector<bool> drag(ToolInput in, Point from, const std::vector<Point>& path) {
    std::vector<bool> changed;
    in.press = in.primary_press = from;
    in.page.interact_pos = path.empty() ? from : path.front();
    in.page.path = {*in.page.interact_pos};
    in.page.drag_started = in.page.dragged = true;
    changed.push_back(frame(in));
    in.page.drag_started = false;
    for (size_t i = 1; i < path.size(); ++i) {
      in.page.interact_pos = path[i];
      in.page.path = {path[i]};
      changed.push_back(frame(in));
    }
    in.page.path.clear();
    in.page.dragged = false;
    in.page.drag_stopped = true;
    in.press = in.page.interact_pos;
    changed.push_back(frame(in));
    return changed;
  }
  bool click(ToolInput in, Point p, bool twice = false) {
    in.press = in.page.interact_pos = in.primary_press = p;
    in.page.clicked = true;
    in.page.double_clicked = twice;
    return frame(in);
  }
  std::vector<sm::StrokeData> strokes() {
    std::vector<sm::StrokeData> out;
    auto map = app->doc().get_map("strokes_map");
    if (!map) return out;
    auto t = app->doc().transact();
    t.for_each(*map, [&](std::string_view, const ydoc::ValueView& v) {
      if (auto s = client::model::decode_value<sm::StrokeData>(v)) out.push_back(*s);
    });
    return out;
  }
};

// The live copies' direct encoding is the codec's, byte for byte.
TEST(LiveStrokeEncoding, SameBytesAsTheCodec) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<sm::StrokeData> cases = {
      {},
      {"s", "ana", 3, {{0.25f, 0.5f}}, {1, 2, 3, 4}, 2.5f},
      {"\u00e9t\u00e9-\U0001D11E", "ren\u00e9e", 65535, {{nan, -0.0f}, {1e30f, -1e-30f}}, {255, 0, 255, 0}, nan},
  };
  sm::StrokeData longer{"long", "bo", 1, {}, {9, 9, 9, 9}, 6};
  for (int i = 0; i < 2000; ++i) longer.points.push_back({float(i) / 2000, float(i % 7) / 7});
  cases.push_back(longer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(client::sync::encode_stroke(c), shared::encode(c));
  }
}

TEST_F(DrawTest, StrokeStyleSpacingAndLocalStore) {
  struct Row {
    ToolType tool;
    float armed, stored;
  };
  const Row rows[] = {{ToolType::Highlighter, 2.5f, 6.0f},
                      {ToolType::Highlighter, 9.0f, 9.0f},
                      {ToolType::Pencil, 2.5f, 2.5f},
                      {ToolType::MagicPen, 1.0f, 1.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.tool));
    app = PdfViewerApp::with_session({folder_, "ana", clock, 7});
    app->mode.value = client::app::AppMode::LocalDocument{};
    app->live.pen_style = {{0, 0, 255, 255}, r.armed};
    app->live.highlighter_style = {{255, 255, 0, 128}, r.armed};
    app->current_tool = r.tool;
    app->selection = SelectedItem(SelectedKind::Barre, "b");
    const ToolInput in = page();
    const Point o = at(in, 0.5f, 0.5f);
    // 2.0 points from the last point adds nothing, 2.1 does; the path leaves the page on the left.
    const auto changed = drag(in, o, {o, {o.x + 2.0f, o.y}, {o.x + 2.1f, o.y}, {o.x + 2.1f, o.y + 2.0f},
                                      {o.x + 2.1f, o.y + 2.1f}, {90.0f, o.y}});
    for (bool c : changed) EXPECT_FALSE(c);  // nothing for a room to hear in a local document
    const auto all = strokes();
    ASSERT_EQ(all.size(), 1u);
    const auto& s = all[0];
    EXPECT_EQ(s.thickness, r.stored);
    EXPECT_EQ(s.author, "ana");
    EXPECT_EQ(s.id.size(), 36u);
    EXPECT_EQ(s.id[14], '4');
    ASSERT_EQ(s.points.size(), 4u);
    EXPECT_FLOAT_EQ(s.points[0].x, 0.5f);
    EXPECT_FLOAT_EQ(s.points[1].x, 0.5f + 2.1f / 500);
    EXPECT_FLOAT_EQ(s.points[2].y, 0.5f + 2.1f / 800);
    EXPECT_LT(s.points[3].x, 0.0f);  // kept outside the page
    EXPECT_EQ(app->sidecar().strokes.at(s.id), s);
    EXPECT_EQ(app->selection, SelectedItem(SelectedKind::Stroke, s.id));
    EXPECT_FALSE(app->live.current_stroke);
    // The stroke is one undo step.
    EXPECT_TRUE(app->undo());
    EXPECT_TRUE(strokes().empty());
  }
}

// The drag starts past the toolkit's threshold: the stroke's first point is the press.
TEST_F(DrawTest, NothingIsStoredBeforeTheReleaseLocally) {
  app->current_tool = ToolType::Pencil;
  ToolInput in = page();
  in.press = at(in, 0.2f, 0.2f);
  in.page.interact_pos = at(in, 0.3f, 0.3f);
  in.page.path = {*in.page.interact_pos};
  in.page.drag_started = in.page.dragged = true;
  EXPECT_FALSE(frame(in));
  EXPECT_TRUE(strokes().empty());
  ASSERT_TRUE(app->live.current_stroke);
  EXPECT_EQ(app->live.current_stroke->points, (std::vector<PagePoint>{{0.2f, 0.2f}, {0.3f, 0.3f}}));
}

// A click of the pen or the highlighter, released where it was pressed or within the drag
// threshold, is a stroke from the press to the release: a dot, stored, selected, one undo step.
// Not the magic pen's, nor on a comment pin (the click opens it).
TEST_F(DrawTest, AClickLeavesADotAtThePress) {
  struct Row {
    const char* what;
    ToolType tool;
    float moved;  // points right from the press to the release
    bool dot;
  };
  const Row rows[] = {
      {"pen, released in place", ToolType::Pencil, 0, true},
      {"pen, released 5 points on", ToolType::Pencil, 5, true},
      {"highlighter, released in place", ToolType::Highlighter, 0, true},
      {"magic pen", ToolType::MagicPen, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    app = PdfViewerApp::with_session({folder_, "ana", clock, 7});
    app->mode.value = client::app::AppMode::LocalDocument{};
    app->current_tool = r.tool;
    ToolInput in = page();
    const Point p = at(in, 0.5f, 0.25f);
    in.primary_press = p;
    in.press = in.page.interact_pos = Point{p.x + r.moved, p.y};
    in.page.clicked = true;
    frame(in);
    const auto all = strokes();
    if (!r.dot) {
      EXPECT_TRUE(all.empty());
      continue;
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].points, (std::vector<PagePoint>{{0.5f, 0.25f}, {0.5f + r.moved / 500, 0.25f}}));
    EXPECT_EQ(app->sidecar().strokes.at(all[0].id), all[0]);
    EXPECT_EQ(app->selection, SelectedItem(SelectedKind::Stroke, all[0].id));
    EXPECT_TRUE(app->undo());
    EXPECT_TRUE(strokes().empty());
  }
  // A comment pin under the click.
  app->current_tool = ToolType::Pencil;
  sm::CommentData c;
  c.id = "c1";
  c.author = "ana";
  c.pos = {0.5f, 0.25f};
  c.text = "breathe";
  put("comments_map", c);
  click(page(), at(page(), 0.5f, 0.25f));
  EXPECT_TRUE(strokes().empty());
  EXPECT_EQ(app->tools.page.open_comment_id, "c1");
}

TEST_F(DrawTest, RoomStrokeStreamsLiveCopiesThatAreNoUndoStep) {
  join_room();
  app->current_tool = ToolType::Pencil;
  const ToolInput in = page();
  const Point o = at(in, 0.4f, 0.4f);
  const auto changed = drag(in, o, {o, {o.x + 1, o.y}, {o.x + 10, o.y}, {o.x + 20, o.y + 5}});
  // The press is the first point; two more were added (the 1-point move adds none), each a live
  // write; then the final one.
  EXPECT_EQ(changed, (std::vector<bool>{false, false, true, true, true}));
  const auto ups = updates();
  ASSERT_EQ(ups.size(), 3u);
  // A peer applying every update ends with the final stroke alone.
  ydoc::Doc peer;
  for (const auto& u : ups) ASSERT_TRUE(peer.apply_update(u.crdt_delta).ok());
  const auto mine = strokes();
  ASSERT_EQ(mine.size(), 1u);
  {
    auto t = peer.transact();
    auto m = peer.get_map("strokes_map");
    ASSERT_TRUE(m);
    EXPECT_EQ(t.len(*m), 1u);
    auto theirs = client::model::decode_value<sm::StrokeData>(t.get(*m, mine[0].id));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(*theirs, mine[0]);
    EXPECT_EQ(theirs->points.size(), 3u);
  }
  // Mirrored in the snapshot in a room too, so Save keeps it.
  EXPECT_TRUE(app->sidecar().strokes.contains(mine[0].id));
  // One undo removes the stroke; the live copies left nothing to undo.
  EXPECT_TRUE(app->undo());
  EXPECT_TRUE(strokes().empty());
  EXPECT_FALSE(app->undo());
}

TEST_F(DrawTest, AStrokeWhoseDragEndsUnderAnotherToolIsKept) {
  for (bool room : {false, true}) {
    SCOPED_TRACE(room);
    app = PdfViewerApp::with_session({folder_, "ana", clock, 7});
    app->mode.value = client::app::AppMode::LocalDocument{};
    if (room) join_room();
    app->current_tool = ToolType::Pencil;
    ToolInput in = page();
    in.press = at(in, 0.2f, 0.2f);
    in.page.interact_pos = at(in, 0.3f, 0.3f);
    in.page.path = {*in.page.interact_pos};
    in.page.drag_started = in.page.dragged = true;
    frame(in);
    in.page.drag_started = false;
    in.page.interact_pos = at(in, 0.4f, 0.3f);
    in.page.path = {*in.page.interact_pos};
    frame(in);
    app->current_tool = ToolType::Barre;  // a tool letter mid-drag
    in.page.path.clear();
    in.page.dragged = false;
    in.page.drag_stopped = true;
    EXPECT_EQ(frame(in), room);
    const auto all = strokes();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].points.size(), 3u);  // the press and two dragged frames
    EXPECT_TRUE(app->sidecar().strokes.contains(all[0].id));
    EXPECT_FALSE(app->live.current_stroke);
    EXPECT_TRUE(app->undo());
    EXPECT_TRUE(strokes().empty());
  }
}

TEST_F(DrawTest, MagicPenDrawsOnlyWhileIdleAndUnlatched) {
  app->current_tool = ToolType::MagicPen;
  const ToolInput in = page();
  const Point o = at(in, 0.5f, 0.5f);
  app->strings.magic_pen.phase = client::app::MagicPenSession::Delegating{};
  drag(in, o, {o, {o.x + 30, o.y}});
  app->strings.magic_pen.reset();
  app->strings.magic_pen.hold = true;
  drag(in, o, {o, {o.x + 30, o.y}});
  EXPECT_TRUE(strokes().empty());
  app->strings.magic_pen.hold = false;
  drag(in, o, {o, {o.x + 30, o.y}});
  EXPECT_EQ(strokes().size(), 1u);
}

TEST_F(DrawTest, ClicksOpenEditorsAtTheReleasePoint) {
  const ToolInput in = page(2.0f);
  const Point p = at(in, 0.25f, 0.75f);
  auto& m = client::app::markup(*app);
  app->current_tool = ToolType::Text;
  m.text_buffer = "old";
  click(in, p);
  ASSERT_TRUE(m.text_place);
  EXPECT_EQ(m.text_place->first, 0);
  EXPECT_FLOAT_EQ(m.text_place->second.x, 0.25f);
  EXPECT_FLOAT_EQ(m.text_place->second.y, 0.75f);
  EXPECT_TRUE(m.text_buffer.empty());
  EXPECT_TRUE(m.text_focus_request);

  app->current_tool = ToolType::Audio;
  click(in, p);
  ASSERT_TRUE(m.recording);
  ASSERT_TRUE(m.pending_clip);
  EXPECT_FLOAT_EQ(m.pending_clip->second.x, 0.25f);

  // A fretboard opened beyond the page edge lands clamped on it.
  app->current_tool = ToolType::Fretboard;
  click(in, at(in, 1.3f, -0.2f));
  ASSERT_TRUE(m.fretboard_editor);
  EXPECT_EQ(m.fretboard_editor->diagram.pos.x, 1.0f);
  EXPECT_EQ(m.fretboard_editor->diagram.pos.y, 0.0f);
  EXPECT_FALSE(m.fretboard_editor->stored_id);

  // A fingerboard opens on a new diagram, but not in a read-only room.
  app->current_tool = ToolType::ViolinFingerboard;
  app->read_only = true;
  click(in, p);
  EXPECT_FALSE(app->strings.fingerboard_editor);
  app->read_only = false;
  click(in, p);
  ASSERT_TRUE(app->strings.fingerboard_editor);
  EXPECT_EQ(app->strings.fingerboard_editor->data.id.rfind("fingerboard-", 0), 0u);
  EXPECT_FALSE(app->strings.fingerboard_editor->id);

  // Nothing was written by any of them.
  EXPECT_TRUE(app->doc().state_vector().empty());
}

TEST_F(DrawTest, CreatingStepsWaitWhileAMarkIsSelectedOrOwned) {
  const ToolInput in = page();
  auto& m = client::app::markup(*app);
  for (ToolType t : {ToolType::Text, ToolType::Audio, ToolType::Fretboard, ToolType::Ligado,
                     ToolType::MetricRuler, ToolType::VoiceHighlighter}) {
    SCOPED_TRACE(int(t));
    app->current_tool = t;
    ToolInput owned = in;
    owned.on_own_mark = true;
    EXPECT_FALSE(click(owned, at(in, 0.5f, 0.5f)));
    app->selection = SelectedItem(SelectedKind::Stroke, "elsewhere");
    EXPECT_FALSE(click(in, at(in, 0.5f, 0.5f)));
    // The click on empty space cleared the selection; the next one creates.
    EXPECT_FALSE(app->selection);
    EXPECT_FALSE(m.text_place || m.recording || m.fretboard_editor);
  }
  EXPECT_TRUE(app->doc().state_vector().empty());
}

TEST_F(DrawTest, AnyClickOnCommentsClipsAndEmptySpace) {
  sm::CommentData mine;
  mine.id = "c-mine";
  mine.author = "ana";
  mine.pos = {0.2f, 0.2f};
  mine.text = "my words";
  sm::CommentData theirs = mine;
  theirs.id = "c-theirs";
  theirs.author = "ana ";  // not byte for byte the user
  theirs.pos = {0.6f, 0.2f};
  put("comments_map", mine);
  put("comments_map", theirs);
  const ToolInput in = page();
  auto& ui = app->tools.page;
  struct Row {
    const char* id;
    ToolType tool;
    bool edits;
  };
  const Row rows[] = {{"c-mine", ToolType::Comment, true},
                      {"c-mine", ToolType::Pencil, false},
                      {"c-theirs", ToolType::Comment, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.id) + " " + std::to_string(int(r.tool)));
    ui = {};
    app->current_tool = r.tool;
    ToolInput owned = in;
    owned.on_own_mark = true;
    const auto& c = std::string(r.id) == "c-mine" ? mine : theirs;
    click(owned, at(in, c.pos.x, c.pos.y));
    if (r.edits) {
      EXPECT_EQ(ui.editing_comment_id, r.id);
      EXPECT_EQ(ui.comment_buffer, "my words");
      EXPECT_FALSE(ui.open_comment_id);
    } else {
      EXPECT_EQ(ui.open_comment_id, r.id);
      EXPECT_FALSE(ui.editing_comment_id);
    }
  }
  // A clip that cannot be played shows the player's error.
  sm::AudioData clip;
  clip.id = "a";
  clip.author = "bo";
  clip.pos = {0.5f, 0.8f};
  clip.wav_bytes = {1, 2, 3};
  put("audios_map", clip);
  app->current_tool = ToolType::Mover;
  click(in, at(in, 0.5f, 0.8f));
  ASSERT_TRUE(app->status.status);
  EXPECT_EQ(app->status.status->text.rfind("\xE2\x9A\xA0\xEF\xB8\x8F ", 0), 0u);
  EXPECT_GT(app->status.status->text.size(), 8u);
  EXPECT_EQ(app->selection, SelectedItem(SelectedKind::Audio, "a"));
  // Empty space with the Mover clears the selection and the pop-up; while dragged it does not.
  ui.open_comment_id = "c-mine";
  ToolInput dragging = in;
  dragging.page.dragged = true;
  click(dragging, at(in, 0.9f, 0.9f));
  EXPECT_TRUE(app->selection);
  click(in, at(in, 0.9f, 0.9f));
  EXPECT_FALSE(app->selection);
  EXPECT_FALSE(ui.open_comment_id);
}

TEST_F(DrawTest, DoubleClicksOpenStoredDiagramsAndTexts) {
  sm::TextData t;
  t.id = "t";
  t.pos = {0.5f, 0.5f};
  t.text = "dolce";
  t.size = 20;
  put("texts_map", t);
  sm::FretboardDiagramData f;
  f.id = "f";
  f.pos = {0.1f, 0.1f};
  f.size = 48;
  f.num_frets = 4;
  f.starting_fret = 1;
  put("fretboard_diagrams_map", f);
  const ToolInput in = page();
  auto& m = client::app::markup(*app);
  app->current_tool = ToolType::Mover;
  click(in, at(in, 0.5f, 0.5f), true);
  EXPECT_EQ(m.editing_text, "t");
  EXPECT_EQ(m.text_buffer, "dolce");
  // The fretboard double-click does not look at the read-only flag.
  app->read_only = true;
  app->selection = SelectedItem(SelectedKind::FretboardDiagram, "f");
  click(in, at(in, 0.95f, 0.95f), true);
  ASSERT_TRUE(m.fretboard_editor);
  EXPECT_EQ(m.fretboard_editor->stored_id, "f");
}

TEST_F(DrawTest, StartToEndGestures) {
  const ToolInput in = page();  // 500 x 800 points
  const Point a = at(in, 0.2f, 0.5f);
  auto& live = app->live;
  auto& dial = app->strings.barre_dial;
  // A diagonal barre is stored horizontal and waits for its dial.
  app->current_tool = ToolType::Barre;
  drag(in, a, {{a.x + 100, a.y + 40}});
  ASSERT_TRUE(dial.pending);
  EXPECT_FLOAT_EQ(dial.pending->end.x, 0.4f);
  EXPECT_FLOAT_EQ(dial.pending->end.y, 0.5f);
  EXPECT_TRUE(dial.drag_start && dial.drag_point);  // kept while the dial is open
  client::barre_label::close_barre_dial(app->strings.barre_dial);
  // A barre drag that recorded no end opens no dial and clears its state.
  ToolInput bare = in;
  bare.press = a;
  bare.page.drag_started = true;
  frame(bare);
  bare.page.drag_started = false;
  bare.page.drag_stopped = true;
  frame(bare);
  EXPECT_EQ(dial, client::barre_label::BarreDialState{});

  // Ligado clicks: 0.9 ends at 0.95, 0.3 at 0.5.
  app->current_tool = ToolType::Ligado;
  for (auto [x, end] : {std::pair{0.9f, 0.95f}, std::pair{0.3f, 0.5f}}) {
    SCOPED_TRACE(x);
    app->sidecar().ligados.clear();
    EXPECT_TRUE(click(in, at(in, x, 0.3f)));
    ASSERT_EQ(app->sidecar().ligados.size(), 1u);  // mirrored in every mode
    const auto& l = app->sidecar().ligados.begin()->second;
    EXPECT_FLOAT_EQ(l.start.x, x);
    const bool found = std::abs(l.end.x - end) < 1e-6f;
    EXPECT_TRUE(found);
  }

  // A ruler dragged 5 points right takes the default length, 0.2 of the page.
  app->current_tool = ToolType::MetricRuler;
  EXPECT_TRUE(drag(in, a, {{a.x + 5, a.y + 30}}).back());
  ASSERT_EQ(app->sidecar().metric_rulers.size(), 1u);
  const auto& ru = app->sidecar().metric_rulers.begin()->second;
  EXPECT_NEAR(ru.end.x, 0.4f, 1e-6);
  EXPECT_FLOAT_EQ(ru.end.y, ru.start.y);
  EXPECT_FALSE(live.ruler_drag.start);

  // A shift line of 5 points places nothing and still clears its ends.
  app->current_tool = ToolType::ViolinShift;
  EXPECT_FALSE(drag(in, a, {{a.x + 3, a.y + 4}}).back());
  EXPECT_TRUE(app->sidecar().violin_guides.empty());
  EXPECT_FALSE(live.violin_guide_drag.start || live.violin_guide_drag.end);
  EXPECT_TRUE(drag(in, a, {{a.x + 60, a.y + 40}}).back());
  EXPECT_EQ(app->sidecar().violin_guides.size(), 1u);

  // A substitution guide waits for its dial; meanwhile no piano guide starts on any page.
  app->current_tool = ToolType::PianoSubstitution;
  EXPECT_FALSE(drag(in, a, {{a.x + 80, a.y}}).back());
  ASSERT_TRUE(client::app::markup(*app).pending_guide);
  app->current_tool = ToolType::PianoPedalLine;
  drag(page(1.0f, 1), a, {{a.x + 80, a.y}});
  click(page(1.0f, 1), a);
  EXPECT_TRUE(app->sidecar().piano_guides.empty());
  client::app::markup(*app).pending_guide.reset();
  // A pedal-line click places a line 0.2 of the page wide; not in a read-only room.
  app->read_only = true;
  click(in, a);
  EXPECT_TRUE(app->sidecar().piano_guides.empty());
  app->read_only = false;
  EXPECT_TRUE(click(in, a));
  ASSERT_EQ(app->sidecar().piano_guides.size(), 1u);
  EXPECT_NEAR(app->sidecar().piano_guides.begin()->second.end.x, 0.4f, 1e-6);

  // A voice contour keeps one point per dragged frame, moving or not.
  app->current_tool = ToolType::VoiceHighlighter;
  ToolInput v = in;
  v.press = a;
  v.page.interact_pos = a;
  v.page.drag_started = v.page.dragged = true;
  frame(v);
  v.page.drag_started = false;
  frame(v);
  frame(v);
  ASSERT_TRUE(live.pending_voice_mark);
  EXPECT_EQ(live.pending_voice_mark->second.size(), 4u);  // the press and three dragged frames
  v.page.dragged = false;
  v.page.drag_stopped = true;
  EXPECT_TRUE(frame(v));
  EXPECT_FALSE(live.pending_voice_mark);
  EXPECT_EQ(app->sidecar().voice_highlights.size(), 1u);
}

TEST_F(DrawTest, APageWithoutAreaTakesNoInput) {
  for (float w : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    app->current_tool = ToolType::Pencil;
    ToolInput in = page();
    in.page.rect.max.x = in.page.rect.min.x + w;
    in.press = in.page.interact_pos = Point{100, 100};
    in.page.drag_started = in.page.dragged = true;
    frame(in);
    EXPECT_FALSE(app->live.current_stroke);
    app->current_tool = ToolType::Text;
    click(in, {100, 100});
    EXPECT_FALSE(client::app::markup(*app).text_place);
  }
}

}  // namespace
}  // namespace interact_test
