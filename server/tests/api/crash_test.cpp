// Durability on SQLite: a server killed outright (SIGKILL) in the middle of a burst of writes has kept every
// write it acknowledged once it starts again on the same data folder, and leaves a file SQLite finds intact.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "api_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
namespace json = boost::json;

namespace {

constexpr int kWriters = 4;
constexpr int kRounds = 3;

std::string registerOn(const HttpClient& c) {
  auto r = c.send("POST", "/api/auth/register",
                  json::object{{"email", uniqueEmail("crash")}, {"password", "correct horse battery"}, {"name", "Crash"}});
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "token");
}

std::set<std::string> storedEntryIds(const HttpClient& c, const std::string& token) {
  auto r = c.get("/api/time-entries?limit=10000", bearer(token));
  EXPECT_EQ(r.status, 200) << r.body;
  std::set<std::string> ids;
  auto page = obj(r);
  for (const auto& e : page.at("entries").as_array()) ids.insert(str(e, "id"));
  return ids;
}

std::string integrityCheck(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  if (result.empty()) result = sqlite3_errmsg(db);
  sqlite3_close(db);
  return result;
}

}  // namespace

TEST(Crash, AcknowledgedWritesSurviveSigkill) {
  if (testEngine() == "postgres") GTEST_SKIP() << "the kill test is about the embedded SQLite file";
  TestServer srv;  // its own: the suite's shared server must stay up
  std::string token = registerOn(HttpClient(srv.port()));
  std::mt19937 rng(20260105);
  std::set<std::string> acknowledged;

  for (int round = 0; round < kRounds; ++round) {
    HttpClient c(srv.port());
    std::mutex mu;
    std::atomic<int> acks{0}, finished{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        struct Done {
          std::atomic<int>& n;
          ~Done() { ++n; }
        } done{finished};
        // Each writer stops at its first failed request: the kill has happened.
        for (int n = 0;; ++n) {
          int minute = (round * kWriters + w) * 1000 + n;
          json::object body{{"description", "r" + std::to_string(round) + " w" + std::to_string(w) + " n" + std::to_string(n)},
                            {"startTime", orvella::formatIsoUtc(1767225600000 + minute * 60000LL)},
                            {"endTime", orvella::formatIsoUtc(1767225600000 + minute * 60000LL + 30000)}};
          HttpResult r;
          try {
            r = c.send("POST", "/api/time-entries", body, bearer(token));
          } catch (const std::exception&) {
            return;
          }
          if (r.status != 201) {
            ADD_FAILURE() << "write refused before the kill: " << r.status << " " << r.body;
            return;
          }
          std::lock_guard lock(mu);
          acknowledged.insert(str(obj(r), "id"));
          ++acks;
        }
      });
    // Let the writers get going, then kill at a point that differs from round to round.
    while (acks < kWriters && finished == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 400)(rng)));
    srv.kill();
    for (auto& t : writers) t.join();

    srv.restart();
    auto stored = storedEntryIds(HttpClient(srv.port()), token);
    std::vector<std::string> lost;
    for (const auto& id : acknowledged)
      if (!stored.count(id)) lost.push_back(id);
    EXPECT_TRUE(lost.empty()) << "round " << round << ": " << lost.size() << " of " << acknowledged.size()
                              << " acknowledged entries are gone, e.g. " << (lost.empty() ? "" : lost.front());
  }
  srv.stop();
  EXPECT_EQ(integrityCheck(srv.dataDir() + "/orvella.db"), "ok");
}
