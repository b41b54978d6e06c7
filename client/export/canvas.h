#pragma once
// The export's drawing operations on one page: path and text objects built free, styled, placed
// and inserted, each PDFium step checked against the failure rule of the kind being drawn.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/export/export_pdf.h"
#include "client/export/export_rules.h"
#include "platform/pdfium/pdfium.h"
#include "shared/model/basic.h"

namespace client::pdf_export {

namespace c = platform::pdfium::c;
using shared::model::Color;

// Ends the export with an error.
struct AbortExport {
  std::string text;
};

struct Box {
  float left = 0, bottom = 0, right = 0, top = 0;
  float w() const { return right - left; }
  float h() const { return top - bottom; }
};

// A TrueType face read with FreeType for its cmap and advances.
class FontFace {
 public:
  static std::unique_ptr<FontFace> load(std::span<const uint8_t> data);
  ~FontFace();
  uint32_t glyph(char32_t cp) const;
  // Advance of a glyph in text-space units of a 1-point font.
  float advance(uint32_t glyph) const;
  // The outline's box of a glyph in ems (y upward from the baseline); none for a blank glyph.
  std::optional<Box> ink(uint32_t glyph) const;
  // The face's ascender and descender (negative below the baseline) in ems.
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }
  // The top of its "H" in ems (the ascender when it has none).
  float cap_height() const;

 private:
  FontFace() = default;
  void* library_ = nullptr;
  void* face_ = nullptr;
  float units_per_em_ = 1000;
  float ascender_ = 0.718f, descender_ = -0.207f;
};

// How the board sizes a line of text: a text of size S has its ascender-to-descender height S
// (the interface's rasteriser asks for real dimensions), so its em is S·em, its baseline
// S·ascent below its top and its capitals S·cap tall.
struct BoardTextMetrics {
  float em = 1;
  float ascent = 0.8f;
  float cap = 0.7f;
  // Helvetica's own when there is no board face.
  static BoardTextMetrics of(const FontFace* board_face);
};

// The three fonts of one export. A CID font is read by FreeType up front and enters the
// document only when a text first uses it, so an export embeds only the faces its pages use;
// it counts as missing when FreeType or PDFium refused its data.
struct ExportFontSet {
  // One of the board's fallback faces: read up front, in the document on first use.
  struct Fallback {
    std::span<const uint8_t> data;
    std::unique_ptr<FontFace> face;
    c::FPDF_FONT font = nullptr;
    bool raised = false;
    bool em_sized = false;
  };
  c::FPDF_FONT music = nullptr;
  c::FPDF_FONT proportional = nullptr;
  c::FPDF_FONT helvetica = nullptr;
  std::unique_ptr<FontFace> music_face;
  std::unique_ptr<FontFace> proportional_face;
  std::span<const uint8_t> music_data;
  std::span<const uint8_t> proportional_data;
  std::vector<Fallback> fallbacks;
  bool has_music() const { return music_face != nullptr; }
  bool has_proportional() const { return proportional_face != nullptr; }
};

// The page as shown (rotated, its visible box from the top-left corner) to the page's own user
// space: X = a·x + c·y + e, Y = b·x + d·y + f, for shown points with y upward.
struct PageFrame {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // `quarter_turns` clockwise as PDFium reports them; the box in user space.
  static PageFrame of(int quarter_turns, float left, float bottom, float right, float top);
  Point map(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

enum class FontChoice { Helvetica, Proportional, Music };

struct PathSeg {
  enum Type : uint8_t { Line, Move, Bezier } type = Line;
  Point p[3];
};

// One path to draw: a first point, segments, whether it closes, and its style.
struct PathSpec {
  Point start;
  std::vector<PathSeg> segs;
  bool close = false;
  bool filled = false;  // filled: non-zero winding, no stroke; else stroked, no fill
  Color color;
  float width = 0;

  void begin(Point p) {
    start = p;
    segs.clear();
    close = false;
  }
  void line(Point p) { segs.push_back({PathSeg::Line, {p, {}, {}}}); }
  void move(Point p) { segs.push_back({PathSeg::Move, {p, {}, {}}}); }
  void bezier(Point a, Point b, Point e) { segs.push_back({PathSeg::Bezier, {a, b, e}}); }
};

class Canvas {
 public:
  Canvas(const platform::pdfium::Api& api, c::FPDF_DOCUMENT doc, ExportFontSet& fonts,
         const ExportOptions& opts)
      : api_(api), doc_(doc), fonts_(fonts), opts_(opts) {}

  // The page being drawn (loaded by the caller), its size as shown, where that lies in the
  // page's own space, and the export zoom.
  void begin_page(c::FPDF_PAGE page, int index, float w, float h, const PageFrame& frame, float z);
  // Regenerates the content when anything was added.
  void end_page();
  void set_kind(model::MarkKind k) { kind_ = k; }

  float W() const { return w_; }
  float H() const { return h_; }
  float z() const { return z_; }
  const ExportFontSet& fonts() const { return fonts_; }
  Point page_point(float x, float y) const { return {x * w_, (1 - y) * h_}; }

  // A scratch spec for callers to fill.
  PathSpec& path() { return path_; }
  void draw_path(const PathSpec& spec);
  void stroke(PathSpec& spec, Color color, float width) {
    spec.filled = false;
    spec.color = color;
    spec.width = width;
    draw_path(spec);
  }
  void fill(PathSpec& spec, Color color) {
    spec.filled = true;
    spec.color = color;
    spec.width = 0;
    draw_path(spec);
  }
  // Circle as four cubic arcs.
  void circle(PathSpec& spec, Point c, float r);
  // n-sided ring through n + 1 points.
  void polygon_ring(PathSpec& spec, Point c, float r, int n);

  // Builds a text (split into font runs where the music font lacks a glyph), asks `place` for
  // the origin given the joint bounds (none when unreadable), fills and adds it.
  template <class Place>
  void draw_text(std::string_view text, FontChoice font, float size, Color fill, Place&& place) {
    if (!build_text(text, font, size)) return;
    std::optional<Box> box = joint_bounds();
    Point o = place(box);
    finish_text(o, fill);
  }
  // A text Helvetica cannot show, as the board lays it out: each character in the first of the
  // board's faces (the proportional one, then the fallbacks) that has it, the runs side by side
  // on the baseline of a text of `size` whose top is at `top_left`; ending at `right_edge` when
  // given, else starting at `top_left`. Characters no face has are left out.
  void draw_board_text(std::string_view text, float size, Color fill, Point top_left, std::optional<float> right_edge);
  // The text's ink centred on `at`, as the board centres a glyph stamp: runs in an embedded face
  // are measured by their outlines, Helvetica runs by PDFium's bounds.
  void draw_text_centred(std::string_view text, FontChoice font, float size, Color fill, Point at) {
    if (!build_text(text, font, size)) return;
    const std::optional<Box> b = joint_bounds(true);
    finish_text(b ? Point{at.x - (b->left + b->right) / 2, at.y - (b->bottom + b->top) / 2} : at, fill);
  }

  // Object count added to the current page so far.
  size_t added() const { return added_; }

 private:
  enum class Rule { Abort, Skip, Ignore };
  struct Run {
    c::FPDF_PAGEOBJECT obj = nullptr;
    float offset = 0;
    float rise = 0;
    bool outlined = false;   // set in an embedded face, so measured by its outlines
    std::optional<Box> ink;  // those outlines' box from the run's origin; none when all blank
  };

  bool faulted(ExportStep step) const;
  // A failed step under a rule: Abort throws, Skip returns false, Ignore returns true.
  bool on_failure(Rule rule, ExportStep step);
  Rule path_rule_after_create() const;
  Rule text_rule_after_create() const;
  bool path_aborts() const;
  bool text_aborts() const;

  bool build_text(std::string_view text, FontChoice font, float size);
  // The document's font for a choice, loading a CID font on first use; none when it cannot load.
  std::pair<c::FPDF_FONT, const FontFace*> font_of(FontChoice choice);
  bool add_run(c::FPDF_FONT font, const FontFace* face, const char32_t* cps, size_t n, float size, float offset,
               float rise = 0);
  // A run's advance: its face's advances, or Helvetica's published widths (no face).
  float run_advance(const FontFace* face, const char32_t* cps, size_t n, float size) const;
  // The runs' joint box from their origins; `ink` takes each embedded-face run's outlines instead
  // of PDFium's bounds (which span the font's ascender to descender and each advance).
  std::optional<Box> joint_bounds(bool ink = false);
  void finish_text(Point origin, Color fill);
  void drop_runs();
  void insert(c::FPDF_PAGEOBJECT obj);

  const platform::pdfium::Api& api_;
  c::FPDF_DOCUMENT doc_;
  ExportFontSet& fonts_;
  const ExportOptions& opts_;
  c::FPDF_PAGE page_ = nullptr;
  int page_index_ = 0;
  float w_ = 0, h_ = 0, z_ = 1;
  PageFrame frame_;
  std::optional<model::MarkKind> kind_;
  size_t added_ = 0;
  PathSpec path_;
  std::vector<Run> runs_;
  std::vector<char32_t> cps_;
  std::vector<uint32_t> codes_;
  std::vector<unsigned short> utf16_;

 public:
  ~Canvas() { drop_runs(); }
};

}  // namespace client::pdf_export
