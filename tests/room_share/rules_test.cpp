// Invite names, the batch sentence, sent-invitation rows, the roster and the window's predicates.
#include <gtest/gtest.h>

#include "client/ui/room_share/rules.h"

namespace {

using namespace client::ui::room_share;
using V = std::vector<std::string>;

// Each row compares the whole vector, so order and dropped repeats count too: in the first, "Ana"
// is lower-cased to "ana", which makes the last word a repeat and leaves three names.
TEST(RoomShareRules, InviteNamesSplitOnWhiteSpaceCodePoints) {
  struct Case {
    std::string text;
    V want;
  } cases[] = {
      {"Ana, @bea; cy  ana", {"ana", "bea", "cy"}},
      {"a\u3000b", {"a", "b"}},          // ideographic space
      {"a\u00A0b", {"a", "b"}},          // no-break space
      {"a\u0085b", {"a", "b"}},          // next line
      {"a\u2009b\u202Fc", {"a", "b", "c"}},
      {"mary-jane", {"mary-jane"}},      // a hyphen does not split
      {"@@ana @ @@ b@x", {"ana", "b@x"}},  // leading at signs go, a later one stays
      {"\tÉLan\n", {"Élan"}},            // only ASCII is lower-cased
      {"", {}},
      {" ,; ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_invite_input(c.text), c.want) << c.text;
}

// Typed names come first, then the ticked ones under the same clean-up: "@Dan" becomes "dan", the
// ticked "bea" repeats the typed "Bea", and the blank entry adds nothing. Read-only names come
// from their own field, where "eve eve" gives one entry.
TEST(RoomShareRules, PendingInviteesAddTickedCollaboratorsOnce) {
  RoomShareState st;
  st.editors_input = "Bea, cy";
  st.chosen_collaborators = {"@Dan", "bea", "  "};
  st.read_only_input = "eve eve";
  EXPECT_EQ(pending_invitees(st), (V{"bea", "cy", "dan"}));
  EXPECT_EQ(pending_read_only_invitees(st), V{"eve"});
}

TEST(RoomShareRules, InviteSummaryAndSentRows) {
  using F = std::vector<std::pair<std::string, std::string>>;
  // The failure's reason is quoted only when one name failed and nobody was invited; with two
  // failures, or with a success beside them, the sentence lists bare names.
  struct Case {
    uint64_t invited;
    F failures;
    std::string want;
  } cases[] = {{1, {}, "Invited 1 person."},
               {3, {}, "Invited 3 people."},
               {1, {{"bo", "x"}, {"cy", "y"}}, "Invited 1 person, but not bo, cy."},
               {0, {}, "Nobody to invite."},
               {0, {{"bo", "No such user."}}, "bo: No such user."},
               {0, {{"bo", "x"}, {"cy", "y"}}, "Could not invite bo, cy."}};
  for (const auto& c : cases) EXPECT_EQ(invite_summary(c.invited, c.failures), c.want);

  using client::api::SentInvite;
  EXPECT_EQ(summary(SentInvite{1, "bo", "accepted"}), "bo joined");
  EXPECT_EQ(summary(SentInvite{1, "bo", "declined"}), "bo declined");
  EXPECT_EQ(summary(SentInvite{1, "bo", "pending"}), "bo \u2014 invited");
  EXPECT_EQ(summary(SentInvite{1, "bo", "expired"}), "bo \u2014 invited");
  EXPECT_TRUE(is_revocable(SentInvite{1, "bo", "pending"}));
  // The status is matched with its case, so "Pending" is not revocable.
  EXPECT_FALSE(is_revocable(SentInvite{1, "bo", "Pending"}));
  EXPECT_FALSE(is_revocable(SentInvite{1, "bo", "accepted"}));
}

// In the first roster "ANA", "ana" and "Anna B" all stand for the local user, whose second name is
// the last argument, so seven entries shrink to three.
TEST(RoomShareRules, RosterAndPredicates) {
  // The local user once, under its local name; others trimmed, blanks and case repeats dropped.
  EXPECT_EQ(live_roster({"ANA", " bea ", "ana", "", "Bea", "Anna B", "cy"}, "ana", std::string("Anna B")),
            (V{"ana", "bea", "cy"}));
  // A blank local name: the local user is not shown at all.
  EXPECT_EQ(live_roster({"ANA", "bo"}, "  ", std::string("ana")), (V{"bo"}));

  RoomShareState st;
  // U+3000 has to count as blank here, so trimming ASCII spaces alone would let this name through.
  st.room_name = " \u3000 ";
  EXPECT_FALSE(can_complete_share(st));
  st.room_name = " Trio ";
  EXPECT_TRUE(can_complete_share(st));
  // The code needs a value and both flags; each refusal below takes away one of the three.
  EXPECT_TRUE(can_show_room_code(std::string("AB12"), true, true));
  EXPECT_FALSE(can_show_room_code(std::string("AB12"), false, true));
  EXPECT_FALSE(can_show_room_code(std::string("AB12"), true, false));
  EXPECT_FALSE(can_show_room_code(std::nullopt, true, true));
  EXPECT_TRUE(can_request_present(std::nullopt, "ana"));
  EXPECT_TRUE(can_request_present(std::string("Ana"), "ana"));  // byte for byte
  EXPECT_FALSE(can_request_present(std::string("ana"), "ana"));
  EXPECT_TRUE(offers_set_presenter(true, false, false));
  EXPECT_FALSE(offers_set_presenter(true, true, false));
  EXPECT_FALSE(offers_set_presenter(true, false, true));
  EXPECT_FALSE(offers_set_presenter(false, false, false));

  EXPECT_EQ(default_room_name("/scores/ \u00A0Etude 3 .pdf"), "Etude 3");
  // A name that starts with its only dot has no extension to strip, so it stays whole.
  EXPECT_EQ(default_room_name("/scores/.pdf"), ".pdf");
  EXPECT_EQ(default_room_name(""), "Shared document");
  // A byte that is not valid UTF-8 becomes the replacement character.
  EXPECT_EQ(default_room_name("/x/\xFF.pdf"), "\uFFFD");
}

}  // namespace
