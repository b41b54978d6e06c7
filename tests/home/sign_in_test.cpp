// The sign-in modal on the frame harness: the screen for each state and switch, each button's
// choice, the code fields, the password sentences, the countdown, Escape; the invitation cards.
#include "client/ui/sign_in.h"

#include "tests/page_dialogs/rig.h"

namespace {

using namespace dialogs_test;
using client::auth::AuthState;
using client::auth::EmailFormState;
using client::auth::Providers;
using client::auth::SignInChoice;
namespace onboarding = client::ui::onboarding;

// Draws the modal in each frame from fields the test owns and collects what it returns. Nothing
// acts on the choices, so the state changes only when a test sets it. The form goes both ways: the
// modal writes to it as well.
struct SignInRig : Rig {
  AuthState state;
  EmailFormState form;
  Providers providers;
  std::vector<SignInChoice> choices;
  // The body is set before the first frame needs it; the second frame uses the size the first one
  // measured.
  SignInRig() {
    body = [this] {
      if (auto c = onboarding::render_sign_in(env, state, form, providers)) choices.push_back(*c);
    };
    frame();
    frame();
  }
  // The window re-centres as its height changes: a frame to settle before looking.
  void press(std::string_view label) {
    frame();
    frame();
    const auto* t = text(label);
    ASSERT_TRUE(t) << label;
    click(t->rect.center());
  }
  // Null both when there is no choice and when the latest is of another kind. A choice stays the
  // latest until a new one comes, so a check that nothing was sent has to clear choices or compare
  // its size. The pointer holds until the next choice is added.
  template <class V>
  const V* last() const {
    return choices.empty() ? nullptr : std::get_if<V>(&choices.back().value);
  }
  // Types into the 44-high field `gap` points below the text `above`.
  void type_into(std::string_view above, float gap, std::string_view typed) {
    frame();
    frame();
    const auto* t = text(above);
    ASSERT_TRUE(t) << above;
    click(ImVec2(t->rect.min.x + 100, t->rect.max.y + gap + 22));
    h.type(typed);
    frame();
    frame();
  }
};

TEST(SignInModal, TheScreenForEachStateAndSwitch) {
  struct Case {
    AuthState state;
    // The state outranks the switches, and sign_up outranks forgot: signed out with both set shows
    // the sign-up form, and the reset screen ignores both. SigningIn and AwaitingVerification keep
    // the form's title and change what stands below it.
    bool sign_up, forgot;
    const char* title;
    const char* marker;
  } cases[] = {
      {{AuthState::SignedOut{}}, false, false, "Sign in to collaborate", "Don't have an account? Sign Up"},
      {{AuthState::SignedOut{}}, true, true, "Create an account", "Already have an account? Log In"},
      {{AuthState::Failed{"Nope."}}, false, true, "Forgot your password?", "Send Recovery Code"},
      {{AuthState::SigningIn{}}, true, false, "Create an account", "Waiting for your browser\u2026"},
      {{AuthState::AwaitingVerification{"a@x", 60}}, false, false, "Sign in to collaborate", "Check your email"},
      {{AuthState::AwaitingResetCode{"a@x", std::nullopt, 0, false}}, true, true, "Reset Your Password",
       "Enter the 6-digit code sent to a@x and your new password."},
  };
  for (const auto& c : cases) {
    SignInRig r;
    r.state = c.state;
    r.form.sign_up = c.sign_up;
    r.form.forgot = c.forgot;
    r.frame();
    EXPECT_TRUE(r.text(c.title)) << c.title << " / " << c.marker;
    EXPECT_TRUE(r.text(c.marker)) << c.marker;
    EXPECT_TRUE(r.text("Local editing stays free forever. Sign in only to share a document or join someone else's room."));
    EXPECT_EQ(r.text(c.title)->size, 22);
  }
  // The reset screen leaves the forgot switch; a failure shows in red on the form.
  SignInRig r;
  r.form.forgot = true;
  r.state.value = AuthState::AwaitingResetCode{"a@x", std::string("That code is not right."), 0, false};
  r.frame();
  // Were it still set, a later failure would bring up the forgot screen, as the Failed case of the
  // table shows.
  EXPECT_FALSE(r.form.forgot);
  EXPECT_EQ(r.text("That code is not right.")->color, client::theme::rgb(0xD66A54));
  r.state.value = AuthState::Failed{"Invalid credentials. %s ##x"};
  r.frame();
  ASSERT_TRUE(r.text("Invalid credentials. %s ##x"));  // plain text, never a format or an id
}

// A long text from the service (a proxy's HTML error page, say) scrolls in a box at most 240
// high: the modal stays on the screen and Cancel stays reachable, on the form and in the reset step.
TEST(SignInModal, ALongServerTextScrollsInsteadOfGrowingTheModal) {
  std::string page;
  while (page.size() < 20'000) page += "<html><body><h1>502 Bad Gateway</h1><p>upstream went away</p> ";
  struct Case {
    AuthState state;
    const char* way_out;
  } cases[] = {
      {{AuthState::Failed{page}}, "Cancel"},
      {{AuthState::AwaitingResetCode{"a@x", page, 0, false}}, "< Back to Log In"},
  };
  for (const auto& c : cases) {
    SignInRig r;
    r.state = c.state;
    // The height follows what earlier frames measured, so it gets four frames to come to rest.
    for (int i = 0; i < 4; ++i) r.frame();
    const ImGuiWindow* w = r.window("sign_in");
    ASSERT_TRUE(w);
    EXPECT_LE(w->Size.y, 800) << c.way_out;
    EXPECT_GE(w->Pos.y, 0) << c.way_out;
    // The height and the top alone would still let the lower part run off the screen, so the way
    // out is checked by its own position.
    const auto* out = r.text(c.way_out);
    ASSERT_TRUE(out) << c.way_out;
    EXPECT_LT(out->rect.max.y, 800) << c.way_out;
    // The text is found whole although the box shows only part of it: it is drawn in full and
    // clipped.
    const auto* shown = r.text(page);
    ASSERT_TRUE(shown) << c.way_out;
    EXPECT_EQ(shown->color, client::theme::rgb(0xD66A54));
  }
  // A short one stays a plain line.
  SignInRig r;
  r.state = AuthState{AuthState::Failed{"Wrong e-mail address or password."}};
  for (int i = 0; i < 4; ++i) r.frame();
  EXPECT_TRUE(r.text("Wrong e-mail address or password."));
}

TEST(SignInModal, ButtonsAndTheirChoices) {
  SignInRig r;
  r.press("Log In");
  ASSERT_TRUE(r.last<SignInChoice::EmailSignIn>());  // nothing typed, no check here
  EXPECT_EQ(r.last<SignInChoice::EmailSignIn>()->email, "");
  r.press("Continue with Google");
  EXPECT_TRUE(r.last<SignInChoice::Google>());
  EXPECT_FALSE(r.text("Sign in with Apple"));
  // With the first flag alone the e-mail form stays and Google goes; the default set before it
  // offered Google but not Apple.
  r.providers = {true, false, false};
  r.frame();
  EXPECT_FALSE(r.text("Continue with Google"));
  EXPECT_TRUE(r.text("Log In"));
  r.providers = {true, true, true};
  r.frame();
  r.press("Sign in with Apple");
  EXPECT_TRUE(r.last<SignInChoice::Apple>());

  // Filled so that its removal can be seen: the modal turns to the forgot screen by itself and
  // drops the password.
  r.form.password = "secret";
  r.press("Forgot password?");
  EXPECT_TRUE(r.last<SignInChoice::ForgotPassword>());
  EXPECT_TRUE(r.form.forgot);
  EXPECT_EQ(r.form.password, "");
  // An address of spaces sends nothing; a real one is trimmed and the secrets go.
  r.form.email = "   ";
  // The latest choice is still ForgotPassword, so only the count can show that nothing was sent.
  const size_t before = r.choices.size();
  r.press("Send Recovery Code");
  EXPECT_EQ(r.choices.size(), before);
  r.form.email = "  a@x ";
  r.form.code = "123";
  r.press("Send Recovery Code");
  ASSERT_TRUE(r.last<SignInChoice::SendResetCode>());
  EXPECT_EQ(r.last<SignInChoice::SendResetCode>()->email, "a@x");
  EXPECT_EQ(r.form.code, "");
  r.press("< Back to Log In");
  EXPECT_TRUE(r.last<SignInChoice::BackToLogIn>());

  r.state.value = AuthState::SigningIn{};
  r.frame();
  r.press("Open the link again");
  EXPECT_TRUE(r.last<SignInChoice::ReopenBrowser>());
  r.press("Cancel");
  EXPECT_TRUE(r.last<SignInChoice::Close>());
  // Escape closes whatever screen shows.
  r.choices.clear();
  r.state.value = AuthState::AwaitingVerification{"a@x", 5};
  r.frame();
  r.key(platform::gui::Key::Escape);
  ASSERT_FALSE(r.choices.empty());
  EXPECT_TRUE(r.last<SignInChoice::Close>());
}

TEST(SignInModal, CodeFieldsPasswordSentencesAndCountdown) {
  SignInRig r;
  r.state.value = AuthState::AwaitingVerification{"a@x", 60};
  r.frame();
  // The seconds come from the state, and the button replaces this line once they are 0, as set
  // further down.
  EXPECT_TRUE(r.text("You can send it again in 60s"));
  EXPECT_FALSE(r.text("Send it again"));
  // The hyphen and the space go, letters are raised and six characters stay: AB123456 becomes
  // AB1234.
  r.type_into("We sent a six-digit code to a@x. Enter it here, or open the link in the message.", 16, "ab-12 3456");
  EXPECT_EQ(r.form.code, "AB1234");
  r.press("Verify");
  EXPECT_FALSE(r.last<SignInChoice::VerifyEmail>());  // letters: not a code
  // The filter also works on a value that was not typed: this one is set from outside and reads
  // 123456 a frame later.
  r.form.code = "12-34 56";
  r.frame();
  EXPECT_EQ(r.form.code, "123456");
  r.press("Verify");
  ASSERT_TRUE(r.last<SignInChoice::VerifyEmail>());
  EXPECT_EQ(r.last<SignInChoice::VerifyEmail>()->code, "123456");
  std::get<AuthState::AwaitingVerification>(r.state.value).resend_in_secs = 0;
  r.frame();
  r.press("Send it again");
  ASSERT_TRUE(r.last<SignInChoice::ResendVerification>());

  // Sign-up: 7 characters show the sentence and Sign Up does nothing; no confirmation, no sentence.
  r.state.value = AuthState::SignedOut{};
  r.form = {};
  r.form.sign_up = true;
  // Seven characters, one under the minimum. The sentence waits until the second field is filled,
  // so it does not show while the first is still being typed.
  r.form.password = "1234567";
  r.frame();
  EXPECT_FALSE(r.text("Password must be at least 8 characters."));
  r.form.confirm_password = "1234567";
  r.frame();
  EXPECT_TRUE(r.text("Password must be at least 8 characters."));
  // The resend is still in the list; once cleared, an empty list proves that the button held back.
  r.choices.clear();
  r.press("Sign Up");
  EXPECT_TRUE(r.choices.empty());
  r.form.password = r.form.confirm_password = "12345678";
  r.form.email = "a@x";
  r.form.username = "anna";
  r.frame();
  EXPECT_FALSE(r.text("Password must be at least 8 characters."));
  r.press("Sign Up");
  ASSERT_TRUE(r.last<SignInChoice::EmailSignUp>());
  EXPECT_EQ(r.last<SignInChoice::EmailSignUp>()->username, "anna");

  // The reset screen: a mismatch, the spinner while submitting.
  r.state.value = AuthState::AwaitingResetCode{"a@x", std::nullopt, 12, false};
  r.form.code = "123456";
  r.form.password = "12345678";
  // Both have eight characters and differ in the last, so the length rule is met and only the
  // mismatch remains.
  r.form.confirm_password = "12345679";
  r.frame();
  EXPECT_TRUE(r.text("Passwords do not match."));
  EXPECT_TRUE(r.text("Resend code in 12s"));
  r.choices.clear();
  r.press("Reset Password");
  EXPECT_TRUE(r.choices.empty());
  r.form.confirm_password = "12345678";
  r.frame();
  r.press("Reset Password");
  ASSERT_TRUE(r.last<SignInChoice::ResetPassword>());
  // The button's label is gone while the request runs, so a second press has nothing to hit.
  std::get<AuthState::AwaitingResetCode>(r.state.value).submitting = true;
  r.frame();
  EXPECT_FALSE(r.text("Reset Password"));
}

TEST(InvitationCards, TextsAndChoices) {
  Rig r;
  // Without a room name the card says "a room"; a name is trimmed. The second inviter holds a
  // format mark and an ImGui id mark, which must appear as they are.
  std::vector<client::auth::PendingInvitation> list{{3, "R3", std::nullopt, "ben"}, {9, "R9", "  Duo ", "%s ##cy"}};
  std::optional<std::pair<onboarding::InvitationChoice, int64_t>> got;
  r.body = [&] {
    // render_invitations draws into the current window, so the test opens one at a fixed place.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 400));
    ImGui::Begin("cards");
    if (auto c = onboarding::render_invitations(list)) got = c;
    ImGui::End();
  };
  r.frame();
  r.frame();
  ASSERT_TRUE(r.text("ben invited you to a room"));
  ASSERT_TRUE(r.text("%s ##cy invited you to Duo"));
  const auto joins = r.h.texts("Join");
  ASSERT_EQ(joins.size(), 2u);
  r.click(joins[1]->rect.center());
  ASSERT_TRUE(got);
  // The answer carries the invitation's own id, 9, and not its position in the list or its room
  // code.
  EXPECT_EQ(*got, std::pair(onboarding::InvitationChoice::Join, int64_t(9)));
  r.click(r.h.texts("Dismiss")[0]->rect.center());
  EXPECT_EQ(*got, std::pair(onboarding::InvitationChoice::Dismiss, int64_t(3)));
  // The body holds the list by reference, so the next frame draws the emptied one.
  list.clear();
  got.reset();
  r.frame();
  EXPECT_FALSE(r.text("Join"));
}

}  // namespace
