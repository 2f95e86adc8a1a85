/*
 * Drives the goal and streak endpoints over HTTP and compares the answers with sums worked out by
 * hand. Projects, tags, entries and memberships go straight into the server's own database through
 * one shared handle, while goals go through the API, so each test first plants rows, then saves
 * goals or asks for progress, then checks the JSON. Instants are milliseconds since the epoch, and
 * goal targets and progress are seconds. Tests that place entries around today must pick the date
 * first and derive every instant from it, so that inserts and expectations agree on where the day
 * begins.
 */
#include <thread>

#include "api_fixture.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using orvella::domain::CivilDate;
using orvella::domain::Role;
using orvella::domain::TimeZone;

namespace {

// Instants are in milliseconds, so a minute is 60,000 and an hour 3,600,000. The API's
// targetSeconds and currentSeconds are a thousand times smaller, and the two must not be mixed in
// one sum.
constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kHour = 60 * kMin;

// Projects, tags and entries are written straight to storage so that these tests depend on goals alone.
orvella::store::Database& db() {
  // Opened on the first call and kept for the whole run. It has to point at the database the
  // running server uses: its configured URL, or the SQLite file in its data directory when the URL
  // is empty. Otherwise the planted rows would not show up in the answers.
  static auto d = orvella::store::openDatabase(
      {server().databaseUrl().empty() ? "sqlite:" + server().dataDir() + "/orvella.db" : server().databaseUrl(), 1});
  return *d;
}

// The name_key is the name with the new id appended, so two projects of the same name in one
// workspace cannot collide on it. The returned id is what a goal or an entry then refers to.
std::string insertProject(const std::string& ws, const std::string& name, const std::string& color) {
  auto id = orvella::crypto::newId();
  db().write([&](orvella::store::Connection& c) {
    c.execute("INSERT INTO projects (id, workspace_id, name, name_key, color, currency, created_at) VALUES (?, ?, ?, ?, ?, 'CZK', ?)",
              {id, ws, name, name + id, color, orvella::nowMs()});
  });
  return id;
}

std::string insertTag(const std::string& ws, const std::string& name, const std::string& color) {
  auto id = orvella::crypto::newId();
  db().write([&](orvella::store::Connection& c) {
    c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              {id, ws, name, name + id, color, orvella::nowMs()});
  });
  return id;
}

// A time entry as a test describes it, with start and end in epoch milliseconds. An absent end or
// project is stored as NULL.
struct Entry {
  std::int64_t start;
  std::optional<std::int64_t> end;  // none: the running timer
  std::optional<std::string> project;
  std::vector<std::string> tags;
  bool billable = true;
};

// Nothing here checks that the user belongs to the workspace. The tests rely on that to plant a
// user's own time in someone else's workspace and prove it is not counted.
void insertEntry(const std::string& ws, const std::string& userId, const Entry& e) {
  auto id = orvella::crypto::newId();
  db().write([&](orvella::store::Connection& c) {
    c.execute(
        "INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, start_time, end_time, "
        "created_at, updated_at) VALUES (?, ?, ?, 'work', ?, ?, ?, ?, ?, ?)",
        {id, ws, userId, orvella::store::nullable(e.project), orvella::store::boolean(e.billable), e.start,
         orvella::store::nullable(e.end), orvella::nowMs(), orvella::nowMs()});
    // The tag rows refer to the entry's id, so they come after the entry itself and within the
    // same write.
    for (const auto& t : e.tags) c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?)", {id, t});
  });
}

void addMember(const std::string& workspaceId, const std::string& userId, Role role) {
  db().write([&](orvella::store::Connection& c) {
    orvella::store::workspaces::addMember(c, workspaceId, userId, role, orvella::nowMs());
  });
}

// The request is aimed at the account's personal workspace. A test of a shared workspace has to
// build its own headers instead. The zone decides where the server cuts days, so progress and
// streak tests must pass the one they planned their entries in.
std::map<std::string, std::string> headers(const Account& a, const std::string& zone = "UTC") {
  return bearer(a.token, {{"X-Workspace-Id", a.personalWorkspaceId}, {"X-Timezone", zone}});
}

// The answer is returned unchecked, because some callers expect a refusal.
HttpResult saveGoal(const Account& a, boost::json::object body) {
  return client().send("POST", "/api/goals", body, headers(a));
}

// Tests that place entries around "today" must not straddle the zone's midnight.
CivilDate safeToday(const TimeZone& zone) {
  // Today is accepted when the date two minutes from now is still the same. At 23:58:30 local time
  // that probe lands on 00:00:30 of the next day, so the loop sleeps in steps of five seconds
  // until the new date has begun. The wait is therefore about two minutes at worst.
  for (;;) {
    auto now = orvella::nowMs();
    auto today = zone.dateOf(now);
    if (zone.dateOf(now + 2 * kMin) == today) return today;
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
}

// A missing id is recorded as a failure without stopping the test. The empty object returned then
// makes the caller's next at() throw, so the test cannot pass by accident.
boost::json::object findGoal(const boost::json::array& list, const std::string& id) {
  for (const auto& g : list)
    if (str(g, "id") == id) return g.as_object();
  ADD_FAILURE() << "goal " << id << " not listed";
  return {};
}

}  // namespace

// A goal is identified by its type together with its project, tag and billable scope. Seven saves
// are made here, two of them repeat an earlier combination, and so five goals remain.
TEST(Goals, SaveReplacesByTypeAndScopeListAndRemove) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto project = insertProject(ws, "Website", "#ff0000");
  auto tag = insertTag(ws, "Design", "#00ff00");

  auto daily = saveGoal(a, {{"type", "daily"}, {"targetSeconds", 27000}});
  ASSERT_EQ(daily.status, 200) << daily.body;
  auto d = obj(daily);
  EXPECT_EQ(str(d, "type"), "daily");
  EXPECT_EQ(d.at("targetSeconds").as_int64(), 27000);
  EXPECT_TRUE(d.at("projectId").is_null());
  EXPECT_TRUE(d.at("tagId").is_null());
  EXPECT_TRUE(d.at("billable").is_null());
  EXPECT_TRUE(d.at("active").as_bool());
  EXPECT_TRUE(d.at("projectName").is_null());

  // A null billable and an absent one mean the same scope, so the second weekly save keeps the
  // first one's id and only moves the target from 36,000 to 144,000 seconds.
  auto weekly1 = obj(saveGoal(a, {{"type", "weekly"}, {"targetSeconds", 36000}, {"billable", nullptr}}));
  auto weekly2 = obj(saveGoal(a, {{"type", "weekly"}, {"targetSeconds", 40 * 3600}}));
  EXPECT_EQ(str(weekly2, "id"), str(weekly1, "id"));
  EXPECT_EQ(weekly2.at("targetSeconds").as_int64(), 40 * 3600);

  auto billable = obj(saveGoal(a, {{"type", "daily"}, {"targetSeconds", 3600}, {"billable", true}}));
  EXPECT_TRUE(billable.at("billable").as_bool());
  // The explicit null tagId counts as no tag. The later save that leaves tagId out therefore hits
  // this same goal and replaces its target.
  auto byProject = obj(saveGoal(a, {{"type", "daily"}, {"targetSeconds", 3600}, {"projectId", project}, {"tagId", nullptr}}));
  EXPECT_EQ(str(byProject, "projectName"), "Website");
  EXPECT_EQ(str(byProject, "projectColor"), "#ff0000");
  auto byTag = obj(saveGoal(a, {{"type", "weekly"}, {"targetSeconds", 7200}, {"tagId", tag}}));
  EXPECT_EQ(str(byTag, "tagName"), "Design");
  EXPECT_EQ(str(byTag, "tagColor"), "#00ff00");
  // Same type, other scope: a goal of its own; same scope again: replaced.
  auto byProjectAgain = obj(saveGoal(a, {{"type", "daily"}, {"targetSeconds", 5400}, {"projectId", project}}));
  EXPECT_EQ(str(byProjectAgain, "id"), str(byProject, "id"));

  auto list = arr(client().get("/api/goals", headers(a)));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(str(list[0], "id"), str(d, "id"));  // in the order first saved
  EXPECT_EQ(findGoal(list, str(byProject, "id")).at("targetSeconds").as_int64(), 5400);
  EXPECT_EQ(findGoal(list, str(weekly1, "id")).at("targetSeconds").as_int64(), 40 * 3600);

  // Another user neither sees nor removes them.
  auto b = registerAccount();
  EXPECT_TRUE(arr(client().get("/api/goals", headers(b))).empty());
  // The other account asks with its own workspace in the header and gets 404, the same answer as
  // for an id that does not exist.
  EXPECT_EQ(client().request("DELETE", "/api/goals/" + str(d, "id"), "", headers(b)).status, 404);

  EXPECT_EQ(client().request("DELETE", "/api/goals/" + str(d, "id"), "", headers(a)).status, 200);
  // A second removal finds nothing, which also shows that the first one took effect.
  EXPECT_EQ(client().request("DELETE", "/api/goals/" + str(d, "id"), "", headers(a)).status, 404);
  EXPECT_EQ(arr(client().get("/api/goals", headers(a))).size(), 4u);
  EXPECT_EQ(client().get("/api/goals").status, 401);
}

// Saves of one new scope arriving together still leave one goal, and none of them fails.
TEST(Goals, SimultaneousSavesOfOneScopeKeepOneGoal) {
  auto a = registerAccount();
  // Sized before the threads start, so each thread writes an element of its own and no lock is
  // needed. The vector must not grow while they run.
  std::vector<int> statuses(6);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread asks for a different target, from 3,600 to 21,600 seconds. Which one wins is
      // left open; the test checks the statuses and the number of goals.
      statuses[i] = saveGoal(a, {{"type", "weekly"}, {"targetSeconds", 3600 * static_cast<std::int64_t>(i + 1)}}).status;
    });
  // The statuses may be read only after every thread has been joined.
  for (auto& t : threads) t.join();
  for (int st : statuses) EXPECT_EQ(st, 200);
  EXPECT_EQ(arr(client().get("/api/goals", headers(a))).size(), 1u);
}

TEST(Goals, BadInputIsRefusedAndNothingStored) {
  auto a = registerAccount();
  auto b = registerAccount();
  // These ids do exist, but in the other account's workspace, so the 404 below comes from the
  // workspace not matching and not from an unknown id.
  auto foreignProject = insertProject(b.personalWorkspaceId, "Theirs", "#123456");
  auto foreignTag = insertTag(b.personalWorkspaceId, "Theirs", "#123456");
  struct Case {
    const char* name;
    boost::json::object body;
    int status;
  };
  // Each body departs from a valid goal in one respect, so a wrong status points at one rule.
  // Billable may be true or null; false is refused, since there is no goal for non-billable time
  // alone.
  const std::vector<Case> cases = {
      {"unknown type", {{"type", "monthly"}, {"targetSeconds", 3600}}, 400},
      {"missing type", {{"targetSeconds", 3600}}, 400},
      {"zero target", {{"type", "daily"}, {"targetSeconds", 0}}, 400},
      {"negative target", {{"type", "daily"}, {"targetSeconds", -3600}}, 400},
      {"fractional target", {{"type", "daily"}, {"targetSeconds", 1.5}}, 400},
      {"text target", {{"type", "daily"}, {"targetSeconds", "3600"}}, 400},
      {"missing target", {{"type", "daily"}}, 400},
      {"billable false", {{"type", "daily"}, {"targetSeconds", 3600}, {"billable", false}}, 400},
      {"billable text", {{"type", "daily"}, {"targetSeconds", 3600}, {"billable", "yes"}}, 400},
      {"project of another workspace", {{"type", "daily"}, {"targetSeconds", 3600}, {"projectId", foreignProject}}, 404},
      {"tag of another workspace", {{"type", "daily"}, {"targetSeconds", 3600}, {"tagId", foreignTag}}, 404},
  };
  for (const auto& c : cases) {
    auto r = saveGoal(a, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    EXPECT_FALSE(r.message().empty()) << c.name;
  }
  // An array is valid JSON but not an object. It is sent as raw text because saveGoal can only
  // send objects.
  EXPECT_EQ(client().request("POST", "/api/goals", "[1]", headers(a)).status, 400);
  // Checked once after all the refusals, so a goal stored by any of them would show here.
  EXPECT_TRUE(arr(client().get("/api/goals", headers(a))).empty());
}

TEST(Goals, ViewersReadButDoNotSetGoals) {
  auto owner = registerAccount();
  // The slug takes the clock's last eight digits, which come round again after about 27.8 hours,
  // so runs on a database that is kept rarely clash.
  auto slug = "goals-" + std::to_string(orvella::nowMs() % 100000000);
  auto created = client().send("POST", "/api/workspaces", boost::json::object{{"name", "Goal team"}, {"slug", slug}},
                               bearer(owner.token));
  ASSERT_EQ(created.status, 201) << created.body;
  auto ws = str(obj(created), "id");
  for (auto [role, status] : std::vector<std::pair<Role, int>>{{Role::viewer, 403}, {Role::member, 200}, {Role::admin, 200}}) {
    // A new account for each role, so that no goal or membership of an earlier round can influence
    // the answer.
    auto someone = registerAccount();
    addMember(ws, someone.id, role);
    auto h = bearer(someone.token, {{"X-Workspace-Id", ws}});
    EXPECT_EQ(client().send("POST", "/api/goals", boost::json::object{{"type", "daily"}, {"targetSeconds", 3600}}, h).status,
              status)
        << orvella::domain::roleName(role);
    // Reading is open to all three roles, the viewer included, even though the viewer's save was
    // refused just before.
    EXPECT_EQ(client().get("/api/goals", h).status, 200);
    EXPECT_EQ(client().get("/api/goals/progress", h).status, 200);
    EXPECT_EQ(client().get("/api/streak/current", h).status, 200);
  }
  // Goals belong to a workspace: the owner's personal workspace does not show the team's.
  auto someone = registerAccount();
  addMember(ws, someone.id, Role::member);
  ASSERT_EQ(client().send("POST", "/api/goals", boost::json::object{{"type", "daily"}, {"targetSeconds", 3600}},
                          bearer(someone.token, {{"X-Workspace-Id", ws}})).status,
            200);
  // The headers name the personal workspace here, while the goal was saved in the team's.
  EXPECT_TRUE(arr(client().get("/api/goals", headers(someone))).empty());
  // A workspace the caller is not in is refused.
  auto stranger = registerAccount();
  EXPECT_EQ(client().get("/api/goals", bearer(stranger.token, {{"X-Workspace-Id", ws}})).status, 403);
}

// Kolkata (+05:30, no clock changes) keeps local and UTC days apart, so a zone mix-up shows.
TEST(Goals, ProgressCountsFinishedTimeOfTheCurrentLocalDayAndWeek) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto project = insertProject(ws, "Client work", "#0000ff");
  auto tag = insertTag(ws, "Deep", "#ff00ff");
  auto zone = TimeZone::named("Asia/Kolkata");
  auto today = safeToday(zone);
  auto midnight = zone.startOfDay(today);
  auto monday = zone.startOfDay(orvella::domain::mondayOf(today));
  // On a Monday the day and the week begin at the same instant, which changes several sums below,
  // so the expected values depend on this flag.
  bool isMonday = monday == midnight;

  // Today: 1 h over last midnight (half counts), 1 h billable project work with the tag, 30 min non-billable.
  insertEntry(ws, a.id, {midnight - 30 * kMin, midnight + 30 * kMin, std::nullopt, {}, true});
  // This hour and the next entry may lie later today than the clock. They count all the same
  // because they have an end, so the sums do not depend on the time the test runs.
  insertEntry(ws, a.id, {midnight + 9 * kHour, midnight + 10 * kHour, project, {tag}, true});
  insertEntry(ws, a.id, {midnight + 11 * kHour, midnight + 11 * kHour + 30 * kMin, std::nullopt, {}, false});
  // Over the start of the week: half counts for the week (and for today when today is Monday).
  insertEntry(ws, a.id, {monday - 30 * kMin, monday + 30 * kMin, project, {}, false});
  // Last week, the running timer, someone else's time, and own time in another workspace: none count.
  insertEntry(ws, a.id, {monday - 50 * kHour, monday - 49 * kHour, project, {tag}, true});
  insertEntry(ws, a.id, {midnight + 12 * kHour, std::nullopt, project, {tag}, true});
  auto other = registerAccount();
  insertEntry(ws, other.id, {midnight + 13 * kHour, midnight + 14 * kHour, project, {tag}, true});
  insertEntry(other.personalWorkspaceId, a.id, {midnight + 13 * kHour, midnight + 14 * kHour, std::nullopt, {}, true});

  struct Want {
    boost::json::object goal;
    std::int64_t seconds;
  };
  const std::int64_t mondayHalf = 1800;
  // For the plain daily goal: 1800 + 3600 + 1800 = 7200 seconds, or 9000 on a Monday. The plain
  // weekly goal gives 3600 + 3600 + 1800 + 1800 = 10,800, or 9000 on a Monday. On that day the two
  // entries over midnight cover the same hour and both halves are added, so overlapping entries
  // are summed and not merged.
  const std::vector<Want> wants = {
      {{{"type", "daily"}, {"targetSeconds", 3600}}, 1800 + 3600 + 1800 + (isMonday ? mondayHalf : 0)},
      {{{"type", "weekly"}, {"targetSeconds", 3600}},
       (isMonday ? 1800 : 3600) + 3600 + 1800 + mondayHalf},
      {{{"type", "daily"}, {"targetSeconds", 3600}, {"billable", true}}, 1800 + 3600},
      {{{"type", "daily"}, {"targetSeconds", 3600}, {"projectId", project}}, 3600 + (isMonday ? mondayHalf : 0)},
      {{{"type", "weekly"}, {"targetSeconds", 3600}, {"projectId", project}}, 3600 + mondayHalf},
      {{{"type", "weekly"}, {"targetSeconds", 3600}, {"tagId", tag}}, 3600},
      {{{"type", "daily"}, {"targetSeconds", 3600}, {"tagId", tag}, {"billable", true}}, 3600},
  };
  // Ids are kept in the order of wants, so index i links a goal to its expected seconds. The
  // scopes all differ, so no save replaces an earlier goal.
  std::vector<std::string> ids;
  for (const auto& w : wants) {
    auto r = client().send("POST", "/api/goals", w.goal, headers(a, "Asia/Kolkata"));
    ASSERT_EQ(r.status, 200) << r.body;
    ids.push_back(str(obj(r), "id"));
  }
  auto progress = arr(client().get("/api/goals/progress", headers(a, "Asia/Kolkata")));
  ASSERT_EQ(progress.size(), wants.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    auto g = findGoal(progress, ids[i]);
    // Progress is not capped at the target: the plain daily goal reaches at least 7200 against a
    // target of 3600.
    EXPECT_EQ(g.at("currentSeconds").as_int64(), wants[i].seconds) << boost::json::serialize(wants[i].goal);
    EXPECT_EQ(g.at("targetSeconds").as_int64(), 3600);
  }
}

// Prague changes its clocks; the runs of 2024 lie across both changes, with entries just after midnight
// and just before the next one, so an hour's error in cutting days would break them.
TEST(Streak, CountsLocalDaysInARowThroughClockChangesAndMidnight) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto zone = TimeZone::named("Europe/Prague");
  // Minutes are counted from the day's real start in the zone. Negative ones reach into the day
  // before, so at(today, -30) is half an hour before today's midnight.
  auto at = [&](CivilDate d, std::int64_t minutes) { return zone.startOfDay(d) + minutes * kMin; };
  auto run = [&](CivilDate first, int days) {
    for (int i = 0; i < days; ++i) {
      auto d = orvella::domain::addDays(first, i);
      // Even days get an entry at 00:15, odd days one that starts 15 minutes before the next
      // midnight. On 30 March that is 22:45 UTC; cut with the summer offset of two hours it would
      // fall on 31 March, leave the 30th empty and break the run.
      auto start = i % 2 == 0 ? at(d, 15) : at(orvella::domain::addDays(d, 1), -15);
      insertEntry(ws, a.id, {start, start + 10 * kMin, std::nullopt, {}, true});
    }
  };
  auto streak = [&](const Account& who, const std::string& tz) {
    auto r = client().get("/api/streak/current", headers(who, tz));
    EXPECT_EQ(r.status, 200) << r.body;
    return obj(r);
  };

  // With no entries both lengths are zero, and a streak equal to the longest one is not reported
  // as a best when there is nothing to report.
  auto empty = streak(a, "Europe/Prague");
  EXPECT_EQ(empty.at("streak").as_int64(), 0);
  EXPECT_EQ(empty.at("longestStreak").as_int64(), 0);
  EXPECT_FALSE(empty.at("isNewPersonalBest").as_bool());

  run(CivilDate{2024, 3, 29}, 4);   // 29 March to 1 April, over the spring change
  run(CivilDate{2024, 10, 25}, 5);  // 25 to 29 October, over the autumn change

  auto today = safeToday(zone);
  auto day = [&](int back) { return orvella::domain::addDays(today, -back); };
  // Two days ago, and yesterday late into today's first hour: today has no start of its own yet.
  insertEntry(ws, a.id, {at(day(2), 12 * 60), at(day(2), 13 * 60), std::nullopt, {}, false});
  // An entry belongs to the day on which it starts, so this one fills yesterday although half of
  // it lies in today.
  insertEntry(ws, a.id, {at(today, -30), at(today, 30), std::nullopt, {}, true});
  // A running timer does not count, nor someone else's time, nor own time in another workspace.
  insertEntry(ws, a.id, {at(today, 40), std::nullopt, std::nullopt, {}, true});
  auto other = registerAccount();
  // Three days ago is left empty for the caller on purpose. If either of these two entries
  // counted, the streak would be 3 and not 2.
  insertEntry(ws, other.id, {at(day(3), 600), at(day(3), 660), std::nullopt, {}, true});
  insertEntry(other.personalWorkspaceId, a.id, {at(day(3), 600), at(day(3), 660), std::nullopt, {}, true});

  auto s = streak(a, "Europe/Prague");
  // The day before yesterday and yesterday make two. A day that is still going on without an entry
  // does not end the run, and the longest one stays the five days of October.
  EXPECT_EQ(s.at("streak").as_int64(), 2);
  EXPECT_EQ(s.at("longestStreak").as_int64(), 5);
  EXPECT_FALSE(s.at("isNewPersonalBest").as_bool());

  // Time today continues the run.
  insertEntry(ws, a.id, {at(today, 2), at(today, 20), std::nullopt, {}, true});
  // The new entry starts today at 00:02, so today joins the two days before it.
  EXPECT_EQ(streak(a, "Europe/Prague").at("streak").as_int64(), 3);

  // A first run of two days is a new best; the same days seen from another zone may differ, so only
  // the caller's zone decides (here UTC, for entries placed at UTC noon).
  auto b = registerAccount();
  auto utc = TimeZone::utc();
  auto utcToday = safeToday(utc);
  // One five-minute entry ending at noon on each of today and yesterday. The current run of two is
  // then also the longest, which makes it a best, unlike the run of two above that stood against
  // five.
  for (int back : {0, 1})
    insertEntry(b.personalWorkspaceId, b.id,
                {utc.startOfDay(orvella::domain::addDays(utcToday, -back)) + 12 * kHour - 5 * kMin,
                 utc.startOfDay(orvella::domain::addDays(utcToday, -back)) + 12 * kHour, std::nullopt, {}, true});
  auto best = streak(b, "UTC");
  EXPECT_EQ(best.at("streak").as_int64(), 2);
  EXPECT_EQ(best.at("longestStreak").as_int64(), 2);
  EXPECT_TRUE(best.at("isNewPersonalBest").as_bool());
}
