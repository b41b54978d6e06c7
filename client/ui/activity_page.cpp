// STUB: the activity feed and its screen are not built yet; the page offers only the way back.
#include "client/ui/activity_page.h"

#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/panels.h"

namespace client::ui {

namespace th = client::theme;

void activity_page(app::PdfViewerApp& app, FrameEnv&) {
  begin_central_panel("##activity", th::visuals().panel_fill);
  th::content_column([&](th::Tier) {
    th::add_space(24);
    if (th::add(th::link_button("< Back##activity_back")).clicked) app.home.activity_page.reset();
  });
  end_central_panel();
}

}  // namespace client::ui
