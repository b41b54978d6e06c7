/*
 * Draws the row of drop-down menus and carries out the entry that is clicked. render_menu_items
 * opens each title with begin_menu, and the rows inside go through entry, hook_entry or the tool
 * buttons, which also record them in the item log when one is set. A click changes the app
 * directly, runs a command hook or leaves a request in the frame environment. begin_menu and
 * end_menu work as a pair, and end_menu may follow only a begin_menu that returned true. A
 * read-only document loses the Tools menu and the editing rows.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include "client/actions/documents.h"
#include "client/actions/frame_driver.h"
#include "client/app/markup_ops.h"
#include "client/actions/toolbar_ops.h"
#include "client/actions/zoom_span.h"
#include "client/theme/painter.h"
#include "client/ui/pending_phases.h"
#include "client/ui/toolbars/tool_buttons.h"
#include "client/ui/toolbars/toolbars.h"

namespace client::ui::toolbars {

using platform::gui::Family;
using tools::ToolType;

namespace {

// Pushed for the drop-downs and also handed to the tool rows, which measure and draw their own
// text.
constexpr float kMenuFont = 11.5f;

// One entry: hidden, disabled or live; true on a click. A stay-open entry leaves the menu open.
bool entry(const char* label, bool enabled = true, bool stays_open = false, const bool* checked = nullptr) {
  if (stays_open) ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
  // The check state goes in by value, so ImGui only draws the mark; flipping the setting is left
  // to the caller.
  const bool clicked = ImGui::MenuItem(label, nullptr, checked ? *checked : false, enabled);
  if (stays_open) ImGui::PopItemFlag();
  // Has to follow the MenuItem directly, because note_item reads the rectangle of the last item.
  note_item(label, enabled, checked && *checked);
  return clicked && enabled;
}

// An unset hook shows as a disabled row, which cannot report a click, so the call below never
// meets an empty hook.
bool hook_entry(app::PdfViewerApp& app, const char* label, const app::CommandHooks::Hook& hook, bool enabled = true) {
  if (!entry(label, enabled && static_cast<bool>(hook))) return false;
  hook(app);
  return true;
}

// A title in the row: ImGui lays menu titles out as a menu bar does while the window's layout is
// horizontal and it counts as having a menu bar (the drop-down then opens below the title).
bool begin_menu(const char* title) {
  // The window is held by pointer because an open BeginMenu makes the drop-down the current
  // window, and the flags and layout to restore belong to the one outside. A menu inside a menu,
  // such as Voice Layers in View, is left alone and opens as an ordinary submenu.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const bool nested = (w->Flags & ImGuiWindowFlags_ChildMenu) || (w->Flags & ImGuiWindowFlags_Popup);
  const ImGuiWindowFlags flags = w->Flags;
  const ImGuiLayoutType layout = w->DC.LayoutType;
  if (!nested) {
    w->Flags |= ImGuiWindowFlags_MenuBar;
    w->DC.LayoutType = ImGuiLayoutType_Horizontal;
  }
  // Read before BeginMenu moves the cursor; the log entry below needs the title's own position.
  const ImVec2 at = w->DC.CursorPos;
  const bool open = ImGui::BeginMenu(title);
  w->Flags = flags;
  if (!nested) w->DC.LayoutType = layout;
  if (ItemLog* log = item_log()) {
    const ImVec2 ts = ImGui::CalcTextSize(title);
    // Built by hand, since after an open BeginMenu the last item is no longer reliably the title.
    // The 4 equals twice the horizontal frame padding of 2 that render_menu_items pushes.
    log->items.push_back({title, theme::Rect{at, ImVec2(at.x + ts.x + 4, at.y + ts.y)}, true, open});
  }
  // Pushed only when open, and after BeginMenu, so the title keeps the row's font. end_menu pops
  // it, which is why calling it for a closed menu would unbalance the font stack.
  if (open) ImGui::PushFont(theme::font(Family::Proportional, kMenuFont));
  return open;
}
void end_menu() {
  ImGui::PopFont();
  ImGui::EndMenu();
}

// A factor of 0 stands for reset and is not a scale. The zoom is compared before and after, so a
// click that leaves it where it was is not noted as a change by the user.
void zoom_item(app::PdfViewerApp& app, const char* label, float factor) {
  if (!entry(label)) return;
  const float before = app.zoom;
  if (factor == 0) app::zoom_reset_to_one(app);
  else app::zoom_step(app, factor);
  if (app.zoom != before) app::note_user_zoom_change(app);
}

void row_box(app::PdfViewerApp& app, const char* label, bool value, void (*set)(app::PdfViewerApp&, bool)) {
  if (entry(label, true, true, &value)) set(app, !value);
}

theme::Color voice_color(uint8_t voice) {
  switch (voice) {
    case 2: return theme::rgb(0x4D96FF);
    case 3: return theme::rgb(0xFFD93D);
    default: return theme::rgb(0xFF6B6B);
  }
}

// Voices run from 1 to 3 while the names are indexed from 0, so voice 2 is "Bass Only". Show All
// clears only the filter switch and leaves the last chosen voice stored.
void voice_layers(app::PdfViewerApp& app) {
  if (!begin_menu("Voice Layers")) return;
  auto& v = app.view;
  const bool all = !v.voice_layer_filter;
  if (entry("Show All", true, false, &all)) v.voice_layer_filter = false;
  static constexpr const char* kNames[] = {"Melody Only", "Bass Only", "Inner Only"};
  for (uint8_t voice = 1; voice <= 3; ++voice) {
    // Fixed before the click is handled, so the colour push and pop stay balanced although a click
    // changes the values it is computed from.
    const bool on = v.voice_layer_filter && v.voice_layer == voice;
    if (!on) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(voice_color(voice).packed()));
    const bool clicked = ImGui::Selectable(kNames[voice - 1], on);
    if (!on) ImGui::PopStyleColor();
    note_item(kNames[voice - 1], true, on);
    if (clicked) {
      v.voice_layer_filter = true;
      v.voice_layer = voice;
    }
  }
  end_menu();
}

void tools_menu(app::PdfViewerApp& app) {
  if (!begin_menu("Tools")) return;
  for (ToolType t : tools::kToolboxTools) {
    const auto& info = tools::tool_info(t);
    if (format_tool_label_selectable(info.label, info.glyph, info.label, app.current_tool == t, kMenuFont, true)) {
      app.current_tool = tools::toggled(app.current_tool, t);
      // The tool rows are custom buttons that do not close a popup by themselves, unlike a menu
      // item.
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::Separator();
  static constexpr ToolType kMusic[] = {ToolType::Barre,        ToolType::Ligado,     ToolType::VoiceHighlighter,
                                        ToolType::VemuStamp,    ToolType::LhFingering, ToolType::StringNumber,
                                        ToolType::Accidental,   ToolType::Notation,   ToolType::MetricRuler,
                                        ToolType::Fretboard};
  for (ToolType t : kMusic) {
    const std::string_view label = t == ToolType::StringNumber ? "String Stamp (N)" : tools::tool_label(t);
    if (render_menu_tool_button(t, app.current_tool == t, label, kMenuFont)) {
      app.current_tool = tools::toggled(app.current_tool, t);
      ImGui::CloseCurrentPopup();
    }
  }
  end_menu();
}

}  // namespace

void render_menu_items(app::PdfViewerApp& app, FrameEnv& env) {
  // This padding also reaches the tool rows in the drop-downs, which read it from the style: each
  // grows 4 wider than its content and no taller.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2, 0));
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  const auto& hooks = app.commands;

  ImGui::BeginGroup();
  if (begin_menu("File")) {
    if (entry("Open File... (Ctrl+O)")) app::handle_open_file_action(app);
    if (!app.read_only) {  // tested after the open above
      // Without a loaded PDF the two page entries still show, but disabled.
      const bool pdf = app.pdf_bytes() != nullptr;
      hook_entry(app, "Add Pages...", hooks.add_pages, pdf);
      hook_entry(app, "Insert Blank Page...", hooks.insert_blank_page, pdf);
    }
    ImGui::Separator();
    hook_entry(app, "Save (Ctrl+S)", hooks.save);
    hook_entry(app, "Save As... (Ctrl+Shift+S)", hooks.save_as);
    hook_entry(app, "Export to PDF", hooks.export_pdf);
    if (entry("Quit (Ctrl+Q)")) env.gui.requests.close = true;
    end_menu();
  }
  ImGui::SameLine();
  if (begin_menu("Edit")) {
    if (!app.read_only) {
      if (entry("Undo (Ctrl+Z)", true, true)) app::undo_step(app);
      if (entry("Redo (Ctrl+Y)", true, true)) app::redo_step(app);
      // The repaint is asked for only when the deletion reports that it did something.
      if (entry("Delete Selection (Del)", app.selection.has_value()) && app::delete_selected_markup(app))
        env.gui.repaint->request();
    }
    if (entry("Search PDF... (Ctrl+F)", true, true)) app.document.search.open = true;
    ImGui::Separator();
    if (entry("Preferences\u2026 (Ctrl+,)")) app::open_preferences(app);
    end_menu();
  }
  ImGui::SameLine();
  if (begin_menu("View")) {
    zoom_item(app, "+ Zoom In (Ctrl++)", 1.2f);
    zoom_item(app, "- Zoom Out (Ctrl+-)", 0.8f);
    zoom_item(app, "Reset Zoom (Ctrl+0)", 0.0f);
    ImGui::Separator();
    // A copy, so a row clicked in this frame does not alter what the rows after it show until the
    // next one.
    const auto sw = app.tools.switches;
    row_box(app, "Guitar Toolbar", sw.show_guitar_toolbar, app::set_guitar_toolbar);
    row_box(app, "Music Toolbar", sw.show_music_toolbar, app::set_music_toolbar);
    row_box(app, "Violin Toolbar", sw.show_violin_toolbar, app::set_violin_toolbar);
    row_box(app, "Piano Toolbar", sw.show_piano_toolbar, app::set_piano_toolbar);
    row_box(app, "Tip Bar", sw.show_tip_bar, app::set_tip_bar);
    row_box(app, "Bottom Bar", sw.show_bottom_bar, app::set_bottom_bar);
    const bool mine = app.view.mine_only;
    if (entry("Mine Only", true, true, &mine)) app.view.mine_only = !mine;
    voice_layers(app);
    const bool panel = app.status.comments.show_comments_panel;
    if (entry("Comments Panel\tCtrl+M", true, true, &panel)) app.status.comments.show_comments_panel = !panel;
    const bool full = app.status.windows.full_screen;
    if (entry("Fullscreen\tF11", true, false, &full)) set_full_screen(app, env, !full);
    if (app.mode.is_room()) hook_entry(app, "Connected Users", hooks.open_room_window);
    end_menu();
  }
  if (!app.read_only) {
    ImGui::SameLine();
    tools_menu(app);
  }
  ImGui::SameLine();
  if (begin_menu("Navigation")) {
    if (entry("Next Page (Ctrl+Right)")) app::next_page(app);
    if (entry("Previous Page (Ctrl+Left)")) app::previous_page(app);
    end_menu();
  }
  ImGui::SameLine();
  if (begin_menu("Collaboration")) {
    // The same four tests gate the matching rows of the shortcut table, so when one fails the
    // entry is grey and its chord does nothing. All are taken before the first entry, so a click
    // on one cannot change the others midway through the menu.
    const bool share = app::may_share(app), request = app::can_request_present(app),
               start = app::can_start_presenting(app), presenting = app::is_presenting(app);
    hook_entry(app, "Share Room (Ctrl+Shift+H)", hooks.open_room_window, share);
    hook_entry(app, "Request to Present (Ctrl+Shift+R)", hooks.request_present, request);
    hook_entry(app, "Start Presenting (Ctrl+Shift+P)", hooks.start_presenting, start);
    hook_entry(app, "Stop Presenting (Ctrl+Shift+D)", hooks.stop_presenting, presenting);
    end_menu();
  }
  ImGui::SameLine();
  if (begin_menu("Help")) {
    hook_entry(app, "About Cantelior", hooks.about);
    end_menu();
  }
  ImGui::EndGroup();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
}

}  // namespace client::ui::toolbars
