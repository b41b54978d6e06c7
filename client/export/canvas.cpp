/*
 * Draws paths and text onto PDFium pages, measuring glyphs with FreeType. begin_page sets the page
 * and its frame, the drawing calls insert objects, and end_page regenerates the content if
 * something was added. Text is built in two stages: add_run collects objects in runs_, measured
 * from a common origin, and finish_text places, colours and inserts them. An object belongs to the
 * canvas until it is inserted and to the page afterwards. A failing PDFium step either throws
 * AbortExport or is passed over, depending on the kind of mark being drawn.
 */
#include "client/export/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <cmath>
#include <numbers>
#include <tuple>

#include <fmt/format.h>

#include "client/export/helvetica_metrics.h"

namespace client::pdf_export {

// Gives null when the data is empty, cannot be parsed or has no Unicode character map. Each handle
// is stored as soon as it exists, so on an early return the destructor frees just what was made.
// FreeType reads from the caller's bytes without copying them, so they must outlive the face.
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
  // Keeps the defaults when the font's values make no positive height, since BoardTextMetrics
  // divides by that height. The results are fractions of the em: 800 of 1000 units is 0.8.
  if (face->ascender > face->descender) {
    f->ascender_ = static_cast<float>(face->ascender) / f->units_per_em_;
    f->descender_ = static_cast<float>(face->descender) / f->units_per_em_;
  }
  return f;
}

// Measured from the ink of 'H'; a face without a usable outline for it gives its ascender instead.
float FontFace::cap_height() const {
  const auto h = ink(glyph(U'H'));
  return h ? h->top : ascender_;
}

BoardTextMetrics BoardTextMetrics::of(const FontFace* face) {
  // Without the board's face, Helvetica stands in.
  const float asc = face ? face->ascender() : helvetica::kAscender;
  const float desc = face ? face->descender() : helvetica::kDescender;
  const float cap = face ? face->cap_height() : helvetica::kCapHeight;
  // desc is negative below the baseline, so this adds the two parts. With 0.9, -0.3 and a cap
  // height of 0.7 the height is 1.2, and the result is em 0.833, ascent 0.75 and cap 0.583 of a
  // line.
  const float height = asc - desc;
  return {1 / height, asc / height, cap / height};
}

// The face goes first, because closing the library also destroys the faces still open in it.
FontFace::~FontFace() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// 0 means that the face lacks the character; the choice of fonts below rests on that.
uint32_t FontFace::glyph(char32_t cp) const { return FT_Get_Char_Index(static_cast<FT_Face>(face_), cp); }

// NO_SCALE gives font units, hence the division; a glyph that cannot be read counts as zero width.
float FontFace::advance(uint32_t glyph) const {
  FT_Fixed adv = 0;
  if (FT_Get_Advance(static_cast<FT_Face>(face_), glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
  return static_cast<float>(adv) / units_per_em_;
}

// A glyph without an outline, such as a space, has no box. Each load overwrites the face's one
// glyph slot, so the outline must be used before the next load.
std::optional<Box> FontFace::ink(uint32_t glyph) const {
  auto* face = static_cast<FT_Face>(face_);
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return std::nullopt;
  FT_BBox b{};
  if (FT_Outline_Get_BBox(&face->glyph->outline, &b) != 0) return std::nullopt;
  const float u = units_per_em_;
  return Box{static_cast<float>(b.xMin) / u, static_cast<float>(b.yMin) / u, static_cast<float>(b.xMax) / u,
             static_cast<float>(b.yMax) / u};
}

namespace {

// The smallest box holding both.
void join(std::optional<Box>& into, const Box& b) {
  // The first box is taken whole; starting from a zero box would pull the origin into the result.
  if (!into) {
    into = b;
    return;
  }
  into->left = std::min(into->left, b.left);
  into->bottom = std::min(into->bottom, b.bottom);
  into->right = std::max(into->right, b.right);
  into->top = std::max(into->top, b.top);
}

// Each text completes the sentence "PDFium could not …" in the abort messages.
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

// Turns may be negative or above three: -1 becomes 3. For one turn on a page from (0, 0) to (612,
// 792), the shown point (10, 20) lands at x = 612 - 20 = 592, y = 0 + 10 = 10.
PageFrame PageFrame::of(int quarter_turns, float l, float b, float r, float t) {
  // Shown points (x right, y up from the shown bottom-left corner) in user space.
  switch (((quarter_turns % 4) + 4) % 4) {
    case 1: return {0, 1, -1, 0, r, b};  // shown right runs up the page, shown up to its left
    case 2: return {-1, 0, 0, -1, r, t};
    case 3: return {0, -1, 1, 0, l, t};
    default: return {1, 0, 0, 1, l, b};
  }
}

void Canvas::begin_page(c::FPDF_PAGE page, int index, float w, float h, const PageFrame& frame, float z) {
  page_ = page;
  frame_ = frame;
  page_index_ = index;
  w_ = w;
  h_ = h;
  z_ = z;
  added_ = 0;
  kind_.reset();
}

// Inserted objects reach the page's content stream only when it is regenerated. A page that gained
// nothing is skipped, so its stream stays as it was. The kind is cleared first, so the fault hook
// sees this step as belonging to no mark.
void Canvas::end_page() {
  kind_.reset();
  if (added_ > 0 && (faulted(ExportStep::GenerateContent) || !api_.FPDFPage_GenerateContent(page_)))
    throw AbortExport{fmt::format("PDFium could not {} (page {})", step_text(ExportStep::GenerateContent),
                                  page_index_ + 1)};
  page_ = nullptr;
}

// Asked before the real call, so that a simulated fault skips the call and takes the same path as
// a real failure.
bool Canvas::faulted(ExportStep step) const { return opts_.fault && opts_.fault(kind_, step); }

// Abort leaves by exception, so callers need cleanup that survives a throw. The page index counts
// from zero and is shown from one.
bool Canvas::on_failure(Rule rule, ExportStep step) {
  if (rule == Rule::Abort)
    throw AbortExport{fmt::format("PDFium could not {} (page {})", step_text(step), page_index_ + 1)};
  return rule == Rule::Ignore;
}

// Drawing outside a mark is strict too. Kinds not listed put up with failed steps.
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

// A fretboard diagram is strict about its paths but lenient about its texts.
bool Canvas::path_aborts() const { return text_aborts() || kind_ == model::MarkKind::FretboardDiagram; }

// Skip applies only to a path that could not be created; once an object exists, a failed step
// aborts or is ignored.
Canvas::Rule Canvas::path_rule_after_create() const { return path_aborts() ? Rule::Abort : Rule::Ignore; }
Canvas::Rule Canvas::text_rule_after_create() const { return text_aborts() ? Rule::Abort : Rule::Ignore; }

// The page owns the object from here on, so the caller must clear its own pointer or the object
// would be freed twice.
void Canvas::insert(c::FPDF_PAGEOBJECT obj) {
  api_.FPDFPage_InsertObject(page_, obj);
  ++added_;
}

void Canvas::draw_path(const PathSpec& spec) {
  const Point start = frame_.map(spec.start);
  c::FPDF_PAGEOBJECT obj = faulted(ExportStep::CreatePath) ? nullptr : api_.FPDFPageObj_CreateNewPath(start.x, start.y);
  if (!obj) {
    on_failure(path_aborts() ? Rule::Abort : Rule::Skip, ExportStep::CreatePath);
    return;
  }
  // Any check below may throw, and the guard then frees the path.
  ObjectGuard guard{api_, obj};
  const Rule rule = path_rule_after_create();
  auto check = [&](ExportStep step, auto&& call) {
    if (faulted(step) || !call()) on_failure(rule, step);
  };
  for (const PathSeg& s : spec.segs) {
    check(ExportStep::PathSegment, [&] {
      const Point p0 = frame_.map(s.p[0]);
      switch (s.type) {
        case PathSeg::Line: return api_.FPDFPath_LineTo(obj, p0.x, p0.y) != 0;
        case PathSeg::Move: return api_.FPDFPath_MoveTo(obj, p0.x, p0.y) != 0;
        case PathSeg::Bezier: {
          const Point p1 = frame_.map(s.p[1]), p2 = frame_.map(s.p[2]);
          return api_.FPDFPath_BezierTo(obj, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y) != 0;
        }
      }
      // Reached only by a segment type not handled above, which counts as a failed step.
      return false;
    });
  }
  if (spec.close) check(ExportStep::PathClose, [&] { return api_.FPDFPath_Close(obj) != 0; });
  const Color& k = spec.color;
  // A path is either filled or stroked, not both; the width is used only for a stroke.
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
  // The page has the object now, so the guard must let go of it.
  guard.obj = nullptr;
}

// Four Bézier quarters, counter-clockwise from the rightmost point and back to it. The control
// points lie k from each quarter's ends along the tangent: for r = 10, about 5.52.
void Canvas::circle(PathSpec& spec, Point ctr, float r) {
  const float k = 0.5522847f * r;
  const float cx = ctr.x, cy = ctr.y;
  spec.begin({cx + r, cy});
  spec.bezier({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
  spec.bezier({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
  spec.bezier({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
  spec.bezier({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
}

// The last step, i = n, returns to the start up to rounding, so the ring meets itself even without
// a close. With n = 4 and r = 10 the corners are (10, 0), (0, 10), (-10, 0) and (0, -10).
void Canvas::polygon_ring(PathSpec& spec, Point ctr, float r, int n) {
  spec.begin({ctr.x + r, ctr.y});
  for (int i = 1; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    spec.line({ctr.x + r * static_cast<float>(std::cos(a)), ctr.y + r * static_cast<float>(std::sin(a))});
  }
}

// Runs already inserted have a null obj and are only forgotten; the others are destroyed.
void Canvas::drop_runs() {
  for (Run& r : runs_)
    if (r.obj) api_.FPDFPageObj_Destroy(r.obj);
  runs_.clear();
}

// The plain sum of the advances, without kerning, in the unit of size. It must agree with the pen
// in add_run, or later runs would not start where this one's ink was measured to end.
float Canvas::run_advance(const FontFace* face, const char32_t* cps, size_t n, float size) const {
  float sum = 0;
  for (size_t i = 0; i < n; ++i) {
    if (face) {
      sum += face->advance(face->glyph(cps[i])) * size;
    } else {
      // Helvetica as every viewer draws it; a character outside its encoding as a digit.
      const float w = helvetica::advance(cps[i]);
      sum += (w > 0 ? w : 0.556f) * size;
    }
  }
  return sum;
}

bool Canvas::add_run(c::FPDF_FONT font, const FontFace* face, const char32_t* cps, size_t n, float size,
                     float offset, float rise) {
  c::FPDF_PAGEOBJECT obj = faulted(ExportStep::CreateText) ? nullptr : api_.FPDFPageObj_CreateTextObj(doc_, font, size);
  if (!obj) return false;
  // Recorded before the text is set, so that after a failure the caller's drop_runs frees the
  // object.
  runs_.push_back({obj, offset, rise, face != nullptr, std::nullopt});
  if (face) {
    float pen = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t g = face->glyph(cps[i]);
      // Boxes are shifted by the pen, so the run's ink is relative to its own start; offset and
      // rise are added only in joint_bounds.
      if (const auto b = face->ink(g))
        join(runs_.back().ink, {pen + b->left * size, b->bottom * size, pen + b->right * size, b->top * size});
      pen += face->advance(g) * size;
    }
  }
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
      // Characters beyond 16 bits take a surrogate pair: U+1D11E leaves 0xD11E, which gives 0xD834
      // and 0xDD1E.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        utf16_.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
        utf16_.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
      } else {
        utf16_.push_back(static_cast<unsigned short>(cp));
      }
    }
    // PDFium reads the text up to this zero.
    utf16_.push_back(0);
    ok = api_.FPDFText_SetText(obj, utf16_.data()) != 0;
  }
  return ok;
}

// Loads a font into the document at its first use and keeps the handle. A failed load drops the
// face as well, so later calls give a null pair at once. Helvetica comes with a null face, which
// makes add_run pass characters instead of glyph ids.
std::pair<c::FPDF_FONT, const FontFace*> Canvas::font_of(FontChoice choice) {
  auto cid = [&](c::FPDF_FONT& font, std::unique_ptr<FontFace>& face,
                 std::span<const uint8_t> data) -> std::pair<c::FPDF_FONT, const FontFace*> {
    if (!face) return {nullptr, nullptr};
    if (!font) font = api_.FPDFText_LoadFont(doc_, data.data(), static_cast<uint32_t>(data.size()), c::kFontTrueType, 1);
    if (!font) face.reset();  // missing from now on
    return {font, face.get()};
  };
  switch (choice) {
    case FontChoice::Music: return cid(fonts_.music, fonts_.music_face, fonts_.music_data);
    case FontChoice::Proportional: return cid(fonts_.proportional, fonts_.proportional_face, fonts_.proportional_data);
    case FontChoice::Helvetica: break;
  }
  return {fonts_.helvetica, nullptr};
}

// Leaves the runs unplaced in runs_, so bounds can be read before finish_text puts them on the
// page. On false nothing is left there.
bool Canvas::build_text(std::string_view text, FontChoice choice, float size) {
  drop_runs();
  cps_ = code_points(text);
  // Callers choose only fonts that loaded; one that fails to enter the document falls back.
  if (choice == FontChoice::Music && !font_of(FontChoice::Music).first) choice = FontChoice::Helvetica;
  if (choice == FontChoice::Proportional && !font_of(FontChoice::Proportional).first) choice = FontChoice::Helvetica;
  // The board sizes its proportional face by its line height and the music face by its em.
  const float proportional_em = BoardTextMetrics::of(fonts_.proportional_face.get()).em * size;
  bool ok = true;
  // Empty text takes this branch even for the music font, because the loop below would make no run
  // for it.
  if (choice != FontChoice::Music || cps_.empty()) {
    auto [font, face] = font_of(choice);
    ok = add_run(font, face, cps_.data(), cps_.size(), choice == FontChoice::Proportional ? proportional_em : size, 0);
  } else {
    // Characters the music font lacks go to the proportional font, else Helvetica (the
    // proportional font enters the document only when such a character comes).
    auto fallback = [&] {
      auto f = font_of(FontChoice::Proportional);
      return f.first ? std::tuple{f.first, f.second, proportional_em}
                     : std::tuple{font_of(FontChoice::Helvetica).first, static_cast<const FontFace*>(nullptr), size};
    };
    float offset = 0;
    size_t i = 0;
    while (ok && i < cps_.size()) {
      // Splits the text into the longest stretches that the music font has or lacks. If it has the
      // note but not the rest, "♩=120" makes a run of one character and a run of four, the second
      // starting at the first one's advance.
      const bool music = fonts_.music_face->glyph(cps_[i]) != 0;
      size_t j = i + 1;
      while (j < cps_.size() && (fonts_.music_face->glyph(cps_[j]) != 0) == music) ++j;
      auto [font, face, em] = music ? std::tuple_cat(font_of(FontChoice::Music), std::tuple{size}) : fallback();
      ok = add_run(font, face, cps_.data() + i, j - i, em, offset);
      if (j < cps_.size()) offset += run_advance(face, cps_.data() + i, j - i, em);
      i = j;
    }
  }
  if (!ok) drop_runs();  // a text that cannot be made is left out
  return ok;
}

// Each character goes to the first face that has it, and neighbours with the same face share a
// run. Characters found in no face are left out and take no width. With right_edge set, the text
// ends there and top_left.x is unused.
void Canvas::draw_board_text(std::string_view text, float size, Color fill, Point top_left,
                             std::optional<float> right_edge) {
  drop_runs();
  const std::vector<char32_t> cps = code_points(text);
  // Face 0 is the proportional face, face i > 0 the fallback i − 1; -1 is none.
  auto face_at = [&](int i) -> const FontFace* {
    return i == 0 ? fonts_.proportional_face.get() : fonts_.fallbacks[static_cast<size_t>(i - 1)].face.get();
  };
  const int faces = 1 + static_cast<int>(fonts_.fallbacks.size());
  auto face_of = [&](char32_t cp) {
    for (int i = 0; i < faces; ++i)
      if (const FontFace* f = face_at(i); f && f->glyph(cp) != 0) return i;
    return -1;
  };
  const BoardTextMetrics primary = BoardTextMetrics::of(fonts_.proportional_face.get());
  float advance = 0;
  bool ok = true;
  for (size_t i = 0; ok && i < cps.size();) {
    const int f = face_of(cps[i]);
    size_t j = i + 1;
    while (j < cps.size() && face_of(cps[j]) == f) ++j;
    if (f >= 0) {
      c::FPDF_FONT font = nullptr;
      const FontFace* face = face_at(f);
      float em = size, rise = 0;
      if (f == 0) {
        // A failed load here destroys the face fetched above. The font is then null, so the test
        // below keeps that pointer from being used.
        font = font_of(FontChoice::Proportional).first;
        em = primary.em * size;
      } else {
        auto& fb = fonts_.fallbacks[static_cast<size_t>(f - 1)];
        // A fallback font enters the document only when a character needs it. If it cannot be
        // loaded, its stretch is left out and adds no advance.
        if (!fb.font)
          fb.font = api_.FPDFText_LoadFont(doc_, fb.data.data(), static_cast<uint32_t>(fb.data.size()), c::kFontTrueType, 1);
        font = fb.font;
        em = fb.em_sized ? size : BoardTextMetrics::of(face).em * size;
        // For a raised fallback of size 30 this lifts the run by about 1.
        rise = fb.raised ? 0.0333f * size : 0;
      }
      if (font) {
        ok = add_run(font, face, cps.data() + i, j - i, em, advance, rise);
        advance += run_advance(face, cps.data() + i, j - i, em);
      }
    }
    i = j;
  }
  if (!ok || runs_.empty()) {
    drop_runs();  // a text that cannot be made is left out
    return;
  }
  const float x = right_edge ? *right_edge - advance : top_left.x;
  // Turns the top of the line into a baseline: top 700, size 20 and ascent 0.75 give 685. The
  // proportional face's ascent counts even for fallback runs, so that all share one baseline.
  finish_text({x, top_left.y - primary.ascent * size}, fill);
}

// Works on runs not yet placed, so it must come before finish_text, which empties runs_. With ink
// set, runs with a face use the box measured in add_run, and the others ask PDFium. An empty
// result means either no ink or a failed reading.
std::optional<Box> Canvas::joint_bounds(bool ink) {
  std::optional<Box> box;
  for (const Run& r : runs_) {
    Box b;
    if (ink && r.outlined) {
      // A run of blanks has no ink and must not widen the box.
      if (!r.ink) continue;
      b = *r.ink;
    } else if (faulted(ExportStep::Bounds) || !api_.FPDFPageObj_GetBounds(r.obj, &b.left, &b.bottom, &b.right, &b.top)) {
      return std::nullopt;
    }
    // Each object is built at its own origin, so its place within the text is added here.
    b.left += r.offset;
    b.right += r.offset;
    b.bottom += r.rise;
    b.top += r.rise;
    join(box, b);
  }
  return box;
}

// If a strict step throws midway, the runs not yet inserted stay in runs_ until the next drop_runs
// frees them.
void Canvas::finish_text(Point origin, Color fill) {
  const Rule rule = text_rule_after_create();
  for (Run& r : runs_) {
    if (faulted(ExportStep::Transform)) {
      on_failure(rule, ExportStep::Transform);
    } else {
      // Upright on the page as shown: turned with the page, moved to the mapped origin.
      const Point o = frame_.map({origin.x + r.offset, origin.y + r.rise});
      api_.FPDFPageObj_Transform(r.obj, frame_.a, frame_.b, frame_.c, frame_.d, o.x, o.y);
    }
    if (faulted(ExportStep::FillColor) || !api_.FPDFPageObj_SetFillColor(r.obj, fill.r, fill.g, fill.b, fill.a))
      on_failure(rule, ExportStep::FillColor);
    if (faulted(ExportStep::AddObject)) {
      on_failure(rule, ExportStep::AddObject);
      continue;  // ignored: this run is dropped with the others left unadded
    }
    insert(r.obj);
    // Cleared because the page owns the object now; the final drop_runs would otherwise destroy
    // it.
    r.obj = nullptr;
  }
  drop_runs();
}

}  // namespace client::pdf_export
