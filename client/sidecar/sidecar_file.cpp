#include "client/sidecar/sidecar_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/panic.h"
#include "shared/safety.h"
#include "shared/sys/atomic_write.h"

namespace client::sidecar {
namespace {

using shared::codec::DecodeError;
using shared::codec::DecodeErrorKind;
using shared::codec::Reader;

// How far one pass over the current layout's fields got.
struct Progress {
  size_t complete = 0;                             // fields read in full
  std::array<size_t, kSidecarFieldCount + 1> end{};  // end[k]: offset after k complete fields
  DecodeError err{};
};

// The PDF bytes are copied once, without zero-filling first.
bool read_pdf_bytes(Reader& r, std::optional<std::vector<uint8_t>>& out) {
  uint8_t tag;
  if (!r.take(&tag, 1)) return false;
  if (tag == 0) {
    out.reset();
    return true;
  }
  if (tag != 1) return r.fail(DecodeErrorKind::InvalidTag, tag);
  uint64_t n;
  if (!r.take(&n, 8)) return false;
  if (n > r.remaining()) return r.fail(DecodeErrorKind::InputEnded);
  out.emplace(r.p, r.p + n);
  r.p += n;
  return true;
}

// Reads the fields from `first` on, in file order, up to the first that fails. `base` is the
// file offset of r's start.
void read_fields(Reader& r, size_t base, SidecarState& s, size_t first, Progress& p) {
  const uint8_t* start = r.p;
  bool ok = true;
  shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto k) {
    constexpr size_t K = decltype(k)::value;
    if (!ok || K < first) return;
    if constexpr (K == 1) {
      ok = read_pdf_bytes(r, s.embedded_pdf);
    } else {
      ok = shared::codec::read_binary(r, s.*(f.ptr));
    }
    if (ok) {
      p.complete = K + 1;
      p.end[K + 1] = base + static_cast<size_t>(r.p - start);
    }
  });
  if (!ok) p.err = r.err;
}

void clear_fields_from(SidecarState& s, size_t n) {
  shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto k) {
    if (decltype(k)::value >= n) s.*(f.ptr) = typename std::decay_t<decltype(f)>::Member{};
  });
}

// The current layout or V14..V1, which all are prefixes of it; nothing when fewer than seven
// fields were read (only V0 and JSON remain).
std::optional<DecodedSidecar> finish_prefix(SidecarState&& s, const Progress& p, size_t total) {
  for (const auto& l : kBinaryLayouts) {
    if (l.layout == SidecarLayout::V0) break;
    if (l.field_count > p.complete) continue;
    DecodedSidecar out;
    clear_fields_from(s, l.field_count);
    out.state = std::move(s);
    out.layout = l.layout;
    out.bytes_read = p.end[l.field_count];
    out.unread_bytes = total - out.bytes_read;
    return out;
  }
  return std::nullopt;
}

// V0: pdf_path, then strokes, texts, barres, comments and audios, one field earlier than in
// every later layout.
std::optional<DecodedSidecar> try_v0(std::span<const uint8_t> bytes, SidecarState& first_pass, const Progress& p) {
  if (p.complete < 1) return std::nullopt;  // V0 starts with the same field
  Reader r{bytes.data() + p.end[1], bytes.data() + bytes.size()};
  DecodedSidecar out;
  out.state.pdf_path = std::move(first_pass.pdf_path);
  auto& s = out.state;
  bool ok = shared::codec::read_binary(r, s.strokes) && shared::codec::read_binary(r, s.texts) &&
            shared::codec::read_binary(r, s.barres) && shared::codec::read_binary(r, s.comments) &&
            shared::codec::read_binary(r, s.audios);
  if (!ok) {
    first_pass.pdf_path = std::move(out.state.pdf_path);
    return std::nullopt;
  }
  out.layout = SidecarLayout::V0;
  out.bytes_read = static_cast<size_t>(r.p - bytes.data());
  out.unread_bytes = bytes.size() - out.bytes_read;
  return out;
}

shared::Result<DecodedSidecar, SidecarError> finish_rest(std::span<const uint8_t> bytes, SidecarState&& s,
                                                         const Progress& p) {
  if (auto v0 = try_v0(bytes, s, p)) return std::move(*v0);
  if (auto json = decode_sidecar_json(bytes)) {
    DecodedSidecar out;
    out.state = std::move(*json);
    out.layout = SidecarLayout::LegacyJson;
    out.bytes_read = bytes.size();
    return out;
  }
  return shared::unexpected(SidecarError{p.err, p.complete});
}

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

shared::Unexpected<SidecarReadError> read_failed(const char* what) {
  const bool missing = std::string_view(what) == "open" && (errno == ENOENT || errno == ENOTDIR);
  return shared::unexpected(SidecarReadError{
      missing ? SidecarReadError::Kind::Missing : SidecarReadError::Kind::Unreadable, errno_text(what)});
}

bool read_exact(int fd, uint8_t* dst, size_t n, size_t offset) {
  while (n > 0) {
    ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    dst += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<size_t>(got);
  }
  return true;
}

// A write buffer for a whole file, asking for huge pages: a file of tens of megabytes then costs
// a few dozen page faults instead of thousands.
class FileBuffer {
 public:
  explicit FileBuffer(size_t n) : size_(n) {
    if (n == 0) return;
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    ::madvise(p, n, MADV_HUGEPAGE);  // advice only; ignored where unsupported
    data_ = static_cast<uint8_t*>(p);
  }
  ~FileBuffer() {
    if (data_) ::munmap(data_, size_);
  }
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  bool ok() const { return data_ != nullptr || size_ == 0; }
  uint8_t* data() { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string_view layout_name(SidecarLayout l) {
  if (l == SidecarLayout::LegacyJson) return "legacy JSON";
  for (const auto& i : kBinaryLayouts)
    if (i.layout == l) return i.name;
  return "?";
}

std::string SidecarError::message() const {
  std::string_view name = "?";
  shared::codec::for_each_field(SidecarState::fields, [&](const auto& f, auto k) {
    if (decltype(k)::value == field) name = f.name;
  });
  return "annotation file field `" + std::string(name) + "`: " + error.message();
}

std::vector<uint8_t> encode_sidecar(const SidecarState& state) { return shared::encode(state); }

shared::Result<DecodedSidecar, SidecarError> decode_sidecar(std::span<const uint8_t> bytes) {
  Reader r{bytes.data(), bytes.data() + bytes.size()};
  SidecarState s;
  Progress p;
  read_fields(r, 0, s, 0, p);
  if (auto done = finish_prefix(std::move(s), p, bytes.size())) return std::move(*done);
  return finish_rest(bytes, std::move(s), p);
}

shared::Result<SidecarState> decode_sidecar_json(std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return shared::codec::json_decode<SidecarState>(text);
}

std::filesystem::path annotation_path(const std::filesystem::path& pdf) {
  auto out = pdf;
  out.replace_extension("vemu");
  return out;
}

shared::Status<std::string> write_sidecar_file(const std::filesystem::path& path, const SidecarState& state) {
  const size_t n = shared::codec::encoded_size(state);
  FileBuffer buf(n);
  if (!buf.ok()) {
    auto bytes = encode_sidecar(state);
    return shared::sys::atomic_write(path.string(), std::span<const uint8_t>(bytes));
  }
  shared::codec::Writer w{buf.data()};
  shared::codec::Codec<SidecarState>::write(w, state);
  if (w.p != buf.data() + n) shared::panic("annotation file: encoded length differs from its size");
  return shared::sys::atomic_write(path.string(), std::span<const uint8_t>(buf.data(), n));
}

// Reads the path and the PDF's length first, so that the PDF bytes go straight from the file
// into the snapshot; the rest of the file is read as one block. Anything that is not a current
// or V1..V14 file with its first seven fields intact takes the plain route: all bytes, then
// decode_sidecar. Both routes give the same result.
shared::Result<DecodedSidecar, SidecarReadError> read_sidecar_file(const std::filesystem::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return read_failed("open");
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return read_failed("stat");
  const size_t total = static_cast<size_t>(st.st_size);

  auto plain = [&]() -> shared::Result<DecodedSidecar, SidecarReadError> {
    std::vector<uint8_t> all(total);
    if (!read_exact(f.fd, all.data(), total, 0)) return read_failed("read");
    auto r = decode_sidecar(all);
    if (!r) return shared::unexpected(SidecarReadError{SidecarReadError::Kind::Undecodable, r.error().message()});
    return std::move(*r);
  };

  constexpr size_t kHead = 64 * 1024;
  std::vector<uint8_t> head(std::min(total, kHead));
  if (!read_exact(f.fd, head.data(), head.size(), 0)) return read_failed("read");

  SidecarState s;
  Progress p;
  Reader r{head.data(), head.data() + head.size()};
  if (!shared::codec::read_binary(r, s.pdf_path)) return plain();
  p.complete = 1;
  p.end[1] = static_cast<size_t>(r.p - head.data());
  uint8_t tag;
  uint64_t n = 0;
  if (!r.take(&tag, 1) || tag > 1 || (tag == 1 && !r.take(&n, 8))) return plain();
  size_t pos = static_cast<size_t>(r.p - head.data());
  if (tag == 1) {
    if (n > total - pos) return plain();
    std::vector<uint8_t> pdf(static_cast<size_t>(n));
    size_t in_head = std::min(pdf.size(), head.size() - pos);
    std::memcpy(pdf.data(), head.data() + pos, in_head);
    if (!read_exact(f.fd, pdf.data() + in_head, pdf.size() - in_head, pos + in_head))
      return read_failed("read");
    pos += pdf.size();
    s.embedded_pdf = std::move(pdf);
  }
  p.complete = 2;
  p.end[2] = pos;

  std::vector<uint8_t> rest(total - pos);
  size_t from_head = pos < head.size() ? head.size() - pos : 0;
  if (from_head) std::memcpy(rest.data(), head.data() + pos, from_head);
  if (!read_exact(f.fd, rest.data() + from_head, rest.size() - from_head, pos + from_head))
    return read_failed("read");
  Reader tail{rest.data(), rest.data() + rest.size()};
  read_fields(tail, pos, s, kFirstMapField, p);
  if (auto done = finish_prefix(std::move(s), p, total)) return std::move(*done);
  return plain();
}

bool overwrite_needs_asking(const shared::Result<DecodedSidecar, SidecarReadError>& loaded) {
  return loaded ? loaded->possibly_damaged() : loaded.error().undecodable();
}

}  // namespace client::sidecar
