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

// A TrueType face read with FreeType for its cmap and advances.
class FontFace {
 public:
  static std::unique_ptr<FontFace> load(std::span<const uint8_t> data);
  ~FontFace();
  uint32_t glyph(char32_t cp) const;
  // Advance of a glyph in text-space units of a 1-point font.
  float advance(uint32_t glyph) const;

 private:
  FontFace() = default;
  void* library_ = nullptr;
  void* face_ = nullptr;
  float units_per_em_ = 1000;
};

// The three fonts of one export; a CID font counts as loaded only when both PDFium and FreeType
// took its data.
struct ExportFontSet {
  c::FPDF_FONT music = nullptr;
  c::FPDF_FONT proportional = nullptr;
  c::FPDF_FONT helvetica = nullptr;
  std::unique_ptr<FontFace> music_face;
  std::unique_ptr<FontFace> proportional_face;
  bool has_music() const { return music != nullptr; }
  bool has_proportional() const { return proportional != nullptr; }
};

enum class FontChoice { Helvetica, Proportional, Music };

struct Box {
  float left = 0, bottom = 0, right = 0, top = 0;
  float w() const { return right - left; }
  float h() const { return top - bottom; }
};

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
  Canvas(const platform::pdfium::Api& api, c::FPDF_DOCUMENT doc, const ExportFontSet& fonts,
         const ExportOptions& opts)
      : api_(api), doc_(doc), fonts_(fonts), opts_(opts) {}

  // The page being drawn (loaded by the caller), its size and the export zoom.
  void begin_page(c::FPDF_PAGE page, int index, float w, float h, float z);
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
  void draw_text_centred(std::string_view text, FontChoice font, float size, Color fill, Point at) {
    draw_text(text, font, size, fill, [&](const std::optional<Box>& b) {
      return b ? Point{at.x - b->w() / 2, at.y - b->h() / 2} : at;
    });
  }

  // Object count added to the current page so far.
  size_t added() const { return added_; }

 private:
  enum class Rule { Abort, Skip, Ignore };
  struct Run {
    c::FPDF_PAGEOBJECT obj = nullptr;
    float offset = 0;
  };

  bool faulted(ExportStep step) const;
  // A failed step under a rule: Abort throws, Skip returns false, Ignore returns true.
  bool on_failure(Rule rule, ExportStep step);
  Rule path_rule_after_create() const;
  Rule text_rule_after_create() const;
  bool path_aborts() const;
  bool text_aborts() const;

  bool build_text(std::string_view text, FontChoice font, float size);
  bool add_run(c::FPDF_FONT font, const FontFace* face, const char32_t* cps, size_t n, float size, float offset);
  float run_advance(c::FPDF_FONT font, const FontFace* face, const char32_t* cps, size_t n, float size) const;
  std::optional<Box> joint_bounds();
  void finish_text(Point origin, Color fill);
  void drop_runs();
  void insert(c::FPDF_PAGEOBJECT obj);

  const platform::pdfium::Api& api_;
  c::FPDF_DOCUMENT doc_;
  const ExportFontSet& fonts_;
  const ExportOptions& opts_;
  c::FPDF_PAGE page_ = nullptr;
  int page_index_ = 0;
  float w_ = 0, h_ = 0, z_ = 1;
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
