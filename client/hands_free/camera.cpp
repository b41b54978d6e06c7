/*
 * Reads camera frames on a background thread, turns them into RGB and feeds the face features
 * found in them to the gesture hub. launch starts the thread and returns a handle whose flag ends
 * it; run does the work there, loading the models, opening the camera and looping until the flag
 * is set. Each accepted frame passes through decode_frame_into, which reuses one buffer for the
 * whole run. Errors end as text: run returns it, and launch hands it to the hub.
 */
#include "client/hands_free/camera.h"

#include <pthread.h>
#include <turbojpeg.h>

#include <algorithm>
#include <thread>

#include "client/hands_free/face_models.h"

namespace client::hands_free::camera {
namespace {

using platform::camera::PixelFormat;

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Integer BT.601, limited range. The chroma terms of a pixel pair are worked out once.
struct Chroma {
  int r, g, b;
};
inline Chroma chroma(int u, int v) {
  const int d = u - 128, e = v - 128;
  // Each term already includes 128, half of the later division by 256, so put_rgb rounds instead
  // of truncating.
  return {409 * e + 128, -100 * d - 208 * e + 128, 516 * d + 128};
}
inline void put_rgb(int y, Chroma ch, uint8_t* out) {
  // With neutral chroma, y = 16 gives 128 >> 8 = 0 and y = 235 gives 65390 >> 8 = 255. Strong
  // colours can leave that range on either side, hence the clamping.
  const int c = 298 * (y - 16);
  out[0] = clamp255((c + ch.r) >> 8);
  out[1] = clamp255((c + ch.g) >> 8);
  out[2] = clamp255((c + ch.b) >> 8);
}

// Owns one TurboJPEG handle, which is null if creation failed; that is checked before use and
// before release.
struct Decompressor {
  tjhandle h = tjInitDecompress();
  ~Decompressor() {
    if (h) tjDestroy(h);
  }
};

bool decode_jpeg(const CapturedFrame& f, RgbFrame& out) {
  // One handle per thread, kept from frame to frame and released when the thread ends.
  thread_local Decompressor d;
  if (!d.h || f.data.empty()) return false;
  int w = 0, h = 0, sub = 0, cs = 0;
  auto* src = const_cast<unsigned char*>(f.data.data());
  const auto n = static_cast<unsigned long>(f.data.size());
  if (tjDecompressHeader3(d.h, src, n, &w, &h, &sub, &cs) != 0) return false;
  // The caller has already stored the frame's declared size in out, so a picture of another size
  // would not match it.
  if (static_cast<uint32_t>(w) != f.width || static_cast<uint32_t>(h) != f.height) return false;
  out.rgb.resize(static_cast<size_t>(w) * h * 3);
  // A mere warning still counts as success, so a slightly damaged picture is used. The pitch of 0
  // means rows without padding.
  if (tjDecompress2(d.h, src, n, out.rgb.data(), w, 0, h, TJPF_RGB, 0) != 0 && tjGetErrorCode(d.h) != TJERR_WARNING)
    return false;
  return true;
}

}  // namespace

// The size is written before the data is checked, so after a false result out may pair the new
// size with old pixels and must not be read.
bool decode_frame_into(const CapturedFrame& f, RgbFrame& out) {
  const size_t w = f.width, h = f.height, px = w * h;
  out.width = f.width;
  out.height = f.height;
  const uint8_t* s = f.data.data();
  switch (f.format) {
    case PixelFormat::Mjpeg: return decode_jpeg(f, out);
    case PixelFormat::Yuyv: {
      // Two pixels share four bytes, Y U Y V, so the width must be even; 640 x 480 needs exactly
      // 614400 bytes.
      if (w % 2 || f.data.size() != px * 2) return false;
      out.rgb.resize(px * 3);
      uint8_t* o = out.rgb.data();
      for (size_t i = 0; i < px; i += 2, s += 4, o += 6) {
        const Chroma ch = chroma(s[1], s[3]);
        put_rgb(s[0], ch, o);
        put_rgb(s[2], ch, o + 3);
      }
      return true;
    }
    case PixelFormat::Nv12: {
      // A full plane of Y is followed by U and V pairs at half resolution both ways: 640 x 480
      // needs 307200 + 153600 bytes.
      if (w % 2 || h % 2 || f.data.size() != px * 3 / 2) return false;
      out.rgb.resize(px * 3);
      const uint8_t* uv = s + px;
      for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = s + y * w;
        // Two rows share one chroma row, so rows 0 and 1 both read the first. It is w bytes long,
        // as it holds w / 2 pairs.
        const uint8_t* uvrow = uv + (y / 2) * w;
        uint8_t* o = out.rgb.data() + y * w * 3;
        for (size_t x = 0; x < w; x += 2, o += 6) {
          const Chroma ch = chroma(uvrow[x], uvrow[x + 1]);
          put_rgb(row[x], ch, o);
          put_rgb(row[x + 1], ch, o + 3);
        }
      }
      return true;
    }
    case PixelFormat::Grey: {
      if (f.data.size() != px) return false;
      out.rgb.resize(px * 3);
      for (size_t i = 0; i < px; ++i) std::fill_n(out.rgb.data() + 3 * i, 3, s[i]);
      return true;
    }
    case PixelFormat::Rgb24:
      if (f.data.size() != px * 3) return false;
      out.rgb.assign(s, s + px * 3);
      return true;
    case PixelFormat::Bgr24: {
      if (f.data.size() != px * 3) return false;
      out.rgb.resize(px * 3);
      for (size_t i = 0; i < px; ++i) {
        out.rgb[3 * i] = s[3 * i + 2];
        out.rgb[3 * i + 1] = s[3 * i + 1];
        out.rgb[3 * i + 2] = s[3 * i];
      }
      return true;
    }
    case PixelFormat::Other: break;
  }
  return false;
}

std::optional<RgbFrame> decode_frame(const CapturedFrame& f) {
  RgbFrame out;
  if (!decode_frame_into(f, out)) return std::nullopt;
  return out;
}

// Returns nothing after a requested stop, otherwise the message to show. Dependencies left empty
// get the real models, camera and clock.
std::optional<std::string> run(GestureHub hub, const std::atomic<bool>& stop, CameraDeps deps) {
  if (!deps.load_models) deps.load_models = FaceModels::loader();
  if (!deps.open) deps.open = [](bool fastest) { return platform::camera::open_v4l2(0, fastest); };
  auto clock = deps.clock ? deps.clock : hub.clock();
  // Loaded before the camera is opened, so a failure here never switches it on.
  auto models = deps.load_models();
  if (!models) return "Could not load the face models: " + models.error();
  auto source = deps.open(false);
  // A second try with the fastest flag set; only the error of this last attempt is reported.
  if (!source) source = deps.open(true);
  if (!source) return "No camera could be opened: " + source.error();
  auto& src = **source;
  if (auto st = src.start(); !st) return "The camera would not start: " + st.error();
  RgbFrame frame;
  std::optional<std::chrono::steady_clock::time_point> last;
  while (!stop.load()) {
    // The wait is bounded so that a stop request is noticed even when no frames arrive.
    auto got = src.fetch(kFetchWait);
    if (!got) {
      src.stop();
      return "The camera stopped: " + got.error();
    }
    if (!*got) continue;  // nothing within the wait: read the flag again
    auto now = clock->steady_now();
    // Measured from the last accepted frame. If the spacing were 100 ms, of frames at 0, 33, 66,
    // 99 and 132 ms only the first and last would pass.
    if (last && now - *last < kFrameSpacing) continue;  // dropped, not decoded
    last = now;
    // A frame that cannot be decoded is skipped without ending the run, though it has already
    // counted towards the spacing.
    if (decode_frame_into(**got, frame)) hub.feed((*models)->features(frame), now);
  }
  src.stop();
  return std::nullopt;
}

CameraHandle launch(GestureHub hub, CameraDeps deps) {
  CameraHandle handle;
  auto flag = handle.flag();
  try {
    // The thread is detached and outlives this call, so it captures its own copies and no
    // references.
    std::thread t([hub, flag, deps = std::move(deps)]() mutable {
      pthread_setname_np(pthread_self(), "hands-free-cam");  // the kernel keeps 15 characters
      // An exception leaving a thread's function would end the whole program, so each one is
      // turned into a message for the hub.
      try {
        if (auto e = run(hub, *flag, std::move(deps))) hub.fail(*e);
      } catch (const std::exception& e) {
        hub.fail(std::string("The camera stopped: ") + e.what());
      } catch (...) {
        hub.fail("The camera stopped: an internal error");
      }
    });
    t.detach();
  } catch (const std::system_error& e) {
    hub.fail(std::string("Could not start the camera: ") + e.what());
  }
  return handle;
}

CameraHandle webcam(GestureHub hub) { return launch(std::move(hub), {}); }

}  // namespace client::hands_free::camera
