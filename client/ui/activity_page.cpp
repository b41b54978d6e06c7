// The activity page: the shell's glue (the feed from the object, the screen, its action) and the
// screen's header, banner and rooms pane.
#include "client/ui/activity_page.h"

#include <imgui.h>

#include <algorithm>

#include "client/actions/activity_actions.h"
#include "client/bidi/shaping.h"
#include "client/history/text_rules.h"
#include "client/theme/controls.h"
#include "client/theme/icons.h"
#include "client/theme/style.h"
#include "client/ui/dashboard.h"
#include "client/ui/panels.h"

namespace client::ui {

namespace th = client::theme;
using platform::gui::Family;

namespace activity {

namespace {

using A = ActivityAction;
using client::activity::SharedRoomRow;

constexpr th::Color kGreen = th::rgb(0xA7C878);
constexpr th::Color kBadgeFill = th::rgb(0x181411);

// The back link, the "Mine" chip and the search field. The field writes straight into the view's
// query, so typing produces no action.
void header(const ActivityView& v, Slot& slot) {
  th::control_row(44, [&] {
    if (th::add(th::link_button("\u2039  Back to Dashboard##activity_back")).clicked) slot = A{A::BackToDashboard{}};
    // The search field takes 35% of the remaining width within 200 to 320: 800 left gives 280. The
    // push then leaves room for the field, the 76 wide chip and the 8 between them, 364 in all.
    const float s = std::clamp(0.35f * th::available_width(), 200.0f, 320.0f);
    th::push_right(s + 76 + 8);
    th::Response mine = th::toggle_chip_sized("Mine##activity_mine", v.include_own, ImVec2(76, 34));
    if (mine.hovered) ImGui::SetTooltip("%s", "Include comments you wrote");
    if (mine.clicked) slot = A{A::ToggleIncludeOwn{}};
    th::add_space(8);
    th::TextEdit edit;
    edit.id = "##activity_search";
    edit.text = &v.query;
    edit.hint = th::hint("Search comments or rooms");
    th::field_with_icon(edit, s, 32);
  });
}

void banner(const ActivityView& v) {
  th::card("activity_banner", [&] {
    th::control_row(40, [&] {
      th::Response badge = th::allocate(ImVec2(40, 40), th::Sense::Hover);
      th::Painter p = th::painter();
      // A radius of 20 on a 40 by 40 badge makes it a circle.
      p.rect_filled(badge.rect, 20, kBadgeFill);
      th::icon_person(p, badge.rect.expand(-11), v.person ? th::BRASS : kGreen);
      th::add_space(12);
      th::Region column(std::max(0.0f, th::available_width()));
      if (v.person) {
        th::title("Activity with " + *v.person, 19);
        th::caption("Shared collaborative rooms and conversation threads");
      } else {
        th::title("My Activity & Scores", 19);
        th::caption("All comments across your local scores and collaborative rooms");
      }
    });
  });
}

// A row of the rooms pane; true when the row itself (not its "Join" chip) was clicked.
bool room_row(std::string_view code, std::string_view label, const std::string* meta, bool join, bool selected,
              Slot& slot) {
  // Filled only when the "Join" chip is drawn; its position later marks where the clickable part
  // of the row ends.
  std::optional<th::Rect> chip;
  const th::Response row = th::well_row(th::IdSource("activity_room", code), [&] {
    th::control_row(34, [&] {
      th::Response icon = th::allocate(ImVec2(22, 22), th::Sense::Hover);
      th::Painter p = th::painter();
      th::icon_room(p, icon.rect, selected ? kGreen : th::BRASS);
      th::add_space(8);
      const th::Color color = selected ? kGreen : th::CREAM;
      if (meta) {
        // The two text lines leave 62 free for the chip, 54 plus a gap of 8, so that they do not
        // run under it.
        th::Region column(std::max(0.0f, th::available_width() - (join ? 54 + 8 : 0)));
        th::label(client::bidi::shaped_text(label), 14, color, Family::Proportional, false);
        th::label(client::bidi::shaped_text(*meta), 11, th::MUTED, Family::Proportional, false);
      } else {
        th::label(client::bidi::shaped_text(label), 14, color, Family::Proportional, false);  // centred in the row
      }
      if (join) {
        th::push_right(54);
        const std::string id = "Join##activity_join_" + std::string(code);
        const th::Response r = th::add(th::quiet_button_sized(id, ImVec2(54, 34)));
        chip = r.rect;
        if (r.clicked) slot = A{A::OpenRoom{std::string(code)}};
      }
    });
  });
  // The row surrounds the chip, so its click area is cut to end 4 before the chip: with the chip
  // starting at 300, it ends at 296. Hover is tested again on the cut area, so a pointer over the
  // chip does not count as being on the row.
  th::Response hit = row;
  if (chip) hit.rect.max.x = chip->min.x - 4;
  hit.hovered = row.hovered && ImGui::IsMouseHoveringRect(hit.rect.min, hit.rect.max, true);
  return dashboard::detail::row_clicked(hit);
}

std::string count_text(size_t n) {
  if (n == 0) return "No comments yet";
  if (n == 1) return "1 comment";
  return std::to_string(n) + " comments";
}

void rooms_pane(const ActivityView& v, Slot& slot) {
  th::card("activity_rooms", [&] {
    th::eyebrow("Rooms in common");
    th::add_space(8);
    // The row is called first and so is drawn whatever the slot holds. An action already in the
    // slot is kept, so selecting a room never replaces it. This first row counts as selected while
    // there is no room filter.
    if (room_row("all", "All rooms", nullptr, false, !v.selected_room, slot) && !slot) slot = A{A::SelectRoom{}};
    for (const SharedRoomRow& r : v.rows) {
      th::add_space(4);
      const std::string meta = r.code + " \u00B7 " + count_text(r.comment_count);
      // Codes are compared without ASCII case, as in the comments column, so both agree on which
      // room is selected.
      const bool selected = v.selected_room && history::ascii_iequal(*v.selected_room, r.code);
      if (room_row(r.code, r.label, &meta, true, selected, slot) && !slot) slot = A{A::SelectRoom{r.code}};
    }
  });
}

}  // namespace

// Draws the whole screen and returns the frame's action, if there is one. All parts write to the
// same slot, and nothing is carried out while drawing.
std::optional<ActivityAction> render(const ActivityView& v) {
  Slot slot;
  th::entrance(0, [&] { header(v, slot); });
  th::add_space(16);
  th::entrance(1, [&] { banner(v); });
  th::add_space(16);
  // The rooms pane stands beside the comments only on the wide tier. On narrower ones it goes
  // above them, and without rooms it is left out.
  if (!v.rows.empty() && v.tier == th::Tier::Wide) {
    const float w = th::available_width() - 24;
    // After the gutter of 24, the pane gets 38% of the width but at most 380. With 1024 available,
    // w is 1000, the pane 380 and the comments 620; with 824, they get 304 and 496.
    const float left = std::min(0.38f * w, 380.0f);
    const ImVec2 start = th::cursor();
    th::Rect left_used, right_used;
    {
      th::Region column(left, false);
      th::entrance(2, [&] { rooms_pane(v, slot); });
      left_used = column.end();
    }
    // Back to the top of the first column, so that both start at the same height.
    ImGui::SetCursorScreenPos(ImVec2(start.x + left + 24, start.y));
    {
      th::Region column(std::max(0.0f, w - left), false);
      detail::comments_column(2, v, slot);
      right_used = column.end();
    }
    // Claims the full width and the height of the taller column, since the cursor was moved by
    // hand and the layout must continue below both.
    th::claim(start, ImVec2(w + 24, std::max(left_used.max.y, right_used.max.y) - start.y));
  } else if (!v.rows.empty()) {
    th::entrance(2, [&] { rooms_pane(v, slot); });
    th::add_space(16);
    // The stacked comments enter one index after the pane; side by side, both start at 2.
    detail::comments_column(3, v, slot);
  } else {
    detail::comments_column(2, v, slot);
  }
  return slot;
}

}  // namespace activity

// Gathers the view from the app's state, draws it, and applies the resulting action only after the
// panel has ended. The view refers to the feed and the expanded set, so these must not change
// while it is being drawn.
void activity_page(app::PdfViewerApp& app, FrameEnv&) {
  auto& home = app.home;
  // Fetched before the query is moved out below, while the home state still holds its text.
  const client::activity::FeedView& feed = app::activity_feed_view(app);
  // Two optionals lie inside each other here: the outer may be unset, and the inner may name a
  // person. Either one being empty gives the user's own activity.
  const std::optional<std::string> person = home.activity_page ? *home.activity_page : std::nullopt;
  // The search field edits this local string during the frame.
  std::string query = std::move(home.activity_query);
  std::optional<app::ActivityAction> action;
  begin_central_panel("##activity", th::visuals().panel_fill);
  if (ImGui::BeginChild("##activity_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground)) {
    th::content_column([&](th::Tier tier) {
      th::add_space(24);
      action = activity::render(activity::ActivityView{person, feed.selected_room, feed.rows, feed.groups,
                                                       home.activity_expanded, query, tier, feed.has_more,
                                                       home.activity_include_own});
      th::add_space(48);
    });
  }
  // ImGui needs this call whatever BeginChild returned, so it stands outside the if.
  ImGui::EndChild();
  end_central_panel();
  // Put back before the action runs, so that the action sees the typed text and a change it makes
  // to the query is not overwritten.
  home.activity_query = std::move(query);
  if (action) app::apply_activity_action(app, std::move(*action));
}

}  // namespace client::ui
