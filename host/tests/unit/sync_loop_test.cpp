// The sync loop against a scripted transport: what it checks, when it backs off, when it gives up.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <deque>
#include <future>
#include <thread>

#include "store/store_file.hpp"
#include "sync/sync_service.hpp"
#include "mini_http_server.hpp"
#include "temp_dir.hpp"

namespace orvella::host {
namespace {

using namespace std::chrono_literals;

// One scripted connection of the stream: its status (0: no answer) and the pieces it delivers.
struct ScriptedStream {
  long status = 200;
  std::vector<std::string> pieces;
};

// What the transport will answer and what it was asked. The mutex is needed because the calls come
// from loop threads, and a replaced loop may overlap with its successor.
struct Script {
  std::mutex m;
  std::deque<HttpAnswer> currents;   // answers of the current-entry check, in order; then `lastCurrent`
  HttpAnswer lastCurrent{true, 200, "null"};
  std::deque<ScriptedStream> streams;  // then: no answer for ever
  std::vector<std::string> log;        // "current <token>", "stream <token>"
  std::vector<std::string> urls;
};

// Plays the script back: each call logs itself with its token and takes the next prepared answer.
// Several transports may share one script, so a reconnecting loop carries on where the last
// connection stopped.
class ScriptedTransport : public SyncTransport {
 public:
  explicit ScriptedTransport(Script& s) : s_(s) {}
  HttpAnswer get(const std::string& url, const std::string& token, std::chrono::milliseconds) override {
    std::lock_guard l(s_.m);
    s_.log.push_back("current " + token);
    s_.urls.push_back(url);
    if (s_.currents.empty()) return s_.lastCurrent;
    auto a = s_.currents.front();
    s_.currents.pop_front();
    return a;
  }
  bool stream(const std::string& url, const std::string& token, std::chrono::milliseconds,
              const StreamCallbacks& cb) override {
    // The entry is copied and the lock released before the callbacks run, because a callback can
    // make the loop call get(), which takes the same mutex.
    ScriptedStream st;
    {
      std::lock_guard l(s_.m);
      s_.log.push_back("stream " + token);
      s_.urls.push_back(url);
      if (s_.streams.empty()) return false;
      st = s_.streams.front();
      s_.streams.pop_front();
    }
    // No answer returns false without calling onOpen. A refused status still returns true, since
    // the server did respond.
    if (st.status == 0) return false;
    if (!cb.onOpen(st.status)) return true;
    for (auto& p : st.pieces)
      if (!cb.onPiece(p)) break;
    return true;
  }

 private:
  Script& s_;
};

// Builds a service around the script and records what it reports and how long it asks to wait. The
// hook replaces real sleeping, so waits of many seconds pass at once.
class SyncLoopTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::shared_ptr<StoreFile> file = std::make_shared<StoreFile>(
      dir.path() / "sync.json", std::make_shared<TokenSealer>(loadOrCreateSealKey(dir.path(), false)));
  Script script;
  std::mutex m;
  std::vector<bool> states;     // what the sink saw
  std::vector<long> delays;     // seconds the loop asked to wait
  std::size_t stopAfterSleeps = 1000;
  std::unique_ptr<SyncService> service;

  void start(std::optional<SyncConfig> c = SyncConfig{"http://svc/", "tok"}) {
    SyncTimings t;
    t.sleepHook = [this](std::chrono::milliseconds d) {
      std::size_t n;
      {
        // The count is copied under the lock, and setConfig runs after its release, so the service
        // is not called while holding a mutex that the sink also takes.
        std::lock_guard l(m);
        // Whole seconds; a fraction is cut off.
        delays.push_back(static_cast<long>(d.count() / 1000));
        n = delays.size();
      }
      // Ends the loop after the wanted number of waits by retiring its generation.
      if (n >= stopAfterSleeps) service->setConfig(std::nullopt);
    };
    // Stored before setConfig starts a loop, because the hook reaches the service through this
    // member.
    service = std::make_unique<SyncService>(
        file, [this](std::function<bool()>) { return std::make_unique<ScriptedTransport>(script); },
        [this](bool running) {
          std::lock_guard l(m);
          states.push_back(running);
        },
        t);
    service->setConfig(c);
  }
  // Waits up to 500 * 10 ms = 5 s for the loops to end. After that no loop thread is left, and the
  // tests can read the script and the lists without locking.
  void waitIdle() {
    for (int i = 0; i < 500 && service->liveLoops() > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(service->liveLoops(), 0u);
  }
};

TEST_F(SyncLoopTest, ChecksOnOpenAndOnChangeNoticesButNotOnPings) {
  script.streams.push_back({200, {"event: ping\n\n", "event: ping\n\nevent: ping\n\n"}});
  script.streams.push_back({200, {"data: {\"type\":\"started\"}\n\ndata: {\"type\":\"updated\"}\n\n"}});
  // The spaces and the newline after the object are accepted; other trailing text is treated as a
  // bad body in a later test.
  script.lastCurrent = {true, 200, "{\"id\":\"e1\"}  \n"};
  stopAfterSleeps = 2;
  start();
  waitIdle();
  std::vector<std::string> expected = {"current tok", "stream tok", "current tok",  // first connection: pings only
                                       "current tok", "stream tok", "current tok",  // second: open ...
                                       "current tok"};                              // ... and one check for two notices
  EXPECT_EQ(script.log, expected);
  EXPECT_EQ(script.urls[0], "http://svc/api/time-entries/current");
  EXPECT_EQ(script.urls[1], "http://svc/api/time-entries/stream");
  EXPECT_EQ(delays, (std::vector<long>{1, 1}));  // both connections delivered data: 1 s each
  // One report for each successful check, even when the state is unchanged: two from the first
  // connection and three from the second.
  EXPECT_EQ(states.size(), 5u);
  EXPECT_TRUE(states.back());
}

// The service is down for the checks too; a successful check would reset the count (next test).
TEST_F(SyncLoopTest, FailuresBackOffAndACleanConnectionResetsTheCount) {
  script.lastCurrent = {false, 0, ""};
  for (int i = 0; i < 5; ++i) script.streams.push_back({0, {}});      // no answer
  script.streams.push_back({503, {}});                                 // error status
  script.streams.push_back({200, {}});                                 // accepted, silent until the read limit
  script.streams.push_back({200, {"event: ping\n\n"}});                // clean
  script.streams.push_back({0, {}});
  stopAfterSleeps = 9;
  start();
  waitIdle();
  // The wait doubles with each failure and is capped at 15 s, so the fourth gives 15 instead of
  // 16. The 503 and the silent stream count as failures too. The ping makes the next wait 1 s and
  // clears the count, so the failure after it starts at 2 again.
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 15, 15, 15, 15, 1, 2}));
}

TEST_F(SyncLoopTest, RunningStateFollowsEachSuccessfulCheckAndBadBodiesAreFailures) {
  // One answer for each round, as every stream below fails: no running entry, a body with trailing
  // text, no answer, an error status, and a running entry. Only the first and the last are
  // successful checks.
  script.currents = {{true, 200, "null"}, {true, 200, "{\"id\":1} x"}, {false, 0, ""}, {true, 500, "{}"},
                     {true, 200, "{\"id\":1}"}};
  script.streams = {{0, {}}, {0, {}}, {0, {}}, {0, {}}, {0, {}}};
  stopAfterSleeps = 5;
  start();
  waitIdle();
  // The three failed checks report nothing, so the sink keeps the last known state instead of
  // being told that the timer stopped.
  EXPECT_EQ(states, (std::vector<bool>{false, true}));
  // Failed checks leave the failure count alone; the last, successful one resets it.
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 15, 2}));  // the ok check resets it
}

TEST_F(SyncLoopTest, UnauthorisedAnywhereClearsTheConfigurationAndDeletesTheSavedOne) {
  // Each case places the 401 at another step. The last one needs three answers: the check before
  // connecting, the one on opening and the one for the notice. Where the list is empty, the
  // default successful answer is used.
  struct Case {
    const char* name;
    std::deque<HttpAnswer> currents;
    std::deque<ScriptedStream> streams;
  } cases[] = {
      {"first check", {{true, 401, ""}}, {}},
      {"stream", {}, {{401, {}}}},
      {"check after open", {{true, 200, "null"}, {true, 401, ""}}, {{200, {"event: ping\n\n"}}}},
      {"check after a notice", {{true, 200, "null"}, {true, 200, "null"}, {true, 401, ""}}, {{200, {"data: x\n\n"}}}},
  };
  for (auto& c : cases) {
    script.currents = c.currents;
    script.streams = c.streams;
    script.log.clear();
    start();
    waitIdle();
    EXPECT_FALSE(service->config()) << c.name;
    EXPECT_FALSE(file->has("config")) << c.name;
    // Reads the file anew to show that the removal was saved. No sealer is needed, because only
    // the presence of the key matters.
    EXPECT_FALSE(StoreFile(dir.path() / "sync.json", nullptr).has("config")) << c.name;
    // A 401 ends the loop without a wait, since trying again with the same token would not help.
    EXPECT_TRUE(delays.empty()) << c.name;
  }
}

TEST_F(SyncLoopTest, SameConfigurationDoesNotRestartOrSave) {
  script.streams.push_back({200, {"event: ping\n\n"}});
  stopAfterSleeps = 1000;
  script.lastCurrent = {true, 200, "null"};
  start(SyncConfig{"http://svc///", "tok"});
  auto g = service->generation();
  // All trailing slashes are removed, and the shortened address is the one that is saved.
  EXPECT_EQ(file->get("config")->at("base_url"), boost::json::value("http://svc"));
  // With the file gone, any save would create it again, so its absence after the next call proves
  // that nothing was written.
  std::filesystem::remove(dir.path() / "sync.json");
  service->setConfig(SyncConfig{"http://svc", "tok"});  // equal once normalised
  EXPECT_EQ(service->generation(), g);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sync.json"));
  service->setConfig(SyncConfig{"http://svc", "other"});
  // A changed token alone makes a new configuration, and the generation rises by exactly one.
  EXPECT_EQ(service->generation(), g + 1);
  service->setConfig(SyncConfig{"mailto:x", "other"});  // invalid: none
  EXPECT_FALSE(service->config());
  EXPECT_FALSE(file->has("config"));
  service.reset();  // retires the loops and waits for them
}

TEST_F(SyncLoopTest, ASavedConfigurationIsRestoredAtStart) {
  // Prepared through the fixture's store object. The service below gets a separate one with its
  // own sealer, so it depends on the file and the key on disk.
  file->set("config", syncConfigToJson({"http://saved", "saved-token"}));
  ASSERT_TRUE(file->save());
  script.lastCurrent = {true, 200, "{\"id\":\"e\"}"};
  stopAfterSleeps = 1;
  SyncTimings t;
  // Ends the loop at its first wait.
  t.sleepHook = [this](std::chrono::milliseconds) { service->setConfig(std::nullopt); };
  service = std::make_unique<SyncService>(
      std::make_shared<StoreFile>(dir.path() / "sync.json", std::make_shared<TokenSealer>(loadOrCreateSealKey(dir.path(), false))),
      [this](std::function<bool()>) { return std::make_unique<ScriptedTransport>(script); },
      [this](bool running) {
        std::lock_guard l(m);
        states.push_back(running);
      },
      t);
  service->restoreSavedConfig();
  waitIdle();
  ASSERT_FALSE(script.log.empty());
  EXPECT_EQ(script.log.front(), "current saved-token");
  EXPECT_EQ(states.front(), true);
}

// A 401 reaching a loop that was already replaced belongs to the old token; the new configuration stays.
TEST_F(SyncLoopTest, ARetiredLoopCannotClearItsSuccessor) {
  // The first promise tells the test that the old loop is inside its request; the second holds
  // that request until the configuration has been replaced.
  std::promise<void> inFlight, release;
  auto releaseFuture = release.get_future().share();
  std::atomic<int> builds{0};
  SyncTimings t;
  // A short real sleep keeps the new loop from spinning, because its script holds no streams and
  // each attempt fails at once.
  t.sleepHook = [](std::chrono::milliseconds) { std::this_thread::sleep_for(5ms); };
  class Blocking : public SyncTransport {
   public:
    Blocking(std::promise<void>* p, std::shared_future<void> f) : p_(p), f_(std::move(f)) {}
    HttpAnswer get(const std::string&, const std::string&, std::chrono::milliseconds) override {
      // A promise can be fulfilled only once, so this transport allows a single check. That is
      // enough, as its loop is retired before the check returns.
      p_->set_value();
      f_.wait();
      return {true, 401, ""};
    }
    bool stream(const std::string&, const std::string&, std::chrono::milliseconds, const StreamCallbacks&) override {
      return false;
    }
    std::promise<void>* p_;
    std::shared_future<void> f_;
  };
  service = std::make_unique<SyncService>(
      file,
      [&](std::function<bool()> cancelled) -> std::unique_ptr<SyncTransport> {
        // The first transport built belongs to the old configuration and blocks; later ones follow
        // the script.
        if (builds++ == 0) return std::make_unique<Blocking>(&inFlight, releaseFuture);
        return std::make_unique<ScriptedTransport>(script);
      },
      nullptr, t);
  script.lastCurrent = {true, 200, "null"};
  service->setConfig(SyncConfig{"http://svc", "old"});
  // Without this wait the replacement could come before the old request, and the late 401 would
  // not be tested.
  inFlight.get_future().wait();
  service->setConfig(SyncConfig{"http://svc", "new"});
  release.set_value();
  // Gives the old loop time to deal with its 401 before the configuration is examined.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(service->config());
  EXPECT_EQ(service->config()->token, "new");
  EXPECT_EQ(file->get("config")->at("token"), boost::json::value("new"));
  // Ends the loops while the promises and the counter still exist. They are locals and would
  // otherwise be gone before the fixture destroys the service.
  service.reset();
}

// The real transport against a stream that stays silent: replacing or clearing the configuration (or ending
// the service) lets go of the connection at once, not at the next 60 s read limit or a poll tick.
TEST_F(SyncLoopTest, AChangeEndsTheRetiredLoopsSilentStreamAtOnce) {
  test::MiniHttpServer srv([](int fd, const std::string& head) {
    if (head.starts_with("GET /api/time-entries/current")) {
      test::MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull");
      return;
    }
    test::MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
    // Holds the stream well beyond the 600 ms allowed below, so a quick end cannot come from the
    // server closing it.
    std::this_thread::sleep_for(4000ms);
  });
  auto streams = [&] {
    std::size_t n = 0;
    // Each comparison adds 0 or 1, which counts the stream requests among all recorded heads.
    for (auto& h : srv.heads()) n += h.starts_with("GET /api/time-entries/stream");
    return n;
  };
  auto waitForStreams = [&](std::size_t n) {
    for (int i = 0; i < 300 && streams() < n; ++i) std::this_thread::sleep_for(10ms);
    // Exactly n, so a loop that reconnected without need would be noticed as well.
    ASSERT_EQ(streams(), n);
    std::this_thread::sleep_for(200ms);  // the loop is now asleep in the stream's wait
  };
  using Clock = std::chrono::steady_clock;
  auto waitForOneLoop = [&](const char* what) {
    auto start = Clock::now();
    while (service->liveLoops() > 1 && Clock::now() - start < 5s) std::this_thread::sleep_for(5ms);
    // One loop may remain, since the replacement is already running; only the retired one has to
    // be gone.
    EXPECT_LE(service->liveLoops(), 1u) << what;
    EXPECT_LT(Clock::now() - start, 600ms) << what;
  };
  // Without a store and a sink, only the connection handling is in play.
  service = std::make_unique<SyncService>(nullptr, curlTransportFactory(), nullptr);
  service->setConfig(SyncConfig{srv.url(), "first"});
  waitForStreams(1);
  service->setConfig(SyncConfig{srv.url(), "second"});
  waitForOneLoop("replaced");
  waitForStreams(2);
  auto start = Clock::now();
  service->setConfig(std::nullopt);
  while (service->liveLoops() > 0 && Clock::now() - start < 5s) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(service->liveLoops(), 0u);
  EXPECT_LT(Clock::now() - start, 600ms) << "cleared";
  service->setConfig(SyncConfig{srv.url(), "third"});
  waitForStreams(3);
  start = Clock::now();
  // Destroying the service waits for its loops, so the time measured here includes letting go of
  // the third stream.
  service.reset();
  EXPECT_LT(Clock::now() - start, 600ms) << "service ended";
}

}  // namespace
}  // namespace orvella::host
