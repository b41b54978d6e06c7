/*
 * Turns a score's bytes and a snapshot of its marks into an annotated copy. The records are sorted
 * by page once, then each page is loaded in ascending order and its marks pass through the three
 * drawers, which share one Canvas and one font set. The page order matters because the per-kind
 * cursors only move forward. The finished document is saved to memory, and the bytes go to the
 * target only after PDFium's objects have left their scope. Failures come back as an ExportError,
 * including an AbortExport thrown while drawing.
 */
#include "client/export/export_pdf.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "client/export/drawers.h"
#include "client/pdf/worker_gate.h"
#include "shared/sys/atomic_write.h"

namespace client::pdf_export {
namespace {

namespace pf = platform::pdfium;

// One kind's records in page order, map order kept within a page; a cursor walks the pages.
template <class T>
struct KindPages {
  // Points at the records inside the snapshot's maps, so the snapshot must outlive this object and
  // stay unchanged while it is in use.
  std::vector<const T*> items;
  size_t next = 0;

  void fill(const sidecar::RecordMap<T>& map, uint32_t page_count) {
    items.reserve(map.size());
    for (const auto& [id, r] : map)
      if (r.page_index < page_count) items.push_back(&r);
    // Must be stable: records of one page keep the map's order, which is the order the drawers
    // receive them in.
    std::stable_sort(items.begin(), items.end(),
                     [](const T* a, const T* b) { return a->page_index < b->page_index; });
  }
  // Call once per page, in ascending order and without gaps. With records on pages 0, 0 and 2,
  // page 0 yields two and leaves the cursor at 2, page 1 yields an empty span and page 2 yields
  // the last. If a page holding records were skipped, the cursor would stay stuck on them and
  // every later page would come out empty.
  Marks<T> take(uint32_t page) {
    const size_t from = next;
    while (next < items.size() && items[next]->page_index == page) ++next;
    return Marks<T>(items.data() + from, next - from);
  }
};

struct AllMarks {
  KindPages<m::StrokeData> strokes;
  KindPages<m::VoiceHighlightData> voice_highlights;
  KindPages<m::TextData> texts;
  KindPages<m::BarreData> barres;
  KindPages<mr::MetricRulerData> metric_rulers;
  KindPages<m::LigadoData> ligados;
  KindPages<m::VemuStampData> vemu_stamps;
  KindPages<m::LhStampData> lh_stamps;
  KindPages<m::StringStampData> string_stamps;
  KindPages<m::FretboardDiagramData> fretboard_diagrams;
  KindPages<m::AccidentalStampData> accidental_stamps;
  KindPages<m::NotationStampData> notation_stamps;
  KindPages<vn::ViolinStampData> violin_stamps;
  KindPages<pn::PianoStampData> piano_stamps;
  KindPages<vn::ViolinGuideData> violin_guides;
  KindPages<vn::ViolinFingerboardData> violin_fingerboards;
  KindPages<vn::ViolinHarmonicData> violin_harmonics;
  KindPages<pn::PianoGuideData> piano_guides;
  KindPages<pn::PianoKeyboardData> piano_keyboards;
  KindPages<pn::PianoMarkData> piano_marks;

  // Comments and audio clips are never read.
  AllMarks(const sidecar::SidecarState& s, uint32_t pages) {
    strokes.fill(s.strokes, pages);
    voice_highlights.fill(s.voice_highlights, pages);
    texts.fill(s.texts, pages);
    barres.fill(s.barres, pages);
    metric_rulers.fill(s.metric_rulers, pages);
    ligados.fill(s.ligados, pages);
    vemu_stamps.fill(s.vemu_stamps, pages);
    lh_stamps.fill(s.lh_stamps, pages);
    string_stamps.fill(s.string_stamps, pages);
    fretboard_diagrams.fill(s.fretboard_diagrams, pages);
    accidental_stamps.fill(s.accidental_stamps, pages);
    notation_stamps.fill(s.notation_stamps, pages);
    violin_stamps.fill(s.violin_stamps, pages);
    piano_stamps.fill(s.piano_stamps, pages);
    violin_guides.fill(s.violin_guides, pages);
    violin_fingerboards.fill(s.violin_fingerboards, pages);
    violin_harmonics.fill(s.violin_harmonics, pages);
    piano_guides.fill(s.piano_guides, pages);
    piano_keyboards.fill(s.piano_keyboards, pages);
    piano_marks.fill(s.piano_marks, pages);
  }

  // Moves every kind's cursor past this page in one call. The initialiser is positional, so its
  // order has to follow the fields of PageMarks.
  PageMarks take(uint32_t page) {
    return PageMarks{strokes.take(page),          voice_highlights.take(page),   texts.take(page),
                     barres.take(page),           metric_rulers.take(page),      ligados.take(page),
                     vemu_stamps.take(page),      lh_stamps.take(page),          string_stamps.take(page),
                     fretboard_diagrams.take(page), accidental_stamps.take(page), notation_stamps.take(page),
                     violin_stamps.take(page),    piano_stamps.take(page),       violin_guides.take(page),
                     violin_fingerboards.take(page), violin_harmonics.take(page), piano_guides.take(page),
                     piano_keyboards.take(page),  piano_marks.take(page)};
  }
};

// Decides whether a page is left untouched. A kind added to PageMarks must be tested here too, or
// a page holding only that kind would be passed over.
bool empty(const PageMarks& p) {
  return p.strokes.empty() && p.voice_highlights.empty() && p.texts.empty() && p.barres.empty() &&
         p.metric_rulers.empty() && p.ligados.empty() && p.vemu_stamps.empty() && p.lh_stamps.empty() &&
         p.string_stamps.empty() && p.fretboard_diagrams.empty() && p.accidental_stamps.empty() &&
         p.notation_stamps.empty() && p.violin_stamps.empty() && p.piano_stamps.empty() && p.violin_guides.empty() &&
         p.violin_fingerboards.empty() && p.violin_harmonics.empty() && p.piano_guides.empty() &&
         p.piano_keyboards.empty() && p.piano_marks.empty();
}

// Closes the fonts the document handed out, before the document itself.
struct FontCloser {
  const pf::Api& api;
  // A reference, since the CID fonts are filled in during drawing, long after this object is
  // built.
  ExportFontSet& set;
  ~FontCloser() {
    for (c::FPDF_FONT f : {set.music, set.proportional, set.helvetica})
      if (f) api.FPDFFont_Close(f);
    for (const auto& fb : set.fallbacks)
      if (fb.font) api.FPDFFont_Close(fb.font);
  }
};

// Read now; it enters the document when a text first uses it.
void prepare_cid(std::span<const uint8_t> data, std::span<const uint8_t>& kept, std::unique_ptr<FontFace>& face) {
  // Returning early leaves the face null, which the font set reads as a missing font. The size
  // must fit in 32 bits.
  if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max()) return;
  face = FontFace::load(data);
  // Only the view is kept, not a copy, so the caller's font data must stay alive until the export
  // ends.
  if (face) kept = data;
}

// The page's visible box in its own space and its turn, for marks placed on the page as shown.
PageFrame page_frame(const pf::Api& api, c::FPDF_PAGE page) {
  c::FS_RECTF box{};
  // Without a readable box the default frame is the identity: shown points are used as the page's
  // own coordinates.
  if (!api.FPDF_GetPageBoundingBox(page, &box)) return {};
  return PageFrame::of(api.FPDFPage_GetRotation(page), box.left, box.bottom, box.right, box.top);
}

}  // namespace

shared::Status<ExportError> export_pdf(std::span<const uint8_t> pdf_bytes, const sidecar::SidecarState& sidecar,
                                       const std::filesystem::path& path, float zoom, const ExportOptions& opts) {
  auto err = [](std::string t) { return shared::unexpected(ExportError{std::move(t)}); };
  // The board draws every mark at its stored size times its zoom, so the page holds it at its
  // stored size: the zoom at export changes nothing.
  (void)zoom;
  const float z = 1;
  // Declared outside the block so the saved bytes outlive the document they came from.
  std::vector<uint8_t> out;
  {
    auto lib = pf::bind_pdfium();
    if (!lib) return err(lib.error().description);
    const pf::Api& api = (*lib)->api();
    auto doc = (*lib)->open(pdf_bytes);
    if (!doc) return err(doc.error().description());
    // A 16-bit page count, saturating: pages past 65535 cannot hold marks.
    const uint32_t pages = static_cast<uint32_t>(std::clamp(doc->page_count(), 0, 65535));
    if (opts.progress) opts.progress->pages = pages;

    ExportFontSet fonts;
    // Declared after the document and the font set, so it is destroyed before both on every way
    // out, early returns included.
    FontCloser closer{api, fonts};
    prepare_cid(opts.fonts.music, fonts.music_data, fonts.music_face);
    prepare_cid(opts.fonts.proportional, fonts.proportional_data, fonts.proportional_face);
    for (const ExportFallbackFace& f : opts.fonts.fallbacks) {
      ExportFontSet::Fallback fb;
      prepare_cid(f.data, fb.data, fb.face);
      fb.raised = f.raised;
      fb.em_sized = f.em_sized;
      // A face that fails to load is dropped, and the rest keep their order, which decides the
      // face a character is drawn in.
      if (fb.face) fonts.fallbacks.push_back(std::move(fb));
    }
    fonts.helvetica = api.FPDFText_LoadStandardFont(doc->handle(), "Helvetica");

    AllMarks marks(sidecar, pages);
    try {
      Canvas cv(api, doc->handle(), fonts, opts);
      for (uint32_t i = 0; i < pages; ++i) {
        // A closing application stops the export at the next page; nothing is written.
        if (pdf::workers_stopping()) return err("the export was stopped");
        const bool fail_load = opts.fault && opts.fault(std::nullopt, ExportStep::LoadPage);
        // Pages without marks are loaded as well, so one unreadable page fails the export even if
        // nothing would be drawn on it.
        pf::Page page(&api, fail_load ? nullptr : api.FPDF_LoadPage(doc->handle(), static_cast<int>(i)));
        if (!page) return err(fmt::format("PDFium could not load page {}", i + 1));
        // Taken before the empty check, so the cursors advance on every page.
        const PageMarks pm = marks.take(i);
        if (opts.progress) opts.progress->pages_done = i + 1;
        if (empty(pm)) continue;
        // Checked only once a page has marks: a score without any exports even when Helvetica did
        // not load.
        if (!fonts.helvetica) return err("PDFium could not load the standard font Helvetica");
        cv.begin_page(page.handle(), static_cast<int>(i), page.width(), page.height(),
                      page_frame(api, page.handle()), z);
        // Later objects paint over earlier ones in a PDF page, so the order of these calls decides
        // which kinds lie on top.
        draw_general_marks(cv, pm);
        draw_music_marks(cv, pm);
        draw_layout_marks(cv, pm);
        cv.end_page();
      }
    } catch (const AbortExport& a) {
      // Pages already drawn exist only in the document in memory, so giving up here leaves the
      // target alone.
      return err(a.text);
    }
    if (opts.progress) opts.progress->step = ExportProgress::Saving;
    if (opts.fault && opts.fault(std::nullopt, ExportStep::Save)) return err("PDFium could not save the document");
    auto saved = (*lib)->save_copy(*doc);
    if (!saved) return err(saved.error());
    out = std::move(*saved);
  }
  // Written whole or not at all: a failure leaves the target as it was.
  if (opts.progress) opts.progress->step = ExportProgress::Writing;
  if (opts.fault && opts.fault(std::nullopt, ExportStep::Write)) return err("could not write the file");
  // A caller's writer replaces the atomic write entirely, and with it takes on the duty of leaving
  // the target intact on failure.
  auto wrote = opts.write_file ? opts.write_file(path.string(), out) : shared::sys::atomic_write(path.string(), out);
  if (!wrote) return err(wrote.error());
  // Reached only on success; after a failure the step stays at the last stage entered.
  if (opts.progress) opts.progress->step = ExportProgress::Done;
  return shared::Ok{};
}

}  // namespace client::pdf_export
