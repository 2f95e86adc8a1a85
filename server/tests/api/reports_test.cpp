/*
 * Checks the detailed report, and partly the calendar and summary, against sums worked out by
 * hand. Entries, rates and tags go straight into storage with known instants; the report is then
 * requested with a period in UTC and a time zone header. The period decides which entries are in,
 * the zone decides which calendar day they fall on, so both have to agree for a day or week to
 * come out whole. Further tests cover long lists, the change to summer time, refused queries and
 * what each role may see.
 */
#include <boost/json.hpp>

#include "report_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::reports;
using orvella::domain::Role;

namespace {

const std::string kPrague = "Europe/Prague";

// The end instant is included. Anything in extra is appended as it stands, so it must begin with
// an ampersand.
HttpResult detailed(const Account& a, const std::string& ws, std::int64_t from, std::int64_t to,
                    const std::string& zone, const std::string& extra = "") {
  return client().get("/api/reports/detailed?from=" + iso(from) + "&to=" + iso(to) + extra, zoned(a, ws, zone));
}

std::int64_t num(const boost::json::value& v, const char* key) { return v.as_object().at(key).as_int64(); }

// date → totalDuration of a byDay list
std::map<std::string, std::int64_t> days(const boost::json::value& list, const char* key = "totalDuration") {
  std::map<std::string, std::int64_t> out;
  for (const auto& d : list.as_array()) out[str(d, "date")] = num(d, key);
  return out;
}

}  // namespace

// One week in Prague (CET, +1): five entries inside, one just after the last local midnight, rates that
// change in the middle of the week.
TEST(Reports, DetailedReportSumsByProjectTagDayAndEarnsByRatePeriod) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto web = insertProject(ws, "Web", "#ff0000");
  auto ops = insertProject(ws, "Ops", "#00ff00");
  auto design = insertTag(ws, "Design", "#0000ff");
  auto urgent = insertTag(ws, "Urgent", "#ffff00");
  // The project rate takes over from the workspace rate on 5 March, between the first and the
  // third entry, so both entries on Web earn at different rates.
  insertRate(ws, "workspace", std::nullopt, std::nullopt, 100000, "2024-01-01");
  insertRate(ws, "project", web, std::nullopt, 50000, "2024-03-05");

  // The names e1 to e5 don't follow the calendar: e5 is on the 5th, before e3 on the 7th and e4 on
  // the 8th. The newest-first check at the end depends on this.
  auto e1 = insertEntry({ws, a.id, web, local(kPrague, 2024, 3, 4, 9), local(kPrague, 2024, 3, 4, 11), true, {design, urgent}});
  auto e2 = insertEntry({ws, a.id, ops, local(kPrague, 2024, 3, 4, 13), local(kPrague, 2024, 3, 4, 14), false, {design}});
  auto e5 = insertEntry({ws, a.id, web, local(kPrague, 2024, 3, 5, 10), local(kPrague, 2024, 3, 5, 11), true, {}});
  // 23:30 UTC on the 6th is the 7th in Prague.
  auto e3 = insertEntry({ws, a.id, std::nullopt, local(kPrague, 2024, 3, 7, 0, 30), local(kPrague, 2024, 3, 7, 1), true, {}});
  auto e4 = insertEntry({ws, a.id, web, local(kPrague, 2024, 3, 8, 10), std::nullopt, true, {}});  // running
  // Still the 10th in UTC, already the 11th in Prague: outside.
  insertEntry({ws, a.id, web, local(kPrague, 2024, 3, 11, 0, 30), local(kPrague, 2024, 3, 11, 1, 30), true, {}});

  // The period runs from Monday 00:00 to the last millisecond of Sunday, both in Prague time. A
  // cut at UTC midnight would wrongly let in the entry that starts at 23:30 UTC on the 10th.
  auto r = detailed(a, ws, local(kPrague, 2024, 3, 4), local(kPrague, 2024, 3, 11) - 1, kPrague);
  ASSERT_EQ(r.status, 200) << r.body;
  auto rep = obj(r);
  auto summary = rep.at("summary").as_object();
  EXPECT_EQ(num(summary, "totalDuration"), 7200 + 3600 + 3600 + 1800);
  // The total of 16200 less the non-billable hour on Ops, 12600. The running entry adds nothing to
  // either figure, yet counts as one of the five entries.
  EXPECT_EQ(num(summary, "billableDuration"), 7200 + 3600 + 1800);
  EXPECT_EQ(num(summary, "entryCount"), 5);
  // 16200 / 7 = 2314.28, with the fraction dropped. The divisor is the length of the period, not
  // the three days that have time on them.
  EXPECT_EQ(num(summary, "avgPerDay"), 2314);  // 16200 s over 7 days
  // 2 h at the workspace rate before the project rate starts, then 1 h at the project rate; 30 min without
  // project at the workspace rate; the non-billable hour earns nothing.
  ASSERT_EQ(summary.at("earnings").as_array().size(), 1u);
  EXPECT_EQ(str(summary.at("earnings").as_array()[0], "currency"), "CZK");
  EXPECT_EQ(num(summary.at("earnings").as_array()[0], "total"), 200000 + 50000 + 50000);

  // Most time first: 10800, 3600, 1800. Work without a project gets a row of its own with null id
  // and name.
  auto byProject = rep.at("byProject").as_array();
  ASSERT_EQ(byProject.size(), 3u);
  EXPECT_EQ(str(byProject[0], "projectId"), web);
  EXPECT_EQ(str(byProject[0], "projectName"), "Web");
  EXPECT_EQ(str(byProject[0], "projectColor"), "#ff0000");
  EXPECT_EQ(num(byProject[0], "totalDuration"), 10800);
  EXPECT_EQ(num(byProject[0], "entryCount"), 3);  // the running entry counts, with no time
  EXPECT_EQ(str(byProject[1], "projectId"), ops);
  EXPECT_EQ(num(byProject[1], "totalDuration"), 3600);
  EXPECT_TRUE(byProject[2].at("projectId").is_null());
  EXPECT_TRUE(byProject[2].at("projectName").is_null());
  EXPECT_EQ(num(byProject[2], "totalDuration"), 1800);

  // An entry counts in full under each of its tags: the two-hour entry adds 7200 to both Design
  // and Urgent. The tag rows therefore sum to 18000 although only 10800 seconds are tagged, and
  // must not be added up to a total. Untagged entries have no row.
  auto byTag = rep.at("byTag").as_array();
  ASSERT_EQ(byTag.size(), 2u);
  EXPECT_EQ(str(byTag[0], "tagId"), design);
  EXPECT_EQ(str(byTag[0], "tagName"), "Design");
  EXPECT_EQ(num(byTag[0], "totalDuration"), 10800);
  EXPECT_EQ(num(byTag[0], "entryCount"), 2);
  EXPECT_EQ(str(byTag[1], "tagId"), urgent);
  EXPECT_EQ(num(byTag[1], "totalDuration"), 7200);

  // The 8th is absent because its only entry is still running, and days without entries aren't
  // filled in with zeros.
  EXPECT_EQ(days(rep.at("byDay")),
            (std::map<std::string, std::int64_t>{{"2024-03-04", 10800}, {"2024-03-05", 3600}, {"2024-03-07", 1800}}));
  auto dp = rep.at("byDayByProject").as_array();
  // Two projects on the 4th and one row each for the 5th and the 7th. As in the daily list, the
  // running entry on the 8th produces no row.
  ASSERT_EQ(dp.size(), 4u);
  EXPECT_EQ(str(dp[0], "date"), "2024-03-04");
  EXPECT_EQ(str(dp[0], "projectId"), web);
  EXPECT_EQ(num(dp[0], "totalDuration"), 7200);
  EXPECT_EQ(str(dp[1], "projectId"), ops);
  EXPECT_EQ(str(dp[2], "date"), "2024-03-05");
  EXPECT_EQ(str(dp[3], "date"), "2024-03-07");
  EXPECT_TRUE(dp[3].at("projectId").is_null());
  auto dt = rep.at("byDayByTag").as_array();
  // Only the 4th has tagged entries, so both rows belong to that day.
  ASSERT_EQ(dt.size(), 2u);
  EXPECT_EQ(str(dt[0], "tagId"), design);
  EXPECT_EQ(num(dt[0], "totalDuration"), 10800);
  EXPECT_EQ(str(dt[1], "tagId"), urgent);

  auto entries = rep.at("entries").as_array();
  ASSERT_EQ(entries.size(), 5u);  // newest first
  EXPECT_EQ(str(entries[0], "id"), e4);
  EXPECT_TRUE(entries[0].at("endTime").is_null());
  EXPECT_EQ(str(entries[1], "id"), e3);
  EXPECT_EQ(str(entries[2], "id"), e5);
  EXPECT_EQ(str(entries[3], "id"), e2);
  EXPECT_EQ(str(entries[4], "id"), e1);
  EXPECT_EQ(num(entries[4], "duration"), 7200);
  EXPECT_EQ(str(entries[4].at("project"), "name"), "Web");
  EXPECT_EQ(entries[4].at("timeEntryTags").as_array().size(), 2u);
  // An entry without links still carries an array, so readers needn't handle a missing key.
  EXPECT_TRUE(entries[4].at("links").is_array());
}

// A period without entries is a normal 200 answer. The average must be 0, and every list must be
// present but empty, earnings included.
TEST(Reports, EmptyPeriodAnswersZerosAndEmptyLists) {
  auto a = registerAccount();
  auto r = detailed(a, a.personalWorkspaceId, local("UTC", 2020, 1, 1), local("UTC", 2020, 1, 2) - 1, "UTC");
  ASSERT_EQ(r.status, 200) << r.body;
  auto rep = obj(r);
  EXPECT_EQ(num(rep.at("summary"), "totalDuration"), 0);
  EXPECT_EQ(num(rep.at("summary"), "avgPerDay"), 0);
  EXPECT_TRUE(rep.at("summary").at("earnings").as_array().empty());
  for (const char* k : {"byProject", "byTag", "byDay", "byDayByProject", "byDayByTag", "entries"})
    EXPECT_TRUE(rep.at(k).as_array().empty()) << k;
}

// More entries than one slice of the answer: every entry once, newest first, its own tags and links
// whichever slice it falls into; an entry of another member stays out.
TEST(Reports, LongPeriodListsEveryEntryOnceWithItsOwnTagsAndLinks) {
  auto a = registerAccount();
  auto b = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto alpha = insertTag(ws, "alpha", "#111111");
  auto beta = insertTag(ws, "Beta", "#222222");
  const std::int64_t base = local("UTC", 2024, 1, 1);
  // One entry per hour, each 30 minutes long, gives 1203 distinct start times over about 50 days,
  // so newest first is a single well-defined order.
  const int n = 1203;
  std::vector<std::string> ids;
  withDb([&](orvella::store::Connection& c) {
    for (int i = 0; i < n; ++i) {
      auto id = orvella::crypto::newId();
      c.execute("INSERT INTO time_entries (id, workspace_id, user_id, billable, start_time, end_time, created_at, "
                "updated_at) VALUES (?, ?, ?, 1, ?, ?, 0, 0)",
                {id, ws, a.id, base + i * kHour, base + i * kHour + 30 * kMinute});
      // Every sixth entry has both tags, the other multiples of three only Beta, the rest none.
      // Beta is attached before alpha, so the expected alphabetical order can't come from
      // insertion order.
      if (i % 3 == 0) c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?)", {id, beta});
      if (i % 6 == 0) c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?)", {id, alpha});
      // The oldest, the newest and one in between. In the newest-first answer they sit at
      // positions 1202, 0 and 502, so links are checked at both ends and inside the list.
      if (i == 0 || i == n - 1 || i == 700)
        c.execute("INSERT INTO time_entry_links (id, entry_id, integration_id, external_issue_id, external_issue_key, "
                  "external_issue_url, created_at) VALUES (?, ?, 'redmine', ?, ?, 'https://tracker.test/1', 0)",
                  {orvella::crypto::newId(), id, std::to_string(i), "#" + std::to_string(i)});
      ids.push_back(id);
    }
  });
  // Lies within the requested period but in b's own workspace, so it would raise the count to 1204
  // if it leaked in.
  insertEntry({b.personalWorkspaceId, b.id, std::nullopt, base + kHour, base + 2 * kHour, true, {}});

  auto r = detailed(a, ws, base, base + n * kHour, "UTC");
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  auto entries = obj(r).at("entries").as_array();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Turns the position in the answer back into the insertion index: k = 0 is i = 1202, k = 1202
    // is i = 0.
    int i = n - 1 - k;  // newest first
    const auto& e = entries[k];
    // Stops at the first wrong id, since the tag and link checks below would be comparing a
    // different entry.
    ASSERT_EQ(str(e, "id"), ids[i]) << k;
    std::vector<std::string> tags;
    for (const auto& t : e.at("timeEntryTags").as_array()) tags.push_back(str(t.at("tag"), "name"));
    std::vector<std::string> expected;
    // A plain byte comparison would put "Beta" before "alpha", because capitals sort first.
    if (i % 6 == 0) expected.push_back("alpha");  // by name, case-insensitively
    if (i % 3 == 0) expected.push_back("Beta");
    EXPECT_EQ(tags, expected) << i;
    const auto& links = e.at("links").as_array();
    if (i == 0 || i == n - 1 || i == 700) {
      ASSERT_EQ(links.size(), 1u) << i;
      EXPECT_EQ(str(links[0], "externalIssueKey"), "#" + std::to_string(i));
    } else {
      EXPECT_TRUE(links.empty()) << i;
    }
  }
  EXPECT_EQ(num(obj(r).at("summary"), "entryCount"), n);
}

// 31 March 2024 has 23 hours in Prague: 00:30 UTC is 01:30 CET, 21:30 UTC is 23:30 CEST, 22:30 UTC the 1st.
TEST(Reports, DayAcrossTheDstChangeIsCutAtLocalMidnight) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  // Dereferences the parsed result without a check, so pass it only valid instants.
  auto t = [](const char* s) { return *orvella::parseIsoInstant(s); };
  // Spans the clock change at 01:00 UTC: on a Prague clock it runs from 01:30 to 03:30, but only
  // 3600 seconds pass. A duration taken from local times would be an hour too long.
  insertEntry({ws, a.id, std::nullopt, t("2024-03-31T00:30:00Z"), t("2024-03-31T01:30:00Z"), true, {}});
  insertEntry({ws, a.id, std::nullopt, t("2024-03-31T21:30:00Z"), t("2024-03-31T21:45:00Z"), true, {}});
  insertEntry({ws, a.id, std::nullopt, t("2024-03-31T22:30:00Z"), t("2024-03-31T23:00:00Z"), true, {}});

  auto day = detailed(a, ws, t("2024-03-30T23:00:00Z"), t("2024-03-31T21:59:59.999Z"), kPrague);
  ASSERT_EQ(day.status, 200) << day.body;
  EXPECT_EQ(days(obj(day).at("byDay")), (std::map<std::string, std::int64_t>{{"2024-03-31", 3600 + 900}}));
  // The period is only 23 hours long and must still count as one full day: 4500 / 1.
  EXPECT_EQ(num(obj(day).at("summary"), "avgPerDay"), 4500);  // one day

  auto two = obj(detailed(a, ws, t("2024-03-30T23:00:00Z"), t("2024-04-01T21:59:59.999Z"), kPrague));
  // The entry at 22:30 UTC starts at 00:30 on 1 April in Prague, so its 1800 seconds go to the
  // second day.
  EXPECT_EQ(days(two.at("byDay")),
            (std::map<std::string, std::int64_t>{{"2024-03-31", 4500}, {"2024-04-01", 1800}}));
  // The same instants in UTC fall on one day.
  auto utc = obj(detailed(a, ws, t("2024-03-31T00:00:00Z"), t("2024-03-31T23:59:59.999Z"), "UTC"));
  // All three entries together: 3600 + 900 + 1800 = 6300.
  EXPECT_EQ(days(utc.at("byDay")), (std::map<std::string, std::int64_t>{{"2024-03-31", 6300}}));
}

TEST(Reports, BadQueriesAreRefusedWithAMessage) {
  auto a = registerAccount();
  auto h = zoned(a, a.personalWorkspaceId, "UTC");
  // Covers missing, unreadable and reversed bounds, a period of 24 years, and a calendar month
  // that is absent, out of range or not paired with a numeric year.
  struct Case {
    std::string target;
    int status;
  } cases[] = {
      {"/api/reports/detailed?to=2024-01-01T00:00:00Z", 400},
      {"/api/reports/detailed?from=2024-01-01T00:00:00Z", 400},
      {"/api/reports/detailed?from=yesterday&to=2024-01-01T00:00:00Z", 400},
      {"/api/reports/detailed?from=2024-01-02T00:00:00Z&to=2024-01-01T00:00:00Z", 400},
      {"/api/reports/detailed?from=2000-01-01T00:00:00Z&to=2024-01-01T00:00:00Z", 400},
      {"/api/reports/calendar?year=2024&month=13", 400},
      {"/api/reports/calendar?year=2024", 400},
      {"/api/reports/calendar?year=x&month=1", 400},
  };
  for (const auto& c : cases) {
    auto r = client().get(c.target, h);
    EXPECT_EQ(r.status, c.status) << c.target << " " << r.body;
    EXPECT_FALSE(r.message().empty()) << c.target;
  }
  // The query is valid here, so the missing login is the only possible reason for the refusal.
  EXPECT_EQ(client().get("/api/reports/detailed?from=2024-01-01T00:00:00Z&to=2024-01-02T00:00:00Z").status, 401);
}

// What "all members" means per role, and whose time a memberId may name.
TEST(Reports, MemberFilterFollowsTheRoleTable) {
  auto owner = registerAccount("Owner");
  auto admin = registerAccount("Admin");
  auto member = registerAccount("Member");
  auto viewer = registerAccount("Viewer");
  auto outsider = registerAccount("Outsider");
  auto ws = createWorkspace(owner);
  addMember(ws, admin.id, Role::admin);
  addMember(ws, member.id, Role::member);
  addMember(ws, viewer.id, Role::viewer);
  std::int64_t day = local("UTC", 2024, 5, 6);
  // The entries last 1, 2, 3 and 4 minutes for owner, admin, member and viewer. The different
  // lengths let a total show whose time was counted: 600 seconds for everyone, 180 for the member
  // alone, 240 for the viewer alone.
  int i = 0;
  for (const auto* acc : {&owner, &admin, &member, &viewer}) {
    ++i;
    insertEntry({ws, acc->id, std::nullopt, day + i * kHour, day + i * kHour + i * kMinute, true, {}});
  }
  // An outsider's time in its own workspace never shows here.
  insertEntry({outsider.personalWorkspaceId, outsider.id, std::nullopt, day, day + kHour, true, {}});

  struct Row {
    const Account* caller;
    std::int64_t allSeconds;   // without memberId
    // The id asked for is that of the plain member. For that caller it is their own id, so the
    // checks below expect 200 there instead of this value.
    int otherStatus;           // memberId of another member
  } table[] = {
      {&owner, 60 * (1 + 2 + 3 + 4), 200},
      {&admin, 60 * (1 + 2 + 3 + 4), 200},
      {&member, 60 * 3, 403},
      {&viewer, 60 * 4, 403},
  };
  auto from = day, to = day + 24 * kHour - 1;
  for (const auto& row : table) {
    auto all = detailed(*row.caller, ws, from, to, "UTC");
    ASSERT_EQ(all.status, 200) << all.body;
    EXPECT_EQ(num(obj(all).at("summary"), "totalDuration"), row.allSeconds) << row.caller->email;
    // Naming oneself is allowed in every role, and even the owner then gets just one entry.
    auto own = obj(detailed(*row.caller, ws, from, to, "UTC", "&memberId=" + row.caller->id));
    EXPECT_EQ(own.at("entries").as_array().size(), 1u);
    auto other = detailed(*row.caller, ws, from, to, "UTC", "&memberId=" + member.id);
    EXPECT_EQ(other.status, row.caller == &member ? 200 : row.otherStatus) << row.caller->email;
    if (other.status == 200) {
      EXPECT_EQ(num(obj(other).at("summary"), "totalDuration"), 180);
    }

    auto cal = client().get("/api/reports/calendar?year=2024&month=5", zoned(*row.caller, ws, "UTC"));
    ASSERT_EQ(cal.status, 200) << cal.body;
    // The first element is already 6 May, so the calendar lists no empty days before it. Its total
    // follows the same role rule as the detailed report.
    EXPECT_EQ(num(obj(cal).at("days").as_array().at(0), "totalDuration"), row.allSeconds);
    // The summary applies the same rule to memberId, so a report type can't be used to get round
    // it.
    EXPECT_EQ(client().get("/api/reports/summary?memberId=" + member.id, zoned(*row.caller, ws, "UTC")).status,
              row.caller == &member ? 200 : row.otherStatus);
  }
  // Someone who is not a member of the workspace: no data for the outsider, 404 for a named stranger.
  EXPECT_EQ(detailed(outsider, ws, from, to, "UTC").status, 403);
  EXPECT_EQ(client().get("/api/reports/summary", zoned(outsider, ws, "UTC")).status, 403);
  // The owner may name any member, but an account outside the workspace is answered as unknown,
  // even though it exists.
  EXPECT_EQ(detailed(owner, ws, from, to, "UTC", "&memberId=" + outsider.id).status, 404);
}
