// "Recent rooms" and "Recent scores": the search, the order, the rows and their clicks, which
// are resolved by position over the whole row.
#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "client/bidi/shaping.h"
#include "client/bidi/utf8.h"
#include "client/theme/controls.h"
#include "client/theme/icons.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/dashboard.h"

namespace client::ui::dashboard {

namespace th = client::theme;
using history::HistoryItem;
using history::ItemType;
using platform::gui::Family;

namespace {

// The same green as in the home screen's frame file; both constants have to change together.
constexpr th::Color kGreen = th::rgb(0xA7C878);
constexpr th::Color kWarn = th::rgb(0xD66A54);
constexpr th::Color kChipFill = th::rgb(0x181411);
constexpr th::Color kHoverFill = th::Color{214, 106, 84, 36};

std::string shaped(std::string_view s) {
  if (auto r = bidi::bidi_reshape(s)) return std::move(*r);
  return std::string(s);
}

// Strong text has no face of its own: the proportional face stands in.
void text(std::string_view s, float size, th::Color c, bool /*strong*/ = false) {
  // Drawn without wrapping, so each call takes one line of the row.
  th::label(shaped(s), size, c, Family::Proportional, false);
}

// Edges count as inside. A mouse position that Dear ImGui marks as unavailable is hugely negative
// and so falls outside any rectangle on screen.
bool hit(const th::Rect& r, ImVec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

void leading_inlay(unsigned index) {
  th::Response r = th::allocate(ImVec2(10, 30), th::Sense::Hover);
  th::Painter p = th::painter();
  th::fret_inlay(p, r.rect.center(), index);
  th::add_space(8);
}

void icon_chip(th::IconPainter icon, th::Color color) {
  th::Response r = th::allocate(ImVec2(30, 30), th::Sense::Hover);
  th::Painter p = th::painter();
  p.rect_filled(r.rect, 12, kChipFill);
  // Insets of 8 on each side leave a 14-point icon in the 30-point chip.
  icon(p, th::Rect{ImVec2(r.rect.min.x + 8, r.rect.min.y + 8), ImVec2(r.rect.max.x - 8, r.rect.max.y - 8)}, color);
}

// A 22-point square that senses nothing itself: the row resolves its clicks.
th::Rect row_button(th::IconPainter icon, const char* hover_text) {
  th::Response r = th::allocate(ImVec2(22, 22), th::Sense::Hover);
  // Hover is worked out from the pointer because the square has no click sense. The flag keeps the
  // highlight while the mouse button is held on the row, when the active item would otherwise
  // block window hover.
  const bool inside = hit(r.rect, ImGui::GetIO().MousePos) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  th::Painter p = th::painter();
  if (inside) {
    p.rect_filled(r.rect, 6, kHoverFill);
    ImGui::SetTooltip("%s", hover_text);
  }
  icon(p, th::Rect{ImVec2(r.rect.min.x + 4, r.rect.min.y + 4), ImVec2(r.rect.max.x - 4, r.rect.max.y - 4)},
       inside ? kWarn : th::MUTED);
  // The rectangle is what room_row compares with the pointer after the row is complete.
  return r.rect;
}

th::Rect remove_button(const char* hover_text) {
  // Pushes the square to the right end of the row, leaving out its own 22 points and the spacing
  // that follows the blank.
  th::add_space(std::max(0.0f, th::available_width() - 22 - th::spacing().item_spacing.x));
  th::Response r = th::allocate(ImVec2(22, 22), th::Sense::Hover);
  const bool inside = hit(r.rect, ImGui::GetIO().MousePos) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  th::Painter p = th::painter();
  if (inside) {
    p.rect_filled(r.rect, 6, kHoverFill);
    ImGui::SetTooltip("%s", hover_text);
  }
  th::icon_close(p, r.rect, inside ? kWarn : th::MUTED);
  return r.rect;
}

void empty_note(std::string_view sentence) {
  th::well_row(th::IdSource("empty", sentence), [&] { th::label(sentence, 13, th::MUTED); });
}

}  // namespace

// Returns the whole text when it fits and leaves `cut` untouched, so one flag can gather the
// result of several calls. Otherwise it searches by halves for the longest start that fits
// together with the ellipsis.
std::string detail::fitted(std::string_view s, float size, float width, bool& cut) {
  const auto fits = [&](const std::string& shown) { return th::text_size(Family::Proportional, size, shown).x <= width; };
  std::string whole = shaped(s);
  if (fits(whole)) return whole;
  cut = true;
  // Cutting at code point starts keeps UTF-8 sequences whole. The full length is not among the
  // ends, as the uncut text has already failed to fit.
  std::vector<size_t> ends{0};  // the byte ends of the starts of s, one code point longer each
  for (size_t i = 1; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ends.push_back(i);
  // Each candidate is cut from the unshaped text and then shaped, because shaping can reorder text
  // and change letter forms at the cut; slicing the shaped string would drop the wrong letters.
  auto shown = [&](size_t k) { return shaped(std::string(s.substr(0, ends[k])) + "\u2026"); };
  // For "abcd" the ends are 0, 1, 2, 3. The search tries 2 first; if "ab…" fits it tries 3, else
  // 1. It relies on longer starts not being narrower.
  size_t lo = 0, hi = ends.size() - 1;  // the longest start that fits lies in [lo, hi]
  while (lo < hi) {
    // Rounding up makes mid larger than lo; rounding down would repeat forever with lo = 2, hi = 3
    // and a start that fits.
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(shown(mid)))
      lo = mid;
    else
      hi = mid - 1;
  }
  // With lo still 0 the result is the ellipsis alone, even where that is wider than the space.
  return shown(lo);
}

bool detail::row_clicked(const th::Response& row) {
  if (!row.hovered) return false;
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImGuiIO& io = ImGui::GetIO();
  // The release must happen in this frame over the hovered row and the press must have begun
  // inside it, so dragging in from another row and letting go does nothing.
  return io.MouseReleased[0] && hit(row.rect, io.MouseClickedPos[0]);
}

namespace {

// The buttons only report where they are. The click is resolved once after the row is drawn, so
// one press cannot both open the room and archive or delete it.
void room_row(unsigned index, const HistoryItem& item, const app::RoomStatusMap& statuses,
              std::optional<uint64_t> now_secs, std::optional<DashboardAction>& slot) {
  const std::string* live = first_live_member(statuses, item.id);
  const std::string title = room_title(item);
  // A live room names its first present member; otherwise the line gives the owner, or "Unknown",
  // and the age of the last visit.
  const std::string subtitle = live ? *live + " is waiting for you"
                                    : "Joined as " + item.owner.value_or("Unknown") + " \u00B7 " +
                                          relative_time(now_secs, item.last_accessed);
  const std::string members = members_line(item.members);
  th::Rect archive_target{}, delete_target{};
  auto row = th::well_row(th::IdSource("room", item.id), [&] {
    th::control_row(44, [&] {
      leading_inlay(index);
      icon_chip(th::icon_room, live ? kGreen : th::BRASS);
      th::add_space(12);
      {
        // Holds back 60 points for the two buttons, which need 22 + 6 + 22 = 50.
        th::Region group(std::max(0.0f, th::available_width() - 60));
        th::control_row(18, [&] {
          if (live) {
            th::Response dot = th::allocate(ImVec2(8, 8), th::Sense::Hover);
            th::Painter p = th::painter();
            p.circle(dot.rect.center(), 4, kGreen);
            th::add_space(4);
          }
          text(title, 14, th::IVORY, true);
        });
        text(subtitle, 11, live ? kGreen : th::MUTED);
        if (!members.empty()) text("with " + members, 11, th::BRASS);
      }
      th::add_space(std::max(0.0f, th::available_width() - 50 - th::spacing().item_spacing.x));
      archive_target = row_button(th::icon_close, "Archive room");
      th::add_space(6);
      delete_target = row_button(th::icon_trash, "Delete this room for everyone");
    });
    return 0;
  });
  if (!detail::row_clicked(row.response)) return;
  const ImVec2 at = ImGui::GetIO().MousePos;
  const bool known = ImGui::IsMousePosValid(&at);
  // Targets come before the row itself, since both lie inside it and would otherwise count as a
  // click to open. A position that is not valid falls through to opening.
  if (known && hit(delete_target, at))
    slot = DashboardAction{DashboardAction::DeleteRoom{item.id}};
  else if (known && hit(archive_target, at))
    slot = DashboardAction{DashboardAction::ArchiveRoom{item.id}};
  else
    slot = DashboardAction{DashboardAction::OpenRoom{item.id}};
}

void score_row(unsigned index, const HistoryItem& item, std::optional<DashboardAction>& slot) {
  std::string title;
  {
    // A path that ends in a separator has an empty file name; the whole id then serves as the
    // title.
    const std::string name = std::filesystem::path(item.id).filename().string();
    bidi::append_valid_utf8(title, name.empty() ? item.id : name);
  }
  th::Rect remove_target{};
  // Set if either the name or the path was shortened, as both calls below share it.
  bool cut = false;
  auto row = th::well_row(th::IdSource("score", item.id), [&] {
    th::control_row(44, [&] {
      leading_inlay(index);
      icon_chip(th::icon_page, th::BRASS);
      th::add_space(12);
      {
        // Long names and paths are cut to the group so that the remove button keeps its place.
        const float w = std::max(0.0f, th::available_width() - 40);
        th::Region group(w);
        th::label(detail::fitted(title, 14, w, cut), 14, th::IVORY, Family::Proportional, false);
        th::label(detail::fitted(item.id, 11, w, cut), 11, th::MUTED, Family::Proportional, false);
      }
      remove_target = remove_button("Remove score from history");
    });
    return 0;
  });
  const ImVec2 at = ImGui::GetIO().MousePos;
  // Kept off the remove button, which shows a tooltip of its own.
  if (cut && row.response.hovered && !hit(remove_target, at)) {
    // The whole name and path, wrapped.
    ImGui::BeginTooltip();
    {
      th::Region text_box(std::min(480.0f, ImGui::GetIO().DisplaySize.x - 40));
      th::label(shaped(title), 13, th::IVORY);
      th::label(shaped(item.id), 11, th::MUTED);
    }
    ImGui::EndTooltip();
  }
  if (!detail::row_clicked(row.response)) return;
  if (ImGui::IsMousePosValid(&at) && hit(remove_target, at))
    slot = DashboardAction{DashboardAction::RemoveScore{item.id}};
  else
    slot = DashboardAction{DashboardAction::OpenScore{item.id}};
}

}  // namespace

std::string relative_time(std::optional<uint64_t> now_secs, uint64_t t) {
  if (!now_secs) return "just now";
  // A timestamp ahead of the clock counts as zero seconds; the unsigned subtraction would
  // otherwise wrap to an enormous age.
  const uint64_t d = *now_secs > t ? *now_secs - t : 0;
  if (d < 60) return "just now";
  // Units are cut, not rounded: 3599 seconds is "59m ago", 7199 is "1h ago" and 172799 is "1d
  // ago".
  if (d < 3600) return std::to_string(d / 60) + "m ago";
  if (d < 86400) return std::to_string(d / 3600) + "h ago";
  return std::to_string(d / 86400) + "d ago";
}

std::string members_line(const std::vector<std::string>& members) {
  switch (members.size()) {
    case 0: return {};
    case 1: return members[0];
    case 2: return members[0] + " +1 other";
    default: return members[0] + " +" + std::to_string(members.size() - 1) + " others";
  }
}

// The query must already be lower case, as only the item's side is lowered here; listed_rooms sees
// to that. A substring in the id, owner, a tag or the name is enough.
bool matches_query(const HistoryItem& item, std::string_view q) {
  if (q.empty()) return true;
  auto has = [&](std::string_view s) { return th::lower_case(s).find(q) != std::string::npos; };
  if (has(item.id) || has(item.owner.value_or(""))) return true;
  for (const auto& tag : item.tags)
    if (has(tag)) return true;
  return item.name && has(*item.name);
}

std::string room_title(const HistoryItem& item) {
  // The code is added only where a distinct name exists, so a room named after its own code is not
  // shown as "X (X)".
  if (item.name && *item.name != item.id) return *item.name + " (" + item.id + ")";
  return item.id;
}

const std::string* first_live_member(const app::RoomStatusMap& statuses, const std::string& code) {
  auto it = statuses.find(code);
  // A room that is polled but empty is not live. The pointer refers into the status map and lasts
  // only as long as that entry is unchanged.
  return it == statuses.end() || it->second.empty() ? nullptr : &it->second.front();
}

// The result points into `recent`, so that vector must outlive it and not be altered meanwhile.
std::vector<const HistoryItem*> listed_rooms(const std::vector<HistoryItem>& recent, const app::RoomStatusMap& statuses,
                                             std::string_view search) {
  const std::string q = th::lower_case(search);
  std::vector<const HistoryItem*> rooms;
  for (const auto& item : recent)
    if (item.item_type == ItemType::RemoteRoom && !item.archived && matches_query(item, q)) rooms.push_back(&item);
  // Liveness outranks age: a live room last opened a week ago precedes an idle one opened today.
  // The stable sort keeps equal rooms in their given order, so rows do not swap places between
  // frames.
  std::stable_sort(rooms.begin(), rooms.end(), [&](const HistoryItem* a, const HistoryItem* b) {
    const bool la = first_live_member(statuses, a->id) != nullptr, lb = first_live_member(statuses, b->id) != nullptr;
    if (la != lb) return la;
    return a->last_accessed > b->last_accessed;
  });
  return rooms;
}

namespace detail {

void history_column(const DashboardInputs& in, std::optional<DashboardAction>& slot) {
  th::entrance(5, [&] {
    th::control_row(44, [&] {
      th::eyebrow("Recent rooms");
      // The field takes 45% of the width within limits: 500 points give 225, while 700 would give
      // 315 and are held at 280.
      const float w = std::clamp(0.45f * th::available_width(), 180.0f, 280.0f);
      th::push_right(w);
      th::TextEdit e;
      e.id = "##room_search";
      e.text = &in.room_search;
      e.hint = th::StyledText{"Search rooms or tags", th::MUTED, 15};
      th::field_with_icon(e, w);
    });
    th::add_space(8);
    // Rebuilt after the field is drawn, so text typed in this frame already filters the rows below
    // it. The limit of ten applies after sorting, which keeps live rooms from being crowded out by
    // newer idle ones.
    const auto rooms = listed_rooms(in.recent, in.room_statuses, in.room_search);
    if (rooms.empty()) empty_note("No rooms yet. Join one with a code above.");
    for (unsigned i = 0; i < rooms.size() && i < 10; ++i) {
      room_row(i, *rooms[i], in.room_statuses, in.now_secs, slot);
      th::add_space(8);
    }
  });
  th::add_space(24);
  th::entrance(6, [&] {
    th::eyebrow("Recent scores");
    th::add_space(8);
    unsigned shown = 0;
    // Scores keep the order of `recent` and ignore the room search. `shown` counts only local
    // PDFs, so rooms in between use up neither the limit of ten nor an inlay number.
    for (const auto& item : in.recent) {
      if (item.item_type != ItemType::LocalPdf) continue;
      if (shown == 10) break;
      score_row(shown++, item, slot);
      th::add_space(8);
    }
    if (shown == 0) empty_note("No local scores yet. Open a PDF to get started.");
  });
}

}  // namespace detail

}  // namespace client::ui::dashboard
