// The home screen's frame: watermark, header with the account corner, the action cards, the lists
// beside or below them, the undo strip; and the room-deletion confirmation.
#include "client/ui/dashboard.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "client/bidi/shaping.h"
#include "client/history/text_rules.h"
#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/theme/style.h"
#include "client/ui/sign_in.h"
#include "platform/gui/gui_context.h"
#include "shared/room_code/room_code.h"

namespace client::ui::dashboard {

namespace th = client::theme;
using A = DashboardAction;
using Slot = std::optional<DashboardAction>;
using platform::gui::Family;

namespace {

// The lists file defines the same value for live rooms, so a change here alone would make the
// online marks of the two halves of the screen differ.
constexpr th::Color kGreen = th::rgb(0xA7C878);
constexpr th::Color kAvatarFill = th::rgb(0x181411);

// The gear's rectangle in the context's memory: a presence flag and four coordinates.
ImGuiID settings_rect_id() {
  // The four keys after this one are taken too: k holds the flag, k + 1 to k + 4 hold min x, min
  // y, max x and max y. A new value kept in the context must not land on them.
  static const ImGuiID id = ImHashStr("dashboard_settings_rect");
  return id;
}
void store_settings_rect(std::optional<th::Rect> r) {
  auto& v = platform::gui::gui().values;
  const ImGuiID k = settings_rect_id();
  // Clearing resets only the flag. The old coordinates stay behind, so a reader has to test the
  // flag before using them.
  v[k] = r ? 1.0 : 0.0;
  if (!r) return;
  v[k + 1] = r->min.x;
  v[k + 2] = r->min.y;
  v[k + 3] = r->max.x;
  v[k + 4] = r->max.y;
}

// Text from users goes through here before it is drawn; when reshaping yields nothing, the bytes
// are shown as they came.
std::string shaped(std::string_view s) {
  if (auto r = bidi::bidi_reshape(s)) return std::move(*r);
  return std::string(s);
}

th::FrameStyle floating_frame() { return th::modal_frame_with_margin(th::Margin{16, 16, 12, 12}); }

ImGuiID account_width_id() {
  static const ImGuiID id = ImHashStr("dashboard_account_width");
  return id;
}
// What the corner draws after its label: the gear and Sign out.
ImGuiID account_tail_id() {
  static const ImGuiID id = ImHashStr("dashboard_account_tail");
  return id;
}

// The account corner's width: the Sign in button, or the signed-in row as last drawn (at first an
// estimate from its text).
float account_controls_width(const auth::Identity* identity) {
  // 92 is the width that account_controls gives the Sign in button; the two numbers have to change
  // together.
  if (!identity) return 92;
  auto& values = platform::gui::gui().values;
  // A stored width above zero wins over the estimate. It is one frame old, which is why
  // account_controls asks for a repaint when its measurement differs.
  if (auto it = values.find(account_width_id()); it != values.end() && it->second > 0) return float(it->second);
  size_t chars = 0;
  // Counts code points by skipping UTF-8 continuation bytes, so accented letters count once. A
  // 12-character label gives 13 + 12 = 25 characters, hence 8 * 25 + 132 = 332.
  for (unsigned char c : "Signed in as " + account_label(*identity)) chars += (c & 0xC0) != 0x80;
  return 8.0f * float(chars) + 132.0f;
}

// Draws the corner flush right by first spending the row's spare width as blank space. What it
// measures at the end feeds account_controls_width and the label's cut on the next frame, so the
// layout settles over two frames instead of being computed ahead.
void account_controls(const auth::Identity* identity, Slot& slot) {
  const float spacing = th::spacing().item_spacing.x;
  if (!identity) {
    th::add_space(std::max(0.0f, th::available_width() - 92 - spacing));
    if (th::add(th::quiet_button_sized("Sign in##dashboard_sign_in", ImVec2(92, 34))).clicked) slot = A{A::SignIn{}};
    return;
  }
  const std::string address = account_label(*identity);
  th::add_space(std::max(0.0f, th::available_width() - account_controls_width(identity) - spacing));
  th::Response dot = th::allocate(ImVec2(8, 8), th::Sense::Hover);
  th::Painter p = th::painter();
  p.circle(dot.rect.center(), 4, kGreen);
  th::add_space(4);
  // The label takes what the gear and Sign out leave of the row (as last drawn), cut with "…".
  auto& values = platform::gui::gui().values;
  const auto tail_it = values.find(account_tail_id());
  // 120 stands in until the gear and Sign out have been drawn once and their real extent is known.
  const float tail = tail_it != values.end() ? float(tail_it->second) : 120.0f;
  bool cut = false;
  const th::Response label =
      th::label(detail::fitted("Signed in as " + address, 13, std::max(0.0f, th::available_width() - tail), cut), 13,
                th::IVORY, Family::Proportional, false);
  // The tooltip gives the full address only when the label was shortened; an uncut label already
  // shows it.
  if (cut && label.hovered) {
    ImGui::BeginTooltip();
    {
      th::Region text_box(std::min(480.0f, ImGui::GetIO().DisplaySize.x - 40));
      th::label(shaped(address), 13, th::IVORY);
    }
    ImGui::EndTooltip();
  }
  th::add_space(8);
  th::Response gear = th::icon_button_sized(th::icon_gear, th::MUTED, 34, "##dashboard_gear");
  if (gear.hovered) ImGui::SetTooltip("%s", "Account settings");
  // Stored on each signed-in frame because the gear moves with the window's width and the label;
  // settings_button_rect reads it back.
  store_settings_rect(gear.rect);
  if (gear.clicked) slot = A{A::AccountSettings{}};
  th::add_space(8);
  th::Button out = th::link_button("Sign out##dashboard_sign_out");
  out.text_color = th::MUTED;
  if (th::add(out).clicked) slot = A{A::SignOut{}};
  // Kept for the next frame's layout, which is asked for when a width changed.
  auto& gui = platform::gui::gui();
  // Both extents end at the right edge of the last item, so these reads must stay directly after
  // the Sign out button; an item drawn in between would be measured instead.
  const double width = ImGui::GetItemRectMax().x - dot.rect.min.x;
  const double after_label = ImGui::GetItemRectMax().x - label.rect.max.x;
  // Writes and requests a repaint only on a difference. Asking unconditionally would keep the
  // window repainting forever, while a steady layout stops after the frame that confirms it.
  for (auto [id, v] : {std::pair{account_width_id(), width}, std::pair{account_tail_id(), after_label}})
    if (double& kept = gui.values[id]; kept != v) {
      kept = v;
      gui.repaint->request();
    }
}

// Space is claimed before the choice of picture, so the row is laid out alike with the logo
// texture or, when the pointer is null or the handle empty, with the drawn rosette.
void emblem(const platform::gui::TextureHandle* logo, float size) {
  th::Response r = th::allocate(ImVec2(size, size), th::Sense::Hover);
  th::Painter p = th::painter();
  if (logo && *logo)
    p.image(reinterpret_cast<ImTextureID>(uintptr_t(logo->id())), r.rect);
  else
    th::rosette(p, r.rect.center(), size * 0.5f, 1.0f);
}

void hero(th::Tier tier, const DashboardInputs& in, Slot& slot) {
  // Forgets last frame's gear before the corner is drawn. A signed-out header stores nothing, so
  // without this the old rectangle would still be reported.
  store_settings_rect(std::nullopt);
  const bool narrow = tier == th::Tier::Narrow, wide = tier == th::Tier::Wide;
  th::card("hero", [&] {
    const float size = narrow ? 56 : 68;
    // Narrow windows start out stacked. Others become so inside the row below, once the width left
    // after the title is known; the corner is drawn exactly once either way.
    bool stacked = narrow;
    th::control_row(size, [&] {
      emblem(in.logo, size);
      th::add_space(16);
      {
        // Capping the title at 55% of the remaining width leaves the rest for the account corner;
        // a narrow window has no corner in this row and gives the title everything.
        th::Region group(std::max(0.0f, narrow ? th::available_width() : th::available_width() * 0.55f));
        th::control_row(narrow ? 30 : 36, [&] {
          th::label("Cantelior", narrow ? 26 : 30, th::CREAM, Family::Proportional, false);
          if (wide) {
            th::add_space(12);
            th::count_badge("STUDIO WORKSTATION");
          }
        });
        th::label(wide ? "Live collaborative score studio for musicians" : "Live collaborative score studio", 13, th::MUTED,
                  Family::Proportional, false);
      }
      // Beside the title while it fits there, else on a row of its own, so the card keeps its width.
      if (!narrow && th::available_width() >= account_controls_width(in.identity) + th::spacing().item_spacing.x)
        account_controls(in.identity, slot);
      else
        stacked = true;
    });
    if (stacked) {
      th::add_space(12);
      th::control_row(34, [&] { account_controls(in.identity, slot); });
    }
    th::add_space(8);
    th::string_divider();
  });
}

void person_avatar(bool online) {
  th::Response r = th::allocate(ImVec2(30, 30), th::Sense::Hover);
  th::Painter p = th::painter();
  p.rect_filled(r.rect, 15, kAvatarFill);
  // Shrinks the 30-point disc by 7 on each side, leaving a 16-point square for the figure.
  const th::Rect inner = r.rect.expand(-7);
  th::icon_person(p, inner, online ? kGreen : th::BRASS);
}

// The id keeps rows apart for the GUI, so it has to be unique within the card; the title is only
// what is shown. The subtitle is drawn unshaped, as its callers pass fixed English text.
th::Response person_row(std::string_view id, std::string_view title, std::string_view subtitle, bool online) {
  auto row = th::well_row(th::IdSource("person", id), [&] {
    th::control_row(34, [&] {
      person_avatar(online);
      th::add_space(12);
      th::Region group(std::max(0.0f, th::available_width()));
      th::label(shaped(title), 13, th::IVORY, Family::Proportional, false);
      th::label(subtitle, 11, online ? kGreen : th::MUTED, Family::Proportional, false);
    });
    return 0;
  });
  return row.response;
}

// Present in at least one polled room is enough. Names are compared byte for byte, so a difference
// in case counts as another person.
bool is_online(const std::string& name, const app::RoomStatusMap& statuses) {
  for (const auto& [code, members] : statuses)
    if (std::find(members.begin(), members.end(), name) != members.end()) return true;
  return false;
}

void recent_people(const DashboardInputs& in, Slot& slot) {
  th::card("recent_people", [&] {
    detail::card_heading("Recent people", th::icon_person);
    th::add_space(8);
    // An ShowActivity without a name stands for the user's own activity; the rows below carry a
    // username instead.
    if (detail::row_clicked(person_row("me", "My Activity & Scores", "All local & shared comments", true)))
      slot = A{A::ShowActivity{std::nullopt}};
    // Shows the first five in the order given; nothing is sorted here.
    for (size_t i = 0; i < in.recent_people.size() && i < 5; ++i) {
      const auto& person = in.recent_people[i];
      th::add_space(8);
      const bool online = is_online(person.username, in.room_statuses);
      const size_t n = person.shared_rooms.size();
      const std::string subtitle =
          online ? "Online now" : n == 1 ? "1 shared room" : std::to_string(n) + " shared rooms";
      if (detail::row_clicked(person_row(person.username, person.username, subtitle, online)))
        slot = A{A::ShowActivity{person.username}};
    }
  });
}

void join_card(const DashboardInputs& in, Slot& slot) {
  th::card("join_room", [&] {
    detail::card_heading("Join a room", th::icon_room);
    th::label("Connect to a shared room to co-edit sheet music in real time.", 13, th::MUTED);
    th::add_space(16);
    th::eyebrow("Room code");
    th::add_space(4);
    bool submit = false;
    th::control_row(44, [&] {
      th::TextEdit e;
      e.id = "##join_code";
      e.text = &in.join_code;
      e.hint = th::StyledText{"e.g. KD7RM2XQ9F", th::MUTED, 15};
      th::field_inner(e, std::max(th::available_width() - 136, 120.0f), 12);
      // Enter takes the focus from the field, so submission is the field being left while Enter is
      // down. Leaving it by a click or Tab does not submit. The test refers to the last item, so
      // it must directly follow the field.
      if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) submit = true;
      th::add_space(8);
      if (th::primary("Join Room", ImVec2(0, 44)).clicked) submit = true;
    });
    if (submit) {
      // The typed text is left alone and only the normalized code travels in the action. Input
      // that normalizes to nothing is ignored without a message.
      std::string code = shared::room_code::normalize_room_code(in.join_code);
      if (!code.empty()) slot = A{A::OpenRoom{std::move(code)}};
    }
  });
}

// The cards write to one shared slot, and a later write replaces an earlier one, so a frame yields
// at most one action. The entrance numbers are fixed: with no invitations 2 is skipped and the
// cards below keep 3 and 4.
void actions_column(const DashboardInputs& in, Slot& slot) {
  th::entrance(1, [&] {
    th::card("open_score", [&] {
      detail::card_heading("Open a score", th::icon_folder);
      th::label("Open a PDF from this computer and start editing instantly.", 13, th::MUTED);
      th::add_space(16);
      th::control_row(44, [&] {
        if (th::primary("Open File\u2026", ImVec2(0, 44)).clicked) slot = A{A::OpenFile{}};
        th::add_space(8);
        th::Response blank = th::brass_icon_button(th::icon_blank_doc, "##new_blank_score");
        if (blank.hovered) ImGui::SetTooltip("%s", "New blank score");
        if (blank.clicked) slot = A{A::NewBlankScore{}};
      });
    });
  });
  if (!in.invitations.empty()) {
    th::add_space(16);
    th::entrance(2, [&] {
      th::card("invitations", [&] {
        detail::card_heading("Invitations", th::icon_person);
        // The choice is reduced to a flag, true for Join, and sent with the second value that
        // identifies the answered invitation.
        if (auto c = onboarding::render_invitations(in.invitations))
          slot = A{A::AnswerInvitation{c->first == onboarding::InvitationChoice::Join, c->second}};
      });
    });
  }
  th::add_space(16);
  th::entrance(3, [&] { join_card(in, slot); });
  th::add_space(16);
  th::entrance(4, [&] { recent_people(in, slot); });
}

void undo_strip(const std::pair<std::string, std::string>& notice, Slot& slot) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // The pivot (0.5, 1) pins the bottom centre of the strip 24 points above the viewport's lower
  // edge, so it stays centred whatever width the label gives it.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y - 24), ImGuiCond_Always,
                          ImVec2(0.5f, 1.0f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (th::begin_framed_window("archive_undo", nullptr, floating_frame(), flags)) {
    // Raised on each frame, since a click on the dashboard would otherwise bring that window in
    // front of the strip.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    th::control_row(24, [&] {
      th::label(shaped("Archived " + notice.second), 13, th::IVORY, Family::Proportional, false);
      th::add_space(16);
      // The notice pairs the room code with its label: the code goes into the action, the label is
      // only displayed.
      if (th::add(th::link_button("Undo##archive_undo")).clicked) slot = A{A::UndoArchive{notice.first}};
    });
  }
  th::end_framed_window();
}

}  // namespace

std::string account_label(const auth::Identity& id) {
  // An email of nothing but white space counts as missing and falls back to the roster name. The
  // trimmed copy serves the test only; the email is returned as stored.
  if (!history::trim_white_space(id.email).empty()) return id.email;
  return id.roster_name();
}

namespace detail {
void card_heading(std::string_view text, th::IconPainter icon) {
  th::control_row(26, [&] {
    th::Response r = th::allocate(ImVec2(26, 26), th::Sense::Hover);
    th::Painter p = th::painter();
    icon(p, r.rect, th::BRASS);
    th::add_space(8);
    th::label(text, 17, th::CREAM, Family::Proportional, false);
  });
  th::add_space(4);
}
}  // namespace detail

// Draws back to front: watermark, scrolling content, undo strip. The inputs are references, so
// what they refer to must outlive the call; the join code and the search text are edited in place.
std::optional<DashboardAction> render(const DashboardInputs& in) {
  Slot slot;
  {
    ImGuiWindow* panel = ImGui::GetCurrentWindow();
    th::Painter p(panel->DrawList);
    // A 1280-point panel gives s = 435, so a radius of about 218 centred 52 points in from the
    // right edge and 22 above the top: part of the ornament hangs outside the panel.
    const float s = std::clamp(0.34f * panel->Size.x, 180.0f, 460.0f);
    th::rosette(p, ImVec2(panel->Pos.x + panel->Size.x - 0.12f * s, panel->Pos.y - 0.05f * s), s * 0.5f, 0.03f);
  }
  // The child has no background, as an opaque one would cover the watermark drawn on the panel
  // beneath it.
  if (ImGui::BeginChild("##dashboard_scroll", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground)) {
    th::content_column([&](th::Tier tier) {
      th::add_space(24);
      th::entrance(0, [&] { hero(tier, in, slot); });
      th::add_space(24);
      if (tier == th::Tier::Wide) {
        const float w = th::available_width();
        // The left column takes 38% but at least 380, a floor that holds up to w = 1024. At w =
        // 1200 it gets 447 and the right one 1200 - 24 - 447 = 729.
        const float left = std::max(0.38f * (w - 24), 380.0f);
        const ImVec2 start = th::cursor();
        th::Rect left_used, right_used;
        {
          th::Region column(left, false);
          actions_column(in, slot);
          left_used = column.end();
        }
        // Drawing the first column moved the cursor down; this returns to the shared top, one
        // 24-point gap to its right.
        ImGui::SetCursorScreenPos(ImVec2(start.x + left + 24, start.y));
        {
          th::Region column(std::max(0.0f, w - 24 - left), false);
          detail::history_column(in, slot);
          right_used = column.end();
        }
        // Both columns were placed by hand, so the taller one's height is claimed here. Without it
        // the 48 points below, and the scroll range, would not account for the longer column.
        th::claim(start, ImVec2(w, std::max(left_used.max.y, right_used.max.y) - start.y));
      } else {
        actions_column(in, slot);
        th::add_space(24);
        detail::history_column(in, slot);
      }
      th::add_space(48);
    });
  }
  // Dear ImGui requires EndChild even when BeginChild returned false, so it stays outside the if.
  ImGui::EndChild();
  // Drawn after the child because it is a window of its own and must not scroll along. Being last,
  // its click wins over one already in the slot.
  if (in.archived_notice) undo_strip(*in.archived_notice, slot);
  return slot;
}

std::optional<app::GearRect> settings_button_rect() {
  auto& v = platform::gui::gui().values;
  const ImGuiID k = settings_rect_id();
  // Looks up with find, since indexing would create an entry. A missing key means no header was
  // drawn yet, a zero flag that the last one had no gear.
  auto it = v.find(k);
  if (it == v.end() || it->second == 0.0) return std::nullopt;
  return app::GearRect{float(v[k + 1]), float(v[k + 2]), float(v[k + 3]), float(v[k + 4])};
}

// Yields nothing until a button is pressed, so the caller draws it again each frame while the
// question is open. It deletes nothing itself, and signed_in changes only the wording.
std::optional<DeleteRoomDecision> render_delete_room_confirm(std::string_view label, bool signed_in) {
  th::shield("delete_room_shield");
  std::optional<DeleteRoomDecision> out;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
  if (th::begin_framed_window("delete_room_confirm", nullptr, th::modal_frame(), flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    constexpr float kWidth = 380 - 48;
    th::Region content(kWidth);
    // An empty item of full width holds the auto-sized window at 332 points of content, however
    // short the label is.
    ImGui::Dummy(ImVec2(kWidth, 0));
    th::label(shaped("Delete \"" + std::string(label) + "\"?"), 18, th::CREAM);
    th::add_space(8);
    th::label(signed_in ? "This permanently deletes the room, its score and everyone's annotations, for every member. "
                          "It cannot be undone."
                        : "This removes the room from this device. You are signed out, so the room itself is not "
                          "affected.",
              13, th::MUTED);
    th::add_space(12);
    th::control_row(44, [&] {
      if (th::primary("Delete room", ImVec2(0, 44)).clicked) out = DeleteRoomDecision::Delete;
      th::add_space(8);
      th::Button keep = th::link_button("Never mind##delete_room_keep");
      keep.text_color = th::MUTED;
      if (th::add(keep).clicked) out = DeleteRoomDecision::Keep;
    });
    // Closes the region before the window that contains it ends; left to its destructor at the
    // brace, that order would rest on the scopes staying as they are.
    content.end();
  }
  th::end_framed_window();
  return out;
}

}  // namespace client::ui::dashboard
