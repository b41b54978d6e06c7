/*
 * Captures video frames from a Video4Linux2 device through memory-mapped buffers. open_v4l2 opens
 * the node, lists its modes, lets a selection rule pick one and hands the descriptor to a
 * V4l2Source, whose setup must succeed before start and fetch are used. Setup queues the mapped
 * buffers with the driver; a successful fetch takes one out, lends its bytes to the caller, and
 * the next fetch gives it back. The methods share the descriptor, the negotiated mode and the held
 * buffer without a lock, so calls on one source must not overlap.
 */
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/camera/camera.h"

namespace platform::camera {
namespace {

// Repeats a request that a signal interrupted, so callers see only real results and errors.
int xioctl(int fd, unsigned long req, void* arg) {
  int r;
  do r = ioctl(fd, req, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

// Reads errno when called, so it must come before any other call that could change it.
std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

PixelFormat from_fourcc(uint32_t f) {
  switch (f) {
    case V4L2_PIX_FMT_MJPEG: return PixelFormat::Mjpeg;
    case V4L2_PIX_FMT_YUYV: return PixelFormat::Yuyv;
    case V4L2_PIX_FMT_NV12: return PixelFormat::Nv12;
    case V4L2_PIX_FMT_RGB24: return PixelFormat::Rgb24;
    case V4L2_PIX_FMT_BGR24: return PixelFormat::Bgr24;
    case V4L2_PIX_FMT_GREY: return PixelFormat::Grey;
    default: return PixelFormat::Other;
  }
}
uint32_t to_fourcc(PixelFormat f) {
  switch (f) {
    case PixelFormat::Mjpeg: return V4L2_PIX_FMT_MJPEG;
    case PixelFormat::Yuyv: return V4L2_PIX_FMT_YUYV;
    case PixelFormat::Nv12: return V4L2_PIX_FMT_NV12;
    case PixelFormat::Rgb24: return V4L2_PIX_FMT_RGB24;
    case PixelFormat::Bgr24: return V4L2_PIX_FMT_BGR24;
    default: return V4L2_PIX_FMT_GREY;
  }
}

// Every discrete (format, size, interval) the device lists.
std::vector<CameraMode> list_modes(int fd) {
  std::vector<CameraMode> out;
  v4l2_fmtdesc fd_desc{};
  fd_desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The driver ends each enumeration by failing the first index past its last entry, so a failed
  // call ends the loop rather than reporting an error.
  for (fd_desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &fd_desc) == 0; ++fd_desc.index) {
    PixelFormat pf = from_fourcc(fd_desc.pixelformat);
    if (pf == PixelFormat::Other) continue;
    v4l2_frmsizeenum sz{};
    sz.pixel_format = fd_desc.pixelformat;
    for (sz.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &sz) == 0; ++sz.index) {
      // A stepwise or continuous size range is represented by its largest size alone, and the loop
      // stops after that one entry.
      uint32_t w = sz.type == V4L2_FRMSIZE_TYPE_DISCRETE ? sz.discrete.width : sz.stepwise.max_width;
      uint32_t h = sz.type == V4L2_FRMSIZE_TYPE_DISCRETE ? sz.discrete.height : sz.stepwise.max_height;
      v4l2_frmivalenum iv{};
      iv.pixel_format = fd_desc.pixelformat;
      iv.width = w;
      iv.height = h;
      bool any = false;
      for (iv.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        // The shortest interval of a range is its highest rate. The rate is the inverted interval:
        // 1/30 s gives 30 / 1 = 30.0 fps.
        const v4l2_fract& f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        if (f.numerator == 0) continue;
        out.push_back({pf, w, h, static_cast<double>(f.denominator) / f.numerator});
        any = true;
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
      }
      // A size without a usable interval is still listed, with an assumed 30 fps, so that it can
      // be chosen.
      if (!any) out.push_back({pf, w, h, 30.0});
      if (sz.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  return out;
}

class V4l2Source final : public FrameSource {
 public:
  V4l2Source(int fd, CameraMode mode) : fd_(fd), mode_(mode) {}
  ~V4l2Source() override {
    // Streaming stops before the buffers are unmapped and the descriptor closed, since the driver
    // may be filling them until then.
    stop();
    for (auto& b : bufs_)
      if (b.first != MAP_FAILED) munmap(b.first, b.second);
    close(fd_);
  }

  shared::Status<std::string> setup() {
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = mode_.width;
    fmt.fmt.pix.height = mode_.height;
    fmt.fmt.pix.pixelformat = to_fourcc(mode_.format);
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return shared::fail(sys_error("setting the format failed"));
    // The driver may change the requested format or size and writes back what it set. Frames are
    // described by these values, and the format is checked again because it may no longer be an
    // accepted one.
    mode_.format = from_fourcc(fmt.fmt.pix.pixelformat);
    mode_.width = fmt.fmt.pix.width;
    mode_.height = fmt.fmt.pix.height;
    if (!accepted(mode_.format)) return shared::fail("the camera offers no usable pixel format");
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, static_cast<uint32_t>(mode_.fps > 0 ? mode_.fps : 30)};
    xioctl(fd_, VIDIOC_S_PARM, &parm);  // a camera that keeps its own rate is fine
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different number of buffers than the four requested; the loop below
    // uses the count it wrote back.
    if (xioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return shared::fail(sys_error("no capture buffers"));
    for (uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      b.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return shared::fail(sys_error("querying a buffer failed"));
      void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
      // Stored before the check, so the destructor unmaps the earlier buffers after a failure; it
      // skips a MAP_FAILED entry.
      bufs_.push_back({p, b.length});
      if (p == MAP_FAILED) return shared::fail(sys_error("mapping a buffer failed"));
      if (xioctl(fd_, VIDIOC_QBUF, &b) < 0) return shared::fail(sys_error("queueing a buffer failed"));
    }
    return shared::Ok{};
  }

  shared::Status<std::string> start() override {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return shared::fail(sys_error("VIDIOC_STREAMON"));
    streaming_ = true;
    return shared::Ok{};
  }

  shared::Result<std::optional<CapturedFrame>> fetch(std::chrono::milliseconds wait) override {
    // The buffer lent by the previous fetch goes back to the driver only now, which is why the
    // caller's span ends here.
    if (held_) {
      xioctl(fd_, VIDIOC_QBUF, &*held_);
      held_.reset();
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(wait.count()));
    if (r < 0 && errno != EINTR) return shared::fail(sys_error("waiting for a frame failed"));
    // A timeout and a wait cut short by a signal both count as no frame yet, not as an error.
    if (r <= 0) return std::optional<CapturedFrame>{};
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
      // The descriptor is non-blocking, so a buffer that is not ready after all gives EAGAIN
      // instead of stalling past the wait.
      if (errno == EAGAIN) return std::optional<CapturedFrame>{};
      return shared::fail(sys_error("reading a frame failed"));
    }
    held_ = b;
    if (b.index >= bufs_.size()) return shared::fail("the camera returned an unknown buffer");
    auto* base = static_cast<const uint8_t*>(bufs_[b.index].first);
    // Compressed frames vary in length, so the span covers the bytes used, capped at the mapped
    // length.
    size_t n = std::min<size_t>(b.bytesused, bufs_[b.index].second);
    return std::optional<CapturedFrame>{CapturedFrame{mode_.format, mode_.width, mode_.height, {base, n}}};
  }

  void stop() override {
    if (!streaming_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(fd_, VIDIOC_STREAMOFF, &type);
    streaming_ = false;
    held_.reset();
  }

 private:
  int fd_;
  CameraMode mode_;
  std::vector<std::pair<void*, size_t>> bufs_;
  // The dequeued buffer whose bytes the caller may still be reading; empty when no frame is lent
  // out.
  std::optional<v4l2_buffer> held_;
  bool streaming_ = false;
};

}  // namespace

shared::Result<std::unique_ptr<FrameSource>> open_v4l2(int index, bool fastest) {
  std::string path = "/dev/video" + std::to_string(index);
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return shared::fail(sys_error("cannot open " + path));
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) < 0 || !(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE) ||
      !(cap.capabilities & V4L2_CAP_STREAMING)) {
    ::close(fd);
    return shared::fail(path + " is not a streaming video capture device");
  }
  auto modes = list_modes(fd);
  auto mode = fastest ? fastest_mode(modes) : closest_mode(modes);
  if (!mode) {
    ::close(fd);
    return shared::fail(path + " offers no usable format");
  }
  // From here the source owns the descriptor: if setup fails, its destructor closes it, so this
  // path has no close of its own.
  auto src = std::make_unique<V4l2Source>(fd, *mode);
  if (auto st = src->setup(); !st) return shared::fail(st.error());
  return std::unique_ptr<FrameSource>(std::move(src));
}

}  // namespace platform::camera
