// The timer and time entries over HTTP: one running entry per user, pages, totals in the caller's zone.
#include <thread>

#include "api_fixture.hpp"
#include "db_fixture.hpp"
#include "model/roles.hpp"
#include "organisation_fixture.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

using namespace orvella::test;
namespace json = boost::json;

namespace {

// Writes the row straight into the database instead of going through the API. The id is made here
// and returned so a test can send it as projectId or compare it with an answer. The name is stored
// unchanged as name_key too.
std::string insertProject(const std::string& workspaceId, const std::string& name) {
  auto id = orvella::crypto::newId();
  withDatabase(server(), [&](orvella::store::Connection& c) {
    c.execute("INSERT INTO projects (id, workspace_id, name, name_key, color, currency, created_at) VALUES (?, ?, ?, ?, ?, 'CZK', 0)",
              {id, workspaceId, name, name, std::string("#10b981")});
  });
  return id;
}

// Works as insertProject does, for tags: a direct row whose id the caller then sends inside a
// tagIds array.
std::string insertTag(const std::string& workspaceId, const std::string& name) {
  auto id = orvella::crypto::newId();
  withDatabase(server(), [&](orvella::store::Connection& c) {
    c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, ?, ?, ?, 0)",
              {id, workspaceId, name, name, std::string("#3b82f6")});
  });
  return id;
}

// Posts a finished entry. The raw result comes back unchecked, so a caller that depends on the
// entry has to look at the status itself.
HttpResult createEntry(const Account& a, const std::string& start, const std::string& end, json::object extra = {},
                       std::map<std::string, std::string> headers = {}) {
  // The times are set after extra is taken over, so they win over a startTime or endTime already
  // in it. extra is a copy, and the caller's object keeps its own keys.
  extra["startTime"] = start;
  extra["endTime"] = end;
  return client().send("POST", "/api/time-entries", extra, bearer(a.token, headers));
}

}  // namespace

// Follows one timer through its whole life: nothing running, started, a second start refused,
// stopped, nothing running again. Each step relies on the state left by the one before, so the
// order matters.
TEST(Timer, StartStopAndOnlyOneRunning) {
  auto a = registerAccount();
  auto project = insertProject(a.personalWorkspaceId, "Website");
  auto tag = insertTag(a.personalWorkspaceId, "design");
  // Having no timer is a normal answer here, the bare JSON text null, which is why the raw body is
  // compared rather than parsed as an object.
  EXPECT_EQ(client().get("/api/time-entries/current", bearer(a.token)).body, "null");

  auto started = client().send("POST", "/api/time-entries/start",
                               json::object{{"description", "Layout"}, {"projectId", project}, {"tagIds", json::array{tag}}, {"billable", false}},
                               bearer(a.token));
  // An ASSERT, because everything below reads fields of this body and would only add noise after a
  // failed start.
  ASSERT_EQ(started.status, 201) << started.body;
  auto e = obj(started);
  // A null endTime is what marks an entry as running, and duration stays null along with it.
  EXPECT_TRUE(e.at("endTime").is_null());
  EXPECT_TRUE(e.at("duration").is_null());
  EXPECT_FALSE(e.at("billable").as_bool());
  EXPECT_EQ(str(e.at("project"), "name"), "Website");
  EXPECT_EQ(str(e.at("timeEntryTags").as_array()[0].at("tag"), "name"), "design");
  EXPECT_EQ(str(e, "workspaceId"), a.personalWorkspaceId);

  auto current = client().get("/api/time-entries/current", bearer(a.token));
  EXPECT_EQ(str(obj(current), "id"), str(e, "id"));

  // A second start is refused and does not replace the running entry. The stop further down still
  // returns the first id, which shows that the refused request left the first timer alone.
  auto again = client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token));
  EXPECT_EQ(again.status, 409);
  EXPECT_FALSE(again.message().empty());

  auto stopped = client().request("POST", "/api/time-entries/stop", "", bearer(a.token));
  ASSERT_EQ(stopped.status, 200) << stopped.body;
  auto s = obj(stopped);
  EXPECT_EQ(str(s, "id"), str(e, "id"));
  EXPECT_FALSE(s.at("endTime").is_null());
  // Start and stop can fall within the same second, so zero is a valid duration and only a
  // negative one is wrong.
  EXPECT_GE(s.at("duration").as_int64(), 0);
  EXPECT_TRUE(s.at("pushResults").as_array().empty());
  EXPECT_EQ(client().get("/api/time-entries/current", bearer(a.token)).body, "null");
  // Stop is not idempotent: once the timer has ended, another stop finds nothing to end and gets
  // 404.
  EXPECT_EQ(client().request("POST", "/api/time-entries/stop", "", bearer(a.token)).status, 404);
}

// Six simultaneous starts for one user must end as one 201 and five 409s, so the one-timer rule
// has to hold between requests and not only for starts that come one after another.
TEST(Timer, ConcurrentStartsFromSeveralDevicesLetOneThrough) {
  auto a = registerAccount();
  // Sized before the threads begin, so each thread writes its own element and the vector never
  // reallocates under them. No lock is needed.
  std::vector<int> statuses(6);
  std::vector<std::thread> devices;
  for (int i = 0; i < 6; ++i)
    devices.emplace_back([&, i] {
      // The index is captured by value because the loop goes on changing i while the threads run.
      // The rest is captured by reference and outlives them thanks to the joins.
      statuses[i] = client().send("POST", "/api/time-entries/start", json::object{{"description", "race"}}, bearer(a.token)).status;
    });
  // All joins come before the counting, since the statuses may only be read once every writer has
  // finished.
  for (auto& t : devices) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), 5);
  // Looks at what was stored and not only at what was answered: a request that got 409 must not
  // have left a row behind.
  EXPECT_EQ(obj(client().get("/api/time-entries?limit=50", bearer(a.token))).at("total").as_int64(), 1);
}

TEST(Timer, RunningEntryStartCanMoveButNotIntoTheFutureOrPastItsEnd) {
  auto a = registerAccount();
  auto e = obj(client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token)));
  auto id = str(e, "id");
  // Only startTime is sent. The entry must come back with the new start and still without an end,
  // so editing a running timer does not stop it.
  auto moved = client().send("PUT", "/api/time-entries/" + id, json::object{{"startTime", "2026-01-05T08:00:00.000Z"}}, bearer(a.token));
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(str(obj(moved), "startTime"), "2026-01-05T08:00:00.000Z");
  EXPECT_TRUE(obj(moved).at("endTime").is_null());
  // A start ahead of the current time is refused. This entry has no end to compare with, so the
  // refusal has to come from the clock.
  EXPECT_EQ(client().send("PUT", "/api/time-entries/" + id, json::object{{"startTime", "2099-01-01T00:00:00Z"}}, bearer(a.token)).status, 400);
  // Discarding the running entry.
  EXPECT_EQ(client().request("DELETE", "/api/time-entries/" + id, "", bearer(a.token)).status, 200);
  // Deleting the running entry also ends the timer; no stop is needed first.
  EXPECT_EQ(client().get("/api/time-entries/current", bearer(a.token)).body, "null");
}

TEST(TimeEntries, CreateRefusals) {
  auto a = registerAccount();
  auto b = registerAccount();
  // These rows do exist, only in b's workspace. The 400 for them below therefore comes from the
  // workspace they belong to and not from an unknown id.
  auto foreignProject = insertProject(b.personalWorkspaceId, "Theirs");
  auto foreignTag = insertTag(b.personalWorkspaceId, "theirs");
  // One request per row: what labels it in failures, body is posted as it stands, status is the
  // expected answer. The bodies are spelled out instead of using createEntry because some rows
  // leave out endTime or give a value of the wrong kind.
  struct Case {
    const char* what;
    json::object body;
    int status;
  } cases[] = {
      {"end before start", {{"startTime", "2026-03-01T10:00:00Z"}, {"endTime", "2026-03-01T09:00:00Z"}}, 400},
      {"end equals start", {{"startTime", "2026-03-01T10:00:00Z"}, {"endTime", "2026-03-01T10:00:00Z"}}, 400},
      {"not a date", {{"startTime", "yesterday"}, {"endTime", "2026-03-01T09:00:00Z"}}, 400},
      {"no end", {{"startTime", "2026-03-01T10:00:00Z"}}, 400},
      {"project of another workspace", {{"startTime", "2026-03-01T09:00:00Z"}, {"endTime", "2026-03-01T10:00:00Z"}, {"projectId", foreignProject}}, 400},
      {"tag of another workspace", {{"startTime", "2026-03-01T09:00:00Z"}, {"endTime", "2026-03-01T10:00:00Z"}, {"tagIds", json::array{foreignTag}}}, 400},
      {"tags not a list", {{"startTime", "2026-03-01T09:00:00Z"}, {"endTime", "2026-03-01T10:00:00Z"}, {"tagIds", "x"}}, 400},
      {"offset time zone accepted", {{"startTime", "2026-03-01T10:00:00+01:00"}, {"endTime", "2026-03-01T10:30:00+01:00"}}, 201},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/time-entries", c.body, bearer(a.token));
    // EXPECT lets the remaining rows run after a mismatch. The one accepted row is also what makes
    // the total at the end 1 and not 0.
    EXPECT_EQ(r.status, c.status) << r.body;
    // Times are returned in UTC with milliseconds whatever offset they came with: 10:00+01:00
    // becomes 09:00:00.000Z. The half hour up to 10:30+01:00 gives 1800, so duration is in
    // seconds.
    if (c.status == 201) {
      EXPECT_EQ(str(obj(r), "startTime"), "2026-03-01T09:00:00.000Z");
      EXPECT_EQ(obj(r).at("duration").as_int64(), 1800);
    }
  }
  // Nothing of the refused ones was stored.
  EXPECT_EQ(obj(client().get("/api/time-entries", bearer(a.token))).at("total").as_int64(), 1);
}

TEST(TimeEntries, PagesFiltersAndPartialUpdates) {
  auto a = registerAccount();
  auto project = insertProject(a.personalWorkspaceId, "Alpha");
  auto tag = insertTag(a.personalWorkspaceId, "focus");
  // Five one-hour entries, one a day. Days 1, 3 and 5 get the project and day 5 alone gets the
  // tag, which is where the totals 3 and 1 in the filter table come from. The date is built with a
  // fixed leading zero, so the loop must stay below day 10.
  for (int day = 1; day <= 5; ++day) {
    json::object extra{{"description", "Day " + std::to_string(day)}};
    if (day % 2) extra["projectId"] = project;
    if (day == 5) extra["tagIds"] = json::array{tag};
    auto d = "2026-02-0" + std::to_string(day);
    ASSERT_EQ(createEntry(a, d + "T09:00:00Z", d + "T10:00:00Z", extra).status, 201);
  }
  // Skipping one entry from the newest passes over Day 5, so the page holds Day 4 and Day 3. The
  // total still counts all five, as limit and offset do not affect it.
  auto page = obj(client().get("/api/time-entries?limit=2&offset=1", bearer(a.token)));
  EXPECT_EQ(page.at("total").as_int64(), 5);
  ASSERT_EQ(page.at("entries").as_array().size(), 2u);
  EXPECT_EQ(str(page.at("entries").as_array()[0], "description"), "Day 4");  // newest first

  // Each row is a query string and the total it must report. The from and to window covers the
  // whole of 2 and 3 February and so matches two entries. Adding an entry in the loop above
  // changes several of these numbers.
  struct Filter {
    std::string query;
    std::int64_t total;
  } filters[] = {
      {"from=2026-02-02T00:00:00.000Z&to=2026-02-03T23:59:59.999Z", 2},
      {"projectId=" + project, 3},
      {"tagId=" + tag, 1},
      {"memberId=" + a.id, 5},
      // Past the last page the total still counts every match.
      {"offset=5", 5},
      {"memberId=" + a.id + "&offset=9", 5},
      {"projectId=" + project + "&offset=3", 3},
  };
  for (auto& f : filters) {
    SCOPED_TRACE(f.query);
    auto r = client().get("/api/time-entries?" + f.query, bearer(a.token));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(obj(r).at("total").as_int64(), f.total);
  }
  EXPECT_EQ(client().get("/api/time-entries?limit=abc", bearer(a.token)).status, 400);
  // Both ends of the accepted range: 10000 passes, while 0 and 10001 are refused rather than
  // adjusted to the nearest allowed value.
  for (auto [limit, status] : {std::pair{"0", 400}, {"10000", 200}, {"10001", 400}})
    EXPECT_EQ(client().get(std::string("/api/time-entries?limit=") + limit, bearer(a.token)).status, status) << limit;
  // A date that cannot be read is an error. Ignoring it would return an unfiltered list that looks
  // like a filtered one.
  EXPECT_EQ(client().get("/api/time-entries?from=never", bearer(a.token)).status, 400);

  // A copy of Day 4 as it was before any edit, so the updates below can be compared with the old
  // values.
  auto first = page.at("entries").as_array()[0].as_object();
  auto id = str(first, "id");
  auto up = client().send("PUT", "/api/time-entries/" + id, json::object{{"description", "Renamed"}}, bearer(a.token));
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(str(obj(up), "description"), "Renamed");
  EXPECT_EQ(str(obj(up), "startTime"), str(first, "startTime"));  // untouched fields stay
  // Only endTime is sent, so it has to be checked against the stored start. 1 January lies before
  // Day 4's start on 4 February, hence 400.
  EXPECT_EQ(client().send("PUT", "/api/time-entries/" + id, json::object{{"endTime", "2026-01-01T00:00:00Z"}}, bearer(a.token)).status, 400);
  // Day 4 was created without tags, so the single tag in the answer comes from this update.
  auto cleared = client().send("PUT", "/api/time-entries/" + id, json::object{{"projectId", nullptr}, {"tagIds", json::array{tag}}}, bearer(a.token));
  EXPECT_TRUE(obj(cleared).at("projectId").is_null());
  EXPECT_EQ(obj(cleared).at("timeEntryTags").as_array().size(), 1u);
}

// Two different refusals are kept apart. In their own workspace b gets 404 for a's entry, as if
// the id did not exist; by naming a's workspace in the header b gets 403 for not being a member.
TEST(TimeEntries, OtherPeoplesEntriesStayInvisible) {
  auto a = registerAccount();
  auto b = registerAccount();
  auto e = obj(createEntry(a, "2026-02-01T09:00:00Z", "2026-02-01T10:00:00Z"));
  auto id = str(e, "id");
  // B in their own workspace: no such entry there.
  EXPECT_EQ(client().send("PUT", "/api/time-entries/" + id, json::object{{"description", "x"}}, bearer(b.token)).status, 404);
  // Deleting follows the same rule as editing.
  EXPECT_EQ(client().request("DELETE", "/api/time-entries/" + id, "", bearer(b.token)).status, 404);
  EXPECT_EQ(obj(client().get("/api/time-entries", bearer(b.token))).at("total").as_int64(), 0);
  // B naming A's workspace: not a member.
  EXPECT_EQ(client().get("/api/time-entries", bearer(b.token, {{"X-Workspace-Id", a.personalWorkspaceId}})).status, 403);
  // Daily totals are a separate route from the list, so membership is checked there as well.
  EXPECT_EQ(client().get("/api/time-entries/daily-totals", bearer(b.token, {{"X-Workspace-Id", a.personalWorkspaceId}})).status, 403);
  // Stopping only ever touches one's own timer.
  client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token));
  // Only a has a timer at this point. The 404 shows that b's request did not find it, and the next
  // check that it is still running.
  EXPECT_EQ(client().request("POST", "/api/time-entries/stop", "", bearer(b.token)).status, 404);
  EXPECT_NE(client().get("/api/time-entries/current", bearer(a.token)).body, "null");
}

// The same three finished entries are added up per calendar day in several zones. Only the
// X-Timezone header changes between the calls, so any difference in the result comes from where
// each zone puts its midnight.
TEST(TimeEntries, DailyTotalsFollowTheCallersZoneAcrossMidnightAndDst) {
  auto a = registerAccount();
  // Prague leaves winter time on 2026-03-29 at 01:00 UTC.
  ASSERT_EQ(createEntry(a, "2026-03-28T22:30:00Z", "2026-03-28T23:00:00Z").status, 201);  // 23:30 CET on the 28th
  // This hour spans the clock change. On a Prague wall clock it runs from 01:30 to 03:30, which
  // looks like two hours, but the total must be the 3600 seconds that really passed.
  ASSERT_EQ(createEntry(a, "2026-03-29T00:30:00Z", "2026-03-29T01:30:00Z").status, 201);  // 01:30 CET on the 29th
  // With the summer offset of two hours this starts at 00:30 on the 30th. The winter offset would
  // give 23:30 and put it on the 29th, so the offset has to be taken per entry and not once for
  // the whole range.
  ASSERT_EQ(createEntry(a, "2026-03-29T22:30:00Z", "2026-03-29T22:45:00Z").status, 201);  // 00:30 CEST on the 30th
  client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token));      // running: not counted

  // Gathers the answer into a map by date, so the order of days in the response does not matter.
  // Comparing whole maps also fails on an extra day, even one with a zero total.
  auto totals = [&](const std::string& zone) {
    auto r = client().get("/api/time-entries/daily-totals?from=2026-03-27T00:00:00Z&to=2026-03-31T00:00:00Z",
                          bearer(a.token, {{"X-Timezone", zone}}));
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::string, std::int64_t> m;
    auto body = obj(r);
    for (auto& d : body.at("dailyTotals").as_array()) m[str(d, "date")] = d.at("totalDuration").as_int64();
    return m;
  };
  EXPECT_EQ(totals("Europe/Prague"), (std::map<std::string, std::int64_t>{{"2026-03-28", 1800}, {"2026-03-29", 3600}, {"2026-03-30", 900}}));
  // In UTC the last two entries both start on the 29th: 3600 + 900 = 4500.
  EXPECT_EQ(totals("UTC"), (std::map<std::string, std::int64_t>{{"2026-03-28", 1800}, {"2026-03-29", 4500}}));
  // An unknown zone counts as UTC.
  EXPECT_EQ(totals("Mars/Olympus_Mons"), totals("UTC"));
  // New York is four hours behind UTC on these dates. The entry at 00:30 UTC on the 29th starts at
  // 20:30 on the 28th and joins the first one there, leaving only the 900 seconds for the 29th.
  EXPECT_EQ(totals("America/New_York"), (std::map<std::string, std::int64_t>{{"2026-03-28", 3600 + 1800}, {"2026-03-29", 900}}));
}

// A suggestion is a pair of description and project. The four entries hold three such pairs,
// because "Write guide" with the project occurs twice, while the same text without a project
// counts separately.
TEST(TimeEntries, SuggestionsAreDistinctRecentCombinations) {
  auto a = registerAccount();
  auto p = insertProject(a.personalWorkspaceId, "Docs");
  createEntry(a, "2026-02-01T09:00:00Z", "2026-02-01T10:00:00Z", {{"description", "Write guide"}, {"projectId", p}});
  createEntry(a, "2026-02-02T09:00:00Z", "2026-02-02T10:00:00Z", {{"description", "Review"}});
  createEntry(a, "2026-02-03T09:00:00Z", "2026-02-03T10:00:00Z", {{"description", "Write guide"}, {"projectId", p}});
  createEntry(a, "2026-02-04T09:00:00Z", "2026-02-04T10:00:00Z", {{"description", "Write guide"}});
  auto all = arr(client().get("/api/time-entries/suggestions", bearer(a.token)));
  // The setup calls above are not checked one by one; an entry that failed to store would show up
  // here or in the order below. That order follows the latest use: 4 February without a project, 3
  // February with it, then Review from the 2nd.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(str(all[0], "description"), "Write guide");
  EXPECT_TRUE(all[0].at("projectId").is_null());
  EXPECT_EQ(str(all[1], "description"), "Write guide");
  EXPECT_EQ(str(all[1], "projectId"), p);
  EXPECT_EQ(str(all[2], "description"), "Review");
  // The search ignores case, since REV finds Review.
  auto some = arr(client().get("/api/time-entries/suggestions?q=REV", bearer(a.token)));
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(str(some[0], "description"), "Review");
  // %25 is an encoded percent sign, so the search text is 100%, which appears in none of the
  // descriptions.
  EXPECT_TRUE(arr(client().get("/api/time-entries/suggestions?q=100%25", bearer(a.token))).empty());
}

TEST(TimeEntries, RolesDecideWhoMayTrackAndWhoMayTouchOthersEntries) {
  auto owner = registerAccount();
  // A random part keeps the slug from clashing with one that is already stored. The two loops then
  // turn the token into lower case with hyphens in place of underscores.
  auto slug = "team-" + orvella::crypto::randomToken(6);
  // std::tolower is undefined for negative values, and a plain char may be negative, hence the
  // cast to unsigned char.
  for (auto& ch : slug) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (auto& ch : slug) if (ch == '_') ch = '-';
  auto ws = client().send("POST", "/api/workspaces", json::object{{"name", "Team"}, {"slug", slug}}, bearer(owner.token));
  ASSERT_EQ(ws.status, 201) << ws.body;
  auto wsId = str(obj(ws), "id");
  std::map<std::string, Account> people;
  // Memberships are inserted directly, one fresh account per role. The text from roleName serves
  // both as the stored role and as the key in people, so the names in the case table must be
  // spelled the same way.
  for (auto role : {orvella::domain::Role::admin, orvella::domain::Role::member, orvella::domain::Role::viewer}) {
    auto a = registerAccount();
    withDatabase(server(), [&](orvella::store::Connection& c) {
      c.execute("INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, 0)",
                {wsId, a.id, std::string(orvella::domain::roleName(role))});
    });
    people[std::string(orvella::domain::roleName(role))] = a;
  }
  // Adds the team's id to every request. Without that header the calls would act in each person's
  // own workspace, where these roles mean nothing.
  auto in = [&](const Account& a) { return bearer(a.token, {{"X-Workspace-Id", wsId}}); };
  // Created before the loop because every role then tries to edit this same entry.
  auto memberEntry = str(obj(client().send("POST", "/api/time-entries",
                                           json::object{{"startTime", "2026-02-01T09:00:00Z"}, {"endTime", "2026-02-01T10:00:00Z"}},
                                           in(people["member"]))), "id");

  // Expected statuses for starting a timer, editing the member's entry, listing without memberId
  // and listing with the member's id. A viewer may list but not track; the member's entry is 404
  // when they try to edit it and 403 when they ask for that member's list.
  struct Case {
    std::string who;
    int start, editMembers, listAll, listMember;
  } cases[] = {
      {"admin", 201, 200, 200, 200},
      {"member", 201, 200, 200, 200},  // the member's own entry
      {"viewer", 403, 404, 200, 403},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.who);
    // operator[] would quietly add an empty account for a name that is not in the map, so a
    // misspelt role shows up as odd statuses rather than as a missing key.
    const auto& a = people[c.who];
    EXPECT_EQ(client().send("POST", "/api/time-entries/start", json::object{}, in(a)).status, c.start);
    // Leaves a finished entry behind for admin and member, which the counts below rely on. The
    // status is ignored because the viewer has no timer to stop.
    client().request("POST", "/api/time-entries/stop", "", in(a));
    EXPECT_EQ(client().send("PUT", "/api/time-entries/" + memberEntry, json::object{{"description", c.who}}, in(a)).status,
              c.editMembers);
    EXPECT_EQ(client().get("/api/time-entries", in(a)).status, c.listAll);
    EXPECT_EQ(client().get("/api/time-entries?memberId=" + people["member"].id, in(a)).status, c.listMember);
  }
  // Without memberId owners see everyone's entries, members only their own.
  EXPECT_GE(obj(client().get("/api/time-entries", in(owner))).at("total").as_int64(), 3);
  // The member's two are the entry made before the loop and the timer from their own round. With
  // the admin's timer that makes the three the owner sees at the least.
  EXPECT_EQ(obj(client().get("/api/time-entries", in(people["member"]))).at("total").as_int64(), 2);
  // A member cannot touch the admin's entries.
  auto adminEntries = obj(client().get("/api/time-entries?memberId=" + people["admin"].id, in(owner)));
  // The admin's only entry is the timer started and stopped in the loop, so index 0 is certain to
  // be theirs.
  auto adminEntry = str(adminEntries.at("entries").as_array()[0], "id");
  // The member's attempt has to come before the owner's delete. Afterwards the entry would be gone
  // and a 404 would prove nothing about roles.
  EXPECT_EQ(client().request("DELETE", "/api/time-entries/" + adminEntry, "", in(people["member"])).status, 404);
  EXPECT_EQ(client().request("DELETE", "/api/time-entries/" + adminEntry, "", in(owner)).status, 200);
}

// Unfiltered totals are read from per-member counters; whichever way entries arrive or leave, the counter
// must agree with a real count (a wide date window forces the counting path).
TEST(TimeEntries, UnfilteredTotalAgreesWithARealCountThroughEveryChange) {
  auto owner = registerAccount();
  auto member = registerAccount();
  auto ws = org::createWorkspace(owner);
  org::addMember(ws, member.id, orvella::domain::Role::member);
  // Asks for the same total twice, once without dates and once with a window wide enough for every
  // entry in this test, and expects both to agree. One row per page is enough, as only the total
  // is read. Each call thus checks the counter, and the caller then compares the returned number
  // with what it should be.
  auto totals = [&](const Account& a, const std::string& query = "") {
    auto plain = obj(client().get("/api/time-entries?limit=1" + query, org::in(a, ws))).at("total").as_int64();
    auto counted = obj(client().get("/api/time-entries?limit=1&from=1970-01-02T00:00:00Z&to=2099-12-31T23:59:59Z" + query,
                                    org::in(a, ws))).at("total").as_int64();
    EXPECT_EQ(plain, counted) << query;
    return plain;
  };
  // Adds a one-hour entry and returns its id; only the one that is deleted later needs keeping.
  auto add = [&](const Account& a, const std::string& day) {
    auto r = client().send("POST", "/api/time-entries",
                           json::object{{"startTime", day + "T09:00:00Z"}, {"endTime", day + "T10:00:00Z"}}, org::in(a, ws));
    EXPECT_EQ(r.status, 201) << r.body;
    return str(obj(r), "id");
  };
  add(owner, "2026-01-05");
  auto doomed = add(member, "2026-01-06");
  add(member, "2026-01-07");
  // The owner's total adds up both people, 1 + 2. The member sees just their own 2, and so does
  // the owner when asking for that member.
  EXPECT_EQ(totals(owner), 3);
  EXPECT_EQ(totals(member), 2);
  EXPECT_EQ(totals(owner, "&memberId=" + member.id), 2);

  // A running entry counts from its start and not only once stopped: 2 + 1 = 3.
  ASSERT_EQ(client().send("POST", "/api/time-entries/start", json::object{}, org::in(member, ws)).status, 201);
  EXPECT_EQ(totals(member), 3);
  // Three finished entries on 1 to 3 June 2025, sent in one import. They name no project and no
  // tags, so both mappings can stay empty.
  json::array rows;
  for (int i = 0; i < 3; ++i)
    rows.push_back(json::object{{"startTime", "2025-06-0" + std::to_string(i + 1) + "T08:00:00Z"},
                                {"endTime", "2025-06-0" + std::to_string(i + 1) + "T09:00:00Z"},
                                {"description", "imported"}, {"billable", true}, {"tagNames", json::array{}},
                                {"projectName", nullptr}});
  auto imported = client().send("POST", "/api/time-entries/import",
                                json::object{{"entries", rows}, {"projectMappings", json::object{}}, {"tagMappings", json::object{}}},
                                org::in(member, ws));
  ASSERT_EQ(imported.status, 200) << imported.body;
  // The import must raise the counter once per row, 3 + 3 = 6, and not once per request.
  EXPECT_EQ(totals(member), 6);

  EXPECT_EQ(client().request("DELETE", "/api/time-entries/" + doomed, "", org::in(member, ws)).status, 200);
  // The id from the start was not kept, so the running entry is looked up. Deleting a finished and
  // a running entry covers both kinds of removal.
  auto running = str(obj(client().get("/api/time-entries/current", org::in(member, ws))), "id");
  EXPECT_EQ(client().request("DELETE", "/api/time-entries/" + running, "", org::in(member, ws)).status, 200);
  // Two of six are gone, leaving 4; the owner's total adds their own entry to that, giving 5.
  EXPECT_EQ(totals(member), 4);
  EXPECT_EQ(totals(owner), 5);

  // A workspace removed with its entries leaves no counter behind to resurface.
  EXPECT_EQ(client().request("DELETE", "/api/workspaces/" + ws, "", org::in(owner, ws)).status, 200);
  // Reads the counter table itself, as the workspace and its entry list are gone. COUNT(*) returns
  // a row even when nothing matches, so the result can be dereferenced.
  withDatabase(server(), [&](orvella::store::Connection& c) {
    EXPECT_EQ(c.queryOne("SELECT COUNT(*) FROM time_entry_counts WHERE workspace_id = ?", {ws})->integer(0), 0);
  });
}
