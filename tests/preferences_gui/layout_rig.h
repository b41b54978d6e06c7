// What the layout probes share: a two-page score written to PDF_OUT, the real frame of a W × H
// window in local-document mode, and the toolbar items each frame draws, logged.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/app_shell.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"
#include "tests/pdf/fixtures.h"

namespace prefs_gui {

struct LayoutRig {
  // argv: PDF_OUT W H.
  explicit LayoutRig(char** argv)
      : h{float(std::atof(argv[2])), float(std::atof(argv[3]))},
        shell_owner{(fixtures::write_file(argv[1], fixtures::pages_pdf(2)), harness::sandboxed_shell(h))},
        shell{*shell_owner},
        s{shell.app()} {
    s.mode.value = client::app::AppMode::LocalDocument{};
    s.document.pages.page_sizes.assign(2, {612.0f, 792.0f});
    client::ui::toolbars::set_item_log(&log);
  }
  ~LayoutRig() { client::ui::toolbars::set_item_log(nullptr); }
  LayoutRig(const LayoutRig&) = delete;
  LayoutRig& operator=(const LayoutRig&) = delete;

  // n frames; the log holds the last one's items.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      log.items.clear();
      h.frame(shell);
    }
  }

  harness::FrameHarness h;
  std::unique_ptr<client::ui::AppShell> shell_owner;
  client::ui::AppShell& shell;
  client::app::PdfViewerApp& s;
  client::ui::toolbars::ItemLog log;
};

}  // namespace prefs_gui
