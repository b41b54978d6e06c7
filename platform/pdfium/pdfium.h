#pragma once
// Run-time binding of PDFium. A bound library holds the one process-wide PDFium lock for its
// whole life (PDFium is not thread-safe), so PDFium jobs run strictly one at a time. The library
// is initialised by the first bind of each loaded image and stays initialised between jobs.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pdfium/fpdf.h"
#include "platform/pdfium/fpdf_edit.h"
#include "shared/result.h"

namespace platform::pdfium {

using shared::Result;

#define CANTELIOR_PDFIUM_FUNCTIONS(X) \
  X(FPDF_InitLibrary)                 \
  X(FPDF_GetLastError)                \
  X(FPDF_LoadMemDocument64)           \
  X(FPDF_CloseDocument)               \
  X(FPDF_GetPageCount)                \
  X(FPDF_GetPageSizeByIndexF)         \
  X(FPDF_LoadPage)                    \
  X(FPDF_ClosePage)                   \
  X(FPDF_GetPageWidthF)               \
  X(FPDF_GetPageHeightF)              \
  X(FPDFPage_GetRotation)             \
  X(FPDF_GetPageBoundingBox)          \
  X(FPDFBitmap_CreateEx)              \
  X(FPDFBitmap_FillRect)              \
  X(FPDFBitmap_GetWidth)              \
  X(FPDFBitmap_GetHeight)             \
  X(FPDFBitmap_Destroy)               \
  X(FPDF_RenderPageBitmap)            \
  X(FPDF_RenderPageBitmapWithMatrix)  \
  X(FPDF_GetFormType)                 \
  X(FPDFDOC_InitFormFillEnvironment)  \
  X(FPDFDOC_ExitFormFillEnvironment)  \
  X(FORM_OnAfterLoadPage)             \
  X(FORM_OnBeforeClosePage)           \
  X(FPDF_SetFormFieldHighlightAlpha)  \
  X(FPDF_FFLDraw)                     \
  X(FPDFText_LoadPage)                \
  X(FPDFText_ClosePage)               \
  X(FPDFText_FindStart)               \
  X(FPDFText_FindNext)                \
  X(FPDFText_GetSchResultIndex)       \
  X(FPDFText_GetSchCount)             \
  X(FPDFText_FindClose)               \
  X(FPDFText_CountRects)              \
  X(FPDFText_GetRect)                 \
  X(FPDF_SaveAsCopy)                   \
  CANTELIOR_PDFIUM_EDIT_FUNCTIONS(X)

// The function table of one loaded library.
struct Api {
#define CANTELIOR_PDFIUM_FIELD(n) c::n##_t n = nullptr;
  CANTELIOR_PDFIUM_FUNCTIONS(CANTELIOR_PDFIUM_FIELD)
#undef CANTELIOR_PDFIUM_FIELD
};

struct BindError {
  std::string description;
};

// Why a document did not open, from the library's last error code.
struct OpenError {
  enum class Kind { Unknown, File, Format, Password, Security, Page };
  Kind kind = Kind::Unknown;
  // kOpenErrorLead, then the reason ("format error (not a PDF, or damaged)").
  std::string description() const;
};
inline constexpr std::string_view kOpenErrorLead = "PDFium could not open the document: ";
OpenError::Kind classify_last_error(unsigned long code);

// Where a bind looks: candidate paths in order, then the bare file name for the system loader.
struct BindSources {
  std::vector<std::string> candidates;
  std::string system_name;
};

// "libpdfium.so", from the base name by the platform's naming rule.
std::string library_file_name();
// Build output folder (absolute, fixed at build time), then the executable's folder when known.
std::vector<std::string> candidate_list(const std::optional<std::string>& build_dir,
                                        const std::optional<std::string>& exe_path);
// The sources of a real bind: this build's folder and the running executable's folder.
BindSources default_sources();
// Text form of possibly non-UTF-8 bytes, bad sequences replaced by U+FFFD.
std::string utf8_lossy(const std::string& bytes);

struct BindHooks {
  // Called on the binding thread as soon as the process-wide lock is held.
  std::function<void()> on_lock_held;
};

class Library;

// One open document; closed when dropped. Only used while its library is alive.
class Document {
 public:
  Document(const Api* api, c::FPDF_DOCUMENT h) : api_(api), h_(h) {}
  Document(Document&& o) noexcept : api_(o.api_), h_(std::exchange(o.h_, nullptr)) {}
  Document(const Document&) = delete;
  ~Document();
  c::FPDF_DOCUMENT handle() const { return h_; }
  int page_count() const;

 private:
  const Api* api_;
  c::FPDF_DOCUMENT h_;
};

// One loaded page; closed when dropped.
class Page {
 public:
  Page(const Api* api, c::FPDF_PAGE h) : api_(api), h_(h) {}
  Page(Page&& o) noexcept : api_(o.api_), h_(std::exchange(o.h_, nullptr)) {}
  Page(const Page&) = delete;
  ~Page();
  explicit operator bool() const { return h_ != nullptr; }
  c::FPDF_PAGE handle() const { return h_; }
  float width() const;
  float height() const;

 private:
  const Api* api_;
  c::FPDF_PAGE h_;
};

class Library {
 public:
  ~Library();
  Library(const Library&) = delete;
  const Api& api() const { return api_; }
  const std::string& path() const { return path_; }

  Result<Document, OpenError> open(std::span<const uint8_t> bytes) const;
  Page load_page(const Document& doc, int index) const;
  // The whole document as PDFium writes a copy of it.
  Result<std::vector<uint8_t>> save_copy(const Document& doc) const;

 private:
  friend class Binder;
  struct Held;
  Library(void* handle, std::string path, Api api, std::unique_ptr<Held> held);
  void* handle_;
  std::string path_;
  Api api_;
  std::unique_ptr<Held> held_;
};

using Bound = std::unique_ptr<Library>;

// List first: each candidate in order, then the system loader; the system error is reported.
Result<Bound, BindError> bind_pdfium(const BindHooks& hooks = {});
Result<Bound, BindError> bind_list_first(const BindSources& sources, const BindHooks& hooks = {});
// System first: the system loader, then each candidate; the last candidate's error is reported.
Result<Bound, BindError> bind_pdfium_system_first(const BindHooks& hooks = {});

// Whether a bind is waiting for the process-wide lock right now: a holder that would pause for its
// consumer goes on instead, so the waiter gets the lock.
bool lock_wanted();
Result<Bound, BindError> bind_system_first(const BindSources& sources, const BindHooks& hooks = {});

}  // namespace platform::pdfium
