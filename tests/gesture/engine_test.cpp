/*
 * Feeds timed face samples to a gesture engine and checks which command fires at which
 * millisecond, then checks thresholds and stored preferences. The helpers build lists of
 * timestamped samples, join them into a timeline and play it through one engine, whose holds,
 * cooldown and pause state carry over from sample to sample. No real clock is involved: time is
 * the number passed with each sample, so results are exact. The preference tests work on JSON text
 * and need no engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shared/gesture/engine.h"

namespace g = shared::gesture;
using g::NavAction;
using g::GestureSensitivity;

namespace {

// Sample fields run: two eye scores, right lip, left lip, yaw in degrees. The same value goes to
// both eyes, with lips relaxed and the head straight.
g::FeatureSample eyes(float v) { return {v, v, 0.0f, 0.0f, 0.0f}; }
// Right comes before left, so lips(0.45f, 0.05f) is a right-side gesture.
g::FeatureSample lips(float right, float left) { return {0.0f, 0.0f, right, left, 0.0f}; }

// A timeline: samples at given ms; returns the times at which a command fired and what.
struct Step {
  uint64_t t;
  g::FeatureSample s;
};
// The engine is taken by reference and keeps its state afterwards, so a second call on it
// continues where the first stopped.
std::vector<std::pair<uint64_t, g::ExecutedScroll>> run(g::GestureEngine& e, const std::vector<Step>& steps) {
  std::vector<std::pair<uint64_t, g::ExecutedScroll>> fired;
  for (const auto& st : steps) {
    auto r = e.update(st.s, st.t);
    // Disabled is also what an update returns when nothing fires. A gesture mapped to Disabled
    // therefore leaves no entry here and shows only through the cooldown it starts.
    if (r.action != NavAction::Disabled) fired.push_back({st.t, r});
  }
  return fired;
}
// Samples every `dt` ms in [from, to].
std::vector<Step> hold(g::FeatureSample s, uint64_t from, uint64_t to, uint64_t dt = 50) {
  std::vector<Step> v;
  // `to` is included only if a step lands on it: 0 to 1000 by 300 gives 0, 300, 600, 900. A `dt`
  // of 0 would never end.
  for (uint64_t t = from; t <= to; t += dt) v.push_back({t, s});
  return v;
}
// Joins the parts in the order given without sorting, so callers must list them by rising time.
std::vector<Step> cat(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
std::vector<uint64_t> times(const std::vector<std::pair<uint64_t, g::ExecutedScroll>>& f) {
  std::vector<uint64_t> t;
  for (auto& x : f) t.push_back(x.first);
  return t;
}

}  // namespace

TEST(GestureEngine, Timelines) {
  g::GestureActionMapping inverted;
  inverted.invert_lips = true;
  g::GestureActionMapping blink_off;
  blink_off.long_blink = NavAction::Disabled;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<uint64_t> fire_times;
    // Action expected of the first firing only; later firings are checked by time alone.
    NavAction first = NavAction::PageDown;
    g::GestureConfig config = {};
  };
  g::GestureConfig mixed;  // blink at High (550 ms), right lip at Low (350 ms)
  mixed.sensitivity.long_blink = GestureSensitivity::High;
  mixed.sensitivity.lip_right = GestureSensitivity::Low;
  // Default timings behind the expected numbers: a blink must hold 700 ms, a lip 250 ms, and a
  // firing blocks the next for 1000 ms. A hold during the cooldown counts only from its end: a lip
  // fires at 250, the cooldown ends at 1250, and eyes shut since 350 fire at 1950. With the mixed
  // config the blink fires at 550, and the right lip, raised from 1600, needs 350 ms and fires at
  // 1950.
  std::vector<Case> cases = {
      {"long blink fires once at 700 ms", hold(eyes(0.6f), 0, 3000), {700}},
      {"fires at the first sample at or after 700", hold(eyes(0.6f), 0, 1000, 300), {900}},
      {"drift between thresholds keeps the hold",
       cat({hold(eyes(0.6f), 0, 600, 100), {{650, eyes(0.3f)}}, hold(eyes(0.6f), 660, 800, 20)}), {700}},
      {"a drifting sample fires", cat({hold(eyes(0.6f), 0, 650), {{700, eyes(0.3f)}}}), {700}},
      {"opening restarts the hold", cat({hold(eyes(0.6f), 0, 600), {{620, eyes(0.1f)}}, hold(eyes(0.6f), 650, 1500)}),
       {1350}},
      {"eyes must open before a second blink",
       cat({hold(eyes(0.6f), 0, 1800), {{1850, eyes(0.15f)}}, hold(eyes(0.6f), 1900, 2700)}), {700, 2600}},
      {"blink shut during cooldown is held in full after it",
       cat({hold(lips(0.45f, 0.05f), 0, 300), hold(eyes(0.6f), 350, 2500)}), {250, 1950}, NavAction::ScrollDown},
      {"lip right fires after 250 ms", hold(lips(0.45f, 0.05f), 0, 400), {250}, NavAction::ScrollDown},
      {"inverted lips", hold(lips(0.45f, 0.05f), 0, 400), {250}, NavAction::ScrollUp, {{}, inverted}},
      {"a tie counts as right", hold(lips(0.40f, 0.40f), 0, 400), {250}, NavAction::ScrollDown},
      {"left dominant", hold(lips(0.05f, 0.5f), 0, 400), {250}, NavAction::ScrollUp},
      {"side change restarts the hold", cat({hold(lips(0.45f, 0.0f), 0, 200), hold(lips(0.0f, 0.45f), 250, 600)}), {500},
       NavAction::ScrollUp},
      {"lips must relax before firing again",
       cat({hold(lips(0.45f, 0.0f), 0, 2000), {{2050, lips(0.2f, 0.2f)}}, hold(lips(0.45f, 0.0f), 2100, 2400)}),
       {250, 2350}, NavAction::ScrollDown},
      {"a second gesture within the cooldown fires nothing",
       cat({hold(lips(0.45f, 0.0f), 0, 300), {{350, lips(0.1f, 0.1f)}}, hold(lips(0.45f, 0.0f), 400, 1200)}), {250},
       NavAction::ScrollDown},
      {"a fired Disabled starts the cooldown",
       cat({hold(eyes(0.6f), 0, 750), {{800, eyes(0.0f)}}, hold(lips(0.45f, 0.0f), 850, 2100)}), {1950},
       NavAction::ScrollDown, {{}, blink_off}},
      {"mixed sensitivities", cat({hold(eyes(0.4f), 0, 600), {{650, eyes(0.0f)}}, hold(lips(0.6f, 0.0f), 1600, 2100)}),
       {550, 1950}, NavAction::PageDown, mixed},
      {"yaw suspends and clears the hold",
       cat({hold(eyes(0.6f), 0, 500), {{550, {0.6f, 0.6f, 0, 0, 31.0f}}}, {{600, {0.6f, 0.6f, 0, 0, 25.0f}}},
            hold(eyes(0.6f), 650, 1400)}),
       {1350}},
      {"no face (yaw 90) suspends", hold({0.6f, 0.6f, 0, 0, 90.0f}, 0, 2000), {}},
      {"NaN score: the first eye counts", hold({0.6f, NAN, 0, 0, 0}, 0, 800), {700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so no hold or cooldown leaks into the next.
    g::GestureEngine e(c.config);
    auto f = run(e, c.steps);
    // Compares the whole list, so an extra firing fails the case as surely as a missing one.
    EXPECT_EQ(times(f), c.fire_times);
    // Some timelines expect no firing, and f[0] must not be read then.
    if (!f.empty()) {
      EXPECT_EQ(f[0].second.action, c.first);
      EXPECT_FLOAT_EQ(f[0].second.scroll_percent, 0.3f);
    }
  }
}

TEST(GestureEngine, YawSuspensionAndLevels) {
  g::GestureEngine e;
  e.update({0, 0, 0, 0, 31.0f}, 0);
  EXPECT_TRUE(e.levels().suspended);
  // -25 would pass a signed comparison with the release limit; staying suspended shows that the
  // size of the angle counts, whichever way the head turns.
  e.update({0, 0, 0, 0, -25.0f}, 10);
  EXPECT_TRUE(e.levels().suspended);
  e.update({0.3f, 0.4f, 0.1f, 0.2f, 20.0f}, 20);  // ends the suspension in this sample
  auto l = e.levels();
  EXPECT_FALSE(l.suspended);
  // Eyes at 0.3 and 0.4 give 0.3, not their average: one open eye is enough to hold the level
  // down.
  EXPECT_FLOAT_EQ(l.blink, 0.3f);
  EXPECT_FLOAT_EQ(l.lips_left, 0.2f);
  EXPECT_FLOAT_EQ(l.lips_right, 0.1f);
  EXPECT_FLOAT_EQ(l.blink_threshold, 0.5f);
  EXPECT_FLOAT_EQ(l.left_trigger, 0.4f);
  EXPECT_FLOAT_EQ(l.right_trigger, 0.4f);
  e.update(eyes(0.6f), 100);
  e.update(eyes(0.6f), 450);
  // The hold began at 100, so at 450 it has run 350 of 700 ms.
  EXPECT_FLOAT_EQ(e.levels().blink_progress, 0.5f);
  e.update(eyes(0.6f), 800);  // fired
  EXPECT_FLOAT_EQ(e.levels().blink_progress, 0.0f);
}

TEST(GestureEngine, PauseResetConfigure) {
  g::GestureEngine e;
  e.update(eyes(0.6f), 0);
  e.set_paused(true);
  EXPECT_TRUE(e.is_paused());
  // Samples fed while paused fire nothing, although the eyes stay shut far beyond 700 ms.
  EXPECT_EQ(run(e, hold(eyes(0.6f), 50, 2000)), (std::vector<std::pair<uint64_t, g::ExecutedScroll>>{}));
  e.set_paused(false);
  // Neither the sample before the pause nor those during it count: the hold starts at 2050 and
  // ends at 2750.
  EXPECT_EQ(times(run(e, hold(eyes(0.6f), 2050, 2800))), (std::vector<uint64_t>{2750}));
  e.set_paused(true);
  e.reset();
  EXPECT_TRUE(e.is_paused());  // kept
  e.set_paused(false);
  g::GestureConfig c;
  c.mapping.long_blink = NavAction::PageUp;
  c.mapping.scroll_percent = 2.0f;
  e.configure(c);
  // Time starts again at 0 although the last blink fired at 2750 and no open-eye sample followed.
  // Without the reset, the pending cooldown and the need to open the eyes would block this blink.
  auto f = run(e, hold(eyes(0.6f), 0, 800));  // reset: armed and no cooldown
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].second.action, NavAction::PageUp);
  EXPECT_FLOAT_EQ(f[0].second.scroll_percent, 1.0f);
}

TEST(GestureConfig, ScrollPercentAndThresholds) {
  g::GestureActionMapping m;
  struct {
    float in, out;
  } cases[] = {{0.01f, 0.05f}, {2.0f, 1.0f}, {NAN, 0.3f}, {0.5f, 0.5f}, {-INFINITY, 0.05f}};
  // NaN needs its own fallback to 0.3, since comparisons with it are false and a plain clamp would
  // let it through. Infinity is simply clamped to the nearer end of 0.05 to 1.
  for (auto c : cases) {
    m.scroll_percent = c.in;
    EXPECT_FLOAT_EQ(m.clamped_scroll_percent(), c.out) << c.in;
  }
  EXPECT_EQ(m.action_for(g::GestureType::LipLeft), NavAction::ScrollUp);
  auto t = g::thresholds(GestureSensitivity::Maximum);
  EXPECT_FLOAT_EQ(t.lip_relaxed, 0.025f);
  EXPECT_EQ(t.blink_hold_ms, 420u);
  EXPECT_EQ(g::thresholds(GestureSensitivity::High).cooldown_ms, 800u);
}

TEST(GestureConfig, PreferencesBothForms) {
  struct Case {
    const char* name;
    const char* json;
    // Whether a value comes back at all. Valid JSON with unusable content still yields one,
    // holding the defaults; only text that isn't JSON yields none.
    bool ok;
    g::HandsFreePrefs expect;
  };
  g::HandsFreePrefs lip_left_default;
  lip_left_default.config.mapping.long_blink = NavAction::PageUp;
  g::HandsFreePrefs from_array;
  from_array.config.sensitivity.long_blink = GestureSensitivity::UltraHigh;
  from_array.config.mapping.long_blink = NavAction::ScrollUp;
  // The array form goes by position, and in the mapping the right lip is second, before the left;
  // in the sensitivities the left comes first. Reordering those fields would change what stored
  // arrays mean.
  from_array.config.mapping.lip_right = NavAction::Disabled;
  // One bad value discards everything, not just its own field: with "Jump" as the blink action,
  // the valid "PageUp" for lip_left is dropped too.
  std::vector<Case> cases = {
      {"empty object", "{}", true, {}},
      {"unknown action: all defaults", R"({"config":{"mapping":{"long_blink":"Jump","lip_left":"PageUp"}}})", true, {}},
      {"missing lip_left keeps the rest", R"({"config":{"mapping":{"long_blink":"PageUp"}}})", true, lip_left_default},
      {"unknown keys ignored", R"({"config":{"mapping":{"long_blink":"PageUp","x":1}},"y":2})", true, lip_left_default},
      {"duplicate key: defaults", R"({"config":{"mapping":{"long_blink":"PageUp","long_blink":"PageUp"}}})", true, {}},
      {"name matched exactly", R"({"config":{"sensitivity":{"long_blink":"ultrahigh"}}})", true, {}},
      {"array forms, trailing values default", R"([[["UltraHigh"],["ScrollUp","Disabled"]]])", true, from_array},
      {"surplus array value: defaults", R"([[["Low","Low","Low","Low"]]])", true, {}},
      {"wrong type: defaults", R"({"config":5})", true, {}},
      {"not JSON", "{config", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = g::lenient(c.json);
    // Stops the test on a mismatch, so the dereference below never meets an empty result.
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) EXPECT_EQ(*r, c.expect);
  }
  g::HandsFreePrefs p;
  p.enabled = true;
  p.config.sensitivity.lip_left = GestureSensitivity::Low;
  // Compares the exact text, so key order and the short form 0.3 matter. Defaults are written out
  // too, while `enabled`, set above, doesn't appear.
  EXPECT_EQ(shared::codec::json_encode(p),
            R"({"config":{"sensitivity":{"long_blink":"Medium","lip_left":"Low","lip_right":"Medium"},)"
            R"("mapping":{"long_blink":"PageDown","lip_right":"ScrollDown","lip_left":"ScrollUp","invert_lips":false,)"
            R"("scroll_percent":0.3}}})");
}
