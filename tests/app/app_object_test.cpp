// The application object: initial fields, constructors, the magic pen's list, the undo scope and
// the authors of new marks.
#include <gmock/gmock.h>

#include "client/actions/epilogue.h"
#include "fixture.h"

namespace app_test {
namespace {

namespace mp = client::magic_pen;

// The fixture builds the object and nothing moves the fake clock before the checks, so the timer
// differences further down are exact values and not ranges.
TEST_F(AppTest, FreshObjectStartsAtHomeWithItsTimers) {
  EXPECT_TRUE(app->mode.is_home());
  EXPECT_EQ(app->zoom, 1.0f);
  EXPECT_FALSE(app->account.pending_room_intent);
  EXPECT_FALSE(app->read_only);
  EXPECT_EQ(app->current_tool, client::tools::ToolType::None);
  EXPECT_EQ(app->last_noted_tool, client::tools::ToolType::None);
  EXPECT_TRUE(app->tools.plain_highlighter);
  // Only the range 0 to 5 is pinned here; any tip inside it passes.
  EXPECT_LE(app->tools.tip_index, 5u);
  EXPECT_FALSE(app->history().config.hands_free.enabled);
  EXPECT_TRUE(app->share.room_window_live);
  EXPECT_TRUE(app->share.code_sharing_enabled);
  EXPECT_EQ(app->home.activity_visible, 20u);
  EXPECT_FALSE(app->status.status);
  EXPECT_TRUE(app->room.room_status_tx.connected());
  EXPECT_FALSE(app->room_sync.incoming);
  EXPECT_FALSE(app->room_sync.handle);
  ASSERT_TRUE(app->account.credential_store);
  EXPECT_EQ(app->account.credential_store->backend_name(), "file");
  const auto now = clock->steady_now();
  // This timer starts ten seconds in the past, unlike the two refresh timers, which start at the
  // current time.
  EXPECT_EQ(now - app->timers.last_status_poll, 10s);
  EXPECT_EQ(app->timers.last_invitation_refresh, now);
  EXPECT_EQ(app->timers.last_recent_rooms_refresh, now);
  EXPECT_TRUE(fs::is_directory(dir / "session" / "credentials"));
  EXPECT_FALSE(app->changed_since_saved());
}

// With the guitar row hidden, the guitar tools drop out and the rest keep their order: five
// configured tools shrink to Notation and Text. If nothing is left, as with Barre and Fretboard
// alone, Eraser stands in, so the list does not come back empty. With the row shown, the
// configured list passes through unchanged.
TEST_F(AppTest, ActiveMagicPenToolsFollowTheGuitarRow) {
  using T = client::tools::ToolType;
  struct Case {
    mp::ToolList configured;
    bool guitar;
    mp::ToolList want;
  };
  const Case cases[] = {
      {{T::Barre, T::Fretboard}, false, {T::Eraser}},
      {{T::Barre, T::Fretboard}, true, {T::Barre, T::Fretboard}},
      {{T::Notation, T::VemuStamp, T::Text, T::LhFingering, T::StringNumber}, false,
       {T::Notation, T::Text}},
  };
  for (const auto& c : cases) {
    app->strings.magic_pen_tools = c.configured;
    app->tools.switches.show_guitar_toolbar = c.guitar;
    EXPECT_EQ(app->active_magic_pen_tools(), c.want);
  }
}

// The clip goes in first on purpose. Were the keyboard inserted before it, the keyboard's own undo
// step would hide whether the clip had made one.
TEST_F(AppTest, AudioClipsAreNotUndoneKeyboardsAre) {
  shared::model::AudioData clip;
  clip.id = "a1";
  auto audios = app->doc().get_or_insert_map("audios_map");
  {
    auto t = app->doc().transact_mut();
    t.insert(audios, "a1", shared::encode(clip));
    t.commit();
  }
  EXPECT_FALSE(app->undo_mgr().can_undo());
  shared::piano::PianoKeyboardData kb;
  kb.id = "keyboard-1";
  auto kbs = app->doc().get_or_insert_map("piano_keyboards_map");
  {
    auto t = app->doc().transact_mut();
    t.insert(kbs, "keyboard-1", shared::encode(kb));
    t.commit();
  }
  EXPECT_TRUE(app->undo_mgr().can_undo());
}

// Spaces are trimmed and case is raised, so " p " gives "P" and "s" gives "S". An unknown letter
// such as "x", or two letters such as "HP", gives an empty articulation instead of reaching the
// mark.
TEST_F(AppTest, StoredLigadoArticulationIsSanitised) {
  struct Case {
    const char* stored;
    const char* want;
  };
  for (auto c : {Case{" p ", "P"}, Case{"x", ""}, Case{"HP", ""}, Case{"s", "S"}}) {
    app->history().config.last_ligado_articulation = c.stored;
    app->history().save();
    // The new object opens the same session folder and so reads back the value just saved. Its
    // document starts without the previous round's ligado, which is why one mark is expected in
    // each round.
    build();
    ca::place_ligado(*app, 0, {0.1f, 0.1f}, std::nullopt, 600, 800);
    auto s = client::sidecar::SidecarState::from_doc(app->doc());
    ASSERT_EQ(s.ligados.size(), 1u);
    EXPECT_EQ(s.ligados.begin()->second.articulation, c.want) << c.stored;
  }
}

// The session was built for "ana" and the name changes afterwards. Expecting "bea" shows that the
// author is looked up when the mark is placed, not fixed at construction.
TEST_F(AppTest, NewMarksTakeTheUserStatesName) {
  app->mode.value = ca::AppMode::LocalDocument{};
  app->history().config.username = "bea";  // a sign-in renames the local user
  ca::place_ligado(*app, 0, {0.1f, 0.1f}, std::nullopt, 600, 800);
  auto s = client::sidecar::SidecarState::from_doc(app->doc());
  ASSERT_EQ(s.ligados.size(), 1u);
  EXPECT_EQ(s.ligados.begin()->second.author, "bea");
}

// A plain TEST without the fixture, because each sandboxed object must bring its own folder and
// remove it again.
TEST(AppSandbox, TwoSandboxedObjectsShareNothingAndCleanUp) {
  auto a = PdfViewerApp::new_sandboxed();
  auto b = PdfViewerApp::new_sandboxed();
  // Both paths are copied now, since the first object can no longer be asked once it has been
  // reset.
  const fs::path fa = a->session_folder(), fb = b->session_folder();
  EXPECT_NE(fa, fb);
  a->history().config.username = "only-a";
  a->history().save();
  a->history().flush();
  EXPECT_NE(b->history().config.username, "only-a");
  EXPECT_NE(a->history().path(), b->history().path());
  a.reset();
  EXPECT_FALSE(fs::exists(fa));
  EXPECT_TRUE(fs::exists(fb));
}

}  // namespace
}  // namespace app_test
