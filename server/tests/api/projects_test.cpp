// Projects over HTTP: the workspace's list, the rules on names, colours, currencies and clients, who may
// change them, and the time and earnings summed per project.
#include <set>

#include "api_fixture.hpp"
#include "model/time_zone.hpp"
#include "organisation_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
using orvella::domain::Role;
namespace json = boost::json;

namespace {

// Returns the raw result without checking the status, so the same helper serves the tests that
// expect a refusal as well as those that expect a 201.
HttpResult createProject(const Account& a, const std::string& ws, json::object body) {
  return client().send("POST", "/api/projects", body, in(a, ws));
}

// Creates a project that must succeed and hands back its id. The check is an EXPECT because the
// ASSERT macros return without a value and so cannot be used in a function that returns a string;
// after a failure the test runs on.
std::string projectId(const Account& a, const std::string& ws, const std::string& name) {
  auto r = createProject(a, ws, {{"name", name}});
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "id");
}

// The text must be a valid ISO instant, since the parsed result is dereferenced without a check.
// The value is in milliseconds, the unit of the entry times, so multiples of kHour can be added to
// it.
std::int64_t at(const char* iso) { return *orvella::parseIsoInstant(iso); }

}  // namespace

TEST(Projects, CreateListUpdateDelete) {
  auto a = registerAccount();
  auto ws = createWorkspace(a);
  // Set before the first project is created, so that a project that names no currency can be seen
  // to take EUR from its workspace.
  ASSERT_EQ(client().send("PUT", "/api/workspaces/" + ws, json::object{{"currency", "EUR"}}, bearer(a.token)).status, 200);

  // Three kinds of emptiness in one body: blanks around the name are trimmed, a description of
  // nothing but blanks becomes null, and an explicit null client means no client.
  auto created = createProject(a, ws, {{"name", "  beta  "}, {"description", "  "}, {"clientId", nullptr}});
  ASSERT_EQ(created.status, 201) << created.body;
  auto p = obj(created);
  EXPECT_EQ(str(p, "name"), "beta");
  EXPECT_EQ(str(p, "color"), "#10b981");
  EXPECT_EQ(str(p, "currency"), "EUR");  // the workspace's
  EXPECT_TRUE(p.at("description").is_null());
  EXPECT_TRUE(p.at("clientId").is_null());
  EXPECT_FALSE(p.at("archived").as_bool());

  // Created after "beta" and not in the expected order, so a list in order of creation would fail
  // the comparison below.
  projectId(a, ws, "Alpha");
  projectId(a, ws, "čaj");
  projectId(a, ws, "Charlie");
  auto list = arr(client().get("/api/projects", in(a, ws)));
  std::vector<std::string> names;
  for (auto& x : list) names.push_back(str(x, "name"));
  // The order ignores case: by plain bytes "Charlie" would come before "beta", as capitals sort
  // first. "čaj" comes after "Charlie", so č is not treated as a plain c, which would have put it
  // in front.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Charlie", "čaj"}));

  auto id = str(p, "id");
  // The client is made in the same workspace as the project; one from elsewhere is refused, as the
  // next test shows.
  auto acme = obj(client().send("POST", "/api/clients", json::object{{"name", "Acme"}}, in(a, ws)));
  auto put = client().send("PUT", "/api/projects/" + id, json::object{{"clientId", str(acme, "id")}}, in(a, ws));
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(str(obj(put), "clientId"), str(acme, "id"));
  EXPECT_EQ(str(obj(put), "name"), "beta");  // a partial body leaves the rest alone
  EXPECT_EQ(str(obj(put), "currency"), "EUR");

  // Here the null clientId clears the link made by the previous PUT, whereas a key left out of the
  // body keeps its old value.
  put = client().send("PUT", "/api/projects/" + id,
                      json::object{{"name", "Beta"}, {"color", "#ABCDEF"}, {"description", "Site"}, {"currency", "USD"},
                                   {"clientId", nullptr}, {"archived", true}},
                      in(a, ws));
  ASSERT_EQ(put.status, 200) << put.body;
  // Read back with a separate GET, so that the checks cover what was stored and not just what the
  // PUT answered.
  auto got = obj(client().get("/api/projects/" + id, in(a, ws)));
  EXPECT_EQ(str(got, "name"), "Beta");  // renaming to another case of its own name is no clash
  EXPECT_EQ(str(got, "color"), "#ABCDEF");
  EXPECT_EQ(str(got, "description"), "Site");
  EXPECT_EQ(str(got, "currency"), "USD");
  EXPECT_TRUE(got.at("clientId").is_null());
  EXPECT_TRUE(got.at("archived").as_bool());

  EXPECT_EQ(client().request("DELETE", "/api/projects/" + id, "", in(a, ws)).status, 200);
  EXPECT_EQ(client().get("/api/projects/" + id, in(a, ws)).status, 404);
  // A second delete of the same id answers 404, not 200.
  EXPECT_EQ(client().request("DELETE", "/api/projects/" + id, "", in(a, ws)).status, 404);
  // Four projects were created and one deleted, so the other three must still be listed.
  EXPECT_EQ(arr(client().get("/api/projects", in(a, ws))).size(), 3u);
}

TEST(Projects, RefusedInputLeavesNothingBehind) {
  auto a = registerAccount();
  auto ws = createWorkspace(a);
  projectId(a, ws, "Taken");
  auto other = registerAccount();
  // Created with the other account's token, so the id is that of a real client, but one outside
  // this workspace.
  auto foreignClient = obj(client().send("POST", "/api/clients", json::object{{"name", "Theirs"}}, bearer(other.token)));

  // "é" is one character but two bytes in UTF-8. The string is therefore 100 characters and 200
  // bytes long, which tells a limit on characters from a limit on bytes; one more "x" makes 101.
  std::string longest;
  for (int i = 0; i < 100; ++i) longest += "é";
  // Each case has one fault, so the status can be put down to it. The colour without # has seven
  // characters, as many as a valid one, so a check of the length alone would let it through. The
  // clash case differs from "Taken" in both case and outer blanks, and is a 409 because the name
  // is well formed but in use.
  struct Case {
    const char* what;
    json::object body;
    int status;
  } cases[] = {
      {"no name", {{"color", "#10b981"}}, 400},
      {"blank name", {{"name", "   "}}, 400},
      {"name of 101 characters", {{"name", longest + "x"}}, 400},
      {"name not text", {{"name", 5}}, 400},
      {"short colour", {{"name", "A"}, {"color", "#fff"}}, 400},
      {"named colour", {{"name", "A"}, {"color", "red"}}, 400},
      {"colour without #", {{"name", "A"}, {"color", "10b981a"}}, 400},
      {"unknown currency", {{"name", "A"}, {"currency", "GBP"}}, 400},
      {"client of another workspace", {{"name", "A"}, {"clientId", str(foreignClient, "id")}}, 400},
      {"unknown client", {{"name", "A"}, {"clientId", "nope"}}, 400},
      {"same name in other case and blanks", {{"name", " TAKEN "}}, 409},
  };
  for (auto& c : cases) {
    // Adds the case's label to a failure message, as all cases share the same checks.
    SCOPED_TRACE(c.what);
    auto r = createProject(a, ws, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(createProject(a, ws, {{"name", "Fine"}}).status, 201);
  auto list = arr(client().get("/api/projects", in(a, ws)));
  // Just "Taken" and "Fine": had a refused body been stored after all, the list would be longer.
  EXPECT_EQ(list.size(), 2u);

  auto dup = createProject(a, ws, {{"name", "taken"}});
  EXPECT_EQ(dup.message(), "A project with this name already exists");
  EXPECT_EQ(createProject(a, ws, {{"name", longest}}).status, 201);  // 100 characters, 200 bytes

  // A rename into a taken name changes nothing.
  auto fine = str(list[0], "name") == "Fine" ? str(list[0], "id") : str(list[1], "id");
  // The colour is valid by itself. If the update were applied field by field, it could be saved
  // before the name is refused, so the checks below look at both.
  auto clash = client().send("PUT", "/api/projects/" + fine, json::object{{"name", "taken"}, {"color", "#000000"}}, in(a, ws));
  EXPECT_EQ(clash.status, 409);
  auto kept = obj(client().get("/api/projects/" + fine, in(a, ws)));
  EXPECT_EQ(str(kept, "name"), "Fine");
  // Still the default colour that "Fine" got when it was created without one.
  EXPECT_EQ(str(kept, "color"), "#10b981");
  // The colour rule holds for updates as well as for creation.
  EXPECT_EQ(client().send("PUT", "/api/projects/" + fine, json::object{{"color", "blue"}}, in(a, ws)).status, 400);
}

TEST(Projects, AnotherWorkspacesProjectIsNotFound) {
  auto a = registerAccount();
  auto b = registerAccount();
  auto theirs = projectId(b, b.personalWorkspaceId, "Secret");
  // Same name in another workspace is no clash.
  EXPECT_EQ(createProject(a, a.personalWorkspaceId, {{"name", "Secret"}}).status, 201);

  // The same body goes along with all three methods; it matters for the PUT, where it is a valid
  // rename that would succeed for the owner.
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    auto r = client().request(method, "/api/projects/" + theirs, R"({"name":"Mine"})", bearer(a.token));
    // A 404 rather than a 403, so the answer does not tell that the id exists elsewhere.
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body.find("Secret"), std::string::npos);
  }
  // Naming their workspace is refused outright.
  auto r = client().get("/api/projects", in(a, b.personalWorkspaceId));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body.find("Secret"), std::string::npos);
  EXPECT_EQ(client().get("/api/projects/stats", in(a, b.personalWorkspaceId)).status, 403);
  // Read by its owner after the loop: the project is still there under its old name, so neither
  // the PUT nor the DELETE had an effect.
  EXPECT_EQ(str(obj(client().get("/api/projects/" + theirs, bearer(b.token))), "name"), "Secret");
}

TEST(Projects, RoleMatrix) {
  // Only the status for creating is listed; the one for changing follows from it inside the loop.
  struct Case {
    Role role;
    int create;
  } cases[] = {{Role::owner, 201}, {Role::admin, 201}, {Role::member, 403}, {Role::viewer, 403}};
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto existing = projectId(owner, ws, "Existing");
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(c.role)));
    // A new account for each role, so no rights are carried over from the previous round.
    auto someone = registerAccount();
    addMember(ws, someone.id, c.role);
    // The name contains the role, so the second creator to be allowed does not run into a 409 for
    // a name already taken.
    auto name = "By " + std::string(orvella::domain::roleName(c.role));
    EXPECT_EQ(createProject(someone, ws, {{"name", name}}).status, c.create);
    // Whoever may create may also change: 201 goes with 200, and 403 with 403.
    int change = c.create == 201 ? 200 : 403;
    EXPECT_EQ(client().send("PUT", "/api/projects/" + existing, json::object{{"color", "#123456"}}, in(someone, ws)).status,
              change);
    EXPECT_EQ(client().get("/api/projects", in(someone, ws)).status, 200);
    EXPECT_EQ(client().get("/api/projects/" + existing, in(someone, ws)).status, 200);
    EXPECT_EQ(client().get("/api/projects/stats", in(someone, ws)).status, 200);
    // Deletion is tried just for the roles that must be refused, because a successful one would
    // take away the project the remaining rounds need. The owner's delete after the loop covers
    // the allowed case.
    if (c.create != 201) {
      EXPECT_EQ(client().request("DELETE", "/api/projects/" + existing, "", in(someone, ws)).status, 403);
    }
  }
  EXPECT_EQ(client().request("DELETE", "/api/projects/" + existing, "", in(owner, ws)).status, 200);
}

TEST(Projects, DeletingKeepsTheEntriesWithoutProject) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto p = projectId(a, ws, "Doomed");
  auto entry = insertEntry({ws, a.id, p, at("2024-05-01T10:00:00Z"), at("2024-05-01T11:00:00Z")});
  ASSERT_EQ(client().request("DELETE", "/api/projects/" + p, "", bearer(a.token)).status, 200);
  // Set inside the callback and checked after it, so that a missing row fails the test instead of
  // skipping the checks on its columns.
  bool found = false;
  withDb([&](orvella::store::Connection& c) {
    // Reads the row straight from the database: the entry must outlive its project, with the
    // project reference nulled and its end time unchanged.
    auto r = c.queryOne("SELECT project_id, end_time FROM time_entries WHERE id = ?", {entry});
    found = r.has_value();
    if (r) {
      EXPECT_TRUE(r->isNull(0));
      EXPECT_EQ(r->integer(1), at("2024-05-01T11:00:00Z"));
    }
  });
  EXPECT_TRUE(found);
}

TEST(ProjectStats, TimePerProjectAllTimeAndThisLocalMonth) {
  auto owner = registerAccount();
  auto member = registerAccount();
  auto ws = createWorkspace(owner);
  addMember(ws, member.id, Role::member);
  auto web = projectId(owner, ws, "Web");
  auto idle = projectId(owner, ws, "Idle");

  // The start of this month in UTC, one hour later, lies in the previous month on New York's clock
  // unless New York has also reached this month by then.
  auto now = orvella::nowMs();
  auto utc = orvella::domain::TimeZone::utc();
  auto nyc = orvella::domain::TimeZone::named("America/New_York");
  auto today = utc.dateOf(now);
  auto monthStart = utc.startOfDay({today.year, today.month, 1});
  // On 1 May, for example, this is 01:00 UTC, which in New York is still 21:00 on 30 April. An
  // entry here counts towards May for a caller in UTC but not for one in New York.
  auto edge = monthStart + kHour;

  insertEntry({ws, owner.id, web, at("2023-02-01T09:00:00Z"), at("2023-02-01T11:00:00Z")});  // 7200 s long ago
  insertEntry({ws, owner.id, web, edge, edge + 30 * kMinute + 999});                       // 1800 s, ms dropped
  insertEntry({ws, member.id, web, edge, edge + 15 * kMinute, false});                     // 900 s, not billable
  insertEntry({ws, owner.id, std::nullopt, edge, edge + kHour});                           // no project
  // Started a minute ago and without an end. If running time were counted, the exact sums below
  // would be about 60 seconds too high.
  insertEntry({ws, member.id, web, now - kMinute, std::nullopt});                          // running: not counted

  // Tells whether an instant falls in the current month on the clock of the given zone. The test
  // runs on whatever day it is, so the expected month sums are worked out with this instead of
  // being written down.
  auto inMonth = [&](const orvella::domain::TimeZone& z, std::int64_t ms) {
    auto d = z.dateOf(ms), n = z.dateOf(now);
    return d.year == n.year && d.month == n.month;
  };

  auto all = obj(client().get("/api/projects/stats", in(owner, ws)));
  // A project without entries has no key in the answer, rather than one with zeros.
  EXPECT_FALSE(all.contains(idle));
  ASSERT_TRUE(all.contains(web));
  // 9900 seconds: the owner's two entries and the member's one. The hour without a project is not
  // added to any project's sum.
  EXPECT_EQ(all.at(web).at("totalDuration").as_int64(), 7200 + 1800 + 900);
  EXPECT_EQ(all.at(web).at("monthDuration").as_int64(), inMonth(utc, edge) ? 2700 : 0);
  // No rate has been set in this workspace, so billable time earns nothing and the list is empty.
  EXPECT_TRUE(all.at(web).at("earnings").as_array().empty());

  auto zoned = obj(client().get("/api/projects/stats", in(owner, ws, {{"X-Timezone", "America/New_York"}})));
  // The caller's zone moves the border of the month, but leaves the total over all time as it was.
  EXPECT_EQ(zoned.at(web).at("totalDuration").as_int64(), 7200 + 1800 + 900);
  EXPECT_EQ(zoned.at(web).at("monthDuration").as_int64(), inMonth(nyc, edge) ? 2700 : 0);

  // The billable parts leave out the member's unbilled quarter hour.
  EXPECT_EQ(all.at(web).at("billableDuration").as_int64(), 7200 + 1800);
  EXPECT_EQ(all.at(web).at("monthBillableDuration").as_int64(), inMonth(utc, edge) ? 1800 : 0);

  // Members see their own time only.
  auto mine = obj(client().get("/api/projects/stats", in(member, ws)));
  // Only the member's finished quarter hour; the running entry is missing here as well.
  EXPECT_EQ(mine.at(web).at("totalDuration").as_int64(), 900);
  EXPECT_EQ(mine.at(web).at("billableDuration").as_int64(), 0);
  EXPECT_EQ(mine.size(), 1u);

  // One member's time, as the reports' member choice has it: the owner may name anyone, a member only themself.
  auto ownersOwn = obj(client().get("/api/projects/stats?memberId=" + owner.id, in(owner, ws)));
  EXPECT_EQ(ownersOwn.at(web).at("totalDuration").as_int64(), 7200 + 1800);
  EXPECT_EQ(ownersOwn.at(web).at("billableDuration").as_int64(), 7200 + 1800);
  EXPECT_EQ(ownersOwn.at(web).at("monthDuration").as_int64(), inMonth(utc, edge) ? 1800 : 0);
  auto membersSeenByOwner = obj(client().get("/api/projects/stats?memberId=" + member.id, in(owner, ws)));
  EXPECT_EQ(membersSeenByOwner.at(web).at("totalDuration").as_int64(), 900);
  EXPECT_EQ(client().get("/api/projects/stats?memberId=" + member.id, in(member, ws)).status, 200);
  auto refused = client().get("/api/projects/stats?memberId=" + owner.id, in(member, ws));
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(refused.message().empty());
}

TEST(ProjectStats, EarningsFollowRateHistoryTagsAndTheCallersDate) {
  auto a = registerAccount();
  auto ws = createWorkspace(a);  // CZK
  // The project is in USD while its workspace is in CZK, so the currency of each sum shows which
  // level's rate was used.
  auto p = str(obj(createProject(a, ws, {{"name", "Consulting"}, {"currency", "USD"}})), "id");
  auto urgent = str(obj(client().send("POST", "/api/tags", json::object{{"name", "urgent"}}, in(a, ws))), "id");
  auto plain = str(obj(client().send("POST", "/api/tags", json::object{{"name", "plain"}}, in(a, ws))), "id");

  // Rates are whole hundredths of the currency per hour: 10000 is 100.00 CZK. Each holds from its
  // date until a later one for the same target replaces it.
  insertRate(ws, "workspace", std::nullopt, std::nullopt, 10000, "2020-01-01");  // 100 CZK/h
  insertRate(ws, "project", p, std::nullopt, 5000, "2024-01-15");                // 50 USD/h from the 15th
  insertRate(ws, "project", p, urgent, 8000, "2024-01-15");                      // 80 USD/h with the tag
  insertRate(ws, "project", p, std::nullopt, 6000, "2024-02-01");                // 60 USD/h from February

  insertEntry({ws, a.id, p, at("2024-01-10T10:00:00Z"), at("2024-01-10T11:00:00Z")});  // workspace: 10000 CZK
  // An hour and a half at 5000 makes 7500. The tag "plain" has no rate of its own, so the
  // project's rate applies.
  insertEntry({ws, a.id, p, at("2024-01-20T10:00:00Z"), at("2024-01-20T11:30:00Z"), true, {plain}});  // 7500 USD
  // Half an hour at the tag's 8000 makes 4000. The rate of "urgent" goes before the project's, and
  // the unrated second tag does not get in its way.
  insertEntry({ws, a.id, p, at("2024-01-21T10:00:00Z"), at("2024-01-21T10:30:00Z"), true, {urgent, plain}});  // 4000
  insertEntry({ws, a.id, p, at("2024-01-22T10:00:00Z"), at("2024-01-22T12:00:00Z"), false, {urgent}});  // unpaid
  insertEntry({ws, a.id, p, at("2024-02-03T10:00:00Z"), at("2024-02-03T11:00:00Z")});  // 6000 USD
  // 23:30 UTC on the 14th is already the 15th in Prague: the project rate there, the workspace rate in UTC.
  insertEntry({ws, a.id, p, at("2024-01-14T23:30:00Z"), at("2024-01-15T00:30:00Z")});

  // Collects the earnings by currency into a map, so the comparison does not depend on the order
  // in which the server lists them.
  auto earned = [&](std::map<std::string, std::string> headers) {
    std::map<std::string, std::int64_t> out;
    auto stats = obj(client().get("/api/projects/stats", in(a, ws, headers)));
    for (auto& e : stats.at(p).at("earnings").as_array()) out[str(e, "currency")] = e.at("total").as_int64();
    return out;
  };
  // Without a zone header the days are those of UTC. CZK is 10000 for the 10th and 10000 for the
  // late hour of the 14th; USD is 7500 + 4000 + 6000.
  EXPECT_EQ(earned({}), (std::map<std::string, std::int64_t>{{"CZK", 20000}, {"USD", 17500}}));
  // In Prague the late hour falls on the 15th and earns the project's 5000: CZK drops by 10000 to
  // 10000, and USD rises from 17500 to 22500.
  EXPECT_EQ(earned({{"X-Timezone", "Europe/Prague"}}),
            (std::map<std::string, std::int64_t>{{"CZK", 10000}, {"USD", 22500}}));
}

TEST(ProjectStats, EarningsWithManyRatedTags) {
  // More rated tags than one 64-bit group holds: every one of them must still be told apart.
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto p = projectId(a, ws, "Tagged");
  std::vector<std::string> tags;
  withDb([&](orvella::store::Connection& c) {
    for (int i = 0; i < 70; ++i) {
      auto id = orvella::crypto::newId();
      c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, ?, ?, ?, 0)",
                {id, ws, "t" + std::to_string(i), "t" + std::to_string(i), std::string("#6366f1")});
      tags.push_back(id);
    }
  });
  std::int64_t expected = 0;
  // Every tag has a rate of its own and one entry of exactly an hour, so each adds a different
  // amount. If tag 64 were taken for tag 0, for instance, the sum would be 64 short of the
  // expected 72415.
  for (int i = 0; i < 70; ++i) {
    insertRate(ws, "project", p, tags[i], 1000 + i, "2024-01-01");
    insertEntry({ws, a.id, p, at("2024-03-01T08:00:00Z") + i * kHour, at("2024-03-01T09:00:00Z") + i * kHour, true,
                 {tags[i]}});
    expected += 1000 + i;
  }
  auto stats = obj(client().get("/api/projects/stats", bearer(a.token)));
  auto earnings = stats.at(p).at("earnings").as_array();
  // All the rates are in one currency, so the seventy amounts must be merged into a single line.
  ASSERT_EQ(earnings.size(), 1u);
  EXPECT_EQ(str(earnings[0], "currency"), "CZK");
  EXPECT_EQ(earnings[0].at("total").as_int64(), expected);
}
