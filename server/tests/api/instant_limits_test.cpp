// Instants outside 1970..2099 are refused on every way in, and rows that got in before the bound existed
// (spanning millennia) leave every view that sums time or money answering with figures that did not wrap.
#include <limits>

#include "api_fixture.hpp"
#include "organisation_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
namespace json = boost::json;

namespace {

// The first instant that is refused: the allowed range runs from 0 up to but not including this
// value, so 2099-12-31T23:59:59.999Z is the last one accepted.
constexpr std::int64_t kInstantsEnd = 4'102'444'800'000;  // 2100-01-01T00:00:00Z
// The longest time one row can count for once it is cut to the range: 4,102,444,800 seconds, since
// the range starts at 0.
constexpr std::int64_t kSecondsInRange = kInstantsEnd / 1000;
// Dereferencing the results relies on the parser accepting both years, although the API refuses
// them. Year 1 gives a negative number of milliseconds.
const std::int64_t kYear1 = *orvella::parseIsoInstant("0001-01-01T00:00:00Z");
const std::int64_t kYear9999 = *orvella::parseIsoInstant("9999-12-31T23:59:59.999Z");

// Throws when the key is missing or the number is not held as a signed 64-bit integer, so a figure
// sent as a fraction or past that limit fails the test rather than being converted.
std::int64_t num(const json::value& v, const char* key) { return v.as_object().at(key).as_int64(); }

// Many rows in few statements: enough of them to overflow a sum of milliseconds in the old queries.
void insertSpans(const std::string& ws, const std::string& userId, const std::string& projectId,
                 const std::string& tagId, std::int64_t startMs, std::int64_t endMs, int count) {
  // 500 rows with six parameters each make 3,000 parameters for the larger statement. 37,000 rows
  // therefore take 74 rounds.
  constexpr int kPerStatement = 500;
  withDb([&](orvella::store::Connection& c) {
    for (int done = 0; done < count;) {
      // The last round takes what is left. A count of 0 never enters the loop, so no statement is
      // built with an empty VALUES list.
      int n = std::min(kPerStatement, count - done);
      std::string entries = "INSERT INTO time_entries (id, workspace_id, user_id, project_id, billable, start_time, "
                            "end_time, created_at, updated_at) VALUES ";
      std::string tags = "INSERT INTO time_entry_tags (entry_id, tag_id) VALUES ";
      std::vector<orvella::store::Value> entryParams, tagParams;
      for (int i = 0; i < n; ++i) {
        // One id goes into both parameter lists, which ties the tag row to its entry.
        auto id = orvella::crypto::newId();
        entries += i ? ", (?, ?, ?, ?, 1, ?, ?, 0, 0)" : "(?, ?, ?, ?, 1, ?, ?, 0, 0)";
        entryParams.insert(entryParams.end(), {id, ws, userId, projectId, startMs, endMs});
        tags += i ? ", (?, ?)" : "(?, ?)";
        tagParams.insert(tagParams.end(), {id, tagId});
      }
      // Entries go in before the tag rows that refer to them by id.
      c.execute(entries, entryParams);
      c.execute(tags, tagParams);
      done += n;
    }
  });
}

// Only "projects" selects the first statement; any other table name inserts a tag. The name
// doubles as name_key, and the returned id is what insertSpans and the stats lookups use.
std::string insertNamed(const std::string& table, const std::string& ws, const std::string& name) {
  auto id = orvella::crypto::newId();
  withDb([&](orvella::store::Connection& c) {
    if (table == "projects")
      c.execute("INSERT INTO projects (id, workspace_id, name, name_key, color, currency, created_at) "
                "VALUES (?, ?, ?, ?, '#10b981', 'CZK', 0)",
                {id, ws, name, name});
    else
      c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, ?, ?, '#3b82f6', 0)",
                {id, ws, name, name});
  });
  return id;
}

}  // namespace

// Each case sends one value outside the range, or two, and must get a 400 that names the offending
// field. The checks after the loop then show that the refusals had no side effects.
TEST(InstantLimits, InstantsOutsideTheRangeAreRefusedOnEveryWayIn) {
  auto a = registerAccount();
  auto h = bearer(a.token, {{"X-Timezone", "UTC"}});
  // A finished one-hour entry. It gives the PUT case something to edit and is the single row the
  // closing checks expect to find.
  auto running = client().send("POST", "/api/time-entries", json::object{{"startTime", "2026-03-02T09:00:00Z"},
                                                                         {"endTime", "2026-03-02T10:00:00Z"}}, h);
  ASSERT_EQ(running.status, 201) << running.body;
  auto entryId = str(obj(running), "id");
  // One row with no mappings, so that the instant is what the import has to object to. Its message
  // counts rows from 1.
  auto importRow = [](const char* start, const char* end) {
    return json::object{{"entries", json::array{json::object{{"startTime", start}, {"endTime", end}}}},
                        {"projectMappings", json::object{}}, {"tagMappings", json::object{}}};
  };

  // A null body marks a request sent without one. The cases sit on both edges:
  // 1969-12-31T23:59:59.999Z is one millisecond too early, and 2100-01-01T00:00:00Z is the bound
  // itself, which is already outside. Where both ends of an entry are out of range, the message is
  // expected to name startTime.
  struct Case {
    const char* name;
    std::string method, target;
    json::value body;
    const char* field;  // named at the start of the message
  } cases[] = {
      {"entry spanning millennia", "POST", "/api/time-entries",
       json::object{{"startTime", "0001-01-01T00:00:00Z"}, {"endTime", "9999-12-31T23:59:59Z"}}, "Field 'startTime'"},
      {"entry ending at the bound", "POST", "/api/time-entries",
       json::object{{"startTime", "2099-12-31T23:00:00Z"}, {"endTime", "2100-01-01T00:00:00Z"}}, "Field 'endTime'"},
      {"timer started before 1970", "POST", "/api/time-entries/start",
       json::object{{"startTime", "1969-12-31T23:59:59.999Z"}}, "Field 'startTime'"},
      {"edit to an absurd end", "PUT", "/api/time-entries/" + entryId, json::object{{"endTime", "9999-12-31T23:59:59Z"}},
       "Field 'endTime'"},
      {"planned block", "POST", "/api/scheduled-entries",
       json::object{{"startTime", "2026-03-02T09:00:00Z"}, {"endTime", "3000-01-01T00:00:00Z"}}, "Field 'endTime'"},
      {"entry list from year 1", "GET", "/api/time-entries?from=0001-01-01T00:00:00Z", nullptr, "Query parameter 'from'"},
      {"daily totals to year 9999", "GET", "/api/time-entries/daily-totals?to=9999-12-31T00:00:00Z", nullptr,
       "Query parameter 'to'"},
      {"report from 1969", "GET", "/api/reports/detailed?from=1969-12-31T00:00:00Z&to=1970-01-02T00:00:00Z", nullptr,
       "Query parameter 'from'"},
      {"planned blocks to 2100", "GET", "/api/scheduled-entries?from=2099-12-01T00:00:00Z&to=2100-01-01T00:00:00Z",
       nullptr, "Query parameter 'to'"},
      {"calendar of 2100", "GET", "/api/reports/calendar?year=2100&month=1", nullptr, "'year'"},
      {"imported row", "POST", "/api/time-entries/import", importRow("2026-03-02T09:00:00Z", "9999-12-31T23:59:59Z"),
       "Row 1: endTime"},
      {"PDF period", "POST", "/api/reports/export-pdf",
       json::object{{"entryIds", json::array{}}, {"from", "0001-01-01T00:00:00Z"}, {"to", "2026-03-02T00:00:00Z"}},
       "Field 'from'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.body.is_null() ? client().request(c.method, c.target, "", h) : client().send(c.method, c.target, c.body, h);
    EXPECT_EQ(r.status, 400) << r.body;
    // rfind with position 0 matches only at the start of the message. Without this check, a 400
    // given for some unrelated reason would pass as well.
    EXPECT_EQ(r.message().rfind(c.field, 0), 0u) << r.message();
  }

  // Nothing got in, and the edit left the entry as it was.
  auto page = obj(client().get("/api/time-entries?limit=10", h));
  // The total is still 1, so the refused entries, the refused timer and the imported row left
  // nothing behind.
  EXPECT_EQ(page.at("total").as_int64(), 1);
  EXPECT_EQ(str(page.at("entries").as_array()[0], "endTime"), "2026-03-02T10:00:00.000Z");
  EXPECT_TRUE(obj(client().get("/api/scheduled-entries", h)).at("entries").as_array().empty());

  // The last millisecond inside is fine.
  auto last = client().send("POST", "/api/time-entries",
                            json::object{{"startTime", "2099-12-31T23:00:00Z"}, {"endTime", "2099-12-31T23:59:59.999Z"}}, h);
  EXPECT_EQ(last.status, 201) << last.body;
}

// The rows are written straight to the database because the API would refuse them. Each view is
// then expected to cut a row to the range before summing, and to stop at the largest 64-bit value
// where money still does not fit.
TEST(InstantLimits, RowsSpanningMillenniaFromBeforeTheBoundLeaveEveryViewSane) {
  auto owner = registerAccount("Owner");
  auto member = registerAccount("Member");
  auto ws = createWorkspace(owner);
  // The time belongs to the member while the owner asks for the figures, so the exact totals below
  // also depend on the owner's views including other members' entries.
  addMember(ws, member.id, orvella::domain::Role::member);
  auto project = insertNamed("projects", ws, "Forever");
  auto tag = insertNamed("tags", ws, "eternal");
  // The highest rate there is: one such row alone used to wrap the earnings.
  insertRate(ws, "workspace", std::nullopt, std::nullopt, 1'000'000'000'000, "1970-01-01");

  // On one day, enough rows to the year 9999 that their milliseconds overflowed the daily sum; on the day
  // before, enough that their earnings at that rate pass 64 bits even when clamped; a few from year 1;
  // and a few started an hour ago, for the views of the current day, week and month.
  const std::int64_t start = *orvella::parseIsoInstant("2026-03-02T09:00:00Z");
  const std::int64_t dayAfter = start + 86'400'000;
  // Uncut, a row from the second morning to the end of 9999 lasts about 251,629,772,400,000 ms.
  // 37,000 of them come to about 9.31e18, just over the signed 64-bit limit of about 9.22e18; a
  // noticeably smaller count would no longer reach the overflow.
  constexpr int kMany = 37'000, kSome = 20;
  insertSpans(ws, member.id, project, tag, dayAfter, kYear9999, kMany);
  insertSpans(ws, member.id, project, tag, start, kYear9999, kSome);
  insertSpans(ws, member.id, project, tag, kYear1, kYear9999, 3);
  insertSpans(ws, member.id, project, tag, orvella::nowMs() - 3'600'000, kYear9999, 3);
  // A planned block with the same absurd end, also written directly, since the API refuses such an
  // end for planned blocks too.
  withDb([&](orvella::store::Connection& c) {
    c.execute("INSERT INTO scheduled_entries (id, workspace_id, user_id, start_time, end_time, created_at) "
              "VALUES (?, ?, ?, ?, ?, 0)",
              {orvella::crypto::newId(), ws, member.id, start, kYear9999});
  });

  // 4,102,444,800 - 1,772,442,000 = 2,330,002,800 seconds: from the start of the row to the end of
  // the range, not to the year 9999.
  const std::int64_t clampedSeconds = kSecondsInRange - start / 1000;  // each row of the first morning
  const std::int64_t clampedAfter = clampedSeconds - 86'400;            // and of the next
  // Counts each row as if it filled the whole range; the 6 are the two batches of three. That
  // gives 37,026 * 4,102,444,800, about 1.5e14, which is far from overflowing itself.
  const std::int64_t allSeconds = (kMany + kSome + 6) * kSecondsInRange;  // an upper bound of everything
  auto h = in(owner, ws, {{"X-Timezone", "UTC"}});

  auto daily = client().get("/api/time-entries/daily-totals?from=2026-03-01T00:00:00Z&to=2026-03-04T00:00:00Z", h);
  ASSERT_EQ(daily.status, 200) << daily.body;
  auto days = obj(daily).at("dailyTotals").as_array();
  // A row counts wholly on the day it starts. If it were spread over the days it covers, the 4th
  // could appear and the 3rd would include the first morning's rows. The rows from year 1 start
  // before the window and add nothing.
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(str(days[0], "date"), "2026-03-02");
  // 20 * 2,330,002,800 = 46,600,056,000 seconds.
  EXPECT_EQ(num(days[0], "totalDuration"), kSome * clampedSeconds);
  EXPECT_EQ(str(days[1], "date"), "2026-03-03");
  EXPECT_EQ(num(days[1], "totalDuration"), kMany * clampedAfter);

  auto report = client().get("/api/reports/detailed?from=2026-03-02T00:00:00Z&to=2026-03-02T23:59:59.999Z", h);
  ASSERT_EQ(report.status, 200) << report.body;
  auto summary = obj(report).at("summary");
  EXPECT_EQ(num(summary, "totalDuration"), kSome * clampedSeconds);
  // The report picks entries by their start as well: the three rows from year 1 run through this
  // day but are not among the 20. The duration above is likewise the whole cut row, not just the
  // part inside the period.
  EXPECT_EQ(num(summary, "entryCount"), kSome);
  auto earnings = summary.at("earnings").as_array();
  // All the rows share one project and so one currency, which leaves a single earnings line.
  ASSERT_EQ(earnings.size(), 1u);
  EXPECT_EQ(num(earnings[0], "total"), std::numeric_limits<std::int64_t>::max());  // saturated, not wrapped

  // Only the status is checked here. The body is shortened in the failure message because it can
  // be very long.
  auto calendar = client().get("/api/reports/calendar?year=2026&month=3", h);
  EXPECT_EQ(calendar.status, 200) << calendar.body.substr(0, 300);

  auto projects = client().get("/api/projects/stats", h);
  ASSERT_EQ(projects.status, 200) << projects.body;
  auto p = obj(projects).at(project);
  // A lower bound, because the three rows started an hour before the run have a length that
  // depends on the clock. The rows from year 1 count for the full range each, as their start is
  // cut to 1970.
  EXPECT_GE(num(p, "totalDuration"), kMany * clampedAfter + kSome * clampedSeconds + 3 * kSecondsInRange);
  EXPECT_LE(num(p, "totalDuration"), allSeconds);
  ASSERT_EQ(p.at("earnings").as_array().size(), 1u);
  EXPECT_EQ(num(p.at("earnings").as_array()[0], "total"), std::numeric_limits<std::int64_t>::max());

  auto tags = client().get("/api/tags/stats", h);
  ASSERT_EQ(tags.status, 200) << tags.body;
  // Every inserted entry has both this project and this tag, so the two views must reach the same
  // total by their separate ways.
  EXPECT_EQ(num(obj(tags).at(tag), "totalDuration"), num(p, "totalDuration"));

  // Windows around today: whatever day this runs on, the figures are whole, non-negative and bounded.
  auto sums = client().get("/api/reports/summary", h);
  ASSERT_EQ(sums.status, 200) << sums.body;
  auto s = obj(sums);
  // The exact values depend on the date of the run, so only the limits are checked. A sum that
  // wrapped would show up as negative or as far too large.
  for (const char* key : {"hoursToday", "hoursWeek", "hoursMonth", "billableMonth"}) {
    EXPECT_GE(num(s, key), 0) << key;
    EXPECT_LE(num(s, key), allSeconds) << key;
  }
  for (const auto& e : s.at("earningsMonth").as_array()) EXPECT_GE(num(e, "total"), 0);

  // The workspace is named in the path here, so the headers carry just the token and the time
  // zone.
  auto team = client().get("/api/workspaces/" + ws + "/dashboard", bearer(owner.token, {{"X-Timezone", "UTC"}}));
  ASSERT_EQ(team.status, 200) << team.body;
  auto t = obj(team);
  for (const char* key : {"hoursToday", "hoursWeek", "hoursMonth"}) {
    EXPECT_GE(num(t, key), 0) << key;
    EXPECT_LE(num(t, key), allSeconds) << key;
  }
}
