// The time rollups against the entries they sum: random spans, edits, deletions and zones, on both engines.
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "report_fixture.hpp"
#include "store/rollups_store.hpp"
#include "store/streak_store.hpp"

using namespace orvella::test;
using namespace orvella::test::reports;
namespace ru = orvella::store::rollups;
using orvella::domain::Role;
using orvella::store::Connection;
using orvella::store::Value;

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Everything the random entries draw from.
struct World {
  std::string ws, memberId;
  std::vector<std::string> projects, tags;
  std::vector<std::string> entries;
};

// Starts around `center`: mostly within two years before it, some on exact hour and day edges, and a few
// outside the instants the service accepts (rows from before it bounded them).
std::int64_t randomStart(std::mt19937_64& rng, std::int64_t center) {
  auto roll = rng() % 100;
  if (roll < 2) return -static_cast<std::int64_t>(rng() % (400 * kDayMs));
  if (roll < 4) return 4'102'444'800'000 + static_cast<std::int64_t>(rng() % (40 * kDayMs));
  std::int64_t t = center - static_cast<std::int64_t>(rng() % (730 * kDayMs)) + 5 * kDayMs;
  if (roll < 20) t -= t % 3'600'000;  // on the hour
  if (roll < 30) t -= t % 900'000;    // on a quarter hour
  return t;
}

void insertRandomEntry(Connection& c, World& w, std::mt19937_64& rng, std::int64_t center) {
  auto id = orvella::crypto::newId();
  std::int64_t start = randomStart(rng, center);
  std::optional<std::int64_t> end;
  // Up to 30 h; the member's first entry runs (one at a time).
  if (!w.entries.empty()) end = start + static_cast<std::int64_t>(rng() % (30 * 3'600'000));
  Value project = rng() % 8 == 0 ? Value(nullptr) : Value(w.projects[rng() % w.projects.size()]);
  c.execute("INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, start_time, "
            "end_time, created_at, updated_at) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, 0, 0)",
            {id, w.ws, w.memberId, project, orvella::store::boolean(rng() % 5 != 0), start,
             end ? Value(*end) : Value(nullptr)});
  auto tagCount = rng() % 4;
  for (std::size_t i = 0; i < tagCount && i < w.tags.size(); ++i)
    c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
              {id, w.tags[rng() % w.tags.size()]});
  w.entries.push_back(id);
}

// The reference: the entries themselves, with the same clamp of spans to the accepted instants.
ru::Sums scanned(Connection& c, const std::string& ws, char kind, std::int64_t from, std::int64_t to) {
  const std::string span =
      "((CASE WHEN e.end_time < 0 THEN 0 WHEN e.end_time > 4102444800000 THEN 4102444800000 ELSE e.end_time END) - "
      "(CASE WHEN e.start_time < 0 THEN 0 WHEN e.start_time > 4102444800000 THEN 4102444800000 ELSE e.start_time END))";
  std::string dim = kind == 'p' ? "COALESCE(e.project_id, '')" : kind == 'u' ? "e.user_id" : "x.tag_id";
  std::string join = kind == 't' ? " JOIN time_entry_tags x ON x.entry_id = e.id" : "";
  ru::Sums out;
  for (const auto& r : c.query("SELECT " + dim + ", e.billable, SUM(CASE WHEN e.end_time IS NULL THEN 0 ELSE " + span +
                                   " / 1000 END), COUNT(*) FROM time_entries e" + join +
                                   " WHERE e.workspace_id = ? AND e.start_time >= ? AND e.start_time < ? GROUP BY 1, 2",
                               {ws, from, to}))
    out[ru::Key{r.text(0), r.boolean(1)}] = ru::Sum{r.integer(2), r.integer(3), 0};
  return out;
}

std::string describe(const ru::Sums& sums) {
  std::string s;
  for (const auto& [k, v] : sums)
    s += k.dim + (k.billable ? "/b" : "/n") + "=" + std::to_string(v.seconds) + "s," + std::to_string(v.entries) + " ";
  return s;
}

// Bounds of every sort: local midnights of zones with whole, half and quarter hour offsets, instants off
// any hour, the ends of the accepted range, and none at all.
std::vector<std::int64_t> randomBounds(std::mt19937_64& rng, std::int64_t center) {
  static const char* zones[] = {"UTC", "Europe/Prague", "Asia/Kolkata", "Asia/Kathmandu", "Australia/Lord_Howe",
                                "America/St_Johns"};
  std::vector<std::int64_t> b{ru::kBeforeAll, ru::kAfterAll, 0, 4'102'444'800'000};
  for (int i = 0; i < 6; ++i) {
    auto zone = orvella::domain::TimeZone::named(zones[rng() % std::size(zones)]);
    std::int64_t t = center - static_cast<std::int64_t>(rng() % (760 * kDayMs)) + 10 * kDayMs;
    b.push_back(rng() % 3 == 0 ? t : zone.startOfDay(zone.dateOf(t)));
  }
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

void expectSegmentsMatchTheEntries(Connection& c, const World& w, std::mt19937_64& rng, std::int64_t center) {
  for (int round = 0; round < 4; ++round) {
    auto bounds = randomBounds(rng, center);
    for (char kind : {'p', 'u', 't'}) {
      auto sums = ru::segments(c, w.ws, kind, bounds);
      ASSERT_EQ(sums.size(), bounds.size() - 1);
      for (std::size_t i = 0; i < sums.size(); ++i) {
        auto expected = scanned(c, w.ws, kind, bounds[i], bounds[i + 1]);
        EXPECT_EQ(describe(sums[i]), describe(expected))
            << "kind " << kind << " from " << bounds[i] << " to " << bounds[i + 1];
      }
    }
  }
}

// A member's tracked days (their streak) from the rollups against the days of their finished entries.
void expectTrackedDaysMatchTheEntries(Connection& c, const World& w, std::int64_t center) {
  for (const char* name : {"Europe/Prague", "Asia/Kathmandu", "Australia/Lord_Howe", "America/St_Johns"}) {
    auto zone = orvella::domain::TimeZone::named(name);
    std::int64_t from = center - 800 * kDayMs, to = center + 10 * kDayMs;
    std::set<std::int64_t> expected;
    for (const auto& r : c.query("SELECT start_time FROM time_entries WHERE workspace_id = ? AND user_id = ? AND "
                                 "end_time IS NOT NULL AND start_time >= ? AND start_time < ?",
                                 {w.ws, w.memberId, from, to}))
      expected.insert(orvella::domain::dayNumber(zone.dateOf(r.integer(0))));
    auto days = orvella::store::streak::trackedDays(c, w.ws, w.memberId, zone.offsetSpans(from, to));
    EXPECT_EQ(std::vector<std::int64_t>(expected.begin(), expected.end()), days) << name;
  }
}

void expectVerified(Connection& c, const std::string& ws) {
  auto differences = ru::verify(c, ws);
  for (const auto& d : differences)
    ADD_FAILURE() << "kind " << d.kind << " level " << d.level << " bucket " << d.bucket << " '" << d.dim << "' "
                  << d.billable << ": " << d.detail;
}

World makeWorld(const Account& owner, const Account& member) {
  World w;
  w.ws = createWorkspace(owner);
  w.memberId = member.id;
  addMember(w.ws, member.id, Role::member);
  std::string client;
  withDb([&](Connection& c) {
    client = orvella::crypto::newId();
    c.execute("INSERT INTO clients (id, workspace_id, name, name_key, color, currency, created_at) "
              "VALUES (?, ?, 'Acme', ?, '#112233', 'EUR', 0)",
              {client, w.ws, "acme" + client});
  });
  for (int i = 0; i < 4; ++i)
    w.projects.push_back(insertProject(w.ws, "P" + std::to_string(i), "#336699",
                                       i < 2 ? std::optional<std::string>(client) : std::nullopt));
  for (int i = 0; i < 5; ++i) w.tags.push_back(insertTag(w.ws, "T" + std::to_string(i), "#993366"));
  return w;
}

}  // namespace

TEST(Rollups, SumsOverAnyStretchEqualTheEntriesThroughEditsAndDeletions) {
  auto owner = registerAccount("Owner");
  auto member = registerAccount("Member");
  auto w = makeWorld(owner, member);
  std::mt19937_64 rng(20261216);
  const std::int64_t center = 1'790'000'000'000;  // 2026-09-21
  insertRate(w.ws, "project", w.projects[0], w.tags[0], 5000, "2025-01-01");

  withDb([&](Connection& c) {
    for (int i = 0; i < 300; ++i) insertRandomEntry(c, w, rng, center);
  });
  withDb([&](Connection& c) {
    expectVerified(c, w.ws);
    expectSegmentsMatchTheEntries(c, w, rng, center);
    expectTrackedDaysMatchTheEntries(c, w, center);
  });

  // Edits of every column the rollups read, tags on and off, and deletions.
  withDb([&](Connection& c) {
    for (int i = 0; i < 120; ++i) {
      const auto& id = w.entries[rng() % w.entries.size()];
      switch (rng() % 6) {
        case 0: c.execute("UPDATE time_entries SET start_time = start_time - 5400000 WHERE id = ?", {id}); break;
        case 1:  // another entry runs instead
          c.execute("UPDATE time_entries SET end_time = start_time + 1000 WHERE user_id = ? AND end_time IS NULL",
                    {w.memberId});
          c.execute("UPDATE time_entries SET end_time = NULL WHERE id = ?", {id});
          break;
        case 2: c.execute("UPDATE time_entries SET end_time = start_time + 7200000, billable = 1 - billable WHERE id = ?", {id}); break;
        case 3: c.execute("UPDATE time_entries SET project_id = ? WHERE id = ?", {w.projects[rng() % w.projects.size()], id}); break;
        case 4: c.execute("DELETE FROM time_entry_tags WHERE entry_id = ?", {id}); break;
        default:
          c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?) ON CONFLICT DO NOTHING",
                    {id, w.tags[rng() % w.tags.size()]});
      }
    }
    for (int i = 0; i < 30; ++i) c.execute("DELETE FROM time_entries WHERE id = ?", {w.entries[rng() % w.entries.size()]});
  });
  // A tag gets its first rate (the rated tags grow); a project and a tag go, and their cascades with them.
  insertRate(w.ws, "client", std::nullopt, w.tags[1], 7000, "2025-06-01");
  withDb([&](Connection& c) {
    c.execute("DELETE FROM projects WHERE id = ?", {w.projects[3]});
    c.execute("DELETE FROM tags WHERE id = ?", {w.tags[4]});
  });
  withDb([&](Connection& c) {
    expectVerified(c, w.ws);
    expectSegmentsMatchTheEntries(c, w, rng, center);
    expectTrackedDaysMatchTheEntries(c, w, center);
  });

  // A deleted workspace leaves no rows behind.
  ASSERT_EQ(client().request("DELETE", "/api/workspaces/" + w.ws, "", bearer(owner.token)).status, 200);
  withDb([&](Connection& c) {
    EXPECT_EQ(c.queryOne("SELECT COUNT(*) FROM time_rollups WHERE workspace_id = ?", {w.ws})->integer(0), 0);
  });
}

namespace {

// Waits out the last minutes before a midnight of any of the zones, so that both answers see one "today".
void awayFromMidnight(const std::vector<std::string>& zones) {
  for (;;) {
    auto now = orvella::nowMs();
    bool near = false;
    for (const auto& z : zones) {
      auto zone = orvella::domain::TimeZone::named(z);
      near = near || zone.dateOf(now) != zone.dateOf(now + 3 * 60'000);
    }
    if (!near) return;
    std::this_thread::sleep_for(std::chrono::seconds(10));
  }
}

// The parts of an answer that are time, not the caller's own streak, goals or member list.
boost::json::object timeOf(boost::json::object o) {
  for (const char* personal : {"streak", "longestStreak", "isNewPersonalBest", "goals", "memberBreakdown"}) o.erase(personal);
  return o;
}

}  // namespace

// The owner's figures come from the rollups, a member's own from the entries: with every entry the
// member's, both must be the same to the second and the minor unit, in every zone.
TEST(Rollups, WholeWorkspaceFiguresEqualTheScannedOnesInEveryZone) {
  auto owner = registerAccount("Owner");
  auto member = registerAccount("Member");
  auto w = makeWorld(owner, member);
  std::mt19937_64 rng(4242);
  const std::int64_t now = orvella::nowMs();
  // Rates change two years ago, last autumn and three days ago (inside this month, most days); tag rates
  // within a project and within a client make rated-tag groups.
  auto date = [&](std::int64_t daysAgo) {
    return orvella::domain::TimeZone::named("UTC").dateOf(now - daysAgo * kDayMs).text();
  };
  insertRate(w.ws, "workspace", std::nullopt, std::nullopt, 10000, date(800));
  insertRate(w.ws, "project", w.projects[0], std::nullopt, 12345, date(400));
  insertRate(w.ws, "project", w.projects[0], w.tags[0], 20001, date(3));
  insertRate(w.ws, "client", std::nullopt, w.tags[1], 15555, date(400));
  withDb([&](Connection& c) {
    c.execute("UPDATE rates SET client_id = (SELECT client_id FROM projects WHERE id = ?) WHERE workspace_id = ? AND "
              "scope = 'client'",
              {w.projects[0], w.ws});
    for (int i = 0; i < 400; ++i) insertRandomEntry(c, w, rng, now);
  });

  // The comparison means something only with time, earnings and this month's figures in it.
  auto stats = obj(client().get("/api/projects/stats", in(owner, w.ws, {{"X-Timezone", "UTC"}})));
  ASSERT_GE(stats.size(), 3u);
  EXPECT_FALSE(stats.at(w.projects[0]).at("earnings").as_array().empty());
  EXPECT_FALSE(obj(client().get("/api/reports/summary", in(owner, w.ws))).at("dailyHours").as_array().empty());

  const std::vector<std::string> zones{"UTC", "Europe/Prague", "Asia/Kolkata", "Asia/Kathmandu",
                                       "Australia/Lord_Howe", "America/St_Johns", "Pacific/Chatham"};
  awayFromMidnight(zones);
  for (const auto& zone : zones) {
    for (const char* path : {"/api/projects/stats", "/api/tags/stats", "/api/reports/summary"}) {
      auto whole = client().get(path, in(owner, w.ws, {{"X-Timezone", zone}}));
      auto own = client().get(path, in(member, w.ws, {{"X-Timezone", zone}}));
      ASSERT_EQ(whole.status, 200) << whole.body;
      ASSERT_EQ(own.status, 200) << own.body;
      EXPECT_EQ(boost::json::serialize(timeOf(obj(whole))), boost::json::serialize(timeOf(obj(own))))
          << path << " in " << zone;
    }
    auto team = [&](const Account& a) {
      auto r = client().get("/api/workspaces/" + w.ws + "/dashboard", bearer(a.token, {{"X-Timezone", zone}}));
      EXPECT_EQ(r.status, 200) << r.body;
      return obj(r);
    };
    auto whole = team(owner), own = team(member);
    EXPECT_EQ(boost::json::serialize(timeOf(whole)), boost::json::serialize(timeOf(own))) << "dashboard in " << zone;
    // The member's row in the owner's list is the member's own.
    for (const auto& m : whole.at("memberBreakdown").as_array())
      if (str(m, "userId") == member.id)
        EXPECT_EQ(boost::json::serialize(m), boost::json::serialize(own.at("memberBreakdown").as_array().at(0)));
  }
}
