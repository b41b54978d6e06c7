/*
 * Draws the room sharing window and returns at most one action per frame for the caller to carry
 * out. render() bundles the view, the editable state and the pending action in a Frame; the header
 * and then one of two bodies fill it, the live one for a room and the compose one for a score
 * about to be shared. Both bodies use the same invite picker. Form text and ticks are edited in
 * place in the state, while requests that concern the room leave as actions. Kept buffers and
 * values stored by widget id carry over between frames, so ids must be distinct within their
 * scope.
 */
#include "client/ui/room_share/room_share.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <qrencode.h>

#include <algorithm>
#include <array>

#include "client/sync/room_sync.h"
#include "client/theme/controls.h"
#include "client/theme/layout.h"
#include "client/ui/room_share/rules.h"
#include "platform/gui/gui_context.h"

namespace client::ui::room_share {

namespace th = client::theme;
using platform::gui::Family;
using th::Color;

namespace {

constexpr Color kGrey = th::MUTED;
constexpr Color kLight = th::IVORY;
constexpr Color kGold = th::BRASS;
constexpr Color kGreen = th::rgb(0xA7C878);
constexpr Color kRed = th::rgb(0xD66A54);
constexpr Color kPresenter = th::GOLD;
constexpr float kFieldWidth = 300, kFieldMargin = 12;
// The window's widget look: rounded 12, over the window's dark fill, with a 1-point stroke by state.
constexpr float kWidgetRadius = 12;
constexpr Color kWidgetFill = th::WELL;

// Held is tested first, since a button being pressed is normally hovered as well.
Color state_stroke(bool hovered, bool held) { return held ? th::BRASS_LIGHT : hovered ? th::BRASS : th::EDGE; }

// Lives for a single render() call and only refers to the view and the state, so it must not
// outlast either.
struct Frame {
  const RoomShareView& view;
  RoomShareState& state;
  std::optional<RoomShareAction> action;
  void set(RoomShareAction a) { action = std::move(a); }  // the later click wins
};

void text(std::string_view s, float size, Color c) { th::label(s, size, c, Family::Proportional, true); }

// Texts put together for one frame. The window redraws them every frame, so their buffers are
// kept: a steady frame allocates nothing.
std::string& scratch(size_t slot) {
  // The next user of a slot on this thread overwrites it, so a text must be drawn before its slot
  // is filled again.
  thread_local std::array<std::string, 4> kept;
  return kept[slot];
}
// The send label has a slot apart from kLabel because it is passed to add_labelled, which copies
// it into kLabel. A new entry also needs a larger array above.
enum Scratch : size_t { kLabel, kLine, kQrName, kSendLabel };

// Adds `b` under `label`, lent from a kept buffer.
th::Response add_labelled(th::Button& b, std::string_view label, bool enabled) {
  std::string& kept = scratch(kLabel);
  kept.assign(label);
  b.label.swap(kept);
  const th::Response r = th::add(b, enabled);
  // The second swap gives the button its own label back and returns the buffer, with its capacity,
  // to the slot for the next frame.
  b.label.swap(kept);
  return r;
}

// A text button of the roster and lists: the small padding of 6 by 2 and the window's widget look.
// Its stroke follows its state of the previous frame.
th::Response small_button(std::string_view label, float size, Color color, bool enabled = true) {
  // Holds 0 at rest, 1 hovered and 2 held, stored under the id of the label in the current scope.
  // Rows that repeat a label therefore need a PushID of their own, or they would share one stroke.
  double& state = platform::gui::gui().values[ImGui::GetID(label.data(), label.data() + label.size())];
  const std::string_view shown = th::display_text(label);
  const ImVec2 ts = th::text_size(Family::Proportional, size, shown);
  if (!enabled) ImGui::BeginDisabled();
  const th::Response r = th::allocate(ImVec2(ts.x + 12, ts.y + 4), th::Sense::Click, label);
  if (!enabled) ImGui::EndDisabled();
  th::Painter p = th::painter();
  // The disabled block ends before the painting starts, so the dimming is applied to the painter
  // by hand.
  if (!enabled) p.set_opacity(ImGui::GetStyle().DisabledAlpha);
  p.rect_filled(r.rect, kWidgetRadius, kWidgetFill);
  p.rect_stroke(r.rect, kWidgetRadius, th::Stroke{1, state_stroke(state == 1, state == 2)});
  p.text(ImVec2(r.rect.min.x + 6, r.rect.min.y + 2), Family::Proportional, size, color, shown);
  state = r.held ? 2 : r.hovered ? 1 : 0;
  return r;
}

th::Response skinned(std::string_view label, bool enabled = true) {
  th::Button b = th::skinned({}, th::SKIN_SECONDARY);
  return add_labelled(b, label, enabled);
}

// A checkbox (a box in the window's widget look, the theme's tick) with its label; true when clicked.
bool checkbox(std::string_view id, std::string_view label, float size, bool* value) {
  bool clicked = false;
  th::control_row(22, [&] {
    // Only the 18 by 18 box takes clicks, not the label. The value flips before the tick is
    // painted, so the tick is right in the same frame.
    const th::Response box = th::allocate(ImVec2(18, 18), th::Sense::Click, id);
    if (box.clicked) {
      *value = !*value;
      clicked = true;
    }
    th::Painter p = th::painter();
    p.rect_filled(box.rect, kWidgetRadius, kWidgetFill);
    p.rect_stroke(box.rect, kWidgetRadius, th::Stroke{1, state_stroke(box.hovered, box.held)});
    if (*value) th::paint_check(p, box.rect.center());
    th::add_space(8);
    th::label(label, size, kLight, Family::Proportional, false);
  });
  return clicked;
}

// A field of the window with its hint; the edit (and its hint's text) is kept between frames.
void field(const char* id, std::string* text, const char* hint) {
  // One edit serves every field on the thread, so id and text pointer are set again on each call
  // before it is used. The hint is rebuilt only when its text differs from the previous field's.
  thread_local th::TextEdit e;
  if (!e.hint || e.hint->text != hint) e.hint = th::StyledText{hint, kGrey, 15};
  e.id = id;
  e.text = text;
  th::field_inner(e, kFieldWidth, kFieldMargin);
}

constexpr const char* kNamesHint = "usernames, separated by commas";

// True in the frame a field lost keyboard focus to Enter.
bool entered(const char* id) {
  auto& g = platform::gui::gui();
  const ImGuiID key = ImGui::GetID(id);
  // Remembers whether the field was active at the last call. Call this once per frame, after the
  // field and in the same id scope: before the field, the loss of focus would show a frame late,
  // when the press of Enter is already over.
  double& was_active = g.values[key];
  const bool active = ImGui::GetActiveID() == key;
  const bool left = was_active != 0 && !active;
  was_active = active ? 1 : 0;
  // The last argument turns key repeat off, so a held Enter counts once.
  return left && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
}

void header(Frame& f) {
  th::control_row(34, [&] {
    th::label(f.view.room_view ? "Co-op Session" : "Share this score", 15, kGold, Family::Proportional, false);
    th::push_right(34);
    if (th::close_button_sized(34, "##room_close").clicked) f.set(act::CloseWindow{});
  });
  th::add_space(16);
}

// With `share_form` the picker only gathers names and announces them, leaving the sending to the
// Share button; otherwise it draws its own send button and sets the action.
void invite_picker(Frame& f, bool share_form) {
  auto& st = f.state;
  th::eyebrow("Invite people");
  th::add_space(4);
  if (!f.view.can_invite) {
    if (!f.view.is_host) text("Only the room's host can invite people.", 12, kGrey);
    return;
  }
  text("Edit access", 12, kLight);
  field("##invite_editors", &st.editors_input, kNamesHint);
  const bool enter_editors = entered("##invite_editors");
  th::add_space(4);
  text("Read-only access", 12, kLight);
  field("##invite_read_only", &st.read_only_input, kNamesHint);
  const bool enter_read_only = entered("##invite_read_only");
  if (!f.view.recent_collaborators.empty()) {
    th::add_space(8);
    text("Recent collaborators", 11, kGrey);
    th::add_space(4);
    for (const auto& name : f.view.recent_collaborators) {
      // A copy for the checkbox to flip; the set of chosen names is touched only on a click. The
      // checkbox id is the same in every row, so the name is pushed as its scope.
      bool ticked = st.chosen_collaborators.contains(name);
      ImGui::PushID(name.data(), name.data() + name.size());
      if (checkbox("##collaborator", name, 13, &ticked)) {
        if (ticked)
          st.chosen_collaborators.insert(name);
        else
          st.chosen_collaborators.erase(name);
      }
      ImGui::PopID();
    }
  }
  th::add_space(8);
  // Built after the fields and the ticks, so the count and the lists include this frame's edits.
  auto editors = pending_invitees(st);
  auto read_only = pending_read_only_invitees(st);
  const size_t total = editors.size() + read_only.size();
  if (share_form) {
    if (total == 0) return;
    // Editors come first, then read-only names: {ann, bo} and {cy} give "ann, bo, cy will be
    // invited when you share."
    std::string& all = scratch(kLine);
    all.clear();
    for (const auto* list : {&editors, &read_only})
      for (const auto& n : *list) (all.empty() ? all : all.append(", ")).append(n);
    all += " will be invited when you share.";
    text(all, 12, kGrey);
    return;
  }
  std::string& label = scratch(kSendLabel);
  // Three names give "Send 3 invites"; one name and none share the singular, the latter on a
  // disabled button.
  if (total > 1)
    label.assign("Send ").append(std::to_string(total)).append(" invites##send");
  else
    label.assign("Send invite##send");
  // Both Enter flags were read above and not inside this condition: a short circuit would skip
  // entered() and leave its remembered state stale.
  const bool send = skinned(label, total != 0).clicked || enter_editors || enter_read_only;
  // The total is tested again because Enter gets here even when the button is disabled.
  if (send && total != 0) {
    f.set(act::Invite{std::move(editors), std::move(read_only)});
    // The lists already moved into the action; emptying the form keeps the same names from being
    // offered again next frame.
    st.editors_input.clear();
    st.read_only_input.clear();
    st.chosen_collaborators.clear();
  }
}

void compose_body(Frame& f) {
  auto& st = f.state;
  th::eyebrow("Room name");
  th::add_space(4);
  field("##room_name", &st.room_name, "Named after the score");
  th::add_space(16);
  checkbox("##shared_with_code", "Shared with code", 14, &st.code_sharing);
  // Turning the code off hides the editing box but leaves read_only_code as it was, and the share
  // action carries both flags.
  if (st.code_sharing) {
    th::add_space(16);
    // The state stores the opposite of what the box says, so the box works on an inverted copy
    // that is written back only on a click.
    bool editing = !st.read_only_code;
    if (checkbox("##allow_editing", "Allow editing", 14, &editing)) st.read_only_code = !editing;
  }
  th::add_space(4);
  text(!st.code_sharing    ? "No code. Only people you invite can join."
       : !st.read_only_code ? "Anyone with the code can join, and can annotate the score."
                            : "Anyone with the code can join, and can only view.",
       12, kGrey);
  th::add_space(16);
  invite_picker(f, true);
  th::add_space(16);
  // Taken once, after all the fields, so that BeginDisabled and EndDisabled stay paired and the
  // button judges this frame's input.
  const bool ready = can_complete_share(st);
  if (!ready) ImGui::BeginDisabled();
  const bool share = th::primary("Share room", ImVec2(0, 0)).clicked;
  if (!ready) ImGui::EndDisabled();
  if (share && ready) {
    // The lists are built afresh from the state here, so this must come before the clearing below.
    // The room name and the code flags stay in the form.
    f.set(act::Share{std::string(history::trim_white_space(st.room_name)), pending_invitees(st),
                     pending_read_only_invitees(st), st.code_sharing, st.read_only_code});
    st.editors_input.clear();
    st.read_only_input.clear();
    st.chosen_collaborators.clear();
  }
  if (!ready) {
    th::add_space(4);
    text("Give the room a name so invitations can say what it is.", 12, kGrey);
  }
}

void qr(const std::string& code) {
  auto& g = platform::gui::gui();
  std::string& name = scratch(kQrName);
  name.assign("room-qr-").append(code);
  // Made once per code and kept for the context's life.
  const ImGuiID key = ImGui::GetID(name.c_str());
  auto it = g.textures_by_id.find(key);
  if (it == g.textures_by_id.end()) {
    // An empty handle is stored too when there is no image or no texture store, so a failed code
    // is not encoded again every frame; it just draws nothing.
    platform::gui::TextureHandle handle;
    if (auto img = qr_image(code); img.side && g.textures)
      handle = platform::gui::TextureHandle(g.textures, g.textures->upload(name, img.side, img.side, img.rgba), img.side,
                                            img.side);
    it = g.textures_by_id.emplace(key, std::move(handle)).first;
  }
  if (!it->second) return;
  const th::Response r = th::allocate(ImVec2(132, 132), th::Sense::Hover, "##room_qr");
  th::painter().image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(it->second.id())), r.rect);
}

void roster(Frame& f) {
  const auto& v = f.view;
  thread_local std::vector<std::string> names;
  live_roster_into(v.connected_users, v.local_name, v.account_user_name, names);
  for (const auto& name : names) {
    // Comparing addresses finds the first row without an index.
    if (&name != &names.front()) th::add_space(4);  // the rows' buttons stand apart
    const bool local = sync::is_local_user(name, v.local_name, v.account_user_name);
    const bool presenter = v.active_presenter && *v.active_presenter == name;
    // The rows' buttons and dots have the same ids, so the name makes them distinct.
    ImGui::PushID(name.data(), name.data() + name.size());
    th::control_row(22, [&] {
      const th::Response dot = th::allocate(ImVec2(8, 8), th::Sense::Hover, "##dot");
      th::painter().circle(dot.rect.center(), 3.5f, v.presence_known ? kGreen : kGrey);
      th::add_space(4);
      th::label(name, 14, presenter ? kPresenter : kLight, Family::Proportional, false);
      if (local) {
        th::add_space(6);
        th::label("(You)", 11, kGrey, Family::Proportional, false);
      }
      if (presenter) {
        th::add_space(6);
        th::label("\U0001F451 Presenter", 11, kPresenter, Family::Proportional, false);
      }
      std::string_view right;
      Color color = kGrey;
      // The starting value matters only when `right` is set, and the first branch, Stop, relies on
      // it.
      enum class Offer { Stop, Set, Follow } offer = Offer::Stop;
      // The order decides: your own presenting row offers Stop, then comes the rule for setting a
      // presenter, and only a remaining presenter row offers Follow. Other rows get no button.
      if (presenter && local) {
        right = "Stop Presenting##stop", color = kGold;
      } else if (offers_set_presenter(v.is_host, local, presenter)) {
        right = "Set Presenter##set", offer = Offer::Set;
      } else if (presenter) {
        right = v.following ? "\U0001F441 Following##follow" : "\U0001F441 Follow##follow";
        color = v.following ? kGreen : kGrey;
        offer = Offer::Follow;
      }
      if (!right.empty()) {
        // Measures the text as small_button does and adds the same 12 of padding, so the button
        // ends at the right edge.
        th::push_right(th::text_size(Family::Proportional, 14, th::display_text(right)).x + 12);
        if (small_button(right, 14, color).clicked) {
          if (offer == Offer::Stop) f.set(act::StopPresenting{});
          else if (offer == Offer::Set) f.set(act::SetPresenter{name});
          else f.set(act::ToggleFollow{});
        }
      }
    });
    ImGui::PopID();
  }
}

void live_body(Frame& f) {
  const auto& v = f.view;
  if (can_show_room_code(v.room_code, v.is_host, v.code_shared)) {
    th::eyebrow("Room code");
    th::add_space(4);
    th::control_row(34, [&] {
      // Dereferenced without a test of its own: can_show_room_code must be false when there is no
      // code.
      th::label(*v.room_code, 22, th::CREAM, Family::Proportional, false);
      th::add_space(8);
      if (skinned("Copy##copy_code").clicked) f.set(act::CopyCode{});
    });
    th::add_space(8);
    qr(*v.room_code);
    th::add_space(16);
  }
  th::eyebrow("In the room");
  th::add_space(4);
  if (v.connected_users.empty())
    text("No other users connected.", 13, kGrey);
  else
    roster(f);
  const auto* requests = v.presenter_requests;
  // A host sees the requests, even when there are none to list, and so never the button to ask;
  // that belongs to the other members.
  if (v.is_host) {
    if (requests && !requests->empty()) {
      th::add_space(16);
      th::eyebrow("Presenter requests");
      th::add_space(4);
      for (size_t i = 0; i < requests->size(); ++i) {
        const auto& [id, name] = (*requests)[i];
        ImGui::PushID(static_cast<int>(i));
        th::control_row(22, [&] {
          th::label(scratch(kLine).assign(name).append(" wants to present"), 13, kLight, Family::Proportional, false);
          th::add_space(6);
          if (small_button("Approve##approve", 14, kGreen).clicked) f.set(act::ApprovePresenter{id, name});
          // Denying passes the row's index, which fits only the list as drawn in this frame,
          // whereas approving passes the id and the name.
          if (small_button("Deny##deny", 14, kRed).clicked) f.set(act::DenyPresenter{i});
        });
        ImGui::PopID();
      }
    }
  } else if (can_request_present(v.active_presenter, v.local_name)) {
    th::add_space(8);
    if (skinned("Request to Present##ask").clicked) f.set(act::AskToPresent{});
  }
  th::add_space(16);
  {
    const ImVec2 at = th::cursor();
    const float w = th::available_width();
    th::painter().rect_filled(th::Rect{at, ImVec2(at.x + w, at.y + 1)}, 0, Color{90, 73, 18, 40});
    // Painting takes no room in the layout, so the line's height is claimed separately.
    th::claim(at, ImVec2(w, 1));
  }
  th::add_space(12);
  invite_picker(f, false);
  const auto* sent = v.sent_invitations;
  if (sent && !sent->empty() && v.can_invite) {
    th::add_space(16);
    th::eyebrow("Invited");
    th::add_space(4);
    for (const auto& inv : *sent) {
      ImGui::PushID(static_cast<int>(inv.id));
      th::control_row(22, [&] {
        std::string& line = scratch(kLine);
        summary_into(inv, line);
        // Only the exact status "accepted" turns the line green; every other status stays grey.
        th::label(line, 13, inv.status == "accepted" ? kGreen : kGrey, Family::Proportional, false);
        if (is_revocable(inv)) {
          th::add_space(6);
          if (small_button("Revoke##revoke", 14, kRed).clicked) f.set(act::Revoke{inv.id});
        }
      });
      ImGui::PopID();
    }
  }
}

}  // namespace

// Encodes the code's bytes and paints them as RGBA, 4 pixels to a module.
QrImage qr_image(const std::string& code) {
  QrImage out;
  // Version 0 lets the library pick the smallest symbol that fits. When it fails, the image goes
  // back unfilled, and qr() takes a side of 0 as no image.
  QRcode* q = QRcode_encodeData(int(code.size()), reinterpret_cast<const unsigned char*>(code.data()), 0, QR_ECLEVEL_M);
  if (!q) return out;
  // The 4 extra modules are a light margin of 2 on each side: a symbol of 21 modules gives (21 +
  // 4) * 4 = 100 pixels.
  const uint32_t modules = uint32_t(q->width), side = (modules + 4) * 4;
  out.side = side;
  out.rgba.resize(size_t(side) * side * 4);
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      // Pixels 0 to 7 map to -2 and -1, the margin, and pixel 8 to module 0. With 21 modules,
      // pixel 99 maps to 22, the margin on the far side.
      const int mx = int(x / 4) - 2, my = int(y / 4) - 2;
      // The range tests must come before the lookup, as margin coordinates lie outside the data.
      // The lowest bit of each byte tells dark from light.
      const bool dark = mx >= 0 && my >= 0 && mx < int(modules) && my < int(modules) &&
                        (q->data[size_t(my) * modules + size_t(mx)] & 1);
      uint8_t* px = &out.rgba[(size_t(y) * side + x) * 4];
      px[0] = dark ? 18 : 240, px[1] = dark ? 15 : 236, px[2] = dark ? 12 : 228, px[3] = 255;
    }
  QRcode_free(q);
  return out;
}

std::optional<RoomShareAction> render(const RoomShareView& view, RoomShareState& state) {
  // The header is drawn before the body, so a body click in the same frame would replace its close
  // action.
  Frame f{view, state, std::nullopt};
  header(f);
  if (view.room_view)
    live_body(f);
  else
    compose_body(f);
  if (state.message) {
    th::add_space(8);
    text(*state.message, 13, state.message_is_error ? kRed : kGreen);
  }
  // Empty when nothing was clicked in this frame.
  return std::move(f.action);
}

}  // namespace client::ui::room_share
