// Two service instances on one PostgreSQL database behind a reverse proxy: what one instance did holds on
// the other, whichever the proxy picks.
#include "api_fixture.hpp"
#include "round_robin_proxy.hpp"

namespace orvella::test {
namespace {

namespace json = boost::json;

TEST(Instances, ShareSessionsThrottlesAndTimerEventsBehindAProxy) {
  if (testEngine() != "postgres") GTEST_SKIP() << "one SQLite file serves one instance";
  std::string db = freshDatabaseUrl();
  // Instances behind one proxy share the key that seals tracker secrets, as docs/deploy.md says.
  std::map<std::string, std::string> settings{{"ORVELLA_LOGIN_MAX_FAILURES_PER_ACCOUNT", "3"},
                                              {"ORVELLA_SECRET_KEY", std::string(64, 'a')}};
  TestServer a(settings, db);
  TestServer b(settings, db);
  RoundRobinProxy proxy({a.port(), b.port()});
  HttpClient http(proxy.port());

  // A session opened on one instance is valid on the other.
  std::string email = uniqueEmail("instances");
  auto reg = http.send("POST", "/api/auth/register",
                       json::object{{"email", email}, {"password", "correct horse battery"}, {"name", "Two"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  std::string token = str(obj(reg), "token");
  auto me = http.get("/api/auth/me", bearer(token));
  EXPECT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(proxy.routed(), (std::vector<unsigned short>{a.port(), b.port()}));

  // Failed sign-ins count on both: the fourth is refused although each instance saw at most two.
  auto attempt = [&] {
    return http.send("POST", "/api/auth/login", json::object{{"email", email}, {"password", "wrong password!"}});
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt().status, 401) << "attempt " << i + 1;
  auto refused = attempt();
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_TRUE(refused.header("Retry-After"));
  // And the right password is refused too while the account is throttled, on either instance.
  auto right = http.send("POST", "/api/auth/login", json::object{{"email", email}, {"password", "correct horse battery"}});
  EXPECT_EQ(right.status, 429);

  // A timer started through one instance reaches a stream held by the other.
  EventStreamReader stream(proxy.port(), "/api/time-entries/stream", bearer(token));
  ASSERT_EQ(stream.status(), 200);
  ASSERT_TRUE(stream.waitFor("ping", 5000));
  auto started = http.send("POST", "/api/time-entries/start", json::object{{"description", "across"}}, bearer(token));
  ASSERT_EQ(started.status / 100, 2) << started.body;
  auto routed = proxy.routed();
  ASSERT_GE(routed.size(), 2u);
  EXPECT_NE(routed[routed.size() - 1], routed[routed.size() - 2]) << "stream and start went to one instance";
  EXPECT_TRUE(stream.waitFor("started", 5000)) << stream.received();
}

}  // namespace
}  // namespace orvella::test
