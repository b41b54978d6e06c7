/*
 * Connects the room layer to the application by storing lambdas in app.room_sync.hooks. They
 * capture just the application's address, so the object must stay in place for as long as a hook
 * can run. The services are looked up when a hook runs, not when it is wired, so a callback
 * installed later is still used.
 */
#include "client/actions/room_hooks.h"

#include "client/actions/documents.h"
#include "client/actions/following.h"

namespace client::sync {

void wire_room_hooks(app::PdfViewerApp& app) {
  auto* a = &app;  // the hooks live in the object they point to
  auto& h = app.room_sync.hooks;
  h.repaint = [a] {
    if (auto& f = a->services().repaint_after) f(std::chrono::milliseconds(0));
  };
  h.screen_width = [a] {
    auto& f = a->services().content_width;
    return f ? f() : 0.0f;
  };
  h.load_pdf = [a](std::vector<uint8_t> bytes) { app::load_pdf(*a, std::move(bytes)); };
  h.record_user_interactions = [a](const std::vector<std::pair<std::string, std::optional<std::string>>>& met) {
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(met.size());
    // The user state takes plain text, so a missing room is recorded as an empty string.
    for (const auto& [name, room] : met) records.emplace_back(name, room.value_or(std::string()));
    a->history().record_user_interactions(records);
  };
  h.track_room = [a](const std::string& code, const std::string& name, float zoom) {
    a->history().track_item_with_name(code, history::ItemType::RemoteRoom, zoom, a->user_name(), name);
  };
  h.disarm_tool = [a] { a->current_tool = tools::ToolType::None; };
  h.note_viewport_update = [a](const shared::messages::ViewportUpdate& v) { app::note_viewport_update(*a, v); };
  h.show_home = [a] { pdf::drop_document_pages(a->document.pages); };
}

}  // namespace client::sync
