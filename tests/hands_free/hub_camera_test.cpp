/*
 * Drives the hands-free chain from captured frame to queued navigation command, with a scripted
 * camera, a stub model and a fake clock in place of hardware and real time. The hub tests feed
 * samples directly, and the decoder tests turn small hand-made buffers into RGB. The loop tests
 * run the camera code over a fixture that hands its source and models to the loop, which then owns
 * them. Whatever a test checks after the loop has ended is therefore held in shared counters. The
 * last test uses the real device opener and expects no /dev/video0 on the machine.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <random>
#include <thread>

#include "client/hands_free/camera.h"
#include "client/hands_free/hub.h"

namespace hf = client::hands_free;
namespace cam = client::hands_free::camera;
namespace pc = platform::camera;
using namespace std::chrono_literals;
using shared::gesture::NavAction;

namespace {

hf::FeatureSample shut() { return {0.6f, 0.6f, 0.0f, 0.0f, 0.0f}; }
hf::FeatureSample lips_right() { return {0.0f, 0.0f, 0.45f, 0.0f, 0.0f}; }

// Frames from a script: each fetch moves the fake clock on by `spacing`.
struct FakeSource : pc::FrameSource {
  // Shared with the camera loop, so a fetch here moves the time the loop sees. It must be set
  // before the second frame is fetched.
  std::shared_ptr<shared::sys::FakeClock> clock;
  std::chrono::milliseconds spacing{33};
  int frames = 30;    // then a fetch error
  int silent = 0;     // fetches that time out first
  std::atomic<bool>* stop_after = nullptr;
  // Index of the frame whose fetch raises the stop flag; -1 matches no frame, since the count
  // starts at 0.
  int stop_at = -1;
  std::string start_error;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(4 * 2 * 3, 200);
  // Read after the loop has dropped the source.
  struct Tally {
    int fetched = 0, timeouts = 0;
    bool stopped = false;
  };
  std::shared_ptr<Tally> tally = std::make_shared<Tally>();
  shared::Status<std::string> start() override {
    if (!start_error.empty()) return shared::fail(start_error);
    return shared::Ok{};
  }
  // The wait time is ignored: a scripted timeout returns at once and leaves the fake clock where
  // it was. An empty optional means no frame yet, while a failed Result means the device is gone.
  shared::Result<std::optional<pc::CapturedFrame>> fetch(std::chrono::milliseconds) override {
    if (silent > 0) {
      --silent;
      ++tally->timeouts;
      if (stop_after && tally->timeouts == 3) stop_after->store(true);
      return std::optional<pc::CapturedFrame>{};
    }
    int& fetched = tally->fetched;
    if (fetched == frames) return shared::fail("device unplugged");
    // The first frame comes at the clock's starting time, so frame k is stamped k * spacing later.
    if (fetched > 0) clock->advance(spacing);
    // The flag goes up during the fetch, yet the frame is still delivered, so the loop has to
    // notice the stop after receiving it.
    if (fetched == stop_at && stop_after) stop_after->store(true);
    ++fetched;
    return std::optional<pc::CapturedFrame>{pc::CapturedFrame{pc::PixelFormat::Rgb24, 4, 2, pixels}};
  }
  void stop() override { tally->stopped = true; }
};

struct CountingModels : hf::FrameFeatures {
  // Shared so that the count can still be read after the loop has destroyed the models.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
  hf::FeatureSample sample = shut();
  bool throws = false;
  hf::FeatureSample features(const hf::RgbFrame& f) override {
    if (throws) throw std::runtime_error("model blew up");
    ++*calls;
    return sample;
  }
};

}  // namespace

TEST(GestureHub, QueueErrorsAndRepaint) {
  auto clock = std::make_shared<shared::sys::FakeClock>();
  hf::GestureHub hub({}, clock);
  int repaints = 0;
  hub.set_repaint([&] { ++repaints; });
  auto t0 = clock->steady_now();
  // Seven samples over 300 ms hold one gesture. It fires once, so there is one repaint and not one
  // per sample.
  for (int ms = 0; ms <= 300; ms += 50) hub.feed(lips_right(), t0 + std::chrono::milliseconds(ms));
  EXPECT_EQ(repaints, 1);
  hub.feed({0, 0, 0, 0, 0}, t0 + 2000ms);  // relax
  for (int ms = 2000; ms <= 2300; ms += 50) hub.feed(lips_right(), t0 + std::chrono::milliseconds(ms));
  auto cmds = hub.take_commands();
  ASSERT_EQ(cmds.size(), 2u);  // both, in order
  EXPECT_EQ(cmds[0].action, NavAction::ScrollDown);
  EXPECT_TRUE(hub.take_commands().empty());
  hub.feed(shut(), t0 - 5000ms);  // before the epoch: 0 ms, nothing fires, no repaint
  // Still the two repaints of the two fired gestures; neither the neutral sample nor the early one
  // added any.
  EXPECT_EQ(repaints, 2);

  hub.fail("first");
  hub.fail("second");  // replaces
  // Each failure asks for a repaint, even when it overwrites an error nobody has taken yet.
  EXPECT_EQ(repaints, 4);
  EXPECT_EQ(hub.take_error(), "second");
  EXPECT_FALSE(hub.take_error());
  hub.set_paused(true);
  // A reset must leave the pause alone, or it would switch paused gestures back on.
  hub.reset();
  EXPECT_TRUE(hub.is_paused());
  hub.set_paused(false);
  shared::gesture::GestureConfig c;
  c.mapping.lip_right = NavAction::PageUp;
  hub.configure(c);
  // The same lip gesture as before now gives PageUp, which shows that configure() replaces the
  // mapping on a live hub.
  for (int ms = 5000; ms <= 5300; ms += 50) hub.feed(lips_right(), t0 + std::chrono::milliseconds(ms));
  cmds = hub.take_commands();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].action, NavAction::PageUp);
  EXPECT_FLOAT_EQ(hub.levels().lips_right, 0.45f);
}

TEST(HandsFree, PauseNoticesAndCameraSync) {
  hf::GestureHub hub({});
  int launched = 0;
  std::shared_ptr<std::atomic<bool>> flag;
  // This launcher starts no thread. It keeps the handle's shared stop flag, so the test can see it
  // raised after the handle is gone.
  hf::HandsFree h(hub, [&](hf::GestureHub) {
    ++launched;
    hf::CameraHandle c;
    flag = c.flag();
    return c;
  });
  // The result tells whether gestures act after the call: false once paused, true once resumed,
  // and false when the feature is off.
  EXPECT_FALSE(h.toggle_pause(true, 1.0));
  EXPECT_STREQ(h.notice()->text, "⏸ Auto-Scroll Paused");
  EXPECT_TRUE(h.is_paused());
  EXPECT_TRUE(h.toggle_pause(true, 2.0));
  EXPECT_STREQ(h.notice()->text, "▶ Auto-Scroll Active");
  EXPECT_FALSE(h.is_paused());
  EXPECT_FALSE(h.toggle_pause(false, 3.0));
  EXPECT_STREQ(h.notice()->text, "Hands-free page turning is off — turn it on in Preferences");
  EXPECT_FALSE(h.is_paused());  // unchanged

  // Ages are counted from the last notice, at 3.0. It stays opaque up to 0.2 s and then fades
  // linearly until 0.5 s, so at 0.35 s it is 1 - 0.15 / 0.3 = 0.5. At exactly 0.5 s it still
  // exists with opacity 0, and after that it has none. A time before the notice counts as opaque.
  struct {
    double age;
    std::optional<float> opacity;
  } fades[] = {{-1.0, 1.0f}, {0.2, 1.0f}, {0.35, 0.5f}, {0.5, 0.0f}, {0.51, std::nullopt}};
  for (auto f : fades) {
    auto o = h.notice()->opacity(3.0 + f.age);
    ASSERT_EQ(o.has_value(), f.opacity.has_value()) << f.age;
    if (o) EXPECT_NEAR(*o, *f.opacity, 1e-6) << f.age;
  }

  h.sync_camera(false, nullptr);
  EXPECT_EQ(launched, 0);
  h.sync_camera(true, [] {});
  // Syncing runs repeatedly with the same setting, so a second call must not launch a second
  // camera.
  h.sync_camera(true, [] {});
  EXPECT_EQ(launched, 1);
  EXPECT_TRUE(h.is_camera_running());
  EXPECT_FALSE(flag->load());
  h.sync_camera(false, nullptr);
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(h.is_camera_running());
}

TEST(CameraModes, Negotiation) {
  using M = pc::CameraMode;
  using F = pc::PixelFormat;
  // The closest mode is measured against 640 x 480 at 30 frames per second. In the first case
  // MJPEG wins over an equal YUYV mode listed before it. In the second, grey loses although its
  // size and rate match exactly.
  struct Case {
    const char* name;
    std::vector<M> offered;
    std::optional<M> closest, fastest;
  } cases[] = {
      {"exact MJPEG", {{F::Yuyv, 640, 480, 30}, {F::Mjpeg, 640, 480, 30}, {F::Mjpeg, 1280, 720, 60}},
       M{F::Mjpeg, 640, 480, 30}, M{F::Mjpeg, 1280, 720, 60}},
      {"grey never", {{F::Grey, 640, 480, 30}, {F::Bgr24, 320, 240, 15}}, M{F::Bgr24, 320, 240, 15},
       M{F::Bgr24, 320, 240, 15}},
      {"nearest size, then rate", {{F::Nv12, 800, 600, 30}, {F::Yuyv, 640, 360, 25}, {F::Yuyv, 640, 360, 30}},
       M{F::Yuyv, 640, 360, 30}, M{F::Yuyv, 640, 360, 30}},  // a rate tie goes to the closer size
      {"nothing usable", {{F::Grey, 640, 480, 30}, {F::Other, 640, 480, 30}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc::closest_mode(c.offered), c.closest);
    EXPECT_EQ(pc::fastest_mode(c.offered), c.fastest);
  }
}

TEST(DecodeFrame, Vectors) {
  using F = pc::PixelFormat;
  auto px = [](const hf::RgbFrame& f, size_t i) {
    return std::array<int, 3>{f.rgb[3 * i], f.rgb[3 * i + 1], f.rgb[3 * i + 2]};
  };
  // YUYV: white, black, and a red-ish pair.
  std::vector<uint8_t> yuyv{235, 128, 16, 128, 81, 90, 81, 240};
  // The bytes run Y0 U Y1 V, so two pixels share one chroma pair. Luma is limited range: 235
  // becomes 255 and 16 becomes 0.
  auto y = cam::decode_frame({F::Yuyv, 4, 1, yuyv});
  ASSERT_TRUE(y);
  EXPECT_EQ(px(*y, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(px(*y, 1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(px(*y, 2), (std::array<int, 3>{255, 0, 0}));
  // NV12 2x2: one chroma pair for all four.
  std::vector<uint8_t> nv12{81, 81, 81, 81, 90, 240};
  // Four luma bytes are followed by one U and V pair, 2 * 2 * 3 / 2 = 6 bytes in all.
  auto n = cam::decode_frame({F::Nv12, 2, 2, nv12});
  ASSERT_TRUE(n);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(px(*n, i), (std::array<int, 3>{255, 0, 0}));
  std::vector<uint8_t> grey{7, 9};
  // Grey can be decoded even though the mode choice above does not pick it.
  EXPECT_EQ(px(*cam::decode_frame({F::Grey, 2, 1, grey}), 1), (std::array<int, 3>{9, 9, 9}));
  std::vector<uint8_t> bgr{1, 2, 3};
  EXPECT_EQ(px(*cam::decode_frame({F::Bgr24, 1, 1, bgr}), 0), (std::array<int, 3>{3, 2, 1}));
  EXPECT_EQ(px(*cam::decode_frame({F::Rgb24, 1, 1, bgr}), 0), (std::array<int, 3>{1, 2, 3}));
  // Size mismatches give nothing.
  EXPECT_FALSE(cam::decode_frame({F::Yuyv, 4, 2, yuyv}));
  // One byte short of the six that a 2 x 2 frame needs.
  EXPECT_FALSE(cam::decode_frame({F::Nv12, 2, 2, std::span(nv12).first(5)}));
  EXPECT_FALSE(cam::decode_frame({F::Rgb24, 2, 1, bgr}));
  EXPECT_FALSE(cam::decode_frame({F::Other, 1, 1, bgr}));
}

TEST(DecodeFrame, MjpegWithoutHuffmanTables) {
  const int w = 64, h = 48;
  std::vector<uint8_t> rgb(w * h * 3);
  for (int i = 0; i < w * h; ++i) {
    rgb[3 * i] = 200;
    rgb[3 * i + 1] = 100;
    rgb[3 * i + 2] = 50;
  }
  tjhandle t = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output, which is why tjFree releases
  // it. Pitch 0 means tightly packed rows.
  ASSERT_EQ(tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_422, 90, 0), 0);
  std::vector<uint8_t> full(jpeg, jpeg + size), bare;
  tjFree(jpeg);
  tjDestroy(t);
  // Drop every DHT segment, as webcams do.
  for (size_t i = 0; i < full.size();) {
    if (i + 3 < full.size() && full[i] == 0xFF && full[i + 1] == 0xC4) {
      // The segment length counts its own two bytes but not the two marker bytes. A table with
      // length 0x001F thus takes 2 + 31 = 33 bytes.
      i += 2 + ((full[i + 2] << 8) | full[i + 3]);
      continue;
    }
    // Start of scan: the compressed image data follows, so the rest is copied unchanged.
    if (i + 1 < full.size() && full[i] == 0xFF && full[i + 1] == 0xDA) {
      bare.insert(bare.end(), full.begin() + i, full.end());
      break;
    }
    bare.push_back(full[i++]);
  }
  // Without this check, a loop that found no tables would test the same bytes twice.
  ASSERT_LT(bare.size(), full.size());
  for (const auto* bytes : {&full, &bare}) {
    auto f = cam::decode_frame({pc::PixelFormat::Mjpeg, w, h, *bytes});
    ASSERT_TRUE(f);
    // Pixel 100 is column 36 of row 1. The picture has one colour, so the tolerance only covers
    // JPEG and colour conversion rounding.
    EXPECT_NEAR(f->rgb[3 * 100], 200, 4);
    EXPECT_NEAR(f->rgb[3 * 100 + 1], 100, 4);
    EXPECT_NEAR(f->rgb[3 * 100 + 2], 50, 4);
  }
  EXPECT_FALSE(cam::decode_frame({pc::PixelFormat::Mjpeg, w + 1, h, full}));  // size mismatch
  std::vector<uint8_t> junk(full.begin(), full.begin() + 40);
  EXPECT_FALSE(cam::decode_frame({pc::PixelFormat::Mjpeg, w, h, junk}));
}

TEST(DecodeFrame, RandomBytesNeverCrash) {
  // The fixed seed makes a failing input repeatable.
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> b(rng() % 300);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // Every second buffer starts with the JPEG start marker, so that MJPEG input gets past a check
    // of the first bytes. The size test keeps the two writes in range.
    if (b.size() > 2 && i % 2) {
      b[0] = 0xFF;
      b[1] = 0xD8;
    }
    auto fmt = static_cast<pc::PixelFormat>(rng() % 7);
    (void)cam::decode_frame({fmt, static_cast<uint32_t>(rng() % 20), static_cast<uint32_t>(rng() % 20), b});
  }
}

// deps() builds one source and one set of models per call and keeps raw pointers to them. Those
// pointers are valid only until the loop has taken and destroyed the objects, so a test copies the
// tally beforehand and calls deps() again for another run.
struct CameraLoop : ::testing::Test {
  std::shared_ptr<shared::sys::FakeClock> clock = std::make_shared<shared::sys::FakeClock>();
  hf::GestureHub hub{{}, clock};
  std::atomic<bool> stop{false};
  FakeSource* source = nullptr;
  CountingModels* models = nullptr;
  std::shared_ptr<int> calls;

  cam::CameraDeps deps(std::function<void(FakeSource&)> tweak = nullptr, std::string open_error = "") {
    // std::function needs a copyable callable, and a lambda holding a unique_ptr is not one. The
    // shared outer pointer solves this; the object can be moved out once, after which the inner
    // pointer is null.
    auto s = std::make_shared<std::unique_ptr<FakeSource>>(std::make_unique<FakeSource>());
    (*s)->clock = clock;
    if (tweak) tweak(**s);
    source = s->get();
    auto m = std::make_shared<std::unique_ptr<CountingModels>>(std::make_unique<CountingModels>());
    calls = (*m)->calls;
    models = m->get();
    cam::CameraDeps d;
    d.clock = clock;
    d.load_models = [m]() -> shared::Result<std::unique_ptr<hf::FrameFeatures>> {
      return std::unique_ptr<hf::FrameFeatures>(std::move(*m));
    };
    auto attempts = std::make_shared<int>(0);
    d.open = [s, open_error, attempts](bool fastest) -> shared::Result<std::unique_ptr<pc::FrameSource>> {
      ++*attempts;
      // The suffix shows which kind of attempt the reported error came from.
      if (!open_error.empty()) return shared::fail(open_error + (fastest ? " (fastest)" : ""));
      return std::unique_ptr<pc::FrameSource>(std::move(*s));
    };
    return d;
  }
};

TEST_F(CameraLoop, ProcessesOneFramePer66ms) {
  auto err = cam::run(hub, stop, deps());
  EXPECT_EQ(err, "The camera stopped: device unplugged");
  // Frames arrive at 0, 33, 66 ms and so on up to 957 ms. With 66 ms between processed frames, the
  // even ones from 0 to 28 are used, which makes 15.
  EXPECT_EQ(*calls, 15);  // 30 frames 33 ms apart
  auto cmds = hub.take_commands();
  ASSERT_EQ(cmds.size(), 1u);  // eyes shut from the first frame: one long blink
  EXPECT_EQ(cmds[0].action, NavAction::PageDown);
}

TEST_F(CameraLoop, StopsWithinOneFrameAndWhenTheCameraGoesQuiet) {
  auto d = deps([&](FakeSource& s) {
    s.stop_after = &stop;
    s.stop_at = 4;
  });
  auto tally = source->tally;
  EXPECT_EQ(cam::run(hub, stop, std::move(d)), std::nullopt);
  // Frames 0 to 4 were fetched and no sixth was asked for. A requested stop returns no error text,
  // unlike a lost device.
  EXPECT_EQ(tally->fetched, 5);
  EXPECT_TRUE(tally->stopped);

  // The flag is still raised from the first run and would end the second one early.
  stop = false;
  d = deps([&](FakeSource& s) {
    s.silent = 1000;  // never sends: each wait ends, the flag is read
    s.stop_after = &stop;
  });
  tally = source->tally;
  EXPECT_EQ(cam::run(hub, stop, std::move(d)), std::nullopt);
  EXPECT_EQ(tally->timeouts, 3);
}

TEST_F(CameraLoop, ErrorTexts) {
  auto d = deps();
  d.load_models = [] { return shared::Result<std::unique_ptr<hf::FrameFeatures>>(shared::fail("no runtime")); };
  EXPECT_EQ(cam::run(hub, stop, d), "Could not load the face models: no runtime");
  // Only the error of the fastest-mode attempt reaches the user.
  EXPECT_EQ(cam::run(hub, stop, deps(nullptr, "busy")), "No camera could be opened: busy (fastest)");
  EXPECT_EQ(cam::run(hub, stop, deps([](FakeSource& s) { s.start_error = "EIO"; })), "The camera would not start: EIO");
}

TEST_F(CameraLoop, ThreadReportsEveryExitButStop) {
  auto d = deps();
  // This must be set before launch(), which passes the models to another thread.
  models->throws = true;
  auto handle = cam::launch(hub, std::move(d));
  std::optional<std::string> err;
  // Waits at most 6000 * 5 ms = 30 s of real time and leaves as soon as the error arrives.
  for (int i = 0; i < 6000 && !err; ++i) {
    std::this_thread::sleep_for(5ms);
    err = hub.take_error();
  }
  // An exception from the models ends the thread with a message in the hub, worded like a device
  // failure.
  EXPECT_EQ(err, "The camera stopped: model blew up");
}

TEST(Camera, NoVideoDevice) {
  auto s = pc::open_v4l2(0, false);
  ASSERT_FALSE(s);
  std::atomic<bool> stop{false};
  hf::GestureHub hub({});
  cam::CameraDeps d;
  // Null models are enough, because opening the camera fails before a frame could reach them. The
  // opener is left at its default, the real one.
  d.load_models = []() -> shared::Result<std::unique_ptr<hf::FrameFeatures>> { return std::unique_ptr<hf::FrameFeatures>(); };
  auto err = cam::run(hub, stop, d);
  ASSERT_TRUE(err);
  // Compares only the start, since the system's own reason follows and can differ.
  EXPECT_EQ(err->rfind("No camera could be opened: cannot open /dev/video0: ", 0), 0u) << *err;
}
