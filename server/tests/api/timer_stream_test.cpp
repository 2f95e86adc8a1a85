// The timer event stream: who may open it, what it carries, and that instances share events.
#include "api_fixture.hpp"

using namespace orvella::test;
namespace json = boost::json;

TEST(TimerStream, DeliversChangesOfTheUsersTimerToEveryOpenStream) {
  auto a = registerAccount();
  auto other = registerAccount();
  EventStreamReader byHeader(client().port(), "/api/time-entries/stream", bearer(a.token));
  EventStreamReader byQuery(client().port(), "/api/time-entries/stream?token=" + a.token, {});
  EventStreamReader byCookie(client().port(), "/api/time-entries/stream", {{"Cookie", "orvella_session=" + a.token}});
  EventStreamReader stranger(client().port(), "/api/time-entries/stream", bearer(other.token));
  for (auto* s : {&byHeader, &byQuery, &byCookie, &stranger}) {
    ASSERT_EQ(s->status(), 200) << s->received();
    EXPECT_NE(s->received().find("text/event-stream"), std::string::npos);
    EXPECT_TRUE(s->waitFor("event: ping", 3000));
  }
  ASSERT_EQ(client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token)).status, 201);
  for (auto* s : {&byHeader, &byQuery, &byCookie}) EXPECT_TRUE(s->waitFor(R"(data: {"type":"started"})", 3000));
  ASSERT_EQ(client().request("POST", "/api/time-entries/stop", "", bearer(a.token)).status, 200);
  EXPECT_TRUE(byHeader.waitFor(R"(data: {"type":"stopped"})", 3000));
  // Another user's stream hears nothing of it.
  EXPECT_FALSE(stranger.waitFor("\"type\"", 300));
}

TEST(TimerStream, RefusesWithoutAValidSession) {
  EventStreamReader none(client().port(), "/api/time-entries/stream", {});
  EXPECT_EQ(none.status(), 401);
  EventStreamReader bad(client().port(), "/api/time-entries/stream?token=forged", {});
  EXPECT_EQ(bad.status(), 401);
}

TEST(TimerStream, InstancesSharingPostgresShareEvents) {
  if (testEngine() != "postgres") GTEST_SKIP() << "one SQLite file serves one instance";
  auto a = registerAccount();
  TestServer second({}, server().databaseUrl());
  EventStreamReader onSecond(second.port(), "/api/time-entries/stream", bearer(a.token));
  ASSERT_EQ(onSecond.status(), 200);
  ASSERT_TRUE(onSecond.waitFor("event: ping", 3000));
  ASSERT_EQ(client().send("POST", "/api/time-entries/start", json::object{}, bearer(a.token)).status, 201);
  EXPECT_TRUE(onSecond.waitFor(R"(data: {"type":"started"})", 5000)) << onSecond.received();
}

TEST(TimerStream, ShutdownEndsOpenStreamsPromptly) {
  TestServer s;
  HttpClient c(s.port());
  auto r = c.send("POST", "/api/auth/register",
                  json::object{{"email", uniqueEmail("stream")}, {"password", "long enough"}, {"name", "S"}});
  auto token = str(obj(r), "token");
  EventStreamReader open(s.port(), "/api/time-entries/stream", bearer(token));
  ASSERT_TRUE(open.waitFor("event: ping", 3000));
  auto before = std::chrono::steady_clock::now();
  int status = s.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TimerStream, ChangesOfFinishedEntriesAreAnnouncedAsSynced) {
  auto a = registerAccount();
  EventStreamReader s(client().port(), "/api/time-entries/stream", bearer(a.token));
  ASSERT_TRUE(s.waitFor("event: ping", 3000));
  auto e = client().send("POST", "/api/time-entries",
                         json::object{{"startTime", "2026-02-01T09:00:00Z"}, {"endTime", "2026-02-01T10:00:00Z"}}, bearer(a.token));
  ASSERT_EQ(e.status, 201);
  EXPECT_TRUE(s.waitFor(R"(data: {"type":"synced"})", 3000));
  client().request("DELETE", "/api/time-entries/" + str(obj(e), "id"), "", bearer(a.token));
  EXPECT_TRUE(s.waitFor(R"(data: {"type":"synced"})", 3000));
}
