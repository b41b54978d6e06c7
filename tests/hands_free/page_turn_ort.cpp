// End to end without a device: a fake camera's frames through the synthetic face models on the
// real runtime, the gesture hub and the scroll driver. Dark frames read as shut eyes.
#include <gtest/gtest.h>

#include <atomic>

#include "client/hands_free/camera.h"
#include "client/hands_free/face_models.h"
#include "client/hands_free/hub.h"
#include "tests/hands_free/model_proto.h"

namespace {

namespace hf = client::hands_free;
namespace pc = platform::camera;
using namespace std::chrono_literals;
using shared::gesture::NavAction;

// 640 × 480 grey frames 33 ms apart: `dark` frames, then `bright` ones, then the device goes.
struct GreySource : pc::FrameSource {
  std::shared_ptr<shared::sys::FakeClock> clock;
  int dark = 0, bright = 0, fetched = 0;
  std::vector<uint8_t> pixels;  // the frame handed out, valid until the next fetch
  shared::Status<std::string> start() override { return shared::Ok{}; }
  shared::Result<std::optional<pc::CapturedFrame>> fetch(std::chrono::milliseconds) override {
    if (fetched == dark + bright) return shared::fail("device unplugged");
    if (fetched > 0) clock->advance(33ms);
    pixels.assign(640 * 480 * 3, fetched < dark ? 20 : 235);
    ++fetched;
    return std::optional<pc::CapturedFrame>{pc::CapturedFrame{pc::PixelFormat::Rgb24, 640, 480, pixels}};
  }
  void stop() override {}
};

std::vector<hf::ExecutedScroll> run_camera(bool paused, int dark) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  hf::GestureHub hub{{}, clock};
  hub.set_paused(paused);
  std::atomic<bool> stop{false};
  hf::camera::CameraDeps deps;
  deps.clock = clock;
  deps.load_models = []() -> shared::Result<std::unique_ptr<hf::FrameFeatures>> {
    auto m = hf::FaceModels::load(hf_test::detector_model(5), hf_test::landmark_model(5), hf_test::blendshape_model());
    if (!m) return shared::fail(m.error());
    return std::unique_ptr<hf::FrameFeatures>(std::move(*m));
  };
  deps.open = [clock, dark](bool) -> shared::Result<std::unique_ptr<pc::FrameSource>> {
    auto s = std::make_unique<GreySource>();
    s->clock = clock;
    s->dark = dark;
    s->bright = 20;
    return std::unique_ptr<pc::FrameSource>(std::move(s));
  };
  EXPECT_EQ(hf::camera::run(hub, stop, std::move(deps)), "The camera stopped: device unplugged");
  return hub.take_commands();
}

TEST(PageTurn, ShutEyesFor700msTurnThePageIn028s) {
  auto cmds = run_camera(false, 23);  // dark frames from 0 to 726 ms: the 700 ms hold is reached
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].action, NavAction::PageDown);

  hf::viewport::ScrollDriver driver;
  hf::viewport::BoardGeometry g{{0, 1100, 2200}, 0, 800, 3300};
  auto o = driver.step(g, cmds, 5.0);
  ASSERT_TRUE(o);
  g.offset = *o;
  o = driver.step(g, {}, 5.14);
  ASSERT_TRUE(o);
  EXPECT_GT(*o, 0);
  EXPECT_LT(*o, 1100);
  g.offset = *o;
  o = driver.step(g, {}, 5.28);
  ASSERT_TRUE(o);
  EXPECT_FLOAT_EQ(*o, 1100);  // the next page's top
  EXPECT_FALSE(driver.is_animating());
}

TEST(PageTurn, PausedOrBlinkingNothingTurns) {
  EXPECT_TRUE(run_camera(true, 23).empty());
  EXPECT_TRUE(run_camera(false, 21).empty());  // shut until 660 ms: short of the hold
  EXPECT_TRUE(run_camera(false, 3).empty());  // a 100 ms blink
}

}  // namespace
