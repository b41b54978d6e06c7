// Files and places for the comments and search run under Xvfb (text_e2e.sh).
//   text_fixture write DIR HISTORY   DIR/score.pdf (three pages, "Allegro" once on each, left, middle
//                                    and right), DIR/score.vemu (an Arabic comment, one with a link,
//                                    one without a time) and a user state naming the user "ana"
//   text_fixture layout DIR W H      the comments panel of DIR/score.vemu drawn by the real panel in
//                                    the headless harness at W × H: "panel X Y W H", "sort X Y",
//                                    "oldest X Y", "edit X Y" (the first card's Edit once sorted
//                                    oldest first), "cancel X Y" and "save X Y" (its edit's
//                                    buttons once open), then "glyphs N" or "missing U+XXXX TEXT" for
//                                    every code point of a shaped card text without an atlas glyph
//   text_fixture comments FILE       one line per comment of the annotation file: "ID<TAB>TEXT"
//   text_fixture marks DIR HISTORY   DIR/score.pdf (two blank 612 x 792 pages) and DIR/score.vemu
//                                    with two red text marks on page 1: "rit. molto e diminuendo"
//                                    at (0.84, 0.05), "a tempo" and "cresc." on two stored rows at
//                                    (0.1, 0.3); the user state as for write
//   text_fixture texts FILE          one line per text mark: "ID<TAB>X<TAB>Y<TAB>TEXT", a line
//                                    break in the text written as \n
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "client/bidi/shaping.h"
#include "client/bidi/utf8.h"
#include "client/history/history_manager.h"
#include "client/markdown/markdown.h"
#include "client/sidecar/sidecar_file.h"
#include "client/theme/style.h"
#include "client/ui/app_shell.h"
#include "client/ui/comments/comments_panel.h"
#include "tests/harness/frame_harness.h"
#include "tests/pdf/fixtures.h"

namespace {

namespace app = client::app;
using shared::model::CommentData;

int write_user(const std::string& history) {
  auto h = client::history::HistoryManager::at(history);
  h.config.username = "ana";
  h.save();
  h.flush();
  return 0;
}

int write(const std::string& dir, const std::string& history) {
  std::vector<fixtures::FixturePage> pages(3);
  const float xs[] = {72, 280, 480};
  for (int i = 0; i < 3; ++i) pages[size_t(i)].text = {{xs[i], 400, 14, "Allegro"}};
  fixtures::write_file(dir + "/score.pdf", fixtures::make_pdf(pages));

  client::sidecar::SidecarState s;
  auto add = [&](const char* id, const char* author, float y, const char* text, std::optional<uint64_t> ts) {
    s.comments[id] = CommentData{id, author, 0, {0.95f, y}, text, {40, 90, 200, 255}, ts};
  };
  add("c-arabic", "ana", 0.2f, "\u0644\u0627 \u062A\u0633\u0631\u0639 \u0647\u0646\u0627", 1700004600000ULL);
  add("c-link", "bo", 0.4f, "See [the score](https://example.org/score)", 1700008200000ULL);
  add("c-untimed", "ana", 0.6f, "Play softer", std::nullopt);
  if (auto st = client::sidecar::write_sidecar_file(dir + "/score.vemu", s); !st) {
    std::cerr << st.error() << "\n";
    return 1;
  }
  return write_user(history);
}

int write_marks(const std::string& dir, const std::string& history) {
  fixtures::write_file(dir + "/score.pdf", fixtures::pages_pdf(2));
  client::sidecar::SidecarState s;
  auto add = [&](const char* id, float x, float y, const char* text) {
    s.texts[id] = shared::model::TextData{id, "bo", 0, {x, y}, text, {255, 0, 0, 255}, 16};
  };
  add("t-rit", 0.84f, 0.05f, "rit. molto e diminuendo");
  add("t-rows", 0.1f, 0.3f, "a tempo\ncresc.");
  if (auto st = client::sidecar::write_sidecar_file(dir + "/score.vemu", s); !st) {
    std::cerr << st.error() << "\n";
    return 1;
  }
  return write_user(history);
}

const ImVec2* centre_of(const harness::FrameHarness& h, std::string_view label, ImVec2& out, bool topmost = true) {
  const client::theme::RecordedShape* best = nullptr;
  for (auto* t : h.texts(label)) {
    if (t->text != label) continue;
    if (!best || (topmost && t->rect.min.y < best->rect.min.y)) best = t;
  }
  if (!best) return nullptr;
  out = best->rect.center();
  return &out;
}

// Every code point of the card texts as the panel paints them (shaped) has its own glyph in the
// panel's font: no fallback "?" is drawn.
int check_glyphs(const client::sidecar::SidecarState& s) {
  ImFont* font = client::theme::font(platform::gui::Family::Proportional, 13);
  size_t checked = 0;
  int missing = 0;
  auto check = [&](std::string_view text) {
    auto shaped = client::bidi::bidi_reshape(text);
    const std::string_view v = shaped ? std::string_view(*shaped) : text;
    for (size_t i = 0; i < v.size();) {
      const char32_t c = client::bidi::next_code_point(v, i);
      ++checked;
      if (c == U' ' || c == U'\n') continue;
      if (c > 0xFFFF || !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
        std::printf("missing U+%04X %s\n", unsigned(c), std::string(text).c_str());
        ++missing;
      }
    }
  };
  for (const auto& [id, c] : s.comments) {
    check(c.author);
    for (const auto& b : client::markdown::parse(c.text))
      for (const auto& span : b.spans) check(span.text);
  }
  if (!missing) std::printf("glyphs %zu\n", checked);
  return missing;
}

int layout(const std::string& dir, float w, float ht) {
  auto f = client::sidecar::read_sidecar_file(dir + "/score.vemu");
  if (!f) {
    std::cerr << "unreadable annotation file\n";
    return 1;
  }
  harness::FrameHarness h{w, ht};
  auto session = app::AppSession::fresh();
  session.clock = h.clock_ptr();
  session.remove_folder = true;
  session.user_name = "ana";
  auto a = app::PdfViewerApp::with_session(std::move(session));
  a->document.headless = true;
  a->mode.value = app::AppMode::LocalDocument{};
  a->sidecar().comments = f->state.comments;
  client::ui::attach_gui_services(a->services(), h.ctx());
  client::ui::GuiPageSink sink(*a, h.textures());
  a->status.comments.show_comments_panel = true;
  ImVec2 panel_min{0, 0}, panel_max{0, 0};
  auto draw = [&] {
    client::ui::FrameEnv env{h.ctx(), sink};
    client::ui::render_comments_panel(*a, env);
    if (ImGuiWindow* win = ImGui::FindWindowByName("Comments Panel")) {
      panel_min = win->Pos;
      panel_max = ImVec2(win->Pos.x + win->Size.x, win->Pos.y + win->Size.y);
    }
  };
  h.frames(3, draw);
  std::printf("panel %d %d %d %d\n", int(panel_min.x), int(panel_min.y), int(panel_max.x - panel_min.x),
              int(panel_max.y - panel_min.y));
  ImVec2 p;
  if (!centre_of(h, "Sort:", p)) return 1;
  std::printf("sort %d %d\n", int(p.x), int(p.y));
  h.click(p.x, p.y);
  h.frames(4, draw);
  if (!centre_of(h, "Oldest", p, false)) return 1;
  // The row's label; the list's own "Oldest" label is the one in the popup (the button shows Newest).
  std::printf("oldest %d %d\n", int(p.x), int(p.y));
  h.click(p.x, p.y);
  h.frames(4, draw);
  if (a->status.comments.comment_sort_mode != app::CommentSortMode::Oldest) return 1;
  if (!centre_of(h, "Edit", p)) return 1;
  std::printf("edit %d %d\n", int(p.x), int(p.y));
  h.click(p.x, p.y);
  h.frames(4, draw);
  ImVec2 cancel, save;
  if (!centre_of(h, "Cancel", cancel) || !centre_of(h, "Save", save)) return 1;
  std::printf("cancel %d %d\nsave %d %d\n", int(cancel.x), int(cancel.y), int(save.x), int(save.y));
  return check_glyphs(f->state) ? 1 : 0;
}

int comments(const std::string& file) {
  auto f = client::sidecar::read_sidecar_file(file);
  if (!f) {
    std::cerr << "unreadable annotation file\n";
    return 1;
  }
  for (const auto& [id, c] : f->state.comments) std::cout << id << '\t' << c.text << '\n';
  return 0;
}

int texts(const std::string& file) {
  auto f = client::sidecar::read_sidecar_file(file);
  if (!f) {
    std::cerr << "unreadable annotation file\n";
    return 1;
  }
  for (const auto& [id, t] : f->state.texts) {
    std::string text;
    for (char c : t.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("%s\t%.6f\t%.6f\t%s\n", id.c_str(), t.pos.x, t.pos.y, text.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "write" && argc == 4) return write(argv[2], argv[3]);
  if (verb == "layout" && argc == 5) return layout(argv[2], float(std::atof(argv[3])), float(std::atof(argv[4])));
  if (verb == "comments" && argc == 3) return comments(argv[2]);
  if (verb == "marks" && argc == 4) return write_marks(argv[2], argv[3]);
  if (verb == "texts" && argc == 3) return texts(argv[2]);
  std::cerr << "usage: text_fixture write DIR HISTORY | layout DIR W H | comments FILE | marks DIR HISTORY | texts FILE\n";
  return 2;
}
