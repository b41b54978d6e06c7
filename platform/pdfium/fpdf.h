#pragma once
// Our own declarations of the few PDFium C functions and structs we call. The library is
// loaded at run time, so each function is a pointer type resolved with dlsym.
#include <cstddef>
#include <cstdint>

namespace platform::pdfium::c {

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_WIDESTRING = const unsigned short*;  // NUL-terminated UTF-16LE
using FPDF_BYTESTRING = const char*;

struct fpdf_document_t;
struct fpdf_page_t;
struct fpdf_bitmap_t;
struct fpdf_textpage_t;
struct fpdf_schhandle_t;
struct fpdf_form_handle_t;
using FPDF_DOCUMENT = fpdf_document_t*;
using FPDF_PAGE = fpdf_page_t*;
using FPDF_BITMAP = fpdf_bitmap_t*;
using FPDF_TEXTPAGE = fpdf_textpage_t*;
using FPDF_SCHHANDLE = fpdf_schhandle_t*;
using FPDF_FORMHANDLE = fpdf_form_handle_t*;

// Last-error codes.
inline constexpr unsigned long kErrSuccess = 0;
inline constexpr unsigned long kErrUnknown = 1;
inline constexpr unsigned long kErrFile = 2;
inline constexpr unsigned long kErrFormat = 3;
inline constexpr unsigned long kErrPassword = 4;
inline constexpr unsigned long kErrSecurity = 5;
inline constexpr unsigned long kErrPage = 6;

// Render flags and bitmap formats.
inline constexpr int kRenderAnnot = 0x01;
inline constexpr int kRenderReverseByteOrder = 0x10;
inline constexpr int kBitmapBGRA = 4;
inline constexpr int kFormTypeNone = 0;

// The save sink: PDFium calls WriteBlock for each piece of the file.
struct FPDF_FILEWRITE {
  int version;  // 1
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// Form-fill callbacks (interface version 1). We render forms only, so every callback stays null.
struct FPDF_FORMFILLINFO {
  int version;
  void (*Release)(FPDF_FORMFILLINFO* self);
  void (*FFI_Invalidate)(FPDF_FORMFILLINFO* self, FPDF_PAGE page, double left, double top, double right, double bottom);
  void (*FFI_OutputSelectedRect)(FPDF_FORMFILLINFO* self, FPDF_PAGE page, double left, double top, double right,
                                 double bottom);
  void (*FFI_SetCursor)(FPDF_FORMFILLINFO* self, int cursor_type);
  int (*FFI_SetTimer)(FPDF_FORMFILLINFO* self, int elapse, void (*timer)(int id));
  void (*FFI_KillTimer)(FPDF_FORMFILLINFO* self, int id);
  void* FFI_GetLocalTime;  // returns a struct by value; never set
  void (*FFI_OnChange)(FPDF_FORMFILLINFO* self);
  FPDF_PAGE (*FFI_GetPage)(FPDF_FORMFILLINFO* self, FPDF_DOCUMENT doc, int index);
  FPDF_PAGE (*FFI_GetCurrentPage)(FPDF_FORMFILLINFO* self, FPDF_DOCUMENT doc);
  int (*FFI_GetRotation)(FPDF_FORMFILLINFO* self, FPDF_PAGE page);
  void (*FFI_ExecuteNamedAction)(FPDF_FORMFILLINFO* self, FPDF_BYTESTRING name);
  void (*FFI_SetTextFieldFocus)(FPDF_FORMFILLINFO* self, FPDF_WIDESTRING value, FPDF_DWORD len, FPDF_BOOL focus);
  void (*FFI_DoURIAction)(FPDF_FORMFILLINFO* self, FPDF_BYTESTRING uri);
  void (*FFI_DoGoToAction)(FPDF_FORMFILLINFO* self, int page, int zoom_mode, float* pos, int count);
  void* m_pJsPlatform;
  // Room for the fields of later interface versions, kept zero.
  void* reserved[48];
};

// Function pointer types, named after the exports.
using FPDF_InitLibrary_t = void (*)();
using FPDF_GetLastError_t = unsigned long (*)();
using FPDF_LoadMemDocument64_t = FPDF_DOCUMENT (*)(const void* data, size_t size, FPDF_BYTESTRING password);
using FPDF_CloseDocument_t = void (*)(FPDF_DOCUMENT);
using FPDF_GetPageCount_t = int (*)(FPDF_DOCUMENT);
using FPDF_GetPageSizeByIndexF_t = FPDF_BOOL (*)(FPDF_DOCUMENT, int index, float size[2]);
using FPDF_LoadPage_t = FPDF_PAGE (*)(FPDF_DOCUMENT, int index);
using FPDF_ClosePage_t = void (*)(FPDF_PAGE);
using FPDF_GetPageWidthF_t = float (*)(FPDF_PAGE);
using FPDF_GetPageHeightF_t = float (*)(FPDF_PAGE);
using FPDFPage_GetRotation_t = int (*)(FPDF_PAGE);  // 0..3 quarter turns clockwise
struct FS_RECTF {
  float left, top, right, bottom;
};
// The page's box in user space: its crop box within its media box.
using FPDF_GetPageBoundingBox_t = FPDF_BOOL (*)(FPDF_PAGE, FS_RECTF* rect);
using FPDFBitmap_CreateEx_t = FPDF_BITMAP (*)(int width, int height, int format, void* first_scan, int stride);
using FPDFBitmap_FillRect_t = FPDF_BOOL (*)(FPDF_BITMAP, int left, int top, int width, int height, FPDF_DWORD color);
using FPDFBitmap_GetWidth_t = int (*)(FPDF_BITMAP);
using FPDFBitmap_GetHeight_t = int (*)(FPDF_BITMAP);
using FPDFBitmap_Destroy_t = void (*)(FPDF_BITMAP);
using FPDF_RenderPageBitmap_t = void (*)(FPDF_BITMAP, FPDF_PAGE, int x, int y, int w, int h, int rotate, int flags);
// (x, y) in the page's user space → (a·x + c·y + e, b·x + d·y + f).
struct FS_MATRIX {
  float a, b, c, d, e, f;
};
// Renders the page through `matrix` (after the page's own flip to the device's rows from the top),
// drawing only inside `clip` (device pixels).
using FPDF_RenderPageBitmapWithMatrix_t = void (*)(FPDF_BITMAP, FPDF_PAGE, const FS_MATRIX* matrix,
                                                   const FS_RECTF* clip, int flags);
using FPDF_GetFormType_t = int (*)(FPDF_DOCUMENT);
using FPDFDOC_InitFormFillEnvironment_t = FPDF_FORMHANDLE (*)(FPDF_DOCUMENT, FPDF_FORMFILLINFO*);
using FPDFDOC_ExitFormFillEnvironment_t = void (*)(FPDF_FORMHANDLE);
using FORM_OnAfterLoadPage_t = void (*)(FPDF_PAGE, FPDF_FORMHANDLE);
using FORM_OnBeforeClosePage_t = void (*)(FPDF_PAGE, FPDF_FORMHANDLE);
using FPDF_SetFormFieldHighlightAlpha_t = void (*)(FPDF_FORMHANDLE, unsigned char alpha);
using FPDF_FFLDraw_t = void (*)(FPDF_FORMHANDLE, FPDF_BITMAP, FPDF_PAGE, int x, int y, int w, int h, int rotate,
                                int flags);
using FPDFText_LoadPage_t = FPDF_TEXTPAGE (*)(FPDF_PAGE);
using FPDFText_ClosePage_t = void (*)(FPDF_TEXTPAGE);
using FPDFText_FindStart_t = FPDF_SCHHANDLE (*)(FPDF_TEXTPAGE, FPDF_WIDESTRING what, unsigned long flags, int start);
using FPDFText_FindNext_t = FPDF_BOOL (*)(FPDF_SCHHANDLE);
using FPDFText_GetSchResultIndex_t = int (*)(FPDF_SCHHANDLE);
using FPDFText_GetSchCount_t = int (*)(FPDF_SCHHANDLE);
using FPDFText_FindClose_t = void (*)(FPDF_SCHHANDLE);
using FPDFText_CountRects_t = int (*)(FPDF_TEXTPAGE, int start, int count);
using FPDFText_GetRect_t = FPDF_BOOL (*)(FPDF_TEXTPAGE, int index, double* left, double* top, double* right,
                                         double* bottom);
using FPDF_SaveAsCopy_t = FPDF_BOOL (*)(FPDF_DOCUMENT, FPDF_FILEWRITE*, FPDF_DWORD flags);

}  // namespace platform::pdfium::c
