// The timer event stream: who may open it, what it carries, and that instances share events.
#include <memory>
#include <thread>
#include <vector>

#include "api_fixture.hpp"

using namespace orvella::test;
namespace json = boost::json;

// Opens three streams for one user, each passing the session another way, and one for a stranger.
// The query and cookie forms matter because a browser's EventSource cannot set an Authorization
// header.
TEST(TimerStream, DeliversChangesOfTheUsersTimerToEveryOpenStream) {
  auto a = registerAccount();
  auto other = registerAccount();
  EventStreamReader byHeader(client().port(), "/api/time-entries/stream", bearer(a.token));
  EventStreamReader byQuery(client().port(), "/api/time-entries/stream?token=" + a.token, {});
  EventStreamReader byCookie(client().port(), "/api/time-entries/stream", {{"Cookie", "orvella_session=" + a.token}});
  EventStreamReader stranger(client().port(), "/api/time-entries/stream", bearer(other.token));
  // Every stream must have had its first ping before the timer starts. Otherwise the event could
  // go out before a stream was listening, and the test would fail at random.
  for (auto* s : {&byHeader, &byQuery, &byCookie, &stranger}) {
    ASSERT_EQ(s->status(), 200) << s->received();
    EXPECT_NE(s->received().find("text/event-stream"), std::string::npos);
    EXPECT_TRUE(s->waitFor("event: ping", 3000));
  }
  ASSERT_EQ(client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token)).status, 201);
  // The match is on the exact text, so key order and spacing in the event are part of what is
  // checked.
  for (auto* s : {&byHeader, &byQuery, &byCookie}) EXPECT_TRUE(s->waitFor(R"(data: {"type":"started"})", 3000));
  ASSERT_EQ(client().request("POST", "/api/time-entries/stop", "", bearer(a.token)).status, 200);
  EXPECT_TRUE(byHeader.waitFor(R"(data: {"type":"stopped"})", 3000));
  // Another user's stream hears nothing of it.
  EXPECT_FALSE(stranger.waitFor("\"type\"", 300));
}

// A missing token and an unknown one are both answered with 401 in place of an event stream.
TEST(TimerStream, RefusesWithoutAValidSession) {
  EventStreamReader none(client().port(), "/api/time-entries/stream", {});
  EXPECT_EQ(none.status(), 401);
  EventStreamReader bad(client().port(), "/api/time-entries/stream?token=forged", {});
  EXPECT_EQ(bad.status(), 401);
}

TEST(TimerStream, InstancesSharingPostgresShareEvents) {
  // GTEST_SKIP returns from the test, so no second server is started on SQLite.
  if (testEngine() != "postgres") GTEST_SKIP() << "one SQLite file serves one instance";
  auto a = registerAccount();
  // A second service on the same database. The stream is opened on this one and the timer started
  // through the first, so the event can only arrive by passing between them.
  TestServer second({}, server().databaseUrl());
  EventStreamReader onSecond(second.port(), "/api/time-entries/stream", bearer(a.token));
  ASSERT_EQ(onSecond.status(), 200);
  ASSERT_TRUE(onSecond.waitFor("event: ping", 3000));
  ASSERT_EQ(client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token)).status, 201);
  EXPECT_TRUE(onSecond.waitFor(R"(data: {"type":"started"})", 5000)) << onSecond.received();
}

TEST(TimerStream, ShutdownEndsOpenStreamsPromptly) {
  // Uses a server of its own because the test stops it; the shared one is still needed by other
  // tests.
  TestServer s;
  HttpClient c(s.port());
  auto r = c.send("POST", "/api/auth/register",
                  json::object{{"email", uniqueEmail("stream")}, {"password", "long enough"}, {"name", "S"}});
  auto token = str(obj(r), "token");
  // Stays open during the stop. A stream has no natural end, so a shutdown that waited for it to
  // finish would hang.
  EventStreamReader open(s.port(), "/api/time-entries/stream", bearer(token));
  ASSERT_TRUE(open.waitFor("event: ping", 3000));
  auto before = std::chrono::steady_clock::now();
  // The result is a process wait status and not a plain exit code. The check below takes it apart:
  // a normal exit with code 0 passes, while a process ended by a signal fails even if it was
  // quick.
  int status = s.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TimerStream, ChangesOfFinishedEntriesAreAnnouncedAsSynced) {
  auto a = registerAccount();
  EventStreamReader s(client().port(), "/api/time-entries/stream", bearer(a.token));
  ASSERT_TRUE(s.waitFor("event: ping", 3000));
  // The entry arrives with both its start and its end, so no timer starts or stops, and the stream
  // reports synced instead.
  auto e = client().send("POST", "/api/time-entries",
                         json::object{{"startTime", "2026-02-01T09:00:00Z"}, {"endTime", "2026-02-01T10:00:00Z"}}, bearer(a.token));
  ASSERT_EQ(e.status, 201);
  EXPECT_TRUE(s.waitFor(R"(data: {"type":"synced"})", 3000));
  client().request("DELETE", "/api/time-entries/" + str(obj(e), "id"), "", bearer(a.token));
  EXPECT_TRUE(s.waitFor(R"(data: {"type":"synced"})", 3000));
}

namespace {

// Waits until the service counts `n` open streams (its /metrics gauge); false after 5 s.
bool openStreamsReach(const HttpClient& c, int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The newlines on both sides force a match on the whole line. Without the last one, waiting for
  // 3 would also accept 30. The count must equal n; a higher one keeps the loop waiting.
  const std::string line = "\norvella_event_streams_open " + std::to_string(n) + "\n";
  // Polls because the service notices a closed connection a little after the client drops it.
  while (std::chrono::steady_clock::now() < deadline) {
    if (c.get("/metrics").body.find(line) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// One user's streams are bounded; each takes a connection the transport never closes to make room.
TEST(TimerStreamCaps, ANewStreamBeyondTheUsersCapClosesTheirOldest) {
  // A separate server keeps the small cap away from other tests, and its gauge counts only the
  // streams opened here.
  TestServer s(std::map<std::string, std::string>{{"ORVELLA_STREAMS_PER_USER", "3"}, {"ORVELLA_METRICS", "1"}});
  HttpClient c(s.port());
  auto signUp = [&] {
    auto r = c.send("POST", "/api/auth/register",
                    json::object{{"email", uniqueEmail("caps")}, {"password", "long enough"}, {"name", "C"}});
    return str(obj(r), "token");
  };
  auto token = signUp(), otherToken = signUp();
  // Held by pointer so that one stream can be closed with reset while the others keep their index.
  std::vector<std::unique_ptr<EventStreamReader>> mine;
  // Four streams against a cap of three. Waiting for each ping before opening the next fixes their
  // age, so mine[0] is surely the oldest when the fourth arrives. The newcomer gets 200, not a
  // refusal.
  for (int i = 0; i < 4; ++i) {
    mine.push_back(std::make_unique<EventStreamReader>(s.port(), "/api/time-entries/stream", bearer(token)));
    ASSERT_EQ(mine.back()->status(), 200) << mine.back()->received();
    ASSERT_TRUE(mine.back()->waitFor("event: ping", 3000));
  }
  // The oldest is told why and ends cleanly (the last chunk), and the service closes the connection.
  EXPECT_TRUE(mine[0]->waitFor("event: closed", 3000)) << mine[0]->received();
  // The zero-length chunk is how a chunked HTTP body ends, so the client can tell a finished
  // stream from a broken connection.
  EXPECT_TRUE(mine[0]->waitFor("\r\n0\r\n\r\n", 3000)) << mine[0]->received();
  EXPECT_TRUE(mine[0]->waitForClose(3000));
  // One newcomer costs one stream: the second oldest must stay open.
  EXPECT_FALSE(mine[1]->waitFor("event: closed", 200));

  EventStreamReader other(s.port(), "/api/time-entries/stream", bearer(otherToken));
  ASSERT_EQ(other.status(), 200);
  EXPECT_EQ(c.get("/healthz").status, 200);
  ASSERT_EQ(c.send("POST", "/api/time-entries/start", json::object{}, bearer(token)).status, 201);
  // Starts at 1 because mine[0] is closed. The three that remain must still receive events.
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(mine[static_cast<std::size_t>(i)]->waitFor(R"(data: {"type":"started")", 3000)) << i;
  EXPECT_FALSE(other.waitFor("\"type\"", 200));

  // A client that leaves gives its place back at once: one more opens without closing another.
  mine[1].reset();
  // Four streams were open, three of this user and one of the other, so the gauge falls to 3 once
  // mine[1] is gone. Opening the next one sooner could find the old place still taken and close
  // mine[2].
  ASSERT_TRUE(openStreamsReach(c, 3));
  EventStreamReader again(s.port(), "/api/time-entries/stream", bearer(token));
  ASSERT_EQ(again.status(), 200);
  // mine[2] is now the oldest, so it is the one that would be closed if the freed place had not
  // been given back.
  EXPECT_FALSE(mine[2]->waitFor("event: closed", 500)) << mine[2]->received();
}

TEST(TimerStreamCaps, AnAddressAtItsCapIsRefusedUntilOneOfItsStreamsEnds) {
  // With the proxy setting on, X-Forwarded-For decides which address a stream counts for, so one
  // test client can play several.
  TestServer s(std::map<std::string, std::string>{{"ORVELLA_STREAMS_PER_ADDRESS", "2"}, {"ORVELLA_TRUST_PROXY", "1"}, {"ORVELLA_METRICS", "1"}});
  HttpClient c(s.port());
  std::vector<std::string> tokens;
  // Three users, so each has a single stream at the shared address and the cap per user plays no
  // part.
  for (int i = 0; i < 3; ++i)
    tokens.push_back(str(obj(c.send("POST", "/api/auth/register",
                                    json::object{{"email", uniqueEmail("addr")}, {"password", "long enough"}, {"name", "A"}},
                                    {{"X-Forwarded-For", "198.51.100." + std::to_string(70 + i)}})),
                         "token"));
  // The stream lives as long as the returned pointer, so dropping the pointer is how a client
  // leaves.
  auto from = [&](const std::string& token, const std::string& address) {
    return std::make_unique<EventStreamReader>(s.port(), "/api/time-entries/stream",
                                               bearer(token, {{"X-Forwarded-For", address}}));
  };
  auto first = from(tokens[0], "203.0.113.50");
  auto second = from(tokens[1], "203.0.113.50");
  ASSERT_EQ(first->status(), 200);
  ASSERT_EQ(second->status(), 200);
  // Refused rather than pushing another user's stream off the line.
  HttpClient plain(s.port());
  auto refused = plain.get("/api/time-entries/stream", bearer(tokens[2], {{"X-Forwarded-For", "203.0.113.50"}}));
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.header("Retry-After"));
  EXPECT_FALSE(refused.message().empty());
  // Here the newcomer is turned away and the existing stream stays, the reverse of the cap per
  // user, where the oldest gives way.
  EXPECT_FALSE(first->waitFor("event: closed", 200));
  // The same user gets in from another address, so the refusal belonged to the address and not to
  // the account.
  auto elsewhere = from(tokens[2], "203.0.113.51");
  EXPECT_EQ(elsewhere->status(), 200);

  first.reset();
  // Of three open streams one has just left, so the gauge must reach 2 before the retry. An
  // earlier try could still be answered with 429.
  ASSERT_TRUE(openStreamsReach(c, 2));
  EXPECT_EQ(from(tokens[2], "203.0.113.50")->status(), 200);
}
