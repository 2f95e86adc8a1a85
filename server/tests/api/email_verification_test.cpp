// An account's address counts as its own only once a link mailed to it was followed: at sign-up, on
// request, or by confirming an address change. Invitations need that proof (invitations_test.cpp).
#include <regex>

#include "api_fixture.hpp"
#include "store/database.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

using namespace orvella::test;

namespace {

// Follows an address from sign-up to proof over HTTP. Tokens are taken from the mails in the
// server's outbox, posted to the verify route, and the effect is read back as emailVerified from
// /api/auth/me. The helpers take an explicit client because the upgrade test runs its own server,
// while the short overloads use the shared one. States that no request can produce, such as an
// expired token or the earlier schema, are written straight to the server's database.
HttpResult verify(HttpClient& http, const std::string& token) {
  return http.send("POST", "/api/auth/verify-email", boost::json::object{{"token", token}});
}
HttpResult verify(const std::string& token) { return verify(client(), token); }

HttpResult resend(HttpClient& http, const std::string& sessionToken) {
  return http.request("POST", "/api/auth/verify-email/resend", "", bearer(sessionToken));
}

// EXPECT_EQ does not stop the helper, so the status is checked again before the body is parsed. A
// failed request therefore returns false but still fails the test, even where the caller expects
// false.
bool verifiedOf(HttpClient& http, const std::string& sessionToken) {
  auto me = http.get("/api/auth/me", bearer(sessionToken));
  EXPECT_EQ(me.status, 200) << me.body;
  return me.status == 200 && obj(me).at("user").at("emailVerified").as_bool();
}
bool verifiedOf(const Account& a) { return verifiedOf(client(), a.token); }

template <class F>
void withDbOf(const TestServer& s, F&& fn) {
  // An empty databaseUrl() stands for the SQLite file in the server's data directory; otherwise
  // the server's own URL is opened, so both engines run the same statements.
  auto url = s.databaseUrl().empty() ? "sqlite:" + s.dataDir() + "/orvella.db" : s.databaseUrl();
  auto db = orvella::store::openDatabase({url, 1});
  db->write([&](orvella::store::Connection& c) { fn(c); });
}

}  // namespace

TEST(EmailVerification, TheLinkMailedAtSignUpConfirmsTheAddressOnce) {
  auto a = registerAccount("Vera Verified");
  EXPECT_FALSE(verifiedOf(a));
  auto mails = outboxMailsTo(server(), a.email);
  ASSERT_EQ(mails.size(), 1u);
  auto token = confirmationTokenIn(mails);
  // The length is asserted, not just expected: the steps below hash and post this token and would
  // mean nothing without one.
  ASSERT_GE(token.size(), 40u) << mails[0];
  withDbOf(server(), [&](orvella::store::Connection& c) {
    // The table stores the SHA-256 hex of the token. The lookup by hash must find a row and the
    // lookup by the raw token must not, so what is stored cannot be used as a link.
    EXPECT_TRUE(c.queryOne("SELECT 1 FROM email_confirmations WHERE token_hash = ?", {orvella::crypto::sha256Hex(token)}));
    EXPECT_FALSE(c.queryOne("SELECT 1 FROM email_confirmations WHERE token_hash = ?", {token}));
  });

  // Signed out: the mail may be read on another device.
  auto ok = verify(token);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(str(obj(ok), "email"), a.email);
  EXPECT_TRUE(verifiedOf(a));

  // Confirming spends the token, so the same link answers 400 even though the address is now
  // verified. Asking for another mail is then a conflict, 409.
  auto again = verify(token);
  EXPECT_EQ(again.status, 400);
  EXPECT_FALSE(again.message().empty());
  auto more = resend(client(), a.token);
  EXPECT_EQ(more.status, 409) << more.body;
  EXPECT_FALSE(more.message().empty());
}

TEST(EmailVerification, RefusedLinks) {
  auto a = registerAccount();
  auto token = confirmationTokenIn(outboxMailsTo(server(), a.email));
  ASSERT_FALSE(token.empty());
  withDbOf(server(), [&](orvella::store::Connection& c) {
    // Expiry is in milliseconds, so this puts it one second in the past. The token is otherwise
    // valid, which leaves its age as the sole reason for the refusal.
    c.execute("UPDATE email_confirmations SET expires_at = ? WHERE token_hash = ?",
              {orvella::nowMs() - 1000, orvella::crypto::sha256Hex(token)});
  });
  struct Case {
    const char* what;
    boost::json::object body;
  } cases[] = {
      {"expired", {{"token", token}}},
      {"made up", {{"token", "made-up-token"}}},
      {"overlong", {{"token", std::string(500, 'x')}}},
      {"empty", {{"token", ""}}},
      {"missing", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/auth/verify-email", c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  // The first case carried this account's real token, so a server that ignored the expiry would
  // show up here as well.
  EXPECT_FALSE(verifiedOf(a));
  EXPECT_EQ(client().request("POST", "/api/auth/verify-email/resend", "").status, 401);
}

TEST(EmailVerification, ResendMailsAnotherLinkAndEarlierOnesStillWork) {
  auto a = registerAccount();
  auto first = confirmationTokenIn(outboxMailsTo(server(), a.email));
  auto r = resend(client(), a.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(str(obj(r), "email"), a.email);
  auto mails = outboxMailsTo(server(), a.email);
  ASSERT_EQ(mails.size(), 2u);
  // Both mails are passed in, and the token of the later one must come back; the comparison with
  // the first token below depends on that.
  auto second = confirmationTokenIn(mails);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);

  // Whichever mail the owner opens first confirms; the other link is spent with it.
  ASSERT_EQ(verify(first).status, 200);
  EXPECT_TRUE(verifiedOf(a));
  EXPECT_EQ(verify(second).status, 400);
}

// Accounts from before addresses were confirmed: those who accepted an invitation keep answering
// invitations, everyone else confirms once from a mailed link.
TEST(EmailVerification, UpgradeKeepsThoseWhoAcceptedInvitationsVerified) {
  // A server and database of its own, because the test stops the server and takes its schema
  // apart, which the accounts of other tests would not survive.
  TestServer s({}, freshDatabaseUrl());
  HttpClient http(s.port());
  struct Person {
    std::string email, token;
  };
  auto signUp = [&](const std::string& email) {
    auto r = http.send("POST", "/api/auth/register",
                       boost::json::object{{"email", email}, {"password", "upgrade pass 1"}, {"name", "U"}});
    EXPECT_EQ(r.status, 201) << r.body;
    return Person{email, r.status == 201 ? str(obj(r), "token") : ""};
  };
  // An ASSERT inside a lambda leaves only the lambda. The test runs on after a failure here, so
  // later failures may just be its consequences.
  auto confirmMailbox = [&](const std::string& email) {
    auto r = verify(http, confirmationTokenIn(outboxMailsTo(s, email)));
    ASSERT_EQ(r.status, 200) << r.body;
  };
  // The invited person must have confirmed their address before this is called, since accepting
  // depends on it. The owner needs no such proof to create the workspace or send the invitation,
  // and never gets one in this test.
  auto joinByInvitation = [&](const Person& owner, const Person& who, const std::string& slug) {
    auto ws = http.send("POST", "/api/workspaces", boost::json::object{{"name", slug}, {"slug", slug}},
                        bearer(owner.token));
    ASSERT_EQ(ws.status, 201) << ws.body;
    auto sent = http.send("POST", "/api/workspaces/" + str(obj(ws), "id") + "/invitations",
                          boost::json::object{{"email", who.email}, {"role", "member"}}, bearer(owner.token));
    ASSERT_EQ(sent.status, 201) << sent.body;
    std::smatch m;
    // The sign-up mail went to the same address earlier, so the invitation is the last one.
    auto mail = outboxMailsTo(s, who.email).back();
    ASSERT_TRUE(std::regex_search(mail, m, std::regex("/invite/([A-Za-z0-9_-]+)")));
    auto accepted = http.send("POST", "/api/invitations/accept", boost::json::object{{"token", m[1].str()}},
                              bearer(who.token));
    ASSERT_EQ(accepted.status, 200) << accepted.body;
  };

  auto owner = signUp(uniqueEmail("up-owner"));
  auto joiner = signUp(uniqueEmail("up-joiner"));
  confirmMailbox(joiner.email);
  joinByInvitation(owner, joiner, "up-a-" + std::to_string(orvella::nowMs()));

  // Joined under one address, then moved to another through its confirmation link.
  std::string firstHome = uniqueEmail("up-mover"), secondHome = uniqueEmail("up-moved");
  // The session token from sign-up stays in use through the address change and the upgrade; only
  // the address behind it changes.
  auto mover = signUp(firstHome);
  confirmMailbox(firstHome);
  joinByInvitation(owner, mover, "up-b-" + std::to_string(orvella::nowMs()));
  ASSERT_EQ(http.send("PUT", "/api/auth/me",
                      boost::json::object{{"email", secondHome}, {"currentPassword", "upgrade pass 1"}},
                      bearer(mover.token)).status,
            200);
  std::smatch m;
  auto changeMail = outboxMailsTo(s, secondHome).back();
  ASSERT_TRUE(std::regex_search(changeMail, m, std::regex("/confirm-email\\?token=([A-Za-z0-9_-]+)")));
  ASSERT_EQ(http.send("POST", "/api/auth/confirm-email", boost::json::object{{"token", m[1].str()}}).status, 200);

  // Signs up with the address the mover accepted under: an accepted invitation to it is not theirs.
  auto successor = signUp(firstHome);
  // Confirms but joins nothing. The confirmation is lost with the dropped column, and no accepted
  // invitation is there to restore it.
  auto bystander = signUp(uniqueEmail("up-bystander"));
  confirmMailbox(bystander.email);

  // Back to the schema before addresses were confirmed, with these accounts in it.
  s.stop();
  withDbOf(s, [](orvella::store::Connection& c) {
    // Removing row 17 along with the table and column makes the restart apply that migration
    // again, this time over accounts that already exist.
    c.executeScript(
        "DROP TABLE email_confirmations; ALTER TABLE users DROP COLUMN email_verified; "
        "DELETE FROM schema_migrations WHERE version = 17;");
  });
  s.restart();
  // The port is read again after the restart instead of being taken as unchanged.
  HttpClient upgraded(s.port());

  // The joiner accepted under the present address and the mover under an earlier one, and both
  // count. The successor merely holds an address that someone else accepted under, the owner only
  // sent invitations, and the bystander never had one. All five sessions date from before the
  // restart and must still work.
  EXPECT_TRUE(verifiedOf(upgraded, joiner.token));
  EXPECT_TRUE(verifiedOf(upgraded, mover.token));
  EXPECT_FALSE(verifiedOf(upgraded, successor.token));
  EXPECT_FALSE(verifiedOf(upgraded, owner.token));
  EXPECT_FALSE(verifiedOf(upgraded, bystander.token));

  // One click on a fresh link is all the others need.
  ASSERT_EQ(resend(upgraded, bystander.token).status, 200);
  // The sign-up link went with the dropped table, so only the token from the newest mail can
  // succeed here.
  ASSERT_EQ(verify(upgraded, confirmationTokenIn(outboxMailsTo(s, bystander.email))).status, 200);
  EXPECT_TRUE(verifiedOf(upgraded, bystander.token));
}
