/*
 * Checks the figures of a caller's summary report and of a workspace's team page, both fetched
 * over HTTP after the fixture has put in entries of known length. The suite may run on any date,
 * so entry times are counted from the start of a day in the zone under test, and expectations
 * branch where a week crosses a month or today is itself Sunday. The expected totals are in
 * seconds, although the fields are named for hours.
 */
#include <thread>

#include "report_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::reports;
using orvella::domain::CivilDate;
using orvella::domain::Role;
using orvella::domain::TimeZone;

namespace {

// Tests that place entries around "today" must not straddle the zone's midnight.
CivilDate safeToday(const TimeZone& zone) {
  // Near midnight the date two minutes ahead differs from today's: at 23:59 this sleeps in steps
  // of five seconds until the new day has begun. The caller then has about two minutes in which
  // the returned date stays right.
  for (;;) {
    auto now = orvella::nowMs();
    auto today = zone.dateOf(now);
    if (zone.dateOf(now + 2 * kMinute) == today) return today;
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
}

// Adds elapsed hours to the start of the day, not wall-clock hours. On a day that loses an hour to
// daylight saving, hour 12 is 13:00 local time, still on the same date.
std::int64_t at(const TimeZone& z, const CivilDate& d, int hour) { return z.startOfDay(d) + hour * kHour; }

// Throws when the key is absent or the value is not a signed integer, so a wrongly shaped answer
// fails the test instead of reading as zero.
std::int64_t num(const boost::json::value& v, const char* key) { return v.as_object().at(key).as_int64(); }

}  // namespace

// This week's Sunday belongs to the week that began six days before it; last week's Sunday does not.
TEST(Dashboard, SummaryCutsTodayMondayWeekAndMonthInTheCallersZone) {
  const std::string zoneName = "America/New_York";
  auto zone = TimeZone::named(zoneName);
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto web = insertProject(ws, "Web", "#ff0000");
  auto tag = insertTag(ws, "Design", "#0000ff");
  // The rate is per hour: the billable hour today earns 10000 and last Sunday's half hour 5000,
  // which is what earningsMonth is checked against.
  insertRate(ws, "workspace", std::nullopt, std::nullopt, 10000, "2000-01-01");
  auto today = safeToday(zone);
  auto monday = orvella::domain::mondayOf(today);
  auto sunday = orvella::domain::addDays(monday, 6);
  auto lastSunday = orvella::domain::addDays(monday, -1);

  // Runs from 00:10 to 01:10, so the whole 3600 seconds belong to today in the caller's zone.
  insertEntry({ws, a.id, web, at(zone, today, 0) + 10 * kMinute, at(zone, today, 0) + 70 * kMinute, true, {tag}});
  // On a Sunday this entry would land in today's total, so it is left out and sundaySeconds below
  // is 0. On other days it lies ahead of now, and being unbillable it raises the hours but not the
  // billable figures.
  if (!(sunday == today))
    insertEntry({ws, a.id, std::nullopt, at(zone, sunday, 12), at(zone, sunday, 14), false, {}});
  insertEntry({ws, a.id, web, at(zone, lastSunday, 12), at(zone, lastSunday, 12) + 30 * kMinute, true, {}});
  auto goal = client().send("POST", "/api/goals", boost::json::object{{"type", "daily"}, {"targetSeconds", 7200}},
                            zoned(a, ws, zoneName));
  ASSERT_EQ(goal.status, 200) << goal.body;

  auto r = client().get("/api/reports/summary", zoned(a, ws, zoneName));
  ASSERT_EQ(r.status, 200) << r.body;
  auto s = obj(r);
  std::int64_t sundaySeconds = sunday == today ? 0 : 7200;
  // Month numbers suffice without the year, because both Sundays are at most a week from today. If
  // today is Wednesday the 2nd, last Sunday fell in the previous month and its 1800 seconds drop
  // out.
  bool lastSundayInMonth = lastSunday.month == today.month;
  bool sundayInMonth = sunday.month == today.month;
  EXPECT_EQ(num(s, "hoursToday"), 3600);
  EXPECT_EQ(num(s, "billableToday"), 3600);
  EXPECT_EQ(num(s, "hoursWeek"), 3600 + sundaySeconds);
  EXPECT_EQ(num(s, "billableWeek"), 3600);
  // With all three entries in one month this is 3600 + 7200 + 1800 = 12600.
  EXPECT_EQ(num(s, "hoursMonth"), 3600 + (sundayInMonth ? sundaySeconds : 0) + (lastSundayInMonth ? 1800 : 0));
  EXPECT_EQ(num(s, "billableMonth"), 3600 + (lastSundayInMonth ? 1800 : 0));
  auto earnings = s.at("earningsMonth").as_array();
  ASSERT_EQ(earnings.size(), 1u);
  EXPECT_EQ(num(earnings[0], "total"), 10000 + (lastSundayInMonth ? 5000 : 0));

  std::map<std::string, std::int64_t> daily;
  // A date missing from the answer later reads as 0 through the map's operator[], so it shows up
  // as a failed comparison.
  for (const auto& d : s.at("dailyHours").as_array()) daily[str(d, "date")] = num(d, "total");
  EXPECT_EQ(daily[today.text()], 3600);
  if (sundaySeconds) {
    EXPECT_EQ(daily[sunday.text()], 7200);
  }
  bool tagged = false;
  for (const auto& d : s.at("byDayByTag").as_array())
    if (str(d, "date") == today.text() && str(d, "tagId") == tag) tagged = num(d, "totalDuration") == 3600;
  EXPECT_TRUE(tagged);
  // Starts at -1 so that a missing project row cannot pass for a total of zero. Time without a
  // project may have no string id, hence the type check before the id is read.
  std::int64_t webMonth = -1;
  for (const auto& p : s.at("projectHours").as_array())
    if (p.at("projectId").is_string() && str(p, "projectId") == web) webMonth = num(p, "total");
  EXPECT_EQ(webMonth, 3600 + (lastSundayInMonth ? 1800 : 0));
  EXPECT_GE(num(s, "streak"), 1);
  EXPECT_TRUE(s.at("isNewPersonalBest").is_bool());
  auto goals = s.at("goals").as_array();
  ASSERT_EQ(goals.size(), 1u);
  EXPECT_EQ(num(goals[0], "targetSeconds"), 7200);
  // Only today's hour counts towards the daily goal, not the rest of the week.
  EXPECT_EQ(num(goals[0], "currentSeconds"), 3600);
}

TEST(Dashboard, TeamPageShowsMembersProjectsTrendsAndRunningTimers) {
  auto zone = TimeZone::utc();
  auto owner = registerAccount("Olga Owner");
  auto member = registerAccount("Max Member");
  auto outsider = registerAccount("Otto");
  auto ws = createWorkspace(owner);
  addMember(ws, member.id, Role::member);
  auto web = insertProject(ws, "Web", "#ff0000");
  auto ops = insertProject(ws, "Ops", "#00ff00");
  auto today = safeToday(zone);
  auto t0 = zone.startOfDay(today);
  insertEntry({ws, owner.id, web, t0, t0 + kHour, true, {}});
  insertEntry({ws, member.id, web, t0 + kHour, t0 + kHour + 30 * kMinute, true, {}});
  // Has no end, so it must show up as Max's active timer while adding nothing to the totals.
  insertEntry({ws, member.id, ops, orvella::nowMs() - 5 * kMinute, std::nullopt, true, {}});
  // Time in another workspace does not count here.
  insertEntry({owner.personalWorkspaceId, owner.id, std::nullopt, t0, t0 + 5 * kHour, true, {}});

  auto r = client().get("/api/workspaces/" + ws + "/dashboard", bearer(owner.token, {{"X-Timezone", "UTC"}}));
  ASSERT_EQ(r.status, 200) << r.body;
  auto d = obj(r);
  // One hour from the owner and half an hour from the member. Both lie today, so day, week and
  // month agree.
  EXPECT_EQ(num(d, "hoursToday"), 5400);
  EXPECT_EQ(num(d, "hoursWeek"), 5400);
  EXPECT_EQ(num(d, "hoursMonth"), 5400);
  auto members = d.at("memberBreakdown").as_array();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(str(members[0], "userId"), owner.id);  // most this week first
  EXPECT_EQ(str(members[0], "name"), "Olga Owner");
  EXPECT_EQ(num(members[0], "hoursToday"), 3600);
  EXPECT_FALSE(members[0].at("activeTimer").as_bool());
  EXPECT_EQ(num(members[1], "hoursWeek"), 1800);
  EXPECT_TRUE(members[1].at("activeTimer").as_bool());
  auto timers = d.at("activeTimers").as_array();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(str(timers[0], "userName"), "Max Member");
  EXPECT_EQ(str(timers[0], "projectName"), "Ops");
  EXPECT_EQ(str(timers[0], "projectColor"), "#00ff00");
  EXPECT_FALSE(str(timers[0], "startTime").empty());
  auto trends = d.at("dailyTrends").as_array();
  ASSERT_EQ(trends.size(), 1u);
  EXPECT_EQ(str(trends[0], "date"), today.text());
  EXPECT_EQ(num(trends[0], "total"), 5400);
  auto projects = d.at("projectBreakdown").as_array();
  ASSERT_EQ(projects.size(), 1u);  // the running entry has no time yet
  EXPECT_EQ(str(projects[0], "projectId"), web);
  EXPECT_EQ(num(projects[0], "memberCount"), 2);
  EXPECT_EQ(num(projects[0], "total"), 5400);

  // A member sees only their own row and time; a stranger nothing.
  auto mine = obj(client().get("/api/workspaces/" + ws + "/dashboard", bearer(member.token)));
  EXPECT_EQ(num(mine, "hoursToday"), 1800);
  ASSERT_EQ(mine.at("memberBreakdown").as_array().size(), 1u);
  EXPECT_EQ(str(mine.at("memberBreakdown").as_array()[0], "userId"), member.id);
  EXPECT_EQ(client().get("/api/workspaces/" + ws + "/dashboard", bearer(outsider.token)).status, 403);
}
