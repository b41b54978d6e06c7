// The About window: name, tagline, the version grid, the web site link and Close.
#include <imgui.h>

#include <algorithm>
#include <array>

#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/windows/centred_column.h"
#include "client/ui/windows/shell_windows.h"
#include "client/updater/version.h"
#include "platform/desktop/url_opener.h"

namespace client::ui {

namespace {

using platform::gui::Family;
using theme::rgb;

constexpr theme::Color kGold = rgb(0xD4AF37);
constexpr theme::Color kText = rgb(0xF0EBE6);
constexpr theme::Color kLabel = rgb(0x968E84);
constexpr float kGridX = 16, kGridY = 8;
constexpr std::string_view kAuthors = "The Cantelior contributors";
constexpr float kCloseSize = 22;

// The fill's colour channels are given already multiplied by its alpha of 245, so changing that
// alpha means scaling the three channels with it.
theme::FrameStyle about_frame() {
  return theme::FrameStyle{.inner = {24, 24, 20, 20},
                           .outer = {},
                           .radius = 12,
                           .fill = theme::from_premultiplied(25, 23, 21, 245),
                           .stroke = {1, theme::from_premultiplied(110, 89, 24, 60)},
                           .shadow = {ImVec2(0, 8), 24, 0, theme::Color{0, 0, 0, 150}}};
}

// The title and its close button. The window draws them itself: ImGui's own title bar would lie
// under the frame, which is painted after it.
void title_row(CentredColumn& col, bool& open, float size) {
  // The width needed is the title, a gap of 16 and the button: a title 90 wide needs 90 + 16 + 22
  // = 128. In a column 400 wide the row still takes all 400, and the button starts 378 from its
  // left.
  const ImVec2 ts = theme::text_size(Family::Proportional, size, kAboutTitle);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float need = ts.x + 16 + kCloseSize;
  col.centre(need);  // counts toward the column's width; the row itself spans the column
  // centre() may have moved the cursor inwards; the row has to start at the column's left edge, so
  // the saved position is put back.
  ImGui::SetCursorScreenPos(start);
  const float w = std::max(col.width(), need);
  const theme::Response row = theme::allocate(ImVec2(w, kCloseSize), theme::Sense::Hover);
  theme::painter().text(ImVec2(row.rect.min.x, row.rect.center().y - ts.y * 0.5f), Family::Proportional, size,
                        kText, kAboutTitle);
  // Back over the row just allocated, so that the button shares its line instead of starting a new
  // one below.
  ImGui::SetCursorScreenPos(ImVec2(row.rect.max.x - kCloseSize, row.rect.min.y));
  if (theme::close_button_sized(kCloseSize, "##about_title_close").clicked) open = false;
}

}  // namespace

// Any state other than an available update or an up-to-date answer falls back to the installed
// version, so the grid then shows the same number in both rows.
std::string_view latest_version(const updater::UpdateStatus& status) {
  using S = updater::UpdateStatus;
  if (const auto* a = std::get_if<S::UpdateAvailable>(&status.value)) return a->version;
  if (const auto* u = std::get_if<S::UpToDate>(&status.value)) return u->version;
  return updater::kClientVersion;
}

void render_about_window(app::PdfViewerApp& app, FrameEnv&) {
  // A reference into the app state: both close buttons write through it. The rest of the window is
  // still drawn in the frame of the click, and the next call returns early.
  bool& open = app.status.windows.about_open;
  if (!open) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The pivot of 0.5 puts the window's middle, not its corner, on the display's middle. It is set
  // on every frame because the window sizes itself to its content and the display may be resized.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings;
  if (theme::begin_framed_window(kAboutTitle, nullptr, about_frame(), flags)) {
    // Lives only inside this block, so its destructor stores the measured width before the window
    // is ended.
    CentredColumn col("about");
    const float body = theme::text_style(theme::TextStyle::Body).size;
    title_row(col, open, body);
    theme::add_space(12);
    col.text("Cantelior", 24, kGold);
    theme::add_space(8);
    col.text("Real-time collaborative PDF annotation for classical guitarists.", body, kText);
    theme::add_space(16);

    const std::array<std::pair<std::string_view, std::string_view>, 3> rows = {{
        {"Installed Version:", updater::kClientVersion},
        {"Latest Version:", latest_version(app.updates.current)},
        {"Authors:", kAuthors},
    }};
    // The whole grid is measured before anything is drawn. Each row then passes the same total
    // width to centre() and gets the same left edge, which keeps the labels and values lined up.
    float label_w = 0, value_w = 0, row_h = 0;
    for (const auto& [l, v] : rows) {
      const ImVec2 ls = theme::text_size(Family::Proportional, body, l), vs = theme::text_size(Family::Proportional, body, v);
      label_w = std::max(label_w, ls.x);
      value_w = std::max(value_w, vs.x);
      row_h = std::max({row_h, ls.y, vs.y});
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) theme::add_space(kGridY - ImGui::GetStyle().ItemSpacing.y);  // rows exactly 8 apart
      col.centre(label_w + kGridX + value_w);
      const theme::Response cell = theme::allocate(ImVec2(label_w + kGridX + value_w, row_h), theme::Sense::Hover);
      theme::Painter p = theme::painter();
      p.text(cell.rect.min, Family::Proportional, body, kLabel, rows[i].first);
      // With labels up to 110 wide, every value starts at 110 + 16 = 126 from the row's left,
      // however short its own label is.
      p.text(ImVec2(cell.rect.min.x + label_w + kGridX, cell.rect.min.y), Family::Proportional, body, kText,
             rows[i].second);
    }

    theme::add_space(16);
    if (col.button(theme::link_button("Zorvy VEMU Website##about_site")).clicked)
      (void)platform::desktop::open_url(std::string(kWebsite));
    theme::add_space(8);
    theme::Button close = theme::plain_button("Close##about_close");
    close.text_color = kText;
    close.fill = rgb(0x2D2A26);
    if (col.button(close).clicked) open = false;
  }
  // Outside the if: the window is ended even when begin_framed_window returned false.
  theme::end_framed_window();
}

void render_shell_windows(app::PdfViewerApp& app, FrameEnv& env) {
  render_update_window(app, env);
  render_about_window(app, env);
}

}  // namespace client::ui
