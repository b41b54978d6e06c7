// The add-pages dialog: the source's name and page previews, where the pages go, the page list,
// and the buttons; plus the modal-windows phase and the blank-pages dialog's caller.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "client/pdf_merge/insertion.h"
#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/export/dialog_field.h"
#include "client/ui/export/page_dialogs.h"
#include "shared/codec/codec.h"

namespace client::ui {

namespace th = client::theme;
namespace pm = client::pdf_merge;
using platform::gui::Family;
using platform::gui::Key;

namespace {

// The dialog's colours (given premultiplied where translucent).
constexpr th::Color kLight = th::rgba(240, 235, 230, 255);
constexpr th::Color kMuted = th::rgba(150, 142, 132, 255);
constexpr th::Color kGold = th::rgba(200, 170, 120, 255);
constexpr th::Color kAccent = th::rgba(212, 175, 55, 255);
constexpr th::Color kError = th::rgba(226, 110, 90, 255);
constexpr th::Color kDarkText = th::rgba(28, 24, 18, 255);
th::Color divider() { return th::from_premultiplied(71, 71, 71, 16); }

// Shared by the add-pages dialog and the progress windows, so a change here shows in both.
th::FrameStyle dialog_frame() {
  return th::FrameStyle{.inner = {24, 24, 20, 20},
                        .outer = {},
                        .radius = 12,
                        .fill = th::from_premultiplied(25, 23, 21, 245),
                        .stroke = {1, th::from_premultiplied(110, 89, 24, 60)},
                        .shadow = {ImVec2(0, 8), 24, 0, th::Color{0, 0, 0, 150}}};
}

// Allocates a real item one unit high, so the layout moves past the line and the spacing around it
// counts from its edges.
void divider_line() {
  th::Response r = th::allocate(ImVec2(th::available_width(), 1), th::Sense::Hover);
  th::painter().rect_filled(r.rect, 0, divider());
}

// A flat button: text at 13 on a fill, margins 16 × 7, corner radius 7.
bool flat_button(std::string_view label, th::Color text, th::Color fill, bool enabled) {
  // The full label serves as the item's identity, while only the display text is measured and
  // drawn.
  const std::string_view shown = th::display_text(label);
  const ImVec2 ts = th::text_size(Family::Proportional, 13, shown);
  // Only the allocation is disabled, not the painting. The greyed look must therefore come from
  // the colours the caller passes.
  if (!enabled) ImGui::BeginDisabled();
  th::Response r = th::allocate(ImVec2(ts.x + 32, std::max(ts.y, 13.0f) + 14), th::Sense::Click, label);
  if (!enabled) ImGui::EndDisabled();
  th::Painter p = th::painter();
  p.rect_filled(r.rect, 7, fill);
  const ImVec2 c = r.rect.center();
  p.text(ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), Family::Proportional, 13, text, shown);
  if (enabled && r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Checks enabled again, so a disabled button never reports a click.
  return enabled && r.clicked;
}

// The 32 must stay equal to the margins in flat_button, since the button row is right-aligned with
// this width.
float flat_button_width(std::string_view label) {
  return th::text_size(Family::Proportional, 13, th::display_text(label)).x + 32;
}

// A radio button at 14 points: ring, dot when selected, label gold when selected.
bool radio(std::string_view label, bool selected) {
  const std::string_view shown = th::display_text(label);
  const ImVec2 ts = th::text_size(Family::Proportional, 14, shown);
  constexpr float kDot = 14;
  // The item covers ring, gap and text, so a click on the words counts too. The function keeps no
  // state: it reports the click and the caller stores the selection.
  th::Response r = th::allocate(ImVec2(kDot + 6 + ts.x, std::max(ts.y, kDot)), th::Sense::Click, label);
  th::Painter p = th::painter();
  const ImVec2 c(r.rect.min.x + kDot * 0.5f, r.rect.center().y);
  p.circle(c, kDot * 0.5f, th::WELL, th::Stroke{1, r.hovered ? th::BRASS : th::EDGE});
  if (selected) p.circle(c, kDot * 0.25f, kAccent);
  p.text(ImVec2(r.rect.min.x + kDot + 6, r.rect.center().y - ts.y * 0.5f), Family::Proportional, 14,
         selected ? kGold : kLight, shown);
  return r.clicked;
}

// The texture's box inside the preview box, keeping the page's proportions.
th::Rect fit(ImVec2 at, float box_w, float box_h, const std::array<float, 2>* size) {
  float w = box_w, h = box_h;
  if (size && (*size)[0] > 0 && (*size)[1] > 0) {
    // The smaller ratio wins, so the page fits both ways: 612 × 792 in a box of 100 × 140 gets
    // about 0.163, becomes 100 × 129.4 and is centred with 5.3 above it. A missing or zero size
    // gives a square of the box's shorter side.
    const float k = std::min(box_w / (*size)[0], box_h / (*size)[1]);
    w = (*size)[0] * k;
    h = (*size)[1] * k;
  } else {
    w = h = std::min(box_w, box_h);
  }
  const ImVec2 min(at.x + (box_w - w) * 0.5f, at.y + (box_h - h) * 0.5f);
  return th::Rect{min, ImVec2(min.x + w, min.y + h)};
}

// The strip's view for the previews' window: tiles a box wide, 10 apart, from the scroll on.
void publish_strip_view(pdf::PageStreams& streams, float box_width) {
  // Maps a horizontal strip onto a view described from top to bottom: the scroll from the left is
  // `top`, the window's width is `height` and a tile's width is `zoom`. It reads the current ImGui
  // window, so it must be called inside the strip's child. The gap of 10 must match the step
  // between tiles in preview_strip.
  pdf::PageView v{.top = ImGui::GetScrollX(), .height = ImGui::GetWindowWidth(), .zoom = box_width, .gap = 10};
  const auto& was = streams.merge_view;
  // Starts from the last known direction and turns only on a move of more than half a unit: from
  // 200, a scroll to 200.3 keeps the direction, 230 sets 1 and 190 sets -1. The first view starts
  // with 1.
  v.direction = was ? was->direction : 1;
  if (was && v.top > was->top + 0.5f) v.direction = 1;
  if (was && v.top < was->top - 0.5f) v.direction = -1;
  // `was` refers to this same field, so the comparisons have to be finished before it is
  // overwritten.
  streams.merge_view = v;
}

// `selected` holds page indices counted from 0, while the captions count from 1. A null pointer
// means the page list could not be read; then no page is chosen and all are drawn dimmed.
void preview_strip(app::PdfViewerApp& app, const pm::MergeModalSizes& z, const std::vector<size_t>* selected) {
  auto& streams = app.document.pages;
  std::unordered_set<size_t> chosen;
  if (selected) chosen.insert(selected->begin(), selected->end());
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("##merge_previews", ImVec2(th::available_width(), z.list_height), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
  publish_strip_view(streams, z.preview_width);
  const float label_h = 11;
  const float row_h = std::max(z.list_height, z.preview_height + 4 + label_h);
  // The cursor's screen position already includes the scroll, so tiles placed from it move with
  // the strip.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float x = start.x;
  th::Painter p = th::painter();
  for (size_t i = 0; i < streams.merge_previews.size(); ++i) {
    // The sizes can be fewer than the previews; a page without one gets the square box from fit.
    const auto* size = i < streams.merge_page_sizes.size() ? &streams.merge_page_sizes[i] : nullptr;
    const th::Rect img = fit(ImVec2(x, start.y), z.preview_width, z.preview_height, size);
    // A texture of 0 draws no picture, but the tile keeps its place, ring and caption, so the
    // strip does not shift when the picture arrives.
    if (const uint64_t tex = streams.merge_previews[i]) p.image(reinterpret_cast<ImTextureID>(uintptr_t(tex)), img);
    const bool on = chosen.count(i) > 0;
    const th::Rect ring = img.expand(1.5f);
    if (on) {
      p.rect_stroke(ring, 4, th::Stroke{2, kAccent});
    } else {
      // Darkens the picture by laying translucent black over it, so it has to come after the
      // image.
      p.rect_filled(img, 4, th::Color{0, 0, 0, 160});
      p.rect_stroke(ring, 4, th::Stroke{1, th::from_premultiplied(75, 75, 75, 18)});
    }
    const std::string name = "Page " + std::to_string(i + 1);
    const ImVec2 ts = th::text_size(Family::Proportional, 11, name);
    p.text(ImVec2(x + (z.preview_width - ts.x) * 0.5f, start.y + z.preview_height + 4), Family::Proportional, 11,
           on ? kGold : kMuted, name);
    x += z.preview_width + 10;
  }
  // The row's extent, for the scroll range.
  ImGui::SetCursorScreenPos(start);
  // The tiles are only painted and take no room in the layout, so without this item the child
  // would have nothing to scroll. Three tiles 100 wide give 330, the gap after the last one
  // included.
  ImGui::Dummy(ImVec2(std::max(0.0f, x - start.x), row_h));
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

}  // namespace

namespace {

// A progress window over a cover that takes every click on every window: a heading, a line and a
// bar filled to `done`, or without a fraction a band sweeping across; under it, while a Quit waits
// for the job, kQuitWhenDone.
void progress_window(const char* shield_id, const char* window_id, const std::string& heading,
                     const std::string& line, std::optional<float> done, bool quitting, FrameEnv& env) {
  // The cover comes first and the window is then brought to the front, so the window lies above
  // it.
  th::cover(shield_id);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  constexpr float kWidth = 360, kBarHeight = 6;
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(kWidth, 0), ImGuiCond_Always);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysAutoResize;
  if (th::begin_framed_window(window_id, nullptr, dialog_frame(), flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    th::label(heading, 14, kGold, Family::Proportional, false);
    th::add_space(12);
    th::label(line, 15, kLight, Family::Proportional, false);
    th::add_space(12);
    const float w = th::available_width();
    const th::Response r = th::allocate(ImVec2(w, kBarHeight), th::Sense::Hover, "##progress_bar");
    th::Painter p = th::painter();
    p.rect_filled(r.rect, kBarHeight / 2, th::visuals().extreme_bg);
    if (done) {
      // The fraction is held within 0 to 1 so the fill cannot leave the bar, and at 0 no fill is
      // drawn at all.
      const float f = std::clamp(*done, 0.0f, 1.0f);
      if (f > 0)
        p.rect_filled(th::Rect{r.rect.min, ImVec2(r.rect.min.x + w * f, r.rect.max.y)}, kBarHeight / 2, kAccent);
    } else {
      const float band = w * 0.25f;
      // One sweep takes 1.6 seconds. The remainder is taken in double before narrowing to float,
      // so the motion stays smooth after a long running time.
      const float t = float(std::fmod(env.gui.time(), 1.6) / 1.6);
      // The band starts fully left of the bar and ends fully right of it. On a bar 200 wide the
      // band is 50, and halfway through it covers 75 to 125; the rectangle below is cut to the bar
      // at both ends.
      const float x = r.rect.min.x - band + (w + band) * t;
      p.rect_filled(th::Rect{ImVec2(std::max(x, r.rect.min.x), r.rect.min.y),
                             ImVec2(std::min(x + band, r.rect.max.x), r.rect.max.y)},
                    kBarHeight / 2, kAccent);
    }
    if (quitting) {
      th::add_space(10);
      th::label(kQuitWhenDone, 13, kMuted, Family::Proportional, false);
    }
  }
  th::end_framed_window();
  // Asks for another frame in 33 ms, about 30 a second, so the bar moves without any input from
  // the user.
  env.gui.repaint->request_after(std::chrono::milliseconds(33));
}

std::string pages_text(size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

}  // namespace

void render_insertion_progress(app::PdfViewerApp& app, FrameEnv& env) {
  const auto& run = app.insertion.running;
  if (!run) return;
  std::optional<float> done;
  // Read once, so the test and the fraction use the same step even if the worker moves on in
  // between. At Backup the bar is at 0, one step later at a third; without a value progress_window
  // shows the sweeping band.
  const int step = run->progress->step.load();
  // The files, a third each: the backup, the score, the annotation file. No fraction while
  // PDFium makes the score.
  if (run->progress->writes_files && step > pm::SpliceProgress::Making)
    done = float(step - pm::SpliceProgress::Backup) / 3.0f;
  progress_window("insertion_progress_shield", "Adding pages###insertion_progress", "Adding pages\u2026",
                  pages_text(run->count), done, run->close_when_done, env);
}

void render_export_progress(app::PdfViewerApp& app, FrameEnv& env) {
  const auto& run = app.exporting.running;
  if (!run) return;
  // The pages take the bar up to nine tenths; saving the copy and writing it take the rest.
  const auto& pr = *run->progress;
  const int step = pr.step.load();
  const uint32_t pages = pr.pages.load();
  // Holds for a step not named below. While drawing, 5 of 20 pages give 0.225, and a page total
  // still at 0 gives an empty bar instead of a division by zero.
  float done = 0.9f;
  if (step == pdf_export::ExportProgress::Drawing)
    done = pages ? 0.9f * float(pr.pages_done.load()) / float(pages) : 0.0f;
  else if (step == pdf_export::ExportProgress::Writing)
    done = 0.95f;
  else if (step == pdf_export::ExportProgress::Done)
    done = 1.0f;
  // Until the run has a page count of its own, the worker's total is shown.
  progress_window("export_progress_shield", "Exporting###export_progress", "Exporting\u2026",
                  pages_text(run->page_count ? run->page_count : pages), done, run->close_when_done, env);
}

// The window's controls edit the insertion state directly, but its buttons only set `close` and
// `add`, which are carried out once the window has ended.
void render_merge_modal(app::PdfViewerApp& app, FrameEnv& env) {
  // Set while a run of the insertion hides the open dialog: it comes back as it was.
  double& hidden_by_run = env.gui.values[ImHashStr("merge_modal_hidden_by_run")];
  // Kept in the GUI's value store because it must outlast the frame. It is set before the early
  // return below, which is what hides the dialog during a run.
  if (app.document.add_pages_open && app.insertion.running) hidden_by_run = 1;
  if (!app.document.add_pages_open || app.insertion.running) return;
  // 1.
  th::shield("merge_modal_shield");
  // 2.
  if (env.gui.input.key_pressed(Key::Escape)) {
    // Escape closes the dialog before anything of it is drawn in this frame.
    pm::close_merge_modal(app, &env.sink);
    return;
  }
  // 3.
  auto& ins = app.insertion;
  const auto& streams = app.document.pages;
  // Taken before the page field is drawn, so the strip's marks and the field's border follow an
  // edit one frame later. The status line and the Add button ask again.
  const auto selection = pm::merge_selection(app);
  // 4.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const pm::MergeModalSizes z = pm::merge_modal_sizes(vp->Size.x, vp->Size.y);
  // 5.
  bool close = false, add = false;
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(z.width, z.height), ImGuiCond_Always);
  // Each opening starts at the top.
  if (const ImGuiWindow* was = ImGui::FindWindowByName("Add Pages###merge_modal");
      (!was || !was->WasActive) && hidden_by_run == 0)
    ImGui::SetNextWindowScroll(ImVec2(0, 0));
  // Cleared on the first frame back, after the scroll test has seen it. From then on the window
  // counts as active in the previous frame, so its scroll is left alone.
  hidden_by_run = 0;
  // Its rows can be taller than a small window's dialog: it scrolls, so the buttons stay in reach.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings;
  // The part after ### is the window's identity and must match the name looked up above, or the
  // scroll would be reset in every frame.
  if (th::begin_framed_window("Add Pages###merge_modal", nullptr, dialog_frame(), flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // 5.1
    th::control_row(34, [&] {
      th::label("Add Pages", 14, kGold, Family::Proportional, false);
      th::add_space(std::max(0.0f, th::available_width() - 34));
      if (th::close_button("##merge_close").clicked) close = true;
    });
    th::add_space(12);
    // 5.3
    if (ins.merge_source_path) {
      // A file name can hold bytes that are not UTF-8. Such a name, or an empty one, is replaced
      // with a plain phrase before it reaches the label.
      const std::string last = ins.merge_source_path->filename().native();
      const std::string name = !last.empty() && shared::codec::valid_utf8(last) ? last : "selected PDF";
      th::control_row(20, [&] {
        th::label(name, 15, kLight, Family::Proportional, false);
        if (streams.merge_page_count != 0) {
          th::add_space(6);
          th::label("· " + std::to_string(streams.merge_page_count) + (streams.merge_page_count == 1 ? " page" : " pages"), 12, kMuted, Family::Proportional, false);
        }
      });
      th::add_space(10);
    }
    // 5.4
    preview_strip(app, z, selection ? &*selection : nullptr);
    // 5.5
    th::add_space(12);
    divider_line();
    th::add_space(12);
    // 5.6
    {
      // The two columns start from this same point. Each reports how far down it reached, and the
      // larger value becomes the height of the block.
      const ImVec2 row_start = th::cursor();
      float row_bottom = row_start.y;
      {
        th::Region where(160);
        th::label("WHERE", 10.5f, kMuted, Family::Proportional, false);
        th::add_space(6);
        if (radio("Add to top##merge_top", !ins.merge_append)) ins.merge_append = false;
        th::add_space(6);
        if (radio("Add to bottom##merge_bottom", ins.merge_append)) ins.merge_append = true;
        const th::Rect used = where.end();
        row_bottom = std::max(row_bottom, used.max.y);
        // The second column starts 28 to the right of what the first one really used, back at the
        // height of the row's top.
        ImGui::SetCursorScreenPos(ImVec2(used.max.x + 28, row_start.y));
      }
      {
        // At least 180 wide even when the field is narrower, so the lines under the field have
        // more room than the field itself.
        th::Region pages(std::max(z.field_width, 180.0f));
        th::label("PAGES", 10.5f, kMuted, Family::Proportional, false);
        th::add_space(6);
        dialogs::FieldLook look{.width = z.field_width,
                                .font_size = 14,
                                .padding = {8, 6},
                                .border = selection ? th::EDGE : kError,
                                .hint = "all"};
        (void)dialogs::text_field(ImHashStr("merge_pages_text"), ins.merge_pages_text, look);
        th::add_space(5);
        th::label("all  ·  3  ·  1-14  ·  1,3,5-7", 11, kMuted, Family::Proportional, false);
        th::add_space(3);
        // The status follows this frame's edit.
        const auto now = pm::merge_selection(app);
        if (now)
          th::label(std::to_string(now->size()) + " of " + std::to_string(streams.merge_page_count) + " pages selected",
                    11.5f, kGold);
        else
          th::label(now.error().message(), 11.5f, kError);
        // Separate from the page list's own error, so both can show at once.
        if (streams.merge_error) th::label(*streams.merge_error, 11.5f, kError);
        row_bottom = std::max(row_bottom, pages.end().max.y);
      }
      ImGui::SetCursorScreenPos(ImVec2(row_start.x, row_start.y));
      // The cursor was moved by hand, so the block is claimed as a whole: from 100 with columns
      // ending at 170 and 200, it is 100 high and the next item starts below the longer one.
      th::claim(row_start, ImVec2(th::available_width(), row_bottom - row_start.y));
    }
    // 5.7
    th::add_space(12);
    // Read after the radio buttons, so the note follows a click in the same frame.
    if (!ins.merge_append) th::label("Existing markups move down with their pages.", 11.5f, kMuted);
    if (app.mode.is_room()) th::label("Everyone in the room will see the new pages.", 11.5f, kMuted);
    // 5.8
    th::add_space(14);
    divider_line();
    th::add_space(12);
    // 5.9
    const auto now = pm::merge_selection(app);
    // Adding needs a readable page list, at least one page in it and the source's bytes; until
    // then the button is drawn muted and ignores clicks.
    const bool can_add = now && !now->empty() && ins.merge_source_bytes;
    const float w = flat_button_width("Add Pages") + 8 + flat_button_width("Cancel");
    th::control_row(28, [&] {
      th::add_space(std::max(0.0f, th::available_width() - w));
      if (flat_button("Cancel##merge_cancel", kLight, th::from_premultiplied(66, 66, 66, 14), true)) close = true;
      th::add_space(8);
      if (flat_button("Add Pages##merge_add", can_add ? kDarkText : kMuted,
                      can_add ? kAccent : th::from_premultiplied(61, 61, 61, 12), can_add))
        add = true;
    });
  }
  // The buttons take effect only after the window has ended, so the body is drawn to its end
  // before closing or merging changes the state it reads. If both flags were set, closing would
  // win.
  th::end_framed_window();
  // 6.
  if (close)
    pm::close_merge_modal(app, &env.sink);
  else if (add)
    (void)pm::apply_merge(app, &env.sink);
}

void render_blank_modal(app::PdfViewerApp& app, FrameEnv& env) {
  auto& state = app.insertion.blank_modal;
  if (!state) return;
  // The choice is kept in a local and carried out after render has returned, since render works on
  // the state by reference and must be done with it before it is dropped.
  auto choice = blank_modal::render(env, *state);
  if (choice) pm::carry_out_blank_choice(app, *choice);
}

// Each dialog brings itself to the front as it is drawn, so with both open the blank-pages dialog,
// drawn second, lies on top.
void render_frame_modals(app::PdfViewerApp& app, FrameEnv& env) {
  render_merge_modal(app, env);
  render_blank_modal(app, env);
}

}  // namespace client::ui
