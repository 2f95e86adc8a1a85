/*
 * Drives the account endpoints under /api/auth over HTTP and checks what a client can observe:
 * status codes, JSON bodies, cookies and whether a session still works. A typical test registers
 * an account, changes something, then probes /api/auth/me with the old and new tokens or logs in
 * again to see which credentials survived. Reset and confirmation tokens are read out of the
 * outbox mails, so the link in the mail and the endpoint that takes it are tested as a pair.
 * Addresses come from uniqueEmail or registerAccount, so no test depends on an account another one
 * made.
 */
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

#include "api_fixture.hpp"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {
// Cuts the header at the first ';' so that only the name=value pair is left, which is the form a
// Cookie request header takes: "sid=abc; HttpOnly" gives "sid=abc". Without a ';' the whole value
// is kept, because find returns npos, and a missing header gives an empty string.
std::string cookieFrom(const HttpResult& r) {
  auto c = r.header("Set-Cookie").value_or("");
  return c.substr(0, c.find(';'));
}

// The match stops at the first character outside the URL-safe set, so a quote, a space or a line
// end after the link is not taken into the token. A mail without a reset link gives an empty
// string, which the callers use as "no token".
std::string resetTokenIn(const std::string& mail) {
  std::smatch m;
  std::regex re("/reset-password\\?token=([A-Za-z0-9_-]+)");
  return std::regex_search(mail, m, re) ? m[1].str() : "";
}
}  // namespace

TEST(Auth, RegisterSignsInWithTokenAndCookie) {
  std::string email = uniqueEmail("reg");
  // The password has exactly 8 characters and the name has blanks around it, so this request also
  // covers the shortest accepted password (7 are refused below) and the trimming of names.
  auto r = client().send("POST", "/api/auth/register",
                         boost::json::object{{"email", email}, {"password", "12345678"}, {"name", "  Ann  "}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto o = obj(r);
  EXPECT_EQ(str(o.at("user"), "email"), email);
  EXPECT_EQ(str(o.at("user"), "name"), "Ann");
  EXPECT_FALSE(o.at("user").as_object().at("isAdmin").as_bool());
  auto cookieHeader = r.header("Set-Cookie").value_or("");
  EXPECT_NE(cookieHeader.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookieHeader.find("SameSite=Lax"), std::string::npos);

  auto byBearer = client().get("/api/auth/me", bearer(str(o, "token")));
  EXPECT_EQ(byBearer.status, 200);
  // A foreign cookie goes first, so the server has to find its own among several instead of
  // reading the header as a single pair.
  auto byCookie = client().get("/api/auth/me", {{"Cookie", "other=1; " + cookieFrom(r)}});
  ASSERT_EQ(byCookie.status, 200);
  auto me = obj(byCookie);
  EXPECT_EQ(str(me.at("user"), "email"), email);
  EXPECT_FALSE(me.at("consent").as_object().at("analytics").as_bool());

  // A personal workspace came with the account.
  auto ws = arr(client().get("/api/workspaces", bearer(str(o, "token"))));
  // Fatal on purpose: the lines below index ws[0].
  ASSERT_EQ(ws.size(), 1u);
  EXPECT_TRUE(ws[0].as_object().at("personal").as_bool());
  EXPECT_EQ(str(ws[0], "role"), "owner");
  EXPECT_EQ(ws[0].as_object().at("memberCount").as_int64(), 1);
  EXPECT_EQ(str(ws[0], "currency"), "CZK");
}

TEST(Auth, RegistrationRefusals) {
  auto taken = registerAccount();
  std::string upper = taken.email;
  // Changing only the case makes the address differ as text from the registered one, so the 409
  // below shows that addresses are compared without regard to case. The cast matters because
  // toupper is undefined for a negative char.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The length cases sit one step past the limit: 7 characters where 8 pass, and 101 where
  // ProfileAndConsent shows that 100 pass. The blank name is three spaces, so it counts as empty
  // only once it is trimmed.
  struct Case {
    const char* what;
    std::string email, password, name;
    int status;
  } cases[] = {
      {"short password", uniqueEmail(), "1234567", "A", 400},
      {"bad address", "not-an-address", "12345678", "A", 400},
      {"empty name", uniqueEmail(), "12345678", "   ", 400},
      {"101-character name", uniqueEmail(), "12345678", std::string(101, 'n'), 400},
      {"address taken, other case", upper, "12345678", "A", 409},
  };
  for (auto& c : cases) {
    // Puts the case's label into each failure message. The checks are EXPECTs, so one bad case
    // does not hide the ones after it.
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/auth/register",
                           boost::json::object{{"email", c.email}, {"password", c.password}, {"name", c.name}});
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
}

TEST(Auth, LoginLogoutAndWrongPassword) {
  auto a = registerAccount();
  auto bad = client().send("POST", "/api/auth/login", boost::json::object{{"email", a.email}, {"password", "wrong-password"}});
  EXPECT_EQ(bad.status, 401);
  auto unknown = client().send("POST", "/api/auth/login", boost::json::object{{"email", uniqueEmail()}, {"password", "whatever1"}});
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(bad.message(), unknown.message());  // nothing tells which addresses exist

  auto ok = client().send("POST", "/api/auth/login", boost::json::object{{"email", a.email}, {"password", a.password}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto token = str(obj(ok), "token");
  EXPECT_TRUE(obj(ok).contains("consent"));
  EXPECT_EQ(client().get("/api/auth/me", bearer(token)).status, 200);

  // Logout is sent with an empty body; the bearer token alone says which session ends.
  auto out = client().request("POST", "/api/auth/logout", "", bearer(token));
  EXPECT_EQ(out.status, 200);
  // Max-Age=0 makes a browser drop its cookie. That does nothing for a client that kept the token,
  // so the next check asks whether the server has ended the session too.
  EXPECT_NE(out.header("Set-Cookie").value_or("").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(client().get("/api/auth/me", bearer(token)).status, 401);
  // The registration session is a different one and lives on.
  EXPECT_EQ(client().get("/api/auth/me", bearer(a.token)).status, 200);
  // Signing out again, or without a session, is fine.
  EXPECT_EQ(client().request("POST", "/api/auth/logout", "", bearer(token)).status, 200);
}

// Three sessions are in play: the one from registration, a second from a login, and the one the
// change returns. Only the last may work afterwards. The two refused attempts come first with the
// same token, so the later success also shows that a refusal changed neither the password nor the
// session.
TEST(Auth, ChangePasswordReturnsANewTokenAndEndsOtherSessions) {
  auto a = registerAccount();
  auto second = str(obj(client().send("POST", "/api/auth/login",
                                      boost::json::object{{"email", a.email}, {"password", a.password}})),
                    "token");
  auto wrong = client().send("PUT", "/api/auth/password",
                             boost::json::object{{"currentPassword", "nope-nope"}, {"newPassword", "new password 1"}},
                             bearer(a.token));
  // A wrong current password gives 400 and not 401, since the session that sent it is valid and
  // stays so.
  EXPECT_EQ(wrong.status, 400);
  EXPECT_NE(wrong.message().find("incorrect"), std::string::npos);
  auto shortNew = client().send("PUT", "/api/auth/password",
                                boost::json::object{{"currentPassword", a.password}, {"newPassword", "short"}},
                                bearer(a.token));
  EXPECT_EQ(shortNew.status, 400);

  auto ok = client().send("PUT", "/api/auth/password",
                          boost::json::object{{"currentPassword", a.password}, {"newPassword", "new password 1"}},
                          bearer(a.token));
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto fresh = str(obj(ok), "token");
  EXPECT_EQ(client().get("/api/auth/me", bearer(fresh)).status, 200);
  EXPECT_EQ(client().get("/api/auth/me", bearer(a.token)).status, 401);
  EXPECT_EQ(client().get("/api/auth/me", bearer(second)).status, 401);
  // The pair of logins shows that the stored password itself was replaced, which the session
  // checks above cannot tell.
  EXPECT_EQ(client().send("POST", "/api/auth/login", boost::json::object{{"email", a.email}, {"password", a.password}}).status, 401);
  EXPECT_EQ(client().send("POST", "/api/auth/login", boost::json::object{{"email", a.email}, {"password", "new password 1"}}).status, 200);
}

TEST(Auth, ForgotAndResetPassword) {
  auto a = registerAccount("Reset Me");
  std::string stranger = uniqueEmail("nobody");
  // An unknown and a known address must get the same status and the same body, so the reply does
  // not reveal whether an account exists. Only the outbox shows the difference.
  auto r1 = client().send("POST", "/api/auth/forgot-password", boost::json::object{{"email", stranger}});
  auto r2 = client().send("POST", "/api/auth/forgot-password", boost::json::object{{"email", a.email}});
  EXPECT_EQ(r1.status, 200);
  EXPECT_EQ(r2.status, 200);
  EXPECT_EQ(r1.body, r2.body);
  EXPECT_TRUE(outboxMailTo(stranger).empty());
  auto mail = outboxMailTo(a.email);
  ASSERT_FALSE(mail.empty());
  auto token = resetTokenIn(mail);
  ASSERT_FALSE(token.empty()) << mail;

  // A refused password must not use up the token: the next request succeeds with the same one.
  auto weak = client().send("POST", "/api/auth/reset-password", boost::json::object{{"token", token}, {"password", "short"}});
  EXPECT_EQ(weak.status, 400);
  auto ok = client().send("POST", "/api/auth/reset-password",
                          boost::json::object{{"token", token}, {"password", "brand new pass"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  // Single use, and the sessions of the old password are gone.
  auto again = client().send("POST", "/api/auth/reset-password",
                             boost::json::object{{"token", token}, {"password", "another pass 2"}});
  EXPECT_EQ(again.status, 400);
  EXPECT_FALSE(again.message().empty());
  EXPECT_EQ(client().get("/api/auth/me", bearer(a.token)).status, 401);
  // The second use of the token asked for a different password, so this login also shows that the
  // refused attempt did not overwrite the first.
  EXPECT_EQ(client().send("POST", "/api/auth/login", boost::json::object{{"email", a.email}, {"password", "brand new pass"}}).status, 200);
  // This token has valid characters but was not taken from a mail; it is refused with the same
  // status as a spent one.
  auto bogus = client().send("POST", "/api/auth/reset-password",
                             boost::json::object{{"token", "made-up"}, {"password", "brand new pass"}});
  EXPECT_EQ(bogus.status, 400);
}

TEST(Auth, ProfileAndConsent) {
  auto a = registerAccount("Old Name");
  auto b = registerAccount();
  // Only the name is sent: the address has to stay as it was, and pendingEmail is absent because
  // no address change was asked for.
  auto r = client().send("PUT", "/api/auth/me", boost::json::object{{"name", "New Name"}}, bearer(a.token));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(str(obj(r).at("user"), "name"), "New Name");
  EXPECT_EQ(str(obj(r).at("user"), "email"), a.email);
  EXPECT_FALSE(obj(r).contains("pendingEmail"));

  // The current password is correct here, so the refusal is about the address and not about the
  // password.
  auto taken = client().send("PUT", "/api/auth/me", boost::json::object{{"email", b.email}, {"currentPassword", a.password}},
                             bearer(a.token));
  EXPECT_EQ(taken.status, 409) << taken.body;
  // The two requests pin the limit from both sides: 101 characters fail and 100 pass.
  EXPECT_EQ(client().send("PUT", "/api/auth/me", boost::json::object{{"name", std::string(101, 'x')}}, bearer(a.token)).status, 400);
  EXPECT_EQ(client().send("PUT", "/api/auth/me", boost::json::object{{"name", std::string(100, 'x')}}, bearer(a.token)).status, 200);

  auto c = client().send("PUT", "/api/auth/consent", boost::json::object{{"analytics", true}, {"ads", false}}, bearer(a.token));
  ASSERT_EQ(c.status, 200) << c.body;
  // Consent is read back with a separate request, which shows that it was stored and not merely
  // echoed. The address check at the end confirms that the refused change above left it alone.
  auto me = obj(client().get("/api/auth/me", bearer(a.token)));
  EXPECT_TRUE(me.at("consent").as_object().at("analytics").as_bool());
  EXPECT_FALSE(me.at("consent").as_object().at("ads").as_bool());
  EXPECT_EQ(str(me.at("user"), "email"), a.email);
}

namespace {
HttpResult forgot(const std::string& email) {
  return client().send("POST", "/api/auth/forgot-password", boost::json::object{{"email", email}});
}

HttpResult reset(const std::string& token, const std::string& password) {
  return client().send("POST", "/api/auth/reset-password", boost::json::object{{"token", token}, {"password", password}});
}

// The reset link of the newest mail to `email` that carries one other than `except`.
std::string newResetToken(const std::string& email, const std::string& except = "") {
  // A later match overwrites an earlier one, so the last suitable mail in the list wins; that is
  // the newest as long as outboxMailsTo lists the oldest first. Mails without a reset link are
  // skipped, and the result is empty if none qualifies.
  std::string found;
  for (auto& mail : outboxMailsTo(server(), email))
    if (auto t = resetTokenIn(mail); !t.empty() && t != except) found = t;
  return found;
}
}  // namespace

// Each case gets its own account and an unused reset link, applies one change, and then tries the
// old link. The link must be dead even though it was never used itself.
TEST(Auth, OutstandingResetLinksDieWhenPasswordOrAddressChanges) {
  struct Case {
    const char* what;
    // Returns void because the ASSERT macros need that. A failed ASSERT leaves only the lambda, so
    // the loop below still goes on to try the old link.
    std::function<void(Account&)> change;
  } cases[] = {
      {"a later reset",
       [](Account& a) {
         // This is the link the loop has already requested. Passing it as the exception makes the
         // next lookup return the second link, or an empty string if no second mail came.
         auto first = newResetToken(a.email);
         ASSERT_EQ(forgot(a.email).status, 200);
         auto second = newResetToken(a.email, first);
         ASSERT_FALSE(second.empty());
         ASSERT_EQ(reset(second, "second reset pass").status, 200);
       }},
      {"a password change",
       [](Account& a) {
         auto r = client().send("PUT", "/api/auth/password",
                                boost::json::object{{"currentPassword", a.password}, {"newPassword", "changed pass 1"}},
                                bearer(a.token));
         ASSERT_EQ(r.status, 200) << r.body;
       }},
      {"a confirmed address change",
       [](Account& a) {
         // Changing an address takes two steps: the PUT sends a link to the new address, and
         // posting the token from that link confirms it. The case covers both, and the
         // confirmation needs no bearer token.
         std::string moved = uniqueEmail("moved");
         auto r = client().send("PUT", "/api/auth/me", boost::json::object{{"email", moved}, {"currentPassword", a.password}},
                                bearer(a.token));
         ASSERT_EQ(r.status, 200) << r.body;
         std::smatch m;
         std::string mail = outboxMailTo(moved);
         ASSERT_TRUE(std::regex_search(mail, m, std::regex("/confirm-email\\?token=([A-Za-z0-9_-]+)"))) << mail;
         auto ok = client().send("POST", "/api/auth/confirm-email", boost::json::object{{"token", m[1].str()}});
         ASSERT_EQ(ok.status, 200) << ok.body;
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = registerAccount();
    ASSERT_EQ(forgot(a.email).status, 200);
    auto old = newResetToken(a.email);
    ASSERT_FALSE(old.empty());
    c.change(a);
    auto late = reset(old, "taken over pass");
    EXPECT_EQ(late.status, 400) << late.body;
    EXPECT_FALSE(late.message().empty());
    // A 400 alone would not prove that nothing was written, so the password from the refused reset
    // is tried as well.
    auto intruder = client().send("POST", "/api/auth/login",
                                  boost::json::object{{"email", a.email}, {"password", "taken over pass"}});
    EXPECT_EQ(intruder.status, 401);
  }
}

TEST(Auth, AdministratorsAreMadeByTheServerCommandOnly) {
  auto a = registerAccount();
  EXPECT_FALSE(obj(client().get("/api/auth/me", bearer(a.token))).at("user").as_object().at("isAdmin").as_bool());
  // No API call can make a user an administrator.
  auto attempt = client().send("PUT", "/api/auth/me", boost::json::object{{"isAdmin", true}}, bearer(a.token));
  // The unknown field is ignored and not refused, so the status says nothing about the outcome;
  // the flag has to be read again.
  EXPECT_EQ(attempt.status, 200);
  EXPECT_FALSE(obj(client().get("/api/auth/me", bearer(a.token))).at("user").as_object().at("isAdmin").as_bool());

  // runCommand gives the exit code: 0 when the account was found and changed, 1 for an address
  // nobody registered. The same token sees both changes at once, so the flag is not fixed when the
  // session starts.
  EXPECT_EQ(server().runCommand("admin grant " + a.email), 0);
  EXPECT_TRUE(obj(client().get("/api/auth/me", bearer(a.token))).at("user").as_object().at("isAdmin").as_bool());
  EXPECT_EQ(server().runCommand("admin revoke " + a.email), 0);
  EXPECT_FALSE(obj(client().get("/api/auth/me", bearer(a.token))).at("user").as_object().at("isAdmin").as_bool());
  EXPECT_EQ(server().runCommand("admin grant " + uniqueEmail("ghost")), 1);
}
