#include "client/auth/auth_controller.h"
#include "client/ui/invite_banner.h"
#include <imgui.h>
#include <imgui_internal.h>

#include <span>
#include <utility>

#include "client/actions/documents.h"
#include "client/actions/frame_driver.h"
#include "client/actions/account_hooks.h"
#include "client/actions/presenter_role.h"
#include "client/app/markup_ops.h"
#include "client/actions/search_ops.h"
#include "client/ui/export/page_dialogs.h"
#include "client/ui/frame.h"
#include "client/ui/keys.h"
#include "client/ui/pending_phases.h"
#include "client/export/export_action.h"
#include "client/pdf_merge/insertion.h"
#include "client/sync/room_sync.h"
#include "shared/sys/heap.h"
#include "client/ui/sign_in.h"
#include "client/ui/toolbars/shortcuts.h"
#include "client/ui/windows/shell_windows.h"

namespace client::ui {

using platform::gui::Key;

namespace {
using T = tools::ToolType;
}  // namespace

const ToolLetter kToolLetters[18] = {
    {Key::V, T::Mover},       {Key::W, T::MagicPen},     {Key::P, T::Pencil},           {Key::H, T::Highlighter},
    {Key::E, T::Eraser},      {Key::T, T::Text},         {Key::B, T::Barre},            {Key::L, T::Ligado},
    {Key::D, T::VoiceHighlighter}, {Key::C, T::Comment}, {Key::A, T::Audio},            {Key::S, T::VemuStamp},
    {Key::F, T::LhFingering}, {Key::N, T::StringNumber}, {Key::K, T::Accidental},       {Key::M, T::Notation},
    {Key::R, T::MetricRuler}, {Key::G, T::Fretboard},
};

namespace {

void repaint(FrameEnv& env) { env.gui.repaint->request(); }

std::optional<std::string> current_room_code(const app::PdfViewerApp& app) {
  if (auto* r = std::get_if<app::AppMode::Room>(&app.mode.value)) return r->code;
  return std::nullopt;
}

// A fresh press (not a held key's repeat) of a key a running worker refuses where it would act
// now: the menus' shortcuts it refuses (toolbars::shortcuts), Ctrl+O, Ctrl+, and Ctrl+Shift+A; when
// the member may edit, outside a text field Delete, Backspace and the tool letters.
bool refused_press(const app::PdfViewerApp& app, const platform::gui::InputEvents& in) {
  const bool letters = !app.read_only && !ImGui::GetIO().WantTextInput;
  using platform::gui::fits_shortcut;
  constexpr platform::gui::Mods ctrl{.ctrl = true}, ctrl_shift{.ctrl = true, .shift = true};
  for (const auto& e : in.frame_events()) {
    if (e.kind != platform::gui::InputEvent::Kind::Key || !e.down || e.repeat || e.consumed) continue;
    if (const auto* s = toolbars::shortcut_for(app, e)) {
      if (s->worker_refuses && toolbars::offered(*s, app)) return true;
      continue;
    }
    if (fits_shortcut(e, ctrl, Key::O) || fits_shortcut(e, ctrl, Key::Comma) || fits_shortcut(e, ctrl_shift, Key::A))
      return true;
    const auto& m = e.mods;
    if (!letters || m.ctrl || m.alt || m.shift || m.super) continue;
    if (e.key == Key::Delete || e.key == Key::Backspace) return true;
    for (const auto& t : kToolLetters)
      if (t.key == e.key) return true;
  }
  return false;
}

// The frame's events from the first pointer button's change on: read after the page took it.
size_t first_button(std::span<const platform::gui::InputEvent> events) {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == platform::gui::InputEvent::Kind::PointerButton) return i;
  return events.size();
}

// Tool letters and Delete among the frame's events [from, to).
void tool_letters(app::PdfViewerApp& app, FrameEnv& env, bool blocked, size_t from, size_t to) {
  auto& in = env.gui.input;
  const auto mods = in.mods();
  if (app.read_only || blocked || mods.alt || mods.ctrl || mods.shift || mods.super || typing(app)) return;
  const auto events = in.frame_events();
  bool del = false;
  // Every letter pressed, in order.
  for (size_t i = from; i < to && i < events.size(); ++i) {
    const auto& e = events[i];
    if (e.kind != platform::gui::InputEvent::Kind::Key || !e.down || e.consumed) continue;
    if (e.key == Key::Delete || e.key == Key::Backspace) del = true;
    // A chord whose modifiers were let go within the frame is still a chord, not a letter.
    if (e.mods.alt || e.mods.ctrl || e.mods.shift || e.mods.super) continue;
    for (const auto& t : kToolLetters)
      if (t.key == e.key) app::toggle_tool(app, t.tool);
  }
  if (del && app::delete_selected_markup(app)) repaint(env);
}

}  // namespace

bool typing(app::PdfViewerApp& app) {
  const auto& m = app::markup(app);
  if (m.text_place || m.editing_text || m.comment_place || app.tools.page.editing_comment_id) return true;
  const ImGuiID active = ImGui::GetActiveID();
  return ImGui::GetIO().WantTextInput && active != 0 && ImGui::GetInputTextState(active) != nullptr;
}

void tool_letters_after_click(app::PdfViewerApp& app, FrameEnv& env, bool blocked) {
  const auto events = env.gui.input.frame_events();
  tool_letters(app, env, blocked, first_button(events), events.size());
}

std::optional<app::FrameCtx> frame_prologue(app::PdfViewerApp& app, FrameEnv& env) {
  auto& in = env.gui.input;

  // Textures a document let go of last frame, on any screen. Once a whole document's are gone, the
  // tiles and textures kept for its next images go too, and then the heap's free pages (its
  // images, the textures' memory) go back to the system.
  auto& pages = app.document.pages;
  const bool document_ended = !pages.orphaned_textures.empty() && pages.page_textures.empty();
  pdf::release_orphaned_textures(pages, env.sink);
  if (document_ended) {
    // The store gives the heap back itself once its spares have gone.
    if (env.gui.textures) env.gui.textures->release_spares();
    else shared::sys::give_back_free_heap_elsewhere();
  }
  // 1. The invitation banner, on every screen; then the search window toggle.
  render_invite_banner(app);
  if (consume_command(in, Key::F)) app::toggle_search(app.document.search);  // closing drops a running search
  // 2. Search result, and the outcome of an insertion or an export whose worker ended.
  if (app::take_search_result(app)) repaint(env);
  if (pdf_merge::take_splice_result(app, &env.sink)) repaint(env);
  if (pdf_export::take_export_result(app)) repaint(env);
  // A close put off while a worker ran, once its job succeeded.
  if (std::exchange(app.insertion.close_now, false)) env.gui.requests.close = true;
  if (std::exchange(app.exporting.close_now, false)) env.gui.requests.close = true;
  // 3. Room switch clean-up.
  if (auto code = current_room_code(app); code != app.room.last_room_code) {
    app.room.last_room_code = std::move(code);
    sync::reset_room_scoped_state(app);
  }
  // 4. Update status.
  app.updates.take();
  // 5.
  const bool blocked = app::input_blocked(app);
  // While a worker writes the document, a refused key says why.
  if (app::worker_running(app) && refused_press(app, in)) app::toast(app, app::blocked_word(app));
  // 6. Ctrl+O, consumed even while blocked.
  if (consume_command(in, Key::O) && !blocked) app::handle_open_file_action(app);
  // 7. Ctrl+Q: the same close request as the window's close button.
  if (consume_command(in, Key::Q)) env.gui.requests.close = true;
  // 8. Ctrl+M, even while blocked: a worker's cover shields the panel, and the panel's own save and
  // delete obey the block.
  if (consume_command(in, Key::M)) app.status.comments.show_comments_panel = !app.status.comments.show_comments_panel;
  // 9. Tool letters and Delete; those after a click wait until the page has taken it.
  tool_letters(app, env, blocked, 0, first_button(in.frame_events()));
  // 10. Picture-conversion result.
  app::take_picture_result(app);
  // 11. Wait screen.
  if (app.document.converting) {
    wait_screen(env);
    repaint(env);
    return std::nullopt;
  }
  // 12–24.
  pending::account_events(app);
  // 18. The sign-in window; its choice starts the controller's work.
  if (app.account.sign_in_open) {
    auto& acc = app.account;
    acc.auth->refresh_resend_countdown();
    if (auto c = onboarding::render_sign_in(env, acc.auth->state, acc.sign_in_form, acc.auth->providers))
      app::apply_sign_in_choice(app, std::move(*c));
  }
  // 25. Mode split.
  if (!app.mode.is_home()) return app::new_frame_ctx(app);
  // 27–33. The activity page or the dashboard, and the account window.
  home_screen(app, env);
  render_blank_modal(app, env);  // a new blank score from the home screen
  render_update_window(app, env);  // a join held back for an update opens it here too
  // 26. Home status message (foreground layer), after the update window so it keeps clear of it.
  show_status_message(app, env);
  return std::nullopt;
}

}  // namespace client::ui
