/*
 * Finds a PDFium library, fills its function table and hands it out as a Library that owns the
 * process-wide lock. A bind loads an image first, then waits for the lock, then initialises the
 * image if this is its first use. Documents and pages call through a pointer to the table inside
 * the Library, so they must be gone before it is. Dropping the Library closes its handle and then
 * lets the next waiting bind go on.
 */
#include "platform/pdfium/pdfium.h"

#include <atomic>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <set>

#include "shared/lock.h"

namespace platform::pdfium {
namespace {

// The one process-wide PDFium lock: held by a bound library from its bind to its drop.
shared::Mutex<int>& process_lock() {
  static shared::Mutex<int> m;
  return m;
}

// Binds that have loaded a library but do not hold the lock yet. A bind that gets the lock at once
// is counted for a moment too.
std::atomic<int> g_lock_waiters{0};

// Candidates load with RTLD_NOW, so an unresolved symbol fails in dlopen, where the next source
// can still be tried, and not in the middle of a job. The system library loads lazily.
int load_flags(bool lazy) {
  // RTLD_LOCAL keeps PDFium's own FreeType apart from the system one; DEEPBIND makes PDFium
  // prefer its own symbols (sanitizer runtimes do not support it). NODELETE keeps the image
  // mapped across jobs, so thread-exit handlers never point into unloaded code.
  int f = (lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL | RTLD_NODELETE;
#if !defined(CANTELIOR_SANITIZED) && defined(RTLD_DEEPBIND)
  f |= RTLD_DEEPBIND;
#endif
  return f;
}

// Does not close its handle by itself: load_one closes it on failure, and after that the Library
// takes it over.
struct Loaded {
  void* handle = nullptr;
  std::string path;
  Api api;
};

// The text is copied at once because a later dl call may overwrite dlerror's buffer. The fallback
// covers a null result.
std::string last_dl_error(const std::string& fallback) {
  const char* e = dlerror();
  return e ? std::string(e) : fallback;
}

Result<Loaded> load_one(const std::string& path, bool lazy) {
  // Clears any older error, so that a message read after dlopen belongs to this load.
  dlerror();
  // A name without a slash goes through the loader's search path, one with a slash is opened as
  // given. That is why the bare system name and the candidate paths can share this function.
  void* h = dlopen(path.c_str(), load_flags(lazy));
  if (!h) return shared::fail(last_dl_error("could not load " + path));
  Loaded l{h, path, {}};
// The return leaves load_one itself, so the first missing function ends the load and is the one
// named in the error.
#define CANTELIOR_PDFIUM_LOOKUP(n)                                                           \
  l.api.n = reinterpret_cast<c::n##_t>(dlsym(h, #n));                                        \
  if (!l.api.n) {                                                                            \
    dlclose(h);                                                                              \
    return shared::fail("the PDFium library at " + path + " lacks the function " #n);       \
  }
  CANTELIOR_PDFIUM_FUNCTIONS(CANTELIOR_PDFIUM_LOOKUP)
#undef CANTELIOR_PDFIUM_LOOKUP
  return l;
}

}  // namespace

// Starts from the unknown text, so Kind::Unknown needs no wording of its own in the switch.
std::string OpenError::description() const {
  std::string_view why = "unknown error";
  switch (kind) {
    case Kind::File: why = "file error (not found or could not be read)"; break;
    case Kind::Format: why = "format error (not a PDF, or damaged)"; break;
    case Kind::Password: why = "password error (the file is protected by a password)"; break;
    case Kind::Security: why = "security error (unsupported security scheme)"; break;
    case Kind::Page: why = "page error (a page was not found or has an error)"; break;
    case Kind::Unknown: break;
  }
  return std::string(kOpenErrorLead) + std::string(why);
}

OpenError::Kind classify_last_error(unsigned long code) {
  switch (code) {
    case c::kErrFile: return OpenError::Kind::File;
    case c::kErrFormat: return OpenError::Kind::Format;
    case c::kErrPassword: return OpenError::Kind::Password;
    case c::kErrSecurity: return OpenError::Kind::Security;
    case c::kErrPage: return OpenError::Kind::Page;
    default: return OpenError::Kind::Unknown;
  }
}

std::string library_file_name() { return std::string("lib") + "pdfium" + ".so"; }

// Copies well-formed sequences whole and replaces bad input byte by byte: 41 E2 82 gives "A" and
// two U+FFFD, one for the cut-off E2 and one for the stray 82.
std::string utf8_lossy(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // Length from the lead byte, 0 for one that cannot start a sequence: continuation bytes, C0
    // and C1 (overlong only) and F5 upwards (beyond U+10FFFF).
    size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    // The length test comes first, so the loop below does not read past the end.
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      // E0 followed by less than A0 is an overlong form; ED followed by A0 or more encodes a
      // surrogate.
      ok = !(b == 0xE0 && c1 < 0xA0) && !(b == 0xED && c1 >= 0xA0);
    }
    if (ok && n == 4) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      // F0 followed by less than 90 is overlong; F4 followed by 90 or more lies above U+10FFFF.
      ok = !(b == 0xF0 && c1 < 0x90) && !(b == 0xF4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::vector<std::string> candidate_list(const std::optional<std::string>& build_dir,
                                        const std::optional<std::string>& exe_path) {
  // Only fixed folders: never the working directory, which someone else may control.
  const std::string file = library_file_name();
  std::vector<std::string> list;
  // An empty folder is skipped, as back() needs at least one character.
  if (build_dir && !build_dir->empty()) {
    std::string d = *build_dir;
    if (d.back() != '/') d += '/';
    list.push_back(d + file);
  }
  if (exe_path) {
    auto slash = exe_path->rfind('/');
    if (slash != std::string::npos) {
      // A slash at 0 is kept, so "/app" gives "/" and not an empty string, on which back() would
      // be invalid. "/opt/x/app" gives "/opt/x".
      std::string dir = utf8_lossy(exe_path->substr(0, slash == 0 ? 1 : slash));
      if (dir.back() != '/' && dir.back() != '\\') dir += '/';
      list.push_back(dir + file);
    }
  }
  return list;
}

BindSources default_sources() {
  std::optional<std::string> build_dir;
#ifdef CANTELIOR_PDFIUM_BUILD_DIR
  build_dir = std::string(CANTELIOR_PDFIUM_BUILD_DIR);
#endif
  std::optional<std::string> exe;
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length. On failure exe
  // stays empty and candidate_list leaves that folder out.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) exe = std::string(buf, static_cast<size_t>(n));
  return BindSources{candidate_list(build_dir, exe), library_file_name()};
}

// Defined here so that the header needs no lock type. The destructor of Library must stay in this
// file too, where Held is complete.
struct Library::Held {
  shared::MutexGuard<int> guard;
};

// Documents and pages keep the address of api_, so a Library must not move; it is built on the
// heap and cannot be copied.
Library::Library(void* handle, std::string path, Api api, std::unique_ptr<Held> held)
    : handle_(handle), path_(std::move(path)), api_(api), held_(std::move(held)) {}

Library::~Library() {
  // PDFium stays initialised between jobs (its font and page caches stay warm); every
  // document of the job is closed by now, and the next job waits for the lock as before.
  dlclose(handle_);
  held_.reset();  // releases the process-wide lock last
}

// Friend of Library, which gives it the private constructor and Held.
class Binder {
 public:
  static Result<Bound, BindError> bind(const BindSources& src, bool system_first, const BindHooks& hooks) {
    // Loading and binding need no lock; only initialising and using the library do. So a bind
    // that fails does so at once, even while another job holds the lock.
    Result<Loaded> got = shared::fail("no candidate");
    if (system_first) {
      got = load_one(src.system_name, true);
      if (!got) {
        bool tried = false;
        for (const auto& c : src.candidates) {
          tried = true;
          got = load_one(c, false);
          if (got) break;
        }
        if (!tried) got = load_one(src.system_name, true);
      }
    } else {
      bool found = false;
      for (const auto& c : src.candidates) {
        got = load_one(c, false);
        if (got) {
          found = true;
          break;
        }
      }
      if (!found) got = load_one(src.system_name, true);
    }
    if (!got) return shared::unexpected(BindError{got.error()});
    Loaded l = std::move(*got);
    g_lock_waiters.fetch_add(1, std::memory_order_acq_rel);
    auto guard = process_lock().lock_or_recover();
    g_lock_waiters.fetch_sub(1, std::memory_order_acq_rel);
    if (hooks.on_lock_held) hooks.on_lock_held();
    // Each loaded image is initialised once; images are never unloaded (RTLD_NODELETE).
    static std::set<void*> initialised;  // guarded by the process-wide lock
    // insert reports true only for a handle not seen before, so a second bind of the same image
    // skips the initialisation.
    if (initialised.insert(l.handle).second) l.api.FPDF_InitLibrary();
    auto held = std::make_unique<Library::Held>(Library::Held{std::move(guard)});
    return Bound(new Library(l.handle, std::move(l.path), l.api, std::move(held)));
  }
};

Result<Bound, BindError> bind_list_first(const BindSources& sources, const BindHooks& hooks) {
  return Binder::bind(sources, false, hooks);
}
Result<Bound, BindError> bind_system_first(const BindSources& sources, const BindHooks& hooks) {
  return Binder::bind(sources, true, hooks);
}
// A snapshot that may be out of date on return; use it as a hint, not for locking.
bool lock_wanted() { return g_lock_waiters.load(std::memory_order_acquire) > 0; }

Result<Bound, BindError> bind_pdfium(const BindHooks& hooks) { return bind_list_first(default_sources(), hooks); }
Result<Bound, BindError> bind_pdfium_system_first(const BindHooks& hooks) {
  return bind_system_first(default_sources(), hooks);
}

// A moved-from Document has a null handle, so the document is closed once, by its last holder.
Document::~Document() {
  if (h_) api_->FPDF_CloseDocument(h_);
}
int Document::page_count() const { return api_->FPDF_GetPageCount(h_); }

Page::~Page() {
  if (h_) api_->FPDF_ClosePage(h_);
}
// Passes the handle on unchecked, so test the page with operator bool first.
float Page::width() const { return api_->FPDF_GetPageWidthF(h_); }
float Page::height() const { return api_->FPDF_GetPageHeightF(h_); }

// PDFium reads from the caller's bytes while the document is open, so they must outlive the
// Document. No password is given, so a file that needs one ends as Kind::Password. Empty input
// still passes a non-null pointer, with size 0.
Result<Document, OpenError> Library::open(std::span<const uint8_t> bytes) const {
  static const uint8_t empty = 0;
  c::FPDF_DOCUMENT d = api_.FPDF_LoadMemDocument64(bytes.empty() ? &empty : bytes.data(), bytes.size(), nullptr);
  if (!d) return shared::unexpected(OpenError{classify_last_error(api_.FPDF_GetLastError())});
  return Document(&api_, d);
}

// A failed load comes back as a Page with a null handle, not as an error.
Page Library::load_page(const Document& doc, int index) const {
  return Page(&api_, api_.FPDF_LoadPage(doc.handle(), index));
}

namespace {
// Derives from PDFium's struct so that write_block can cast the pointer it gets back to the whole
// sink.
struct VectorSink : c::FPDF_FILEWRITE {
  std::vector<uint8_t>* out;
};
// Called repeatedly during one save, so it appends; the nonzero result tells PDFium to go on.
int write_block(c::FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = static_cast<VectorSink*>(self);
  auto* p = static_cast<const uint8_t*>(data);
  sink->out->insert(sink->out->end(), p, p + size);
  return 1;
}
}  // namespace

Result<std::vector<uint8_t>> Library::save_copy(const Document& doc) const {
  std::vector<uint8_t> out;
  VectorSink sink;
  sink.version = 1;
  sink.WriteBlock = &write_block;
  sink.out = &out;
  // The sink points at locals, which is enough because the blocks are written during this call. A
  // failed save drops what was collected.
  if (!api_.FPDF_SaveAsCopy(doc.handle(), &sink, 0)) return shared::fail("PDFium could not save the document");
  return out;
}

}  // namespace platform::pdfium
