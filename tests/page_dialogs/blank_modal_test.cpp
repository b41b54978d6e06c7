// The blank-pages dialog: its texts in both modes, the swatches, the count field (clamped and
// shown clamped from the next frame), the hex field (kept as typed) and every way of deciding.
#include "tests/page_dialogs/rig.h"

#include "client/actions/frame_driver.h"
#include "client/pdf_merge/insertion.h"
#include "client/theme/controls.h"
#include "client/theme/palette.h"
#include "client/ui/export/page_dialogs.h"

namespace {

using namespace dialogs_test;
namespace bm = client::ui::blank_modal;
namespace th = client::theme;
using platform::gui::Key;
using Kind = RecordedShape::Kind;

struct BlankRig : Rig {
  std::optional<bm::BlankModalState> state;
  std::vector<bm::BlankModalChoice> choices;
  explicit BlankRig(bm::BlankModalState s) : state(std::move(s)) {
    body = [this] {
      if (!state) return;
      if (auto c = bm::render(env, *state)) {
        choices.push_back(*c);
        state.reset();
      }
    };
    frame();
    frame();  // an auto-sized window shows its content from its second frame
  }
  // The swatch outline drawn on the swatch above `name`.
  const RecordedShape* swatch_edge(std::string_view name) const {
    const auto* label = text(name);
    if (!label) return nullptr;
    const RecordedShape* found = nullptr;
    for (const auto& s : h.shapes())
      if (s.kind == Kind::RectStroke && s.rect.width() == 68 && s.rect.height() == 34 &&
          std::abs(s.rect.center().x - label->rect.center().x) < 1)
        found = &s;
    return found;
  }
  // The count field sits right of the "-" button; the hex field right of "Custom".
  ImVec2 count_field() const {
    const auto* minus = text("-");
    return ImVec2(minus->rect.center().x + 22 + 60, minus->rect.center().y);
  }
  ImVec2 hex_field() const {
    const auto* custom = text("Custom");
    return ImVec2(custom->rect.max.x + 8 + 110, custom->rect.center().y);
  }
  const bm::BlankModalChoice::Confirm* confirmed() const {
    return choices.empty() ? nullptr : std::get_if<bm::BlankModalChoice::Confirm>(&choices.back().value);
  }
};

TEST(BlankModal, TextsAndSwatchesInBothModes) {
  BlankRig ins(bm::BlankModalState::insert(shared::pdf::kDefaultPaper));
  for (const char* t : {"Insert Blank Pages", "Insert 1 page", "Matches this score's pages", "#1A1613", "up to 100",
                        "Append to end", "Prepend to beginning"})
    EXPECT_TRUE(ins.text(t)) << t;
  EXPECT_TRUE(ins.text(th::tracked("WHERE")));
  EXPECT_FALSE(ins.text("Existing markups move down with their pages."));
  ASSERT_TRUE(ins.swatch_edge("Stage Dark"));
  EXPECT_EQ(ins.swatch_edge("Stage Dark")->width, 2);
  EXPECT_EQ(ins.swatch_edge("Stage Dark")->color, th::BRASS_LIGHT);
  EXPECT_EQ(ins.swatch_edge("Parchment")->width, 1);
  EXPECT_EQ(ins.text("Custom")->color, th::MUTED);

  BlankRig create(bm::BlankModalState::create({0x12, 0x34, 0x56}));
  for (const char* t : {"Create Blank Page", "Create", "Letter Portrait", "612 × 792 pt", "#123456"})
    EXPECT_TRUE(create.text(t)) << t;
  for (std::string t : {th::tracked("WHERE"), std::string("Append to end"), std::string("Matches this score's pages")})
    EXPECT_FALSE(create.text(t)) << t;
  EXPECT_EQ(create.text("Custom")->color, th::BRASS_LIGHT);
  for (const auto& e : bm::kPalette) EXPECT_EQ(create.swatch_edge(e.name)->width, 1) << e.name;
  // The preview page in the chosen colour, 96 high in Letter proportions.
  bool page = false;
  for (const auto& s : create.h.shapes())
    page |= s.kind == Kind::RectFill && s.fill == th::rgb(0x123456) && s.rect.height() == 96 &&
            std::abs(s.rect.width() - 96.0f * 612 / 792) < 0.01f;
  EXPECT_TRUE(page);

  // A swatch click selects it and rewrites the hex text.
  create.click(create.text("Parchment")->rect.center());
  create.frame();
  EXPECT_EQ(create.state->color, (shared::pdf::Rgb{0xF4, 0xEC, 0xD8}));
  EXPECT_FALSE(create.state->custom);
  EXPECT_EQ(create.state->hex_input, "#F4ECD8");
  EXPECT_EQ(create.swatch_edge("Parchment")->width, 2);
}

TEST(BlankModal, CountFieldShowsTheClampedCountFromTheNextFrame) {
  BlankRig r(bm::BlankModalState::insert(shared::pdf::kDefaultPaper));
  r.click(r.count_field());
  r.key(Key::End);
  r.h.type("250");
  r.frame();
  EXPECT_EQ(r.state->page_count, 100u);  // "1250"
  r.frame();
  EXPECT_EQ(r.active_field_text(), "100");
  EXPECT_TRUE(r.text("Insert 100 pages"));
  // Deleting the digits gives 1, shown as soon as the field is empty.
  for (int i = 0; i < 3; ++i) r.key(Key::Backspace);
  EXPECT_EQ(r.state->page_count, 1u);
  r.frame();
  EXPECT_EQ(r.active_field_text(), "1");
  // A minus sign in front reads as 1.
  r.key(Key::Home);
  r.h.type("-");
  r.frame();
  EXPECT_EQ(r.state->page_count, 1u);
  r.frame();
  EXPECT_EQ(r.active_field_text(), "1");
  // A plus sign in front is read: 17, shown as typed in the keystroke's frame, then as 17.
  r.key(Key::End);
  r.h.type("7");
  r.frame();
  r.key(Key::Home);
  r.h.type("+");
  r.frame();
  EXPECT_EQ(r.state->page_count, 17u);
  EXPECT_EQ(r.active_field_text(), "+17");
  r.frame();
  EXPECT_EQ(r.active_field_text(), "17");
  // The buttons: "+" up to 100, "-" down to 1, each disabled at its end.
  r.click(r.text("+")->rect.center());
  EXPECT_EQ(r.state->page_count, 18u);
  r.state->set_page_count(100);
  r.frame();
  r.click(r.text("+")->rect.center());
  EXPECT_EQ(r.state->page_count, 100u);
  r.state->set_page_count(1);
  r.frame();
  r.click(r.text("-")->rect.center());
  EXPECT_EQ(r.state->page_count, 1u);
}

TEST(BlankModal, HexFieldKeepsTheTextAsTyped) {
  BlankRig r(bm::BlankModalState::create({0x12, 0x34, 0x56}));
  r.click(r.hex_field());
  r.key(Key::End);
  r.key(Key::Backspace);
  r.key(Key::Backspace);
  // "#1234": refused, the colour and the preview line stay.
  ASSERT_TRUE(r.text(bm::kHexError));
  EXPECT_EQ(r.text(bm::kHexError)->color, th::rgb(0xD66A54));
  EXPECT_EQ(r.state->color, (shared::pdf::Rgb{0x12, 0x34, 0x56}));
  EXPECT_TRUE(r.text("#123456"));
  EXPECT_TRUE(r.state->custom);
  r.h.type("ab ");
  r.frame();
  EXPECT_EQ(r.state->color, (shared::pdf::Rgb{0x12, 0x34, 0xAB}));
  EXPECT_EQ(r.state->hex_input, "#1234ab ");
  r.frame();
  EXPECT_FALSE(r.text(bm::kHexError));
  EXPECT_TRUE(r.text("#1234AB"));
  EXPECT_EQ(r.active_field_text(), "#1234ab ");
}

TEST(BlankModal, EveryWayOfDeciding) {
  struct Case {
    const char* name;
    std::function<void(BlankRig&)> act;
    bool confirm;
  } cases[] = {
      {"escape", [](BlankRig& r) { r.key(Key::Escape); }, false},
      {"cancel", [](BlankRig& r) { r.click(r.text("Cancel")->rect.center()); }, false},
      {"close icon",
       [](BlankRig& r) {
         const auto* title = r.text("Insert Blank Pages");
         r.click(ImVec2(title->rect.min.x + 460 - 17, title->rect.center().y));
       },
       false},
      {"prepend then confirm",
       [](BlankRig& r) {
         r.click(r.text("Prepend to beginning")->rect.center());
         ASSERT_TRUE(r.text("Existing markups move down with their pages."));
         r.click(r.text("Insert 1 page")->rect.center());
       },
       true},
  };
  for (const auto& c : cases) {
    BlankRig r(bm::BlankModalState::insert({0xFA, 0xF6, 0xEE}));
    c.act(r);
    ASSERT_EQ(r.choices.size(), 1u) << c.name;
    EXPECT_FALSE(r.state) << c.name;
    if (c.confirm) {
      ASSERT_TRUE(r.confirmed());
      EXPECT_EQ(r.confirmed()->color, (shared::pdf::Rgb{0xFA, 0xF6, 0xEE}));
      EXPECT_EQ(r.confirmed()->placement, std::optional(bm::InsertPosition::Prepend));
      EXPECT_EQ(r.confirmed()->page_count, 1u);
    } else {
      EXPECT_TRUE(std::holds_alternative<bm::BlankModalChoice::Cancel>(r.choices[0].value)) << c.name;
    }
  }
}

// The application's caller: a cancelled dialog leaves the user state alone; the dialog blocks input.
TEST(BlankModal, TheApplicationsDialogClosesWithoutTouchingTheUserState) {
  Rig r;
  const auto before = r.a->history().config.last_blank_page_color;
  client::pdf_merge::open_create_blank_modal(*r.a);
  EXPECT_TRUE(app::input_blocked(*r.a));
  r.body = [&] { client::ui::render_frame_modals(*r.a, r.env); };
  r.frame();
  r.frame();
  EXPECT_TRUE(r.text("Create Blank Page"));
  r.key(Key::Escape);
  EXPECT_FALSE(r.a->insertion.blank_modal);
  EXPECT_FALSE(app::input_blocked(*r.a));
  EXPECT_EQ(r.a->history().config.last_blank_page_color, before);
}

}  // namespace
