// Where the home screen's controls are in a W × H window, drawn by the real frame in the headless
// harness with a score and one recent room "Bach" (AB12): "sign_in", "google" (in the open sign-in window),
// "trash" (the room row's delete icon) and "delete_room" (in the confirmation), each "NAME CX CY".
// With NAME, only a recent score of that file name: "score CX CY", its row ("score CX CY end" once
// the home screen is scrolled to its end, where the row lies below the fold).
// Usage: home_layout W H [NAME]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/app/pdf_viewer_app.h"
#include "client/ui/app_shell.h"
#include "tests/harness/frame_harness.h"
#include "tests/harness/shell_rig.h"

namespace app = client::app;
using Kind = client::theme::RecordedShape::Kind;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: home_layout W H\n");
    return 2;
  }
  harness::FrameHarness h{float(std::atof(argv[1])), float(std::atof(argv[2]))};
  auto shell_owner = harness::sandboxed_shell(h);
  client::ui::AppShell& shell = *shell_owner;
  auto& s = shell.app();
  s.account.bootstrapped = true;
  client::history::HistoryItem score;
  score.id = "/nonexistent/" + std::string(argc > 3 ? argv[3] : "Etude.pdf");
  s.history().config.items.push_back(score);
  if (argc > 3) {
    // One recent score alone: its row ("score CX CY"); below the fold, its row once the wheel has
    // scrolled the home screen to its end ("score CX CY end").
    for (int i = 0; i < 30; ++i) h.frame(shell);
    const auto row = [&]() -> const client::theme::RecordedShape* {
      for (const auto* t : h.texts(argv[3]))
        if (t->text == argv[3]) return t;
      return nullptr;
    };
    const auto* t = row();
    const char* end = "";
    if (!t || t->rect.max.y > h.height()) {  // below the fold, where its text is not drawn
      h.pointer(h.width() / 2, h.height() / 2);
      h.frame(shell);
      h.scroll(-100000);
      for (int i = 0; i < 30; ++i) h.frame(shell);
      if (!(t = row()) || t->rect.max.y > h.height()) return 1;
      end = " end";
    }
    std::printf("score %d %d%s\n", int(t->rect.center().x), int(t->rect.center().y), end);
    return 0;
  }
  client::history::HistoryItem room;
  room.id = "AB12";
  room.item_type = client::history::ItemType::RemoteRoom;
  room.name = "Bach";
  room.last_accessed = 1'700'000'000;
  s.history().config.items.push_back(room);
  auto find = [&](std::string_view text) -> const client::theme::RecordedShape* {
    for (const auto* t : h.texts(text))
      if (t->text == text) return t;
    return nullptr;
  };
  auto print = [&](const char* name, std::string_view text) {
    if (const auto* t = find(text)) std::printf("%s %d %d\n", name, int(t->rect.center().x), int(t->rect.center().y));
  };
  for (int i = 0; i < 30; ++i) h.frame(shell);  // past the cards' entrance
  print("sign_in", "Sign in");
  if (const auto* title = find("Bach (AB12)")) {
    ImVec2 trash{0, 0};
    for (const auto& sh : h.shapes())
      if (sh.kind == Kind::Segment || sh.kind == Kind::Polyline)
        for (ImVec2 p : sh.points)
          if (p.y > title->rect.min.y - 12 && p.y < title->rect.min.y + 40 && p.x > trash.x && p.x < h.width() - 10)
            trash = p;
    std::printf("trash %d %d\n", int(trash.x), int(trash.y));
  }
  s.account.sign_in_open = true;
  h.frame(shell);
  h.frame(shell);
  print("google", "Continue with Google");
  s.account.sign_in_open = false;
  s.home.room_delete_request = app::RoomDeleteRequest{"AB12", "Bach"};
  h.frame(shell);
  h.frame(shell);
  print("delete_room", "Delete room");
  return 0;
}
