// The timer under concurrent requests: a stop that answered 200 sticks, edits racing it keep their fields,
// and of many parallel stops exactly one wins. PostgreSQL runs these with real concurrency; SQLite's single
// writer must give the same answers.
#include <algorithm>
#include <latch>
#include <thread>

#include "api_fixture.hpp"
#include "report_fixture.hpp"
#include "util/crypto.hpp"

using namespace orvella::test;
namespace json = boost::json;

namespace {

// The entry as the list shows it, found by id among the caller's newest.
json::object entryById(const Account& a, const std::string& id) {
  auto page = obj(client().get("/api/time-entries?limit=100", bearer(a.token)));
  for (const auto& e : page.at("entries").as_array())
    if (str(e, "id") == id) return e.as_object();
  ADD_FAILURE() << "entry " << id << " not listed";
  return {};
}

// Runs every action on its own thread, released at the same moment.
void together(const std::vector<std::function<void()>>& actions) {
  std::latch go(static_cast<std::ptrdiff_t>(actions.size()));
  std::vector<std::thread> threads;
  for (const auto& act : actions)
    threads.emplace_back([&] {
      go.arrive_and_wait();
      act();
    });
  for (auto& t : threads) t.join();
}

}  // namespace

TEST(TimerRace, StopRacingEditsSticksAndEditsKeepTheirFields) {
  auto a = registerAccount();
  auto tag = reports::insertTag(a.personalWorkspaceId, "racing", "#3b82f6");
  constexpr int kRounds = 30;
  int stopsWon = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto started = client().send("POST", "/api/time-entries/start",
                                 json::object{{"description", "start"}, {"startTime", "2026-03-02T08:00:00.000Z"}},
                                 bearer(a.token));
    ASSERT_EQ(started.status, 201) << started.body;
    auto id = str(obj(started), "id");
    auto path = "/api/time-entries/" + id;
    std::string description = "edit " + std::to_string(round);

    // The edits are what the entry list and the timer's own field sync send while the timer runs.
    int stop = 0, editDescription = 0, editBillable = 0, editTags = 0;
    together({
        [&] { stop = client().request("POST", "/api/time-entries/stop", "", bearer(a.token)).status; },
        [&] { editDescription = client().send("PUT", path, json::object{{"description", description}}, bearer(a.token)).status; },
        [&] { editBillable = client().send("PUT", path, json::object{{"billable", false}}, bearer(a.token)).status; },
        [&] { editTags = client().send("PUT", path, json::object{{"tagIds", json::array{tag}}}, bearer(a.token)).status; },
    });

    ASSERT_EQ(stop, 200) << "round " << round;
    ++stopsWon;
    auto e = entryById(a, id);
    EXPECT_FALSE(e.at("endTime").is_null()) << "round " << round << ": the stop answered 200 but the entry still runs";
    EXPECT_EQ(client().get("/api/time-entries/current", bearer(a.token)).body, "null") << "round " << round;
    EXPECT_EQ(editDescription, 200) << "round " << round;
    EXPECT_EQ(editBillable, 200) << "round " << round;
    EXPECT_EQ(editTags, 200) << "round " << round;
    if (editDescription == 200) {
      EXPECT_EQ(str(e, "description"), description) << "round " << round;
    }
    if (editBillable == 200) {
      EXPECT_FALSE(e.at("billable").as_bool()) << "round " << round;
    }
    if (editTags == 200) {
      EXPECT_EQ(e.at("timeEntryTags").as_array().size(), 1u) << "round " << round;
    }
  }
  EXPECT_EQ(stopsWon, kRounds);
}

TEST(TimerRace, OfParallelStopsExactlyOneWins) {
  auto a = registerAccount();
  auto started = client().send("POST", "/api/time-entries/start", json::object{{"startTime", "2026-03-02T08:00:00.000Z"}},
                               bearer(a.token));
  ASSERT_EQ(started.status, 201) << started.body;

  constexpr int kStops = 24;
  std::vector<int> statuses(kStops);
  std::vector<std::function<void()>> stops;
  for (int i = 0; i < kStops; ++i)
    stops.emplace_back([&, i] { statuses[i] = client().request("POST", "/api/time-entries/stop", "", bearer(a.token)).status; });
  together(stops);

  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  // The losers get what a stop without a running timer gets.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 404), kStops - 1);
  EXPECT_FALSE(entryById(a, str(obj(started), "id")).at("endTime").is_null());
}
