/*
 * Follows a change of sign-in address through the HTTP API, taking the links from the mails in the
 * outbox. A profile update with the current password only leaves a change pending; posting the
 * token mailed to the new address is what moves the account. Around that path the tests check what
 * ends or blocks a pending change: a newer request, a new password, or someone else registering
 * the address first. They also check its effect on invitations and on the verified flag. Accounts
 * and addresses are made afresh for each test, since the server is shared.
 */
#include <regex>

#include "organisation_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::org;

namespace {
// The page is pasted into the pattern as a regular expression, so callers escape the question mark
// themselves. The token ends at the first character outside letters, digits, underscore and
// hyphen, such as a line break. Without a match the result is empty.
std::string linkToken(const std::string& mail, const char* page) {
  std::smatch m;
  std::regex re(std::string(page) + "([A-Za-z0-9_-]+)");
  return std::regex_search(mail, m, re) ? m[1].str() : "";
}

// The newest change link mailed to the address: an account's own confirmation mail may have come later.
std::string confirmTokenFor(const std::string& email) {
  auto mails = outboxMailsTo(server(), email);
  // Goes from the last mail backwards and passes over those without a change link, so an
  // invitation or a sign-up confirmation to the same address does not get in the way.
  for (auto it = mails.rbegin(); it != mails.rend(); ++it)
    if (auto token = linkToken(*it, "/confirm-email\\?token="); !token.empty()) return token;
  return "";
}

bool verifiedOf(const Account& a) {
  return obj(client().get("/api/auth/me", bearer(a.token))).at("user").at("emailVerified").as_bool();
}

// With nullopt the currentPassword key is left out of the body, while an empty string is sent as
// such; the refusal cases need both.
HttpResult changeEmail(const Account& a, const std::string& email, std::optional<std::string> password) {
  boost::json::object body{{"email", email}};
  if (password) body["currentPassword"] = *password;
  return client().send("PUT", "/api/auth/me", body, bearer(a.token));
}

// Sends no session: the token alone has to identify the change.
HttpResult confirm(const std::string& token) {
  return client().send("POST", "/api/auth/confirm-email", boost::json::object{{"token", token}});
}

// Asks the server, because the email in Account stays the one from registration even after the
// address has moved.
std::string emailOf(const Account& a) { return str(obj(client().get("/api/auth/me", bearer(a.token))).at("user"), "email"); }

int signIn(const std::string& email, const std::string& password) {
  return client().send("POST", "/api/auth/login", boost::json::object{{"email", email}, {"password", password}}).status;
}
}  // namespace

TEST(EmailChange, AskForTheCurrentPassword) {
  auto a = registerAccount();
  std::string wanted = uniqueEmail("wanted");
  struct Case {
    const char* what;
    std::optional<std::string> password;
    int status;
  } cases[] = {
      {"no password", std::nullopt, 400},
      {"empty password", "", 400},
      {"wrong password", "not my password", 403},
  };
  // The three attempts share one account and one wanted address, so the two checks after the loop
  // cover them all: no refusal may move the address or send mail to it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = changeEmail(a, wanted, c.password);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(emailOf(a), a.email);
  EXPECT_TRUE(outboxMailTo(wanted).empty());

  // Neither a name nor another spelling of the same address needs the password.
  std::string shouted = a.email;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (auto& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto r = client().send("PUT", "/api/auth/me", boost::json::object{{"name", "Renamed"}, {"email", shouted}},
                         bearer(a.token));
  ASSERT_EQ(r.status, 200) << r.body;
  // The new spelling is stored at once and exactly as typed, with no pending change.
  EXPECT_EQ(str(obj(r).at("user"), "email"), shouted);
  EXPECT_FALSE(obj(r).contains("pendingEmail"));
}

TEST(EmailChange, TakesEffectOnlyOnceTheNewAddressConfirms) {
  auto a = registerAccount("Mover");
  std::string wanted = uniqueEmail("new-home");
  auto r = client().send("PUT", "/api/auth/me",
                         boost::json::object{{"name", "Moved Mover"}, {"email", wanted}, {"currentPassword", a.password}},
                         bearer(a.token));
  ASSERT_EQ(r.status, 200) << r.body;
  auto answer = obj(r);
  EXPECT_EQ(str(answer.at("user"), "email"), a.email);
  EXPECT_EQ(str(answer.at("user"), "name"), "Moved Mover");  // the name does not wait
  EXPECT_EQ(str(answer, "pendingEmail"), wanted);

  // The old address is told, the new one gets the link, nothing moves yet.
  EXPECT_NE(outboxMailTo(a.email).find(wanted), std::string::npos);
  auto token = confirmTokenFor(wanted);
  // An empty result from confirmTokenFor fails here too, and the mail is printed to show why.
  ASSERT_GE(token.size(), 40u) << outboxMailTo(wanted);
  EXPECT_EQ(emailOf(a), a.email);
  EXPECT_EQ(signIn(wanted, a.password), 401);
  withDb([&](orvella::store::Connection& c) {
    // Stored only as its hash.
    EXPECT_TRUE(c.queryOne("SELECT 1 FROM email_changes WHERE token_hash = ?", {orvella::crypto::sha256Hex(token)}));
    // Looking up the raw token must find no row, so the table's contents alone do not yield a
    // working link.
    EXPECT_FALSE(c.queryOne("SELECT 1 FROM email_changes WHERE token_hash = ?", {token}));
  });

  auto ok = confirm(token);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(str(obj(ok), "email"), wanted);
  EXPECT_EQ(emailOf(a), wanted);
  EXPECT_EQ(client().get("/api/auth/me", bearer(a.token)).status, 200);  // the session lives on
  EXPECT_EQ(signIn(wanted, a.password), 200);
  // a.email still holds the old address, which must stop working for sign-in as soon as the new
  // one starts.
  EXPECT_EQ(signIn(a.email, a.password), 401);

  // A token works once. The second use gets the same 400 as an empty or an invented one.
  auto again = confirm(token);
  EXPECT_EQ(again.status, 400);
  EXPECT_FALSE(again.message().empty());
  EXPECT_EQ(confirm("").status, 400);
  EXPECT_EQ(confirm("made-up").status, 400);
}

TEST(EmailChange, OnlyTheNewestRequestCounts) {
  auto a = registerAccount();
  std::string first = uniqueEmail("first"), second = uniqueEmail("second");
  ASSERT_EQ(changeEmail(a, first, a.password).status, 200);
  auto firstToken = confirmTokenFor(first);
  ASSERT_EQ(changeEmail(a, second, a.password).status, 200);
  // The first token was never used; the second request alone makes it worthless, although the two
  // went to different addresses.
  EXPECT_EQ(confirm(firstToken).status, 400);
  ASSERT_EQ(confirm(confirmTokenFor(second)).status, 200);
  EXPECT_EQ(emailOf(a), second);
}

TEST(EmailChange, PasswordChangeOrResetCancelsAPendingChange) {
  // Each way of replacing the password gets its own account, because either one ends the pending
  // change.
  for (bool viaReset : {false, true}) {
    SCOPED_TRACE(viaReset ? "reset" : "password change");
    auto a = registerAccount();
    std::string wanted = uniqueEmail("pending");
    ASSERT_EQ(changeEmail(a, wanted, a.password).status, 200);
    auto token = confirmTokenFor(wanted);
    if (viaReset) {
      ASSERT_EQ(client().send("POST", "/api/auth/forgot-password", boost::json::object{{"email", a.email}}).status, 200);
      // Naming the reset page in the pattern means that a mail with some other link gives an empty
      // token, not a wrong one.
      auto resetToken = linkToken(outboxMailTo(a.email), "/reset-password\\?token=");
      ASSERT_EQ(client().send("POST", "/api/auth/reset-password",
                              boost::json::object{{"token", resetToken}, {"password", "mine again 1"}}).status,
                200);
    } else {
      ASSERT_EQ(client().send("PUT", "/api/auth/password",
                              boost::json::object{{"currentPassword", a.password}, {"newPassword", "mine again 1"}},
                              bearer(a.token)).status,
                200);
    }
    // Otherwise a change requested under the old password could still move the address after the
    // owner had replaced that password.
    EXPECT_EQ(confirm(token).status, 400);
    EXPECT_EQ(signIn(a.email, "mine again 1"), 200);
  }
}

TEST(EmailChange, ConfirmationRefusedWhenTheAddressWasTakenMeanwhile) {
  auto a = registerAccount();
  std::string wanted = uniqueEmail("contested");
  ASSERT_EQ(changeEmail(a, wanted, a.password).status, 200);
  auto token = confirmTokenFor(wanted);
  // A pending change reserves nothing: the address's owner can still sign up with it.
  ASSERT_EQ(client().send("POST", "/api/auth/register",
                          boost::json::object{{"email", wanted}, {"password", "owner pass 1"}, {"name", "Owner"}}).status,
            201);
  auto late = confirm(token);
  // The answer is 409 and not the 400 of a bad token: the change itself was still valid, but the
  // address now belongs to another account.
  EXPECT_EQ(late.status, 409) << late.body;
  EXPECT_FALSE(late.message().empty());
  EXPECT_EQ(emailOf(a), a.email);
  EXPECT_EQ(signIn(wanted, "owner pass 1"), 200);
}

TEST(EmailChange, AnUnconfirmedAddressCannotTakeAnInvitationMeantForIt) {
  auto owner = registerAccount("Olga Owner");
  auto ws = createWorkspace(owner);
  std::string invited = uniqueEmail("invited");
  ASSERT_EQ(client().send("POST", "/api/workspaces/" + ws + "/invitations",
                          boost::json::object{{"email", invited}, {"role", "admin"}}, bearer(owner.token)).status,
            201);
  // The squatter even holds the link (forwarded, seen over a shoulder): it is still not theirs to accept.
  auto inviteToken = linkToken(outboxMailTo(invited), "/invite/");
  ASSERT_FALSE(inviteToken.empty());
  auto squatter = registerAccount("Squatter");
  // This succeeds but leaves the change pending, so the squatter's account still carries its own
  // address when it tries to accept.
  ASSERT_EQ(changeEmail(squatter, invited, squatter.password).status, 200);
  auto taken = client().send("POST", "/api/invitations/accept", boost::json::object{{"token", inviteToken}},
                             bearer(squatter.token));
  EXPECT_EQ(taken.status, 403) << taken.body;

  // The invited person signs up from the link and accepts, as always.
  auto r = client().send("POST", "/api/auth/register",
                         boost::json::object{{"email", invited}, {"password", "invited pass 1"}, {"name", "Invited"}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto invitedToken = str(obj(r), "token");
  // Signing up does not confirm an address, so that is done before accepting. The Account is put
  // together by hand because this user did not come from registerAccount; its last field stays
  // empty.
  confirmAddress(Account{str(obj(r).at("user"), "id"), invited, "invited pass 1", invitedToken, ""});
  auto accepted = client().send("POST", "/api/invitations/accept", boost::json::object{{"token", inviteToken}},
                                bearer(invitedToken));
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(str(obj(accepted), "workspaceId"), ws);

  // The squatter's pending change can never land on the address now.
  EXPECT_EQ(confirm(confirmTokenFor(invited)).status, 409);
  EXPECT_NE(emailOf(squatter), invited);
}

// Following the change link proves the new mailbox, so the address counts as confirmed; a respelling of
// the same address keeps the flag, and links mailed to the old address confirm nothing any more.
TEST(EmailChange, TheConfirmedNewAddressCountsAsVerified) {
  auto a = registerAccount();
  // Taken before the change so that it can be tried once the address has moved.
  auto oldLink = confirmationTokenIn(outboxMailsTo(server(), a.email));
  ASSERT_FALSE(oldLink.empty());
  EXPECT_FALSE(verifiedOf(a));

  std::string wanted = uniqueEmail("proven");
  ASSERT_EQ(changeEmail(a, wanted, a.password).status, 200);
  EXPECT_FALSE(verifiedOf(a));  // a pending change proves nothing yet
  ASSERT_EQ(confirm(confirmTokenFor(wanted)).status, 200);
  EXPECT_TRUE(verifiedOf(a));
  EXPECT_EQ(client().send("POST", "/api/auth/verify-email", boost::json::object{{"token", oldLink}}).status, 400);

  std::string shouted = wanted;
  for (auto& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Passes without a password because only the case of the letters differs, and the verified flag
  // has to survive it.
  ASSERT_EQ(changeEmail(a, shouted, std::nullopt).status, 200);
  EXPECT_EQ(emailOf(a), shouted);
  EXPECT_TRUE(verifiedOf(a));
}
