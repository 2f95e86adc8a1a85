// The sync loop against a real orvella-server: a timer started through the API reaches the icons and the
// event; a revoked token ends the loop and removes the saved configuration.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <condition_variable>

#include "http_client.hpp"
#include "store/store_file.hpp"
#include "sync/sync_service.hpp"
#include "test_server.hpp"
#include "../unit/temp_dir.hpp"

namespace orvella::host {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using orvella::test::HttpClient;
using orvella::test::TestServer;

// Collects the states the service's callback reports. The mutex covers `states` because the
// callback and the test may run on different threads.
struct Seen {
  std::mutex m;
  std::condition_variable cv;
  std::vector<bool> states;
  // Only states from index `after` on count, so an old report cannot satisfy a new wait: with
  // {false, false} and `after` 2, a third entry is needed. The state need not be the newest one,
  // and one already there returns at once.
  bool waitFor(bool running, std::size_t after, std::chrono::milliseconds limit) {
    std::unique_lock l(m);
    return cv.wait_for(l, limit, [&] {
      for (std::size_t i = after; i < states.size(); ++i)
        if (states[i] == running) return true;
      return false;
    });
  }
  std::size_t count() {
    std::lock_guard l(m);
    return states.size();
  }
};

// Gives the same user a second token, independent of the fixture's. EXPECT is used because gtest's
// ASSERT macros need a function returning void.
std::string login(HttpClient& c, const std::string& email) {
  auto r = c.send("POST", "/api/auth/login", json::object{{"email", email}, {"password", "correct horse battery"}});
  EXPECT_EQ(r.status, 200) << r.body;
  return std::string(json::parse(r.body).at("token").as_string());
}

std::map<std::string, std::string> bearer(const std::string& t) { return {{"Authorization", "Bearer " + t}}; }

// Members are built in this order: the client needs the server's port, and the sealer and store
// need the folder. A test's local SyncService is destroyed before these members, which its
// callback uses.
class SyncAgainstServer : public ::testing::Test {
 protected:
  TestServer server;
  HttpClient client{server.port()};
  test::TempDir dir;
  // Shared with the extra StoreFile objects the tests open on the same path, so they all work with
  // one key.
  std::shared_ptr<TokenSealer> sealer = std::make_shared<TokenSealer>(loadOrCreateSealKey(dir.path(), false));
  std::shared_ptr<StoreFile> file = std::make_shared<StoreFile>(dir.path() / "sync.json", sealer);
  Seen seen;
  // The process id keeps the addresses of test processes running side by side apart.
  std::string email = "sync-" + std::to_string(::getpid()) + "@example.test";
  std::string token;

  void SetUp() override {
    auto r = client.send("POST", "/api/auth/register",
                         json::object{{"email", email}, {"password", "correct horse battery"}, {"name", "Sync"}});
    ASSERT_EQ(r.status, 201) << r.body;
    token = std::string(json::parse(r.body).at("token").as_string());
  }
  std::unique_ptr<SyncService> service() {
    return std::make_unique<SyncService>(file, curlTransportFactory(), [this](bool running) {
      std::lock_guard l(seen.m);
      seen.states.push_back(running);
      seen.cv.notify_all();
    });
  }
  // Ends in a slash on purpose: the first test expects the saved address without it.
  std::string base() { return "http://127.0.0.1:" + std::to_string(server.port()) + "/"; }
};

TEST_F(SyncAgainstServer, FollowsTimerStartedAndStoppedElsewhere) {
  auto sync = service();
  sync->setConfig(SyncConfig{base(), token});
  ASSERT_TRUE(seen.waitFor(false, 0, 10s)) << "no first check";
  // Wait until the stream is open: its own check on opening is the second one.
  for (int i = 0; i < 200 && seen.count() < 2; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_GE(seen.count(), 2u);

  std::string other = login(client, email);  // another device of the same user
  // Counted before the request is sent; taken afterwards, the count could already include the
  // report the wait is looking for.
  auto n = seen.count();
  ASSERT_EQ(client.send("POST", "/api/time-entries/start", json::object{{"description", "elsewhere"}}, bearer(other)).status, 201);
  EXPECT_TRUE(seen.waitFor(true, n, 10s));
  n = seen.count();
  ASSERT_EQ(client.request("POST", "/api/time-entries/stop", "", bearer(other)).status, 200);
  EXPECT_TRUE(seen.waitFor(false, n, 10s));
  EXPECT_TRUE(sync->config());
  // A new StoreFile on the same path shows what was saved to disk, not what `file` holds in
  // memory.
  auto saved = StoreFile(dir.path() / "sync.json", sealer).get("config");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at("base_url"), json::value(base().substr(0, base().size() - 1)));
}

TEST_F(SyncAgainstServer, RevokedTokenClearsTheConfigurationAndTheSavedEntry) {
  // This second session outlives the logout of `token` below and can still start a timer.
  std::string other = login(client, email);
  auto sync = service();
  sync->setConfig(SyncConfig{base(), token});
  // Gives the loop up to 4 seconds (200 times 20 ms) to make its opening checks, so that the token
  // is revoked under a loop already at work.
  for (int i = 0; i < 200 && seen.count() < 2; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(file->has("config"));
  ASSERT_EQ(client.request("POST", "/api/auth/logout", "", bearer(token)).status / 100, 2);
  // A change made on another device makes the loop check again, with the revoked token: 401.
  ASSERT_EQ(client.send("POST", "/api/time-entries/start", json::object{}, bearer(other)).status, 201);
  // Waits at most 10 seconds; the loop ends quietly on a timeout and the EXPECT after it gives the
  // verdict.
  for (int i = 0; i < 500 && sync->config(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sync->config());
  // The file is written after the configuration is forgotten, on the loop's thread.
  auto savedOnDisk = [&] { return StoreFile(dir.path() / "sync.json", sealer).has("config"); };
  for (int i = 0; i < 100 && savedOnDisk(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(file->has("config"));
  EXPECT_FALSE(savedOnDisk());
  // The loop may still be finishing after the entry is gone, so its end is waited for separately.
  for (int i = 0; i < 100 && sync->liveLoops() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(sync->liveLoops(), 0u);
}

TEST_F(SyncAgainstServer, StartingWithARevokedTokenStopsAtTheFirstCheck) {
  ASSERT_EQ(client.request("POST", "/api/auth/logout", "", bearer(token)).status / 100, 2);
  // Writes the entry straight to the store, as if an earlier run had left it, so that
  // restoreSavedConfig finds a token that is already revoked.
  file->set("config", syncConfigToJson({base(), token}));
  ASSERT_TRUE(file->save());
  auto sync = service();
  sync->restoreSavedConfig();
  for (int i = 0; i < 500 && sync->config(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sync->config());
  auto savedOnDisk = [&] { return StoreFile(dir.path() / "sync.json", sealer).has("config"); };
  for (int i = 0; i < 100 && savedOnDisk(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(savedOnDisk());
  // The refused check must not be reported as a timer state, not even as "not running".
  EXPECT_EQ(seen.count(), 0u);
}

}  // namespace
}  // namespace orvella::host
