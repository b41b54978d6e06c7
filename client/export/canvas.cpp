#include "client/export/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <numbers>

#include <fmt/format.h>

namespace client::pdf_export {

std::unique_ptr<FontFace> FontFace::load(std::span<const uint8_t> data) {
  if (data.empty()) return nullptr;
  std::unique_ptr<FontFace> f(new FontFace);
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return nullptr;
  f->library_ = lib;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0) return nullptr;
  f->face_ = face;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return nullptr;
  if (face->units_per_EM > 0) f->units_per_em_ = face->units_per_EM;
  return f;
}

FontFace::~FontFace() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

uint32_t FontFace::glyph(char32_t cp) const { return FT_Get_Char_Index(static_cast<FT_Face>(face_), cp); }

float FontFace::advance(uint32_t glyph) const {
  FT_Fixed adv = 0;
  if (FT_Get_Advance(static_cast<FT_Face>(face_), glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
  return static_cast<float>(adv) / units_per_em_;
}

namespace {

std::string_view step_text(ExportStep s) {
  switch (s) {
    case ExportStep::LoadPage: return "load the page";
    case ExportStep::CreatePath: return "create a path object";
    case ExportStep::PathSegment: return "add a path segment";
    case ExportStep::PathClose: return "close a path";
    case ExportStep::StrokeColor: return "set a stroke colour";
    case ExportStep::StrokeWidth: return "set a stroke width";
    case ExportStep::FillColor: return "set a fill colour";
    case ExportStep::DrawMode: return "set a path's draw mode";
    case ExportStep::CreateText: return "create a text object";
    case ExportStep::SetText: return "set a text";
    case ExportStep::Bounds: return "read an object's bounds";
    case ExportStep::Transform: return "place an object";
    case ExportStep::AddObject: return "add an object to the page";
    case ExportStep::GenerateContent: return "regenerate the page content";
    case ExportStep::Save: return "save the document";
    case ExportStep::Write: return "write the file";
  }
  return "draw";
}

// Frees a built object unless it went onto the page.
struct ObjectGuard {
  const platform::pdfium::Api& api;
  c::FPDF_PAGEOBJECT obj;
  ~ObjectGuard() {
    if (obj) api.FPDFPageObj_Destroy(obj);
  }
};

}  // namespace

void Canvas::begin_page(c::FPDF_PAGE page, int index, float w, float h, float z) {
  page_ = page;
  page_index_ = index;
  w_ = w;
  h_ = h;
  z_ = z;
  added_ = 0;
  kind_.reset();
}

void Canvas::end_page() {
  kind_.reset();
  if (added_ > 0 && (faulted(ExportStep::GenerateContent) || !api_.FPDFPage_GenerateContent(page_)))
    throw AbortExport{fmt::format("PDFium could not {} (page {})", step_text(ExportStep::GenerateContent),
                                  page_index_ + 1)};
  page_ = nullptr;
}

bool Canvas::faulted(ExportStep step) const { return opts_.fault && opts_.fault(kind_, step); }

bool Canvas::on_failure(Rule rule, ExportStep step) {
  if (rule == Rule::Abort)
    throw AbortExport{fmt::format("PDFium could not {} (page {})", step_text(step), page_index_ + 1)};
  return rule == Rule::Ignore;
}

bool Canvas::text_aborts() const {
  using K = model::MarkKind;
  if (!kind_) return true;
  switch (*kind_) {
    case K::Stroke:
    case K::VoiceHighlight:
    case K::Text:
    case K::Barre:
    case K::MetricRuler:
    case K::Ligado: return true;
    default: return false;
  }
}

bool Canvas::path_aborts() const { return text_aborts() || kind_ == model::MarkKind::FretboardDiagram; }

Canvas::Rule Canvas::path_rule_after_create() const { return path_aborts() ? Rule::Abort : Rule::Ignore; }
Canvas::Rule Canvas::text_rule_after_create() const { return text_aborts() ? Rule::Abort : Rule::Ignore; }

void Canvas::insert(c::FPDF_PAGEOBJECT obj) {
  api_.FPDFPage_InsertObject(page_, obj);
  ++added_;
}

void Canvas::draw_path(const PathSpec& spec) {
  c::FPDF_PAGEOBJECT obj =
      faulted(ExportStep::CreatePath) ? nullptr : api_.FPDFPageObj_CreateNewPath(spec.start.x, spec.start.y);
  if (!obj) {
    on_failure(path_aborts() ? Rule::Abort : Rule::Skip, ExportStep::CreatePath);
    return;
  }
  ObjectGuard guard{api_, obj};
  const Rule rule = path_rule_after_create();
  auto check = [&](ExportStep step, auto&& call) {
    if (faulted(step) || !call()) on_failure(rule, step);
  };
  for (const PathSeg& s : spec.segs) {
    check(ExportStep::PathSegment, [&] {
      switch (s.type) {
        case PathSeg::Line: return api_.FPDFPath_LineTo(obj, s.p[0].x, s.p[0].y) != 0;
        case PathSeg::Move: return api_.FPDFPath_MoveTo(obj, s.p[0].x, s.p[0].y) != 0;
        case PathSeg::Bezier:
          return api_.FPDFPath_BezierTo(obj, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y) != 0;
      }
      return false;
    });
  }
  if (spec.close) check(ExportStep::PathClose, [&] { return api_.FPDFPath_Close(obj) != 0; });
  const Color& k = spec.color;
  if (spec.filled) {
    check(ExportStep::FillColor, [&] { return api_.FPDFPageObj_SetFillColor(obj, k.r, k.g, k.b, k.a) != 0; });
    check(ExportStep::DrawMode, [&] { return api_.FPDFPath_SetDrawMode(obj, c::kFillWinding, 0) != 0; });
  } else {
    check(ExportStep::StrokeColor, [&] { return api_.FPDFPageObj_SetStrokeColor(obj, k.r, k.g, k.b, k.a) != 0; });
    check(ExportStep::StrokeWidth, [&] { return api_.FPDFPageObj_SetStrokeWidth(obj, spec.width) != 0; });
    check(ExportStep::DrawMode, [&] { return api_.FPDFPath_SetDrawMode(obj, c::kFillNone, 1) != 0; });
  }
  if (faulted(ExportStep::AddObject)) {
    on_failure(rule, ExportStep::AddObject);
    return;  // ignored: the object is dropped
  }
  insert(obj);
  guard.obj = nullptr;
}

void Canvas::circle(PathSpec& spec, Point ctr, float r) {
  const float k = 0.5522847f * r;
  const float cx = ctr.x, cy = ctr.y;
  spec.begin({cx + r, cy});
  spec.bezier({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
  spec.bezier({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
  spec.bezier({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
  spec.bezier({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
}

void Canvas::polygon_ring(PathSpec& spec, Point ctr, float r, int n) {
  spec.begin({ctr.x + r, ctr.y});
  for (int i = 1; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    spec.line({ctr.x + r * static_cast<float>(std::cos(a)), ctr.y + r * static_cast<float>(std::sin(a))});
  }
}

void Canvas::drop_runs() {
  for (Run& r : runs_)
    if (r.obj) api_.FPDFPageObj_Destroy(r.obj);
  runs_.clear();
}

float Canvas::run_advance(c::FPDF_FONT font, const FontFace* face, const char32_t* cps, size_t n,
                          float size) const {
  float sum = 0;
  for (size_t i = 0; i < n; ++i) {
    if (face) {
      sum += face->advance(face->glyph(cps[i])) * size;
    } else {
      float w = 0;
      sum += api_.FPDFFont_GetGlyphWidth(font, static_cast<uint32_t>(cps[i]), size, &w) ? w : 0.556f * size;
    }
  }
  return sum;
}

bool Canvas::add_run(c::FPDF_FONT font, const FontFace* face, const char32_t* cps, size_t n, float size,
                     float offset) {
  c::FPDF_PAGEOBJECT obj = faulted(ExportStep::CreateText) ? nullptr : api_.FPDFPageObj_CreateTextObj(doc_, font, size);
  if (!obj) return false;
  runs_.push_back({obj, offset});
  bool ok = !faulted(ExportStep::SetText);
  if (ok && face) {
    // CID fonts go by glyph id.
    codes_.resize(n);
    for (size_t i = 0; i < n; ++i) codes_[i] = face->glyph(cps[i]);
    ok = api_.FPDFText_SetCharcodes(obj, codes_.data(), n) != 0;
  } else if (ok) {
    utf16_.clear();
    for (size_t i = 0; i < n; ++i) {
      char32_t cp = cps[i];
      if (cp >= 0x10000) {
        cp -= 0x10000;
        utf16_.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
        utf16_.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
      } else {
        utf16_.push_back(static_cast<unsigned short>(cp));
      }
    }
    utf16_.push_back(0);
    ok = api_.FPDFText_SetText(obj, utf16_.data()) != 0;
  }
  return ok;
}

bool Canvas::build_text(std::string_view text, FontChoice choice, float size) {
  drop_runs();
  cps_ = code_points(text);
  auto font_of = [&](FontChoice f) -> std::pair<c::FPDF_FONT, const FontFace*> {
    switch (f) {
      case FontChoice::Music: return {fonts_.music, fonts_.music_face.get()};
      case FontChoice::Proportional: return {fonts_.proportional, fonts_.proportional_face.get()};
      case FontChoice::Helvetica: break;
    }
    return {fonts_.helvetica, nullptr};
  };
  // Callers choose only fonts that loaded.
  if (choice == FontChoice::Music && !fonts_.has_music()) choice = FontChoice::Helvetica;
  if (choice == FontChoice::Proportional && !fonts_.has_proportional()) choice = FontChoice::Helvetica;
  bool ok = true;
  if (choice != FontChoice::Music || cps_.empty()) {
    auto [font, face] = font_of(choice);
    ok = add_run(font, face, cps_.data(), cps_.size(), size, 0);
  } else {
    // Characters the music font lacks go to the proportional font, else Helvetica.
    const FontChoice fallback = fonts_.has_proportional() ? FontChoice::Proportional : FontChoice::Helvetica;
    float offset = 0;
    size_t i = 0;
    while (ok && i < cps_.size()) {
      const bool music = fonts_.music_face->glyph(cps_[i]) != 0;
      size_t j = i + 1;
      while (j < cps_.size() && (fonts_.music_face->glyph(cps_[j]) != 0) == music) ++j;
      auto [font, face] = font_of(music ? FontChoice::Music : fallback);
      ok = add_run(font, face, cps_.data() + i, j - i, size, offset);
      if (j < cps_.size()) offset += run_advance(font, face, cps_.data() + i, j - i, size);
      i = j;
    }
  }
  if (!ok) drop_runs();  // a text that cannot be made is left out
  return ok;
}

std::optional<Box> Canvas::joint_bounds() {
  std::optional<Box> box;
  for (const Run& r : runs_) {
    Box b;
    if (faulted(ExportStep::Bounds) || !api_.FPDFPageObj_GetBounds(r.obj, &b.left, &b.bottom, &b.right, &b.top))
      return std::nullopt;
    b.left += r.offset;
    b.right += r.offset;
    if (!box) {
      box = b;
    } else {
      box->left = std::min(box->left, b.left);
      box->bottom = std::min(box->bottom, b.bottom);
      box->right = std::max(box->right, b.right);
      box->top = std::max(box->top, b.top);
    }
  }
  return box;
}

void Canvas::finish_text(Point origin, Color fill) {
  const Rule rule = text_rule_after_create();
  for (Run& r : runs_) {
    if (faulted(ExportStep::Transform))
      on_failure(rule, ExportStep::Transform);
    else
      api_.FPDFPageObj_Transform(r.obj, 1, 0, 0, 1, origin.x + r.offset, origin.y);
    if (faulted(ExportStep::FillColor) || !api_.FPDFPageObj_SetFillColor(r.obj, fill.r, fill.g, fill.b, fill.a))
      on_failure(rule, ExportStep::FillColor);
    if (faulted(ExportStep::AddObject)) {
      on_failure(rule, ExportStep::AddObject);
      continue;  // ignored: this run is dropped with the others left unadded
    }
    insert(r.obj);
    r.obj = nullptr;
  }
  drop_runs();
}

}  // namespace client::pdf_export
