/*
 * Pairs a function pointer type, named after the PDFium function with _t added, with an X-macro
 * list of the same bare names. The list is spliced into CANTELIOR_PDFIUM_FUNCTIONS, which is
 * expanded once to make the fields of Api and once in load_one to fill them through dlsym. The
 * compiler cannot compare these signatures with the loaded library, so a wrong parameter type
 * builds and goes wrong only at the call. Handles are pointers to structs that are declared but
 * not defined, so one kind of handle does not convert to another.
 */
#pragma once
// Our own declarations of PDFium's page-editing functions: page import, path and text objects,
// fonts, and the object readers the tests walk an edited page with.
#include <cstddef>
#include <cstdint>

#include "platform/pdfium/fpdf.h"

namespace platform::pdfium::c {

// A page object belongs to its creator until FPDFPage_InsertObject hands it to a page.
// FPDFPageObj_Destroy is for an object that was not inserted; destroying one the page owns would
// free it twice.
struct fpdf_pageobject_t;
// A font from one of the load functions is released with FPDFFont_Close. One read back through
// FPDFTextObj_GetFont still belongs to the text object and must not be closed.
struct fpdf_font_t;
// Borrowed from its path object: there is no release function for it, and it must not be used once
// the path is gone.
struct fpdf_pathsegment_t;
using FPDF_PAGEOBJECT = fpdf_pageobject_t*;
using FPDF_FONT = fpdf_font_t*;
using FPDF_PATHSEGMENT = fpdf_pathsegment_t*;

// Object types.
inline constexpr int kObjText = 1;
// Compared with the result of FPDFPageObj_GetType. Check it before using the FPDFPath readers,
// which expect a path object.
inline constexpr int kObjPath = 2;
// Path fill modes.
inline constexpr int kFillNone = 0;
// Even-odd rule: a point inside two nested contours counts 2, which is even, so the inner square
// is a hole whichever way it is drawn.
inline constexpr int kFillAlternate = 1;
// Nonzero rule: two nested squares drawn the same way count 2 and fill solid; drawn opposite ways
// they count 1 - 1 = 0 and leave a hole.
inline constexpr int kFillWinding = 2;
// Path segment types.
inline constexpr int kSegLineTo = 0;
// One curve reads back as three segments of this type, one for each point given to
// FPDFPath_BezierTo, so a start point and one curve count as 4.
inline constexpr int kSegBezierTo = 1;
// FPDFPageObj_CreateNewPath already adds one of these for its start point. Closing has no type of
// its own; it is a flag on a segment, read with FPDFPathSegment_GetClose.
inline constexpr int kSegMoveTo = 2;
// Font types for FPDFText_LoadFont.
inline constexpr int kFontType1 = 1;
// Tells FPDFText_LoadFont how to read the raw font bytes, so it has to match the data passed with
// it.
inline constexpr int kFontTrueType = 2;

using FPDF_ImportPages_t = FPDF_BOOL (*)(FPDF_DOCUMENT dest, FPDF_DOCUMENT src, FPDF_BYTESTRING range, int index);
using FPDFPageObj_CreateNewPath_t = FPDF_PAGEOBJECT (*)(float x, float y);
using FPDFPath_MoveTo_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float x, float y);
using FPDFPath_LineTo_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float x, float y);
using FPDFPath_BezierTo_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float x1, float y1, float x2, float y2, float x3,
                                          float y3);
using FPDFPath_Close_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT);
using FPDFPath_SetDrawMode_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, int fill_mode, FPDF_BOOL stroke);
using FPDFPath_GetDrawMode_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, int* fill_mode, FPDF_BOOL* stroke);
using FPDFPageObj_SetStrokeColor_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, unsigned r, unsigned g, unsigned b, unsigned a);
using FPDFPageObj_GetStrokeColor_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, unsigned* r, unsigned* g, unsigned* b,
                                                   unsigned* a);
using FPDFPageObj_SetFillColor_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, unsigned r, unsigned g, unsigned b, unsigned a);
using FPDFPageObj_GetFillColor_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, unsigned* r, unsigned* g, unsigned* b,
                                                 unsigned* a);
using FPDFPageObj_SetStrokeWidth_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float width);
using FPDFPageObj_GetStrokeWidth_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float* width);
using FPDFPageObj_GetBounds_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float* left, float* bottom, float* right, float* top);
using FPDFPageObj_Transform_t = void (*)(FPDF_PAGEOBJECT, double a, double b, double c, double d, double e, double f);
using FPDFPageObj_GetMatrix_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, FS_MATRIX* matrix);
using FPDFPageObj_GetType_t = int (*)(FPDF_PAGEOBJECT);
using FPDFPageObj_Destroy_t = void (*)(FPDF_PAGEOBJECT);
using FPDFPage_InsertObject_t = void (*)(FPDF_PAGE, FPDF_PAGEOBJECT);
using FPDFPage_CountObjects_t = int (*)(FPDF_PAGE);
using FPDFPage_GetObject_t = FPDF_PAGEOBJECT (*)(FPDF_PAGE, int index);
using FPDFPage_GenerateContent_t = FPDF_BOOL (*)(FPDF_PAGE);
using FPDFPath_CountSegments_t = int (*)(FPDF_PAGEOBJECT);
using FPDFPath_GetPathSegment_t = FPDF_PATHSEGMENT (*)(FPDF_PAGEOBJECT, int index);
using FPDFPathSegment_GetPoint_t = FPDF_BOOL (*)(FPDF_PATHSEGMENT, float* x, float* y);
using FPDFPathSegment_GetType_t = int (*)(FPDF_PATHSEGMENT);
using FPDFPathSegment_GetClose_t = FPDF_BOOL (*)(FPDF_PATHSEGMENT);
using FPDFText_LoadFont_t = FPDF_FONT (*)(FPDF_DOCUMENT, const uint8_t* data, uint32_t size, int font_type,
                                          FPDF_BOOL cid);
using FPDFText_LoadStandardFont_t = FPDF_FONT (*)(FPDF_DOCUMENT, FPDF_BYTESTRING name);
using FPDFFont_Close_t = void (*)(FPDF_FONT);
using FPDFFont_GetGlyphWidth_t = FPDF_BOOL (*)(FPDF_FONT, uint32_t glyph, float font_size, float* width);
using FPDFFont_GetBaseFontName_t = size_t (*)(FPDF_FONT, char* buffer, size_t length);
using FPDFPageObj_CreateTextObj_t = FPDF_PAGEOBJECT (*)(FPDF_DOCUMENT, FPDF_FONT, float font_size);
using FPDFText_SetText_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, FPDF_WIDESTRING text);
using FPDFText_SetCharcodes_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, const uint32_t* codes, size_t count);
using FPDFTextObj_GetFontSize_t = FPDF_BOOL (*)(FPDF_PAGEOBJECT, float* size);
using FPDFTextObj_GetFont_t = FPDF_FONT (*)(FPDF_PAGEOBJECT);
using FPDFTextObj_GetText_t = unsigned long (*)(FPDF_PAGEOBJECT, FPDF_TEXTPAGE, unsigned short* buffer,
                                                unsigned long length);

}  // namespace platform::pdfium::c

// X(FPDFPath_Close) becomes a field of type c::FPDFPath_Close_t and a dlsym lookup of that exact
// name, so an entry needs its _t type above and the library's own spelling. Every entry is
// mandatory: load_one refuses a library that lacks even one, so adding a name here narrows which
// PDFium builds can be bound.
#define CANTELIOR_PDFIUM_EDIT_FUNCTIONS(X) \
  X(FPDF_ImportPages)                      \
  X(FPDFPageObj_CreateNewPath)             \
  X(FPDFPath_MoveTo)                       \
  X(FPDFPath_LineTo)                       \
  X(FPDFPath_BezierTo)                     \
  X(FPDFPath_Close)                        \
  X(FPDFPath_SetDrawMode)                  \
  X(FPDFPath_GetDrawMode)                  \
  X(FPDFPageObj_SetStrokeColor)            \
  X(FPDFPageObj_GetStrokeColor)            \
  X(FPDFPageObj_SetFillColor)              \
  X(FPDFPageObj_GetFillColor)              \
  X(FPDFPageObj_SetStrokeWidth)            \
  X(FPDFPageObj_GetStrokeWidth)            \
  X(FPDFPageObj_GetBounds)                 \
  X(FPDFPageObj_Transform)                 \
  X(FPDFPageObj_GetMatrix)                 \
  X(FPDFPageObj_GetType)                   \
  X(FPDFPageObj_Destroy)                   \
  X(FPDFPage_InsertObject)                 \
  X(FPDFPage_CountObjects)                 \
  X(FPDFPage_GetObject)                    \
  X(FPDFPage_GenerateContent)              \
  X(FPDFPath_CountSegments)                \
  X(FPDFPath_GetPathSegment)               \
  X(FPDFPathSegment_GetPoint)              \
  X(FPDFPathSegment_GetType)               \
  X(FPDFPathSegment_GetClose)              \
  X(FPDFText_LoadFont)                     \
  X(FPDFText_LoadStandardFont)             \
  X(FPDFFont_Close)                        \
  X(FPDFFont_GetGlyphWidth)                \
  X(FPDFFont_GetBaseFontName)              \
  X(FPDFPageObj_CreateTextObj)             \
  X(FPDFText_SetText)                      \
  X(FPDFText_SetCharcodes)                 \
  X(FPDFTextObj_GetFontSize)               \
  X(FPDFTextObj_GetFont)                   \
  X(FPDFTextObj_GetText)
