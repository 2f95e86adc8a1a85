// Who did what in a team's report (the per-member rows) and the earnings of a filtered report.
#include <boost/json.hpp>

#include "report_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::reports;
using orvella::domain::Role;

namespace {

// Query part for a period whose end is included, so callers pass the last millisecond they want
// and not the start of the next day.
std::string range(std::int64_t from, std::int64_t toIncluded) { return "from=" + iso(from) + "&to=" + iso(toIncluded); }

// Throws when the key is absent or the value isn't a signed integer, which fails the test; a
// fractional duration or total would not slip through.
std::int64_t num(const boost::json::value& v, const char* key) { return v.as_object().at(key).as_int64(); }

// currency → total
std::map<std::string, std::int64_t> totals(const boost::json::value& list) {
  std::map<std::string, std::int64_t> out;
  for (const auto& e : list.as_array()) out[str(e, "currency")] = num(e, "total");
  return out;
}

// A team week in UTC: the owner's work on a client's project with a rated tag, the member's on the same
// project at the project rate, without project and on another project at the workspace rate.
struct TeamWeek {
  // Members are initialised in this order, and the workspace needs the owner's account first. Each
  // test builds its own TeamWeek, so nothing carries over between tests.
  Account owner = registerAccount("Olga Owner");
  Account member = registerAccount("Milan Member");
  std::string ws = createWorkspace(owner);
  std::string acme, web, ops, idle, urgent, design;
  std::int64_t from = local("UTC", 2024, 3, 4);
  // One millisecond before Monday the 11th, because the end of the range is included.
  std::int64_t to = local("UTC", 2024, 3, 11) - 1;

  TeamWeek() {
    addMember(ws, member.id, Role::member);
    auto c = client().send("POST", "/api/clients", boost::json::object{{"name", "Acme"}}, in(owner, ws));
    // An EXPECT, since the fatal ASSERT macros return from the function and can't be used in a
    // constructor.
    EXPECT_EQ(c.status, 201) << c.body;
    acme = str(obj(c), "id");
    web = insertProject(ws, "Web", "#ff0000", acme);
    ops = insertProject(ws, "Ops", "#00ff00");
    idle = insertProject(ws, "Idle", "#0000ff");
    urgent = insertTag(ws, "Urgent", "#ffff00");
    design = insertTag(ws, "Design", "#00ffff");
    // Amounts are per hour. The most specific rate in force on the entry's day wins: tag on
    // project, then project, then workspace. The project rate starts only on the 5th, while the
    // Urgent rate already applies on the 4th.
    insertRate(ws, "workspace", std::nullopt, std::nullopt, 100000, "2024-01-01");
    insertRate(ws, "project", web, std::nullopt, 50000, "2024-03-05");
    insertRate(ws, "project", web, urgent, 200000, "2024-03-01");

    auto at = [](int d, int h, int m = 0) { return local("UTC", 2024, 3, d, h, m); };
    // The billable work adds up to 400000 + 50000 + 50000 + 100000 = 600000, the figure the
    // unfiltered checks expect.
    insertEntry({ws, owner.id, web, at(4, 9), at(4, 11), true, {urgent}});          // tag rate: 400000
    insertEntry({ws, owner.id, ops, at(4, 13), at(4, 14), false, {design}});        // not billable
    insertEntry({ws, member.id, web, at(5, 10), at(5, 11), true, {}});              // project rate: 50000
    insertEntry({ws, member.id, std::nullopt, at(6, 10), at(6, 10, 30), true, {}});  // workspace rate: 50000
    insertEntry({ws, member.id, ops, at(7, 10), at(7, 11), true, {design}});        // workspace rate: 100000
    insertEntry({ws, member.id, web, at(8, 10), std::nullopt, true, {}});           // running: no time
  }
};

}  // namespace

// The same period is requested three ways: by the owner, by the plain member, and by the owner
// with one member chosen. The rows must shrink to one in the last two.
TEST(ReportMembers, TeamReportListsEachAuthorsTimeForThoseWhoSeeOthers) {
  TeamWeek w;
  auto all = client().get("/api/reports/detailed?" + range(w.from, w.to), zoned(w.owner, w.ws, "UTC"));
  ASSERT_EQ(all.status, 200) << all.body;
  // The owner comes first with 10800 seconds against the member's 9000, although the member has
  // more entries (4 against 2), so the order can't come from the entry count.
  auto rows = obj(all).at("byMember").as_array();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(str(rows[0], "userId"), w.owner.id);  // most time first
  EXPECT_EQ(str(rows[0], "userName"), "Olga Owner");
  EXPECT_EQ(num(rows[0], "totalDuration"), 3 * 3600);
  EXPECT_EQ(num(rows[0], "entryCount"), 2);
  EXPECT_EQ(str(rows[1], "userId"), w.member.id);
  EXPECT_EQ(str(rows[1], "userName"), "Milan Member");
  EXPECT_EQ(num(rows[1], "totalDuration"), 3600 + 1800 + 3600);
  EXPECT_EQ(num(rows[1], "entryCount"), 4);  // the running entry counts, with no time

  // A member's report holds only their own time, so only their own row.
  auto own = obj(client().get("/api/reports/detailed?" + range(w.from, w.to), zoned(w.member, w.ws, "UTC")));
  ASSERT_EQ(own.at("byMember").as_array().size(), 1u);
  EXPECT_EQ(str(own.at("byMember").as_array()[0], "userId"), w.member.id);
  // One chosen member: that member's row alone.
  auto chosen = obj(client().get("/api/reports/detailed?" + range(w.from, w.to) + "&memberId=" + w.member.id,
                                 zoned(w.owner, w.ws, "UTC")));
  ASSERT_EQ(chosen.at("byMember").as_array().size(), 1u);
  EXPECT_EQ(num(chosen.at("byMember").as_array()[0], "totalDuration"), 9000);
}

// Compares the earnings endpoint with sums worked out from TeamWeek, and its unfiltered result
// with the detailed report's figure.
TEST(ReportMembers, FilteredEarningsCountOnlyWhatTheFiltersKeep) {
  TeamWeek w;
  auto unfiltered = obj(client().get("/api/reports/detailed?" + range(w.from, w.to), zoned(w.owner, w.ws, "UTC")));
  EXPECT_EQ(totals(unfiltered.at("summary").at("earnings")), (std::map<std::string, std::int64_t>{{"CZK", 600000}}));

  // Values within one filter are alternatives, while different filters must all match. Urgent or
  // Design gives 400000 + 100000 = 500000; Web together with Urgent keeps only the 400000 entry,
  // dropping the member's 50000 on Web. Choosing the member with Web and Ops leaves out the 50000
  // earned without a project: 50000 + 100000 = 150000.
  struct Case {
    std::string query;
    std::int64_t czk;  // 0: no currency at all
  } cases[] = {
      {"", 600000},  // no filter: the detailed report's figure
      {"&projectIds=" + w.web, 450000},
      {"&clientIds=" + w.acme, 450000},
      {"&tagIds=" + w.design, 100000},
      {"&tagIds=" + w.urgent + "," + w.design, 500000},
      {"&projectIds=" + w.web + "&tagIds=" + w.urgent, 400000},
      {"&projectIds=" + w.ops + "&billable=true", 100000},
      {"&billable=true", 600000},
      {"&billable=false", 0},
      {"&projectIds=" + w.idle, 0},
      {"&memberId=" + w.member.id, 200000},
      {"&memberId=" + w.member.id + "&projectIds=" + w.web + "," + w.ops, 150000},
  };
  for (const auto& c : cases) {
    auto r = client().get("/api/reports/earnings?" + range(w.from, w.to) + c.query, zoned(w.owner, w.ws, "UTC"));
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    // With nothing earned the list must be empty; a CZK row with a total of 0 would fail.
    auto expected = c.czk ? std::map<std::string, std::int64_t>{{"CZK", c.czk}} : std::map<std::string, std::int64_t>{};
    EXPECT_EQ(totals(obj(r).at("earnings")), expected) << c.query;
  }

  // A member's filtered earnings are of their own time, whatever the filter.
  auto mine = client().get("/api/reports/earnings?" + range(w.from, w.to) + "&projectIds=" + w.web,
                           zoned(w.member, w.ws, "UTC"));
  ASSERT_EQ(mine.status, 200) << mine.body;
  // The owner's 400000 on the same project is left out without an error, whereas naming the owner
  // explicitly is refused below.
  EXPECT_EQ(totals(obj(mine).at("earnings")), (std::map<std::string, std::int64_t>{{"CZK", 50000}}));
  EXPECT_EQ(client().get("/api/reports/earnings?" + range(w.from, w.to) + "&memberId=" + w.owner.id,
                         zoned(w.member, w.ws, "UTC"))
                .status,
            403);
}

// Each query must give a 400 with a readable message, not an empty result or a silently ignored
// filter.
TEST(ReportMembers, BadEarningsQueriesAreRefusedWithAMessage) {
  auto a = registerAccount();
  auto h = zoned(a, a.personalWorkspaceId, "UTC");
  std::string ids;
  // Builds "id0,id1,...,id500": 501 well-formed ids, so that the length of the list is the only
  // thing wrong with it.
  for (int i = 0; i < 501; ++i) ids += (i ? ",id" : "id") + std::to_string(i);
  // A valid one-day range, shared by the filter cases so that only the added parameter can cause
  // the refusal. The first two cases break the range itself: one has no start, the other ends
  // before it starts.
  std::string r = range(local("UTC", 2024, 1, 1), local("UTC", 2024, 1, 2) - 1);
  const std::string cases[] = {
      "to=2024-01-01T00:00:00Z",
      "from=2024-01-02T00:00:00Z&to=2024-01-01T00:00:00Z",
      r + "&billable=yes",
      r + "&projectIds=a,,b",
      r + "&tagIds=" + std::string(65, 'x'),
      r + "&clientIds=" + ids,
  };
  for (const auto& q : cases) {
    auto res = client().get("/api/reports/earnings?" + q, h);
    EXPECT_EQ(res.status, 400) << q << " " << res.body;
    EXPECT_FALSE(res.message().empty()) << q;
  }
}
