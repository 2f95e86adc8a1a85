/*
 * Checks the month calendar report, which groups recorded and planned time by local day and by
 * project. Entries are inserted through the fixture with times given in a named zone; the report
 * is then requested for a zone and compared day by day, with durations in seconds. The choice of
 * zone decides which day an entry belongs to, so the same rows are read once for Tokyo and once
 * for UTC. A second test checks that another user's time stays out of the report.
 */
#include "report_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::reports;

namespace {

// Looks a day up by its date because the report lists only days that hold something, so an index
// would not match the day of the month. A missing day is recorded as a failure and gives an empty
// object, on which the caller's at() then throws.
boost::json::object dayOf(const boost::json::object& month, const std::string& date) {
  for (const auto& d : month.at("days").as_array())
    if (str(d, "date") == date) return d.as_object();
  ADD_FAILURE() << date << " not listed";
  return {};
}

}  // namespace

// Tokyo is 9 hours ahead: the month is cut at local midnights, not at UTC ones.
TEST(Calendar, MonthHoldsLocalDaysWithRecordedAndPlannedTimePerProject) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  const std::string tokyo = "Asia/Tokyo";
  auto web = insertProject(ws, "Web", "#ff0000");
  auto ops = insertProject(ws, "Ops", "#00ff00");
  // 29 Feb 16:00 UTC is 1 March 01:00 in Tokyo.
  insertEntry({ws, a.id, web, local(tokyo, 2024, 3, 1, 1), local(tokyo, 2024, 3, 1, 2), true, {}});
  insertEntry({ws, a.id, ops, local(tokyo, 2024, 3, 1, 3), local(tokyo, 2024, 3, 1, 5), true, {}});
  insertEntry({ws, a.id, std::nullopt, local(tokyo, 2024, 3, 1, 6), local(tokyo, 2024, 3, 1, 6, 30), false, {}});
  insertEntry({ws, a.id, web, local(tokyo, 2024, 3, 31, 23), local(tokyo, 2024, 3, 31, 23, 45), true, {}});
  // Just outside on both sides.
  insertEntry({ws, a.id, web, local(tokyo, 2024, 2, 29, 23), local(tokyo, 2024, 2, 29, 23, 30), true, {}});
  // 1 April 00:10 in Tokyo is 31 March 15:10 UTC, so a month cut at UTC midnight would wrongly
  // take this entry in.
  insertEntry({ws, a.id, web, local(tokyo, 2024, 4, 1, 0, 10), local(tokyo, 2024, 4, 1, 1), true, {}});
  insertPlanned(ws, a.id, web, local(tokyo, 2024, 3, 15, 9), local(tokyo, 2024, 3, 15, 11));
  insertPlanned(ws, a.id, std::nullopt, local(tokyo, 2024, 3, 15, 13), local(tokyo, 2024, 3, 15, 14));
  insertPlanned(ws, a.id, web, local(tokyo, 2024, 3, 1, 9), local(tokyo, 2024, 3, 1, 10));

  auto r = client().get("/api/reports/calendar?year=2024&month=3", zoned(a, ws, tokyo));
  ASSERT_EQ(r.status, 200) << r.body;
  auto m = obj(r);
  EXPECT_EQ(m.at("year").as_int64(), 2024);
  EXPECT_EQ(m.at("month").as_int64(), 3);
  // The three days are the 1st, the 15th and the 31st. The 15th has only planned time, which is
  // enough for a day to be listed.
  ASSERT_EQ(m.at("days").as_array().size(), 3u);

  auto first = dayOf(m, "2024-03-01");
  // One hour, two hours and half an hour make 12600 seconds. The hour planned for the same day is
  // not part of the total and is reported in its own fields.
  EXPECT_EQ(first.at("totalDuration").as_int64(), 3600 + 7200 + 1800);
  EXPECT_EQ(first.at("entryCount").as_int64(), 3);
  EXPECT_EQ(first.at("scheduledDuration").as_int64(), 3600);
  EXPECT_EQ(first.at("scheduledCount").as_int64(), 1);
  // Web was inserted before Ops, so the expected order of 7200, 3600 and 1800 seconds comes from
  // sorting and not from insertion.
  auto projects = first.at("projects").as_array();
  ASSERT_EQ(projects.size(), 3u);  // most time first; no project has empty name and colour
  EXPECT_EQ(str(projects[0], "name"), "Ops");
  EXPECT_EQ(str(projects[0], "color"), "#00ff00");
  EXPECT_EQ(projects[0].at("duration").as_int64(), 7200);
  EXPECT_EQ(str(projects[1], "name"), "Web");
  EXPECT_EQ(str(projects[2], "name"), "");
  EXPECT_EQ(str(projects[2], "color"), "");
  EXPECT_EQ(projects[2].at("duration").as_int64(), 1800);

  auto planned = dayOf(m, "2024-03-15");
  EXPECT_EQ(planned.at("totalDuration").as_int64(), 0);
  EXPECT_EQ(planned.at("entryCount").as_int64(), 0);
  EXPECT_TRUE(planned.at("projects").as_array().empty());
  // Two hours for Web and one hour without a project: 7200 + 3600.
  EXPECT_EQ(planned.at("scheduledDuration").as_int64(), 10800);
  EXPECT_EQ(planned.at("scheduledCount").as_int64(), 2);
  auto sp = planned.at("scheduledProjects").as_array();
  ASSERT_EQ(sp.size(), 2u);
  EXPECT_EQ(str(sp[0], "name"), "Web");
  EXPECT_EQ(sp[0].at("duration").as_int64(), 7200);

  EXPECT_EQ(dayOf(m, "2024-03-31").at("totalDuration").as_int64(), 2700);

  // Read in UTC the same entries fall elsewhere: the first one is on 29 February.
  auto feb = obj(client().get("/api/reports/calendar?year=2024&month=2", zoned(a, ws, "UTC")));
  // In UTC the entries from 01:00, 03:00 and 06:00 on 1 March start at 16:00, 18:00 and 21:00 on
  // 29 February. They join the half hour from 23:00 Tokyo time, which is 14:00 UTC on that day,
  // and make 14400 seconds in all.
  EXPECT_EQ(dayOf(feb, "2024-02-29").at("totalDuration").as_int64(), 1800 + 3600 + 7200 + 1800);
}

TEST(Calendar, OtherUsersTimeIsInvisible) {
  auto a = registerAccount();
  auto b = registerAccount();
  insertEntry({b.personalWorkspaceId, b.id, std::nullopt, local("UTC", 2024, 6, 3, 9), local("UTC", 2024, 6, 3, 10), true, {}});
  // In the caller's own workspace the other user's entry is simply absent, while asking for the
  // other user's workspace is refused outright with 403.
  auto mine = obj(client().get("/api/reports/calendar?year=2024&month=6", zoned(a, a.personalWorkspaceId, "UTC")));
  EXPECT_TRUE(mine.at("days").as_array().empty());
  EXPECT_EQ(client().get("/api/reports/calendar?year=2024&month=6", zoned(a, b.personalWorkspaceId, "UTC")).status, 403);
}
