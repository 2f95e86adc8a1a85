/*
 * Sends HTTP requests to a running server to check who may use the admin endpoints, how a feature
 * flag follows from its switch, rollout and overrides, and how bug reports are accepted, limited
 * and listed. Accounts are registered afresh, and makeAdmin raises one through a server command. A
 * change made with an administrator's token is read back from two sides: flagByKey gives the
 * administrator's view, flagOn what a user gets. The flag "bug-report" is shared state, so tests
 * that change it hold a RestoreFlag from before the first change. Stored reports are shared too,
 * so they are picked out by the sender's email.
 */
#include "organisation_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using namespace orvella::test::org;

namespace {
// The token dates from before the grant and is used unchanged afterwards, so the new role has to
// reach a session that already exists. A failed grant is recorded but does not stop the test; the
// admin calls that follow would then be refused.
Account makeAdmin() {
  auto a = registerAccount("Ada Admin", "admin");
  EXPECT_EQ(server().runCommand("admin grant " + a.email), 0);
  return a;
}

// Finds the flag by its key in the full admin list, because the other admin routes take the id.
// With no match it records a failure and returns an empty object, on which a later at() throws.
boost::json::object flagByKey(const Account& admin, const std::string& key) {
  auto r = client().get("/api/admin/feature-flags", bearer(admin.token));
  EXPECT_EQ(r.status, 200) << r.body;
  for (auto& f : arr(r))
    if (str(f, "key") == key) return f.as_object();
  ADD_FAILURE() << "no flag " << key;
  return {};
}

// Asks as the user, not as an administrator. With an empty workspaceId no X-Workspace-Id header
// goes out, so workspace overrides stay out of play. A key absent from the answer counts as off.
bool flagOn(const Account& user, const std::string& key, const std::string& workspaceId = {}) {
  std::map<std::string, std::string> more;
  if (!workspaceId.empty()) more["X-Workspace-Id"] = workspaceId;
  auto flags = obj(client().get("/api/feature-flags", bearer(user.token, more)));
  return flags.contains(key) && flags.at(key).as_bool();
}

// Other suites expect "bug-report" as it ships: off, rollout 100, no overrides.
struct RestoreFlag {
  // A copy of the account. Its token is used in the destructor, so this administrator must not be
  // revoked while the guard lives.
  Account admin;
  std::string id;
  // Runs as well when a failed ASSERT leaves the test early. Overrides go one by one, since
  // resetting the flag's own two values would leave them in force.
  ~RestoreFlag() {
    auto list = client().get("/api/admin/feature-flags/" + id + "/overrides", bearer(admin.token));
    if (list.status == 200)
      for (auto& o : arr(list))
        client().request("DELETE", "/api/admin/feature-flags/" + id + "/overrides/" + str(o, "id"), "", bearer(admin.token));
    // Both values are sent because a PUT leaves a field it does not name as it was.
    client().send("PUT", "/api/admin/feature-flags/" + id, boost::json::object{{"enabled", false}, {"rolloutPercentage", 100}},
                  bearer(admin.token));
  }
};
}  // namespace

TEST(Admin, EverythingUnderAdminNeedsAnAdministrator) {
  auto admin = makeAdmin();
  auto user = registerAccount();
  // The id of an existing flag, so that a refusal cannot be mistaken for an unknown flag.
  auto flagId = str(flagByKey(admin, "bug-report"), "id");
  struct Call {
    const char* method;
    std::string path;
  } calls[] = {
      {"GET", "/api/admin/feature-flags"},
      {"PUT", "/api/admin/feature-flags/" + flagId},
      {"GET", "/api/admin/feature-flags/" + flagId + "/overrides"},
      {"POST", "/api/admin/feature-flags/" + flagId + "/overrides"},
      {"DELETE", "/api/admin/feature-flags/" + flagId + "/overrides/whatever"},
      {"GET", "/api/admin/bug-reports"},
  };
  // One body for all the calls. It asks for the flag to be switched on and names an existing user,
  // so a call that got through could show up in the checks after the loop.
  boost::json::object body{{"enabled", true}, {"userId", user.id}};
  for (const auto& c : calls) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(client().send(c.method, c.path, body).status, 401);
    auto refused = client().send(c.method, c.path, body, bearer(user.token));
    EXPECT_EQ(refused.status, 403);
    EXPECT_FALSE(refused.message().empty());
  }
  // Status codes alone would not show that a refused call had no effect, so the flag is read
  // again: still off, still without overrides.
  EXPECT_FALSE(flagByKey(admin, "bug-report").at("enabled").as_bool());
  EXPECT_EQ(flagByKey(admin, "bug-report").at("overrideCount").as_int64(), 0);

  // Revoking takes effect on the running session.
  ASSERT_EQ(server().runCommand("admin revoke " + admin.email), 0);
  // 403 and not 401: the session itself is still valid, only the role is gone.
  EXPECT_EQ(client().get("/api/admin/feature-flags", bearer(admin.token)).status, 403);
}

TEST(Admin, SwitchAndRolloutDecideWhoGetsAFlag) {
  auto admin = makeAdmin();
  auto flag = flagByKey(admin, "bug-report");
  RestoreFlag restore{admin, str(flag, "id")};
  EXPECT_EQ(str(flag, "description").empty(), false);
  EXPECT_EQ(flag.at("rolloutPercentage").as_int64(), 100);
  auto user = registerAccount();
  auto path = "/api/admin/feature-flags/" + restore.id;

  // Only the switch is sent; the rollout stays at 100, so the flag reaches any user.
  auto on = client().send("PUT", path, boost::json::object{{"enabled", true}}, bearer(admin.token));
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_TRUE(obj(on).at("enabled").as_bool());
  EXPECT_EQ(obj(on).at("rolloutPercentage").as_int64(), 100);
  EXPECT_TRUE(flagOn(user, "bug-report"));

  // The reverse: only the rollout is sent and the switch stays on, yet 0 percent shuts the user
  // out. At 0 and 100 the result does not depend on which account asks; a value between could.
  auto none = client().send("PUT", path, boost::json::object{{"rolloutPercentage", 0}}, bearer(admin.token));
  ASSERT_EQ(none.status, 200) << none.body;
  EXPECT_TRUE(obj(none).at("enabled").as_bool());
  EXPECT_FALSE(flagOn(user, "bug-report"));
  EXPECT_EQ(flagByKey(admin, "bug-report").at("rolloutPercentage").as_int64(), 0);

  // 101 and -1 lie just outside the accepted range of 0 to 100. 50.5 is not rounded and "50" is
  // not converted to a number.
  struct Case {
    const char* what;
    boost::json::object body;
    int status;
  } cases[] = {
      {"above 100", {{"rolloutPercentage", 101}}, 400},
      {"below 0", {{"rolloutPercentage", -1}}, 400},
      {"fraction", {{"rolloutPercentage", 50.5}}, 400},
      {"text", {{"rolloutPercentage", "50"}}, 400},
      {"enabled not boolean", {{"enabled", "yes"}}, 400},
      {"nothing to change", {}, 400},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("PUT", path, c.body, bearer(admin.token));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  // Still the 0 set above, so none of the refused values was stored.
  EXPECT_EQ(flagByKey(admin, "bug-report").at("rolloutPercentage").as_int64(), 0);
  EXPECT_EQ(client().send("PUT", "/api/admin/feature-flags/no-such-flag", boost::json::object{{"enabled", true}},
                          bearer(admin.token)).status, 404);
}

// The flag's own switch stays off throughout, so a true from flagOn can only come from an
// override.
TEST(Admin, OverridesForUsersAndWorkspaces) {
  auto admin = makeAdmin();
  RestoreFlag restore{admin, str(flagByKey(admin, "bug-report"), "id")};
  auto base = "/api/admin/feature-flags/" + restore.id + "/overrides";
  auto alice = registerAccount();
  auto bob = registerAccount();
  auto ws = createWorkspace(bob);

  auto forAlice = client().send("POST", base, boost::json::object{{"userId", alice.id}, {"enabled", true}}, bearer(admin.token));
  ASSERT_EQ(forAlice.status, 201) << forAlice.body;
  EXPECT_EQ(str(obj(forAlice), "userId"), alice.id);
  // An override has one target; the other field is left out of the answer, not sent as null.
  EXPECT_FALSE(obj(forAlice).contains("workspaceId"));
  auto forWs = client().send("POST", base, boost::json::object{{"workspaceId", ws}, {"enabled", true}}, bearer(admin.token));
  ASSERT_EQ(forWs.status, 201) << forWs.body;
  EXPECT_EQ(str(obj(forWs), "workspaceId"), ws);
  EXPECT_FALSE(obj(forWs).contains("userId"));

  EXPECT_TRUE(flagOn(alice, "bug-report"));
  // Bob has no override of his own. The same account gets the flag only when the request names the
  // workspace, so the override follows the workspace of the request.
  EXPECT_FALSE(flagOn(bob, "bug-report"));
  EXPECT_TRUE(flagOn(bob, "bug-report", ws));
  EXPECT_EQ(flagByKey(admin, "bug-report").at("overrideCount").as_int64(), 2);

  // A second override for the same target changes the first instead of adding one.
  auto again = client().send("POST", base, boost::json::object{{"userId", alice.id}, {"enabled", false}}, bearer(admin.token));
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(str(obj(again), "id"), str(obj(forAlice), "id"));
  // With the switch off this would hold without an override too; the list below shows that Alice's
  // is still there, now disabled.
  EXPECT_FALSE(flagOn(alice, "bug-report"));

  auto list = arr(client().get(base, bearer(admin.token)));
  ASSERT_EQ(list.size(), 2u);
  // Alice's override keeps its place ahead of the later one although it was changed last.
  EXPECT_EQ(str(list[0], "id"), str(obj(forAlice), "id"));
  EXPECT_FALSE(list[0].as_object().at("enabled").as_bool());
  EXPECT_EQ(str(list[1], "workspaceId"), ws);

  auto stranger = registerAccount();
  // The last case uses an account without an override, so accepting it would raise the count
  // checked after the loop from 2 to 3.
  struct Case {
    const char* what;
    boost::json::object body;
    int status;
  } cases[] = {
      {"both targets", {{"userId", alice.id}, {"workspaceId", ws}, {"enabled", true}}, 400},
      {"no target", {{"enabled", true}}, 400},
      {"empty target", {{"userId", ""}, {"enabled", true}}, 400},
      {"unknown user", {{"userId", "no-such-user"}, {"enabled", true}}, 400},
      {"unknown workspace", {{"workspaceId", "no-such-workspace"}, {"enabled", true}}, 400},
      {"enabled not boolean", {{"userId", stranger.id}, {"enabled", 1}}, 400},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", base, c.body, bearer(admin.token));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(arr(client().get(base, bearer(admin.token))).size(), 2u);
  EXPECT_EQ(client().get("/api/admin/feature-flags/no-such-flag/overrides", bearer(admin.token)).status, 404);
  EXPECT_EQ(client().send("POST", "/api/admin/feature-flags/no-such-flag/overrides", boost::json::object{{"userId", alice.id}},
                          bearer(admin.token)).status, 404);

  auto del = client().request("DELETE", base + "/" + str(obj(forWs), "id"), "", bearer(admin.token));
  ASSERT_EQ(del.status, 200) << del.body;
  // Without the override the workspace falls back to the flag's own state, which is off.
  EXPECT_FALSE(flagOn(bob, "bug-report", ws));
  EXPECT_EQ(client().request("DELETE", base + "/" + str(obj(forWs), "id"), "", bearer(admin.token)).status, 404);
  // The one left is Alice's: a disabled override counts as well.
  EXPECT_EQ(flagByKey(admin, "bug-report").at("overrideCount").as_int64(), 1);
}

TEST(Admin, BugReportsFromUsersReachAdministrators) {
  auto admin = makeAdmin();
  auto user = registerAccount("Rita Reporter");
  auto first = client().send("POST", "/api/bug-reports",
                             boost::json::object{{"description", "Timer stops\nafter midnight"},
                                                 {"pageUrl", "http://127.0.0.1:8787/timer"},
                                                 {"claritySessionUrl", nullptr}},
                             bearer(user.token));
  ASSERT_EQ(first.status, 201) << first.body;
  // 2000 characters is the longest description accepted; RefusedBugReports shows 2001 refused.
  auto second = client().send("POST", "/api/bug-reports",
                              boost::json::object{{"description", std::string(2000, 'x')},
                                                  {"pageUrl", "http://127.0.0.1:8787/reports"},
                                                  {"claritySessionUrl", "https://recordings.example/p/u/s"}},
                              bearer(user.token));
  ASSERT_EQ(second.status, 201) << second.body;

  auto list = arr(client().get("/api/admin/bug-reports", bearer(admin.token)));
  // The list also holds reports from other tests. Filtering keeps its order, which the check for
  // newest first depends on.
  std::vector<boost::json::object> mine;
  for (auto& b : list)
    if (str(b, "userEmail") == user.email) mine.push_back(b.as_object());
  ASSERT_EQ(mine.size(), 2u);
  // Newest first.
  EXPECT_EQ(str(mine[0], "id"), str(obj(second), "id"));
  EXPECT_EQ(str(mine[0], "claritySessionUrl"), "https://recordings.example/p/u/s");
  EXPECT_EQ(str(mine[1], "userName"), "Rita Reporter");
  EXPECT_EQ(str(mine[1], "description"), "Timer stops\nafter midnight");
  EXPECT_EQ(str(mine[1], "pageUrl"), "http://127.0.0.1:8787/timer");
  EXPECT_TRUE(mine[1].at("claritySessionUrl").is_null());
  EXPECT_TRUE(orvella::parseIsoInstant(str(mine[1], "createdAt")));
}

TEST(Admin, RefusedBugReports) {
  auto user = registerAccount();
  // A report with a description alone is accepted, as shown below, so the cases that leave out the
  // page or the link fail for the one field that is wrong.
  struct Case {
    const char* what;
    boost::json::object body;
    int status;
  } cases[] = {
      {"no description", {{"pageUrl", "/"}}, 400},
      {"blank description", {{"description", "  \n "}, {"pageUrl", "/"}}, 400},
      {"2001 characters", {{"description", std::string(2001, 'x')}, {"pageUrl", "/"}}, 400},
      {"script link", {{"description", "bug"}, {"claritySessionUrl", "javascript:alert(1)"}}, 400},
      {"data link", {{"description", "bug"}, {"claritySessionUrl", "data:text/html,hi"}}, 400},
      {"page not text", {{"description", "bug"}, {"pageUrl", 5}}, 400},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/bug-reports", c.body, bearer(user.token));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  // 2000 characters counted as characters, not bytes.
  std::string accented;
  // Two bytes in UTF-8 for one character: 2000 of them make 4000 bytes, which a limit counted in
  // bytes would refuse.
  for (int i = 0; i < 2000; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(client().send("POST", "/api/bug-reports", boost::json::object{{"description", accented}}, bearer(user.token)).status, 201);
  EXPECT_EQ(client().send("POST", "/api/bug-reports", boost::json::object{{"description", "bug"}}).status, 401);
}

TEST(Admin, BugReportsAreLimitedPerUser) {
  auto admin = makeAdmin();
  auto busy = registerAccount("Busy Reporter");
  auto send = [](const Account& who, const std::string& text) {
    return client().send("POST", "/api/bug-reports", boost::json::object{{"description", text}}, bearer(who.token));
  };
  // A report that is refused for its content uses up nothing.
  EXPECT_EQ(send(busy, " ").status, 400);
  // Ten reports are allowed. Had the blank one above counted, the tenth here would already be
  // refused.
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(send(busy, "Report " + std::to_string(i)).status, 201) << i;
  auto refused = send(busy, "Report 11");
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_NE(refused.message().find("Try again in"), std::string::npos) << refused.message();
  auto wait = refused.header("Retry-After");
  ASSERT_TRUE(wait);
  // The wait is given as a number of seconds, at least 1 so that a client does not retry at once,
  // and at most an hour.
  EXPECT_GE(std::stoi(*wait), 1);
  EXPECT_LE(std::stoi(*wait), 3600);

  // Counts this user's reports only. Ten means that neither the blank report nor the eleventh was
  // stored.
  std::size_t stored = 0;
  for (auto& b : arr(client().get("/api/admin/bug-reports", bearer(admin.token))))
    stored += str(b, "userEmail") == busy.email;
  EXPECT_EQ(stored, 10u);
  // The limit is each user's own.
  EXPECT_EQ(send(registerAccount(), "Unrelated report").status, 201);
}
