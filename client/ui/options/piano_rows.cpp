#include "client/ui/options/piano_rows.h"

#include <imgui.h>

#include "client/app/markup_ops.h"
#include "client/theme/ui.h"
#include "client/tools/piano_guide.h"
#include "client/ui/options/widgets.h"
#include "shared/piano/guide.h"

namespace client::ui::options {

namespace pg = client::tools::piano_guide;
namespace ov = client::tools::options;
namespace pn = shared::piano;

namespace {

constexpr uint32_t kAccent = 0xDCBE8C;

void tooltip_when(bool hovered, const char* text) {
  if (hovered) ImGui::SetTooltip("%s", text);
}

}  // namespace

void draw_piano_guide_row(app::PdfViewerApp& app, app::FrameCtx& ctx, uint8_t kind_index,
                          const std::optional<std::string>& id) {
  const auto kind = static_cast<pn::PianoGuideKind>(kind_index % 3);
  auto& p = app::markup(app).piano;
  const pn::PianoGuideData* stored = nullptr;
  if (id) {
    auto it = app.sidecar().piano_guides.find(*id);
    if (it != app.sidecar().piano_guides.end()) stored = &it->second;
  }
  const auto [name, glyph] = pg::piano_guide_tool(kind);
  thread_local std::string title;
  title.clear();
  if (id) title = "\u270E ";
  title += glyph;
  title += ' ';
  title += name;
  title += " \u00B7 ";
  title += shared::piano_guide::badge(stored ? stored->style : p.guide_style, kind);
  if (id) pg::adopt_piano_guide_style(app, *id);
  draw_badge(title, kAccent, id.has_value());
  draw_separator();

  pn::PianoGuideStyle work = p.guide_style;
  bool changed = false;
  {
    Flow run(3);
    if (kind == pn::PianoGuideKind::PedalLine) {
      const auto r = draw_segment("\u00BD Half pedal", work.half_pedal);
      tooltip_when(r.hovered, "Draw the line dashed, for a half pedal");
      if (r.clicked) {
        work.half_pedal = !work.half_pedal;
        changed = true;
      }
    } else if (kind == pn::PianoGuideKind::Substitution) {
      const auto r = draw_segment("Dashed", work.dashed);
      tooltip_when(r.hovered, "Draw the arrow dashed");
      if (r.clicked) {
        work.dashed = !work.dashed;
        changed = true;
      }
    }
    if (kind != pn::PianoGuideKind::HandDistribution) {
      gap(4);
      draw_separator();
    }
  }
  {
    Flow strip(4);
    changed |= color_strip(ov::kPianoPalette, p.guide_color);
    gap(6);
    changed |= draw_slider("Weight", p.guide_width, 0.5f, 6.0f);
  }
  if (!changed) return;
  p.guide_style = work;
  pg::remember_piano_guide_style(app);
  if (pg::apply_piano_guide_arming(app)) ctx.changed = true;
}

}  // namespace client::ui::options
