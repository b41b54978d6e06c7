/*
 * Checks the table of tools and what happens when the armed tool changes. The table is walked by
 * numeric value to tie labels, letters, icons and hub menus together. The change tests run on a
 * session: they set current_tool and then call note_tool_change, which compares it with the tool
 * it noted last. A difference updates the hub memories, drops the selection and commits an open
 * keyboard editor. In the room test an outgoing channel shows how many updates that commit sends.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "client/app/markup_ops.h"
#include "client/tools/piano_keyboard.h"
#include "client/tools/tool_change.h"
#include "client/app/tool_type.h"
#include "shared/channel.h"
#include "shared/messages/messages.h"
#include "shared/sys/clock.h"

namespace {

namespace app = client::app;
namespace tl = client::tools;
using T = tl::ToolType;

TEST(ToolSet, TableLettersRowsAndFallback) {
  // Every tool 1 … 18 ends its label with its letter in brackets; 19 … 34 have none.
  for (unsigned v = 1; v < tl::kToolCount; ++v) {
    // The optional is dereferenced unchecked: every value below kToolCount has to name a tool.
    const T t = *tl::tool_from_value(v);
    const auto& i = tl::tool_info(t);
    EXPECT_FALSE(i.label.empty()) << v;
    // Exactly one of the two is set: a text glyph or a painted icon.
    EXPECT_TRUE(i.glyph.empty() != (i.painted == tl::PaintedIcon::None)) << v;
    if (v <= 18) {
      // "Pencil (P)" ends in the four characters " (P)".
      EXPECT_EQ(i.label.substr(i.label.size() - 4), std::string(" (") + i.letter + ")") << v;
    } else {
      EXPECT_EQ(i.letter, 0) << v;
    }
    EXPECT_EQ(tl::is_violin_only(t), v >= 19 && v <= 26);
    EXPECT_EQ(tl::is_piano_only(t), v >= 27 && v <= 34);
    // A tool of a hub is in that hub's menu.
    if (auto h = tl::violin::hub_of(t)) {
      auto m = tl::violin::tools(*h);
      EXPECT_NE(std::find(m.begin(), m.end(), t), m.end()) << v;
    }
    if (auto h = tl::piano::hub_of(t)) {
      auto m = tl::piano::tools(*h);
      EXPECT_NE(std::find(m.begin(), m.end(), t), m.end()) << v;
    }
  }
  EXPECT_EQ(tl::tool_from_value(35), std::nullopt);
  // 200 lies outside the table, so the lookups must answer with a placeholder instead of indexing
  // by it.
  EXPECT_EQ(tl::tool_label(static_cast<T>(200)), "Tool");
  EXPECT_EQ(tl::tool_glyph(static_cast<T>(200)), "?");
  EXPECT_EQ(tl::violin::chip(T::Pencil).label, "Tool");
  EXPECT_EQ(tl::piano::chip(T::PianoHarmony).glyph, "V\u2077");
  EXPECT_EQ(tl::tool_glyph(T::PianoHands), "R|L");
  EXPECT_EQ(tl::tool_glyph(T::PianoPedalLine), "_/\\_");
  EXPECT_EQ(tl::tool_info(T::MetricRuler).painted, tl::PaintedIcon::MetricRuler);
  EXPECT_EQ(tl::violin::hub_of(T::Fretboard), std::nullopt);
  EXPECT_EQ(tl::piano::hub_label(tl::piano::PianoHub::PedalingTouch), "Pedaling & Touch");
}

// One session in a fresh directory per test. A test that counts messages calls in_room first,
// since sent has no channel behind it until then.
class ToolChange : public ::testing::Test {
 protected:
  // The process id keeps test processes that run side by side apart.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("toolbars-tc-" + std::to_string(::getpid()));
  std::unique_ptr<app::PdfViewerApp> a;
  shared::Receiver<shared::messages::MessagePayload> sent;
  void SetUp() override {
    std::filesystem::remove_all(dir);
    a = app::PdfViewerApp::with_session({dir, "ana", std::make_shared<shared::sys::FakeClock>(), 7});
  }
  void TearDown() override {
    // The session ends while its directory still exists.
    a.reset();
    std::filesystem::remove_all(dir);
  }
  void in_room() {
    auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
    a->room_sync.outgoing = std::move(tx);
    a->room_sync.handle = client::sync::NetHandle{};
    sent = std::move(rx);
    a->mode.value = app::AppMode::Room{"AB12", std::nullopt};
  }
  // Empties the queue and counts its SyncUpdates, so each call reports what was sent since the one
  // before.
  int updates() {
    int n = 0;
    while (auto m = sent.try_recv())
      if (std::holds_alternative<shared::messages::SyncUpdate>(*m)) ++n;
    return n;
  }
  void arm(T t) {
    a->current_tool = t;
    app::note_tool_change(*a);
  }
};

TEST_F(ToolChange, HubMemoriesFollowEveryArming) {
  using VH = tl::violin::ViolinHub;
  using PH = tl::piano::PianoHub;
  const tl::HubMemory start;
  struct Case {
    T tool;
    std::optional<std::pair<VH, T>> violin;
    std::optional<std::pair<PH, T>> piano;
  };
  const Case cases[] = {
      {T::Accidental, std::pair{VH::LeftHandIntonation, T::Accidental}, std::pair{PH::VoicingHarmony, T::Accidental}},
      {T::Ligado, std::pair{VH::BowArticulation, T::Ligado}, std::pair{PH::PedalingTouch, T::Ligado}},
      {T::ViolinShift, std::pair{VH::LeftHandIntonation, T::ViolinShift}, std::nullopt},
      {T::PianoTouch, std::nullopt, std::pair{PH::PedalingTouch, T::PianoTouch}},
      {T::Fretboard, std::nullopt, std::nullopt},
      {T::MagicPen, std::nullopt, std::nullopt},
      {T::None, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without this reset a slot written by one case would still be set in the next and fail the
    // comparison.
    a->toolbars.hubs = start;
    arm(c.tool);
    tl::HubMemory want = start;
    // Ligado fills one violin slot and one piano slot, Fretboard none; the whole memory is
    // compared, so the other slots must keep their start values.
    if (c.violin) want.violin[static_cast<size_t>(c.violin->first)] = c.violin->second;
    if (c.piano) want.piano[static_cast<size_t>(c.piano->first)] = c.piano->second;
    EXPECT_EQ(a->toolbars.hubs, want) << c.tool;
    EXPECT_EQ(app::violin_hub_last(*a, VH::ExpressionPulse), want.violin[2]);
  }
}

TEST_F(ToolChange, OnlyARealChangeClearsTheSelection) {
  const shared::tools::SelectedItem item(shared::tools::SelectedKind::Stroke, "s1");
  a->selection = item;
  arm(T::None);  // the start tool: no change
  EXPECT_EQ(a->selection, item);
  // A → B → A before the hook runs: no change.
  a->current_tool = T::Pencil;
  a->current_tool = T::None;
  app::note_tool_change(*a);
  EXPECT_EQ(a->selection, item);
  a->markup.targets.metric_ruler = "r1";
  a->last_placed = item;
  // None to Pencil is a change, so the selection, the last placed item and the ruler target all
  // go.
  arm(T::Pencil);
  EXPECT_FALSE(a->selection);
  EXPECT_FALSE(a->last_placed);
  EXPECT_FALSE(a->markup.targets.metric_ruler);
  EXPECT_EQ(a->last_noted_tool, T::Pencil);
}

TEST_F(ToolChange, AnOpenKeyboardEditorIsCommittedAndSentOnce) {
  in_room();
  namespace tkb = client::tools::piano_keyboard;
  a->current_tool = T::PianoKeyboard;
  app::note_tool_change(*a);
  const auto id = tkb::place_keyboard_from_dial(*a, 0, 0.1f, 0.1f, 0, 0, 612, 792);
  // The placing is sent and its message drained first, so the count below holds the commit alone.
  app::broadcast_crdt_update(*a);
  (void)updates();
  tkb::edit_piano_keyboard(*a, id);
  ASSERT_TRUE(a->markup.keyboard_editor);
  // Changes the editor's own data; the sidecar is expected to show 1.4 once the tool change has
  // committed it.
  a->markup.keyboard_editor->data.scale = 1.4f;
  arm(T::Pencil);
  EXPECT_EQ(updates(), 1);
  EXPECT_FALSE(a->markup.keyboard_editor);
  EXPECT_EQ(a->sidecar().piano_keyboards.at(id).scale, 1.4f);
  // The editor is closed by now, so a further change has nothing to commit.
  arm(T::Eraser);
  EXPECT_EQ(updates(), 0);
}

}  // namespace
