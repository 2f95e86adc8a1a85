// The operator's endpoints: /metrics read by a real Prometheus parser, /readyz, request ids, JSON logs and
// the OpenAPI document against the route table.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "api_fixture.hpp"
#include "util/crypto.hpp"

namespace orvella::test {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using Settings = std::map<std::string, std::string>;

// Every sample of an exposition as "name{a="x",b="y"}" (labels sorted) → value, as Debian's
// python3-prometheus-client parses it; a text it cannot parse fails the test.
std::map<std::string, double> parseExposition(const std::string& text) {
  // The random part keeps test processes running at the same time from overwriting each other's
  // file.
  auto file = fs::temp_directory_path() / ("orvella-metrics-" + crypto::randomToken(6) + ".txt");
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(file) << text;
  }
  // The script stands between single quotes for the shell, so it must not contain one itself. It
  // prints a line per sample, key and value separated by a tab, for example
  // orvella_http_requests_total{method="GET",route="/healthz",status="200"} and then 3.0.
  std::string cmd = "/usr/bin/python3 -c '"
                    "import sys\n"
                    "from prometheus_client.parser import text_string_to_metric_families as parse\n"
                    "for fam in parse(open(sys.argv[1]).read()):\n"
                    "  for s in fam.samples:\n"
                    "    labels = \",\".join(k + \"=\\\"\" + v + \"\\\"\" for k, v in sorted(s.labels.items()))\n"
                    "    print(s.name + \"{\" + labels + \"}\\t\" + repr(s.value))\n"
                    "' " +
                    file.string();
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // Reading runs to the end of the output first; pclose then waits for the command and returns its
  // wait status, which is 0 only if the parser exited normally without an error.
  int rc = pclose(pipe);
  fs::remove(file);
  EXPECT_EQ(rc, 0) << "the Prometheus parser refused the exposition:\n" << text;
  std::map<std::string, double> samples;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Split at the tab and not at a space, because label values may contain spaces.
    auto tab = line.find('\t');
    samples[line.substr(0, tab)] = std::stod(line.substr(tab + 1));
  }
  return samples;
}

// The default of -1 lies below every value the tests expect, so a missing series fails an equality
// check as well as a check for at least 0. Samples without labels are looked up with an empty pair
// of braces after the name.
double sampleOr(const std::map<std::string, double>& s, const std::string& key, double fallback = -1) {
  auto it = s.find(key);
  return it == s.end() ? fallback : it->second;
}

TEST(Metrics, CountsMatchTheRequestsMadeAndParseAsPrometheusText) {
  // A server of its own, so the counters hold nothing but the requests made in this test and can
  // be compared exactly.
  TestServer srv(Settings{{"ORVELLA_METRICS", "1"}});
  HttpClient http(srv.port());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(http.get("/healthz").status, 200);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(http.get("/api/auth/me").status, 401);
  auto reg = http.send("POST", "/api/auth/register",
                       json::object{{"email", uniqueEmail("metrics")}, {"password", "correct horse battery"},
                                    {"name", "Metrics"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  std::string token = str(obj(reg), "token");
  ASSERT_EQ(http.get("/api/projects/no-such-project", bearer(token)).status, 404);
  ASSERT_EQ(http.get("/no-such-page").status, 404);
  // The stream object lives until the end of the test, so one stream is still open when the
  // metrics are read. Waiting for the ping makes sure the server has taken up the stream before
  // that.
  EventStreamReader stream(srv.port(), "/api/time-entries/stream", bearer(token));
  ASSERT_TRUE(stream.waitFor("ping", 5000));

  auto res = http.get("/metrics");
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.header("Content-Type").value_or(""), "text/plain; version=0.0.4; charset=utf-8");
  auto s = parseExposition(res.body);
  const std::string total = "orvella_http_requests_total";
  // Three loops over /healthz give 3, and the two refused reads of /api/auth/me give 2 under their
  // own status label.
  EXPECT_EQ(sampleOr(s, total + R"({method="GET",route="/healthz",status="200"})"), 3);
  EXPECT_EQ(sampleOr(s, total + R"({method="GET",route="/api/auth/me",status="401"})"), 2);
  EXPECT_EQ(sampleOr(s, total + R"({method="POST",route="/api/auth/register",status="201"})"), 1);
  // Counted under the pattern, never the path: ids must not make the series grow with the data.
  EXPECT_EQ(sampleOr(s, total + R"({method="GET",route="/api/projects/:id",status="404"})"), 1);
  // The raw string needs the delimiter x because the route label contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early. Requests that match no route
  // share this one series, whatever their method or path.
  EXPECT_EQ(sampleOr(s, total + R"x({method="*",route="(unrouted)",status="404"})x"), 1);
  EXPECT_EQ(sampleOr(s, total + R"({method="GET",route="/api/time-entries/stream",status="200"})"), 1);
  for (const auto& [key, value] : s) EXPECT_EQ(key.find("no-such-project"), std::string::npos) << key;

  const std::string latency = "orvella_http_request_duration_seconds";
  EXPECT_EQ(sampleOr(s, latency + R"(_count{method="GET",route="/healthz"})"), 3);
  // Histogram buckets are cumulative, so the +Inf bucket must equal the count. Its le label comes
  // first because parseExposition gets the labels sorted.
  EXPECT_EQ(sampleOr(s, latency + R"(_bucket{le="+Inf",method="GET",route="/healthz"})"), 3);
  EXPECT_GE(sampleOr(s, latency + R"(_sum{method="POST",route="/api/auth/register"})"), 0);

  EXPECT_EQ(sampleOr(s, "orvella_event_streams_open{}"), 1);
  EXPECT_GE(sampleOr(s, "orvella_db_connections{}"), 1);
  EXPECT_EQ(sampleOr(s, "orvella_mails_sent_total{}"), 1);  // the registration's address confirmation
  // Expecting 0 and not the fallback of -1 means these counters must be present before their first
  // event.
  EXPECT_EQ(sampleOr(s, "orvella_pdf_renders_total{}"), 0);
  EXPECT_EQ(sampleOr(s, "orvella_tracker_pushes_total{}"), 0);
  // Only the presence is checked, as the number of waits depends on how the server uses its
  // connections.
  EXPECT_TRUE(s.count("orvella_db_wait_seconds_count{}"));

  // A password reset writes one more mail to the outbox.
  ASSERT_EQ(http.send("POST", "/api/auth/forgot-password", json::object{{"email", str(obj(reg).at("user"), "email")}})
                .status / 100,
            2);
  auto after = parseExposition(http.get("/metrics").body);
  // One mail from the registration plus one for the reset.
  EXPECT_EQ(sampleOr(after, "orvella_mails_sent_total{}"), 2);
  // Two scrapes were made, but this answer was written before the second could be counted, so it
  // reports just the first.
  EXPECT_EQ(sampleOr(after, total + R"({method="GET",route="/metrics",status="200"})"), 1);
}

TEST(Metrics, AreOffUnlessSwitchedOnAndRefuseForwardedOrRemoteCallers) {
  // The shared test server runs without the setting, and there the path answers 404 as if it did
  // not exist.
  EXPECT_EQ(client().get("/metrics").status, 404);
  TestServer srv(Settings{{"ORVELLA_METRICS", "1"}});
  HttpClient http(srv.port());
  EXPECT_EQ(http.get("/metrics").status, 200);
  // A proxy on this machine connects from loopback; what it forwards comes from elsewhere.
  for (const char* header : {"X-Forwarded-For", "Forwarded", "X-Real-IP"}) {
    // The connection itself still comes from this machine, as in the accepted request above; the
    // header alone has to turn the answer into 403.
    auto r = http.get("/metrics", {{header, "203.0.113.7"}});
    EXPECT_EQ(r.status, 403) << header;
    EXPECT_FALSE(r.message().empty());
  }
}

TEST(Readiness, IsReadyWhileTheDatabaseAnswers) {
  auto r = client().get("/readyz");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(str(obj(r), "status"), "ready");
}

// Runs SQL on the test cluster's administrative connection.
void adminSql(const std::string& sql) {
  PGconn* c = PQconnectdb(std::getenv("ORVELLA_TEST_PG"));
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, sql.c_str());
  // ALTER DATABASE reports a finished command while SELECT reports rows, and callers send both
  // kinds.
  EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) << PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
}

TEST(Readiness, SaysUnavailableWhileTheDatabaseRefusesAndRecovers) {
  if (testEngine() != "postgres") GTEST_SKIP() << "an embedded SQLite database cannot go away";
  TestServer srv;
  HttpClient http(srv.port());
  ASSERT_EQ(http.get("/readyz").status, 200);
  // The 7 is the length of "dbname=". Everything after it is taken as the name, so dbname has to
  // be the last part of the connection string.
  std::string name = srv.databaseUrl().substr(srv.databaseUrl().rfind("dbname=") + 7);
  // New connections are barred before the existing ones are ended. The setting does not touch open
  // sessions, and in the reverse order the service could reconnect between the two statements.
  adminSql("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
  adminSql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'");
  auto down = http.get("/readyz");
  EXPECT_EQ(down.status, 503) << down.body;
  EXPECT_FALSE(down.message().empty());
  // Liveness must not depend on the database: /readyz says 503 while /healthz stays at 200.
  EXPECT_EQ(http.get("/healthz").status, 200) << "the process itself still answers";
  adminSql("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
  int status = 0;
  // The service may need a moment to connect again, so this tries up to 50 times with 100 ms
  // between attempts, about five seconds of waiting, and stops at the first 200.
  for (int i = 0; i < 50 && status != 200; ++i) {
    status = http.get("/readyz").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, 200);
}

TEST(Readiness, TheFirstRequestsAfterTheDatabaseDroppedEveryConnectionAreServed) {
  if (testEngine() != "postgres") GTEST_SKIP() << "an embedded SQLite database cannot go away";
  TestServer srv;
  HttpClient http(srv.port());
  auto reg = http.send("POST", "/api/auth/register",
                       json::object{{"email", uniqueEmail("restart")}, {"password", "correct horse battery"},
                                    {"name", "Restart"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  std::string token = str(obj(reg), "token");
  // Fill the pool: several requests at once each hold a connection.
  std::vector<std::thread> warm;
  // Each thread has its own client so that the requests can overlap. The captured references stay
  // valid because all threads are joined before the test goes on.
  for (int i = 0; i < 4; ++i) warm.emplace_back([&] { HttpClient(srv.port()).get("/api/auth/me", bearer(token)); });
  for (auto& t : warm) t.join();
  // What a restart of PostgreSQL does to the service's pooled connections.
  std::string name = srv.databaseUrl().substr(srv.databaseUrl().rfind("dbname=") + 7);
  // Unlike the test above, new connections stay allowed, so the service can recover at once and
  // has no reason to fail a request.
  adminSql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'");
  // pg_terminate_backend only signals the sessions, which end a little later. Without this wait
  // the requests below might still find a living connection and prove nothing. It polls up to 50
  // times at 20 ms, about a second.
  for (int i = 0; i < 50; ++i) {
    PGconn* c = PQconnectdb(std::getenv("ORVELLA_TEST_PG"));
    PGresult* r = PQexec(c, ("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + name + "'").c_str());
    bool gone = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "0";
    PQclear(r);
    PQfinish(c);
    if (gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reads and writes both: each takes a pooled connection the database has dropped.
  for (int i = 0; i < 6; ++i) {
    auto list = http.get("/api/workspaces", bearer(token));
    EXPECT_EQ(list.status, 200) << "read " << i << ": " << list.body;
    auto write = http.send("PUT", "/api/auth/me", json::object{{"name", "Restart " + std::to_string(i)}}, bearer(token));
    EXPECT_EQ(write.status, 200) << "write " << i << ": " << write.body;
  }
}

TEST(RequestId, EveryAnswerCarriesOneAndAProxysIdIsKept) {
  // One successful and one refused request, since the header has to be there on errors as well.
  auto a = client().get("/healthz");
  auto b = client().get("/api/auth/me");
  ASSERT_TRUE(a.header("X-Request-Id") && b.header("X-Request-Id"));
  EXPECT_NE(*a.header("X-Request-Id"), *b.header("X-Request-Id"));
  // Letters, digits, hyphen, dot, underscore and colon are all in this id, and it must come back
  // unchanged.
  auto kept = client().get("/healthz", {{"X-Request-Id", "edge-42.a_b:c"}});
  EXPECT_EQ(kept.header("X-Request-Id").value_or(""), "edge-42.a_b:c");
  // Ids that would break a log line or grow it without bound are replaced.
  for (std::string bad : {std::string("two words"), std::string(200, 'x'), std::string("a\"b")}) {
    auto r = client().get("/healthz", {{"X-Request-Id", bad}});
    ASSERT_TRUE(r.header("X-Request-Id"));
    EXPECT_NE(*r.header("X-Request-Id"), bad);
    EXPECT_FALSE(r.header("X-Request-Id")->empty());
  }
}

TEST(JsonLog, WritesOneObjectALineWithTheRequestsFields) {
  TestServer srv({{"ORVELLA_LOG_FORMAT", "json"}, {"ORVELLA_ACCESS_LOG", "1"}}, {}, ProcessOptions{0, true});
  HttpClient http(srv.port());
  // The id given here is how the loop below finds this request's line in the log.
  ASSERT_EQ(http.get("/api/auth/me", {{"X-Request-Id", "trace-7"}}).status, 401);
  ASSERT_EQ(http.get("/api/time-entries/stream?token=secret-token-value").status, 401);
  // The process is stopped before its log is read, so the lines for both requests have been
  // written by then.
  srv.stop();
  std::ifstream log(srv.logPath());
  std::string line;
  int lines = 0;
  bool sawRequest = false;
  while (std::getline(log, line)) {
    ++lines;
    // Each line is parsed by itself, so plain text or an object spread over several lines fails
    // the test.
    json::object o;
    ASSERT_NO_THROW(o = json::parse(line).as_object()) << line;
    for (const char* key : {"time", "level", "message"}) EXPECT_TRUE(o.contains(key)) << line;
    EXPECT_EQ(line.find("secret-token-value"), std::string::npos) << line;
    if (o.contains("request_id") && o.at("request_id") == "trace-7") {
      sawRequest = true;
      EXPECT_EQ(o.at("route"), "/api/auth/me");
      EXPECT_EQ(o.at("status"), 401);
      EXPECT_TRUE(o.at("duration_ms").is_number());
      EXPECT_EQ(o.at("level"), "INFO");
    }
  }
  EXPECT_GT(lines, 1);
  // Without this the test would pass if the request were never logged, because the field checks
  // sit inside the condition.
  EXPECT_TRUE(sawRequest);
}

TEST(AccessLog, MasksTokensInPathsAndQueries) {
  TestServer srv({{"ORVELLA_ACCESS_LOG", "1"}}, {}, ProcessOptions{0, true});
  HttpClient http(srv.port());
  const std::string secret = "inviteSecretTokenValue123";
  // The invitation page's API read, the page itself (no UI here: 404, logged all the same), and the
  // query forms of the stream and the links mailed for resets and confirmations.
  for (std::string target : {"/api/invitations/" + secret, "/invite/" + secret, "/api/invitations/" + secret + "/x",
                             "/reset-password?token=" + secret, "/api/time-entries/stream?token=" + secret})
    EXPECT_GT(http.get(target).status, 0) << target;
  // This fixed route has the same prefix as the invitation path with a token in it, so masking
  // everything after /api/invitations/ would hide it too.
  ASSERT_EQ(http.request("POST", "/api/invitations/accept", "{}").status, 401);
  srv.stop();
  std::ifstream log(srv.logPath());
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // Searches the whole log and not just the access lines, so the token may not turn up in any
  // other message either.
  EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_NE(text.find("GET /api/invitations/[redacted] 404"), std::string::npos) << text;
  EXPECT_NE(text.find("GET /invite/[redacted] 404"), std::string::npos) << text;
  // The routes beside it stay readable.
  EXPECT_NE(text.find("POST /api/invitations/accept 401"), std::string::npos) << text;
}

TEST(JsonLog, UnknownFormatIsRefusedAtStart) {
  // The constructor is what throws: a server that refuses its settings never becomes usable.
  EXPECT_THROW(TestServer(Settings{{"ORVELLA_LOG_FORMAT", "xml"}}), std::runtime_error);
}

// "GET /api/x/:id" → "get /api/x/{id}", the OpenAPI spelling.
std::string openApiKey(std::string method, const std::string& pattern) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (auto& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The name after the colon is captured and put in braces, once for each parameter in the
  // pattern.
  return method + " " + std::regex_replace(pattern, std::regex(":([A-Za-z]+)"), "{$1}");
}

TEST(OpenApi, DescribesEveryRouteAndNoOther) {
  // The server's own routes command is the reference, so a new route is compared without a list
  // kept in this test. Each output line holds three words; the access word is read only to get to
  // the next line.
  auto routes = server().runCommandWithOutput("routes");
  ASSERT_EQ(routes.exitCode, 0);
  std::set<std::string> served;
  std::istringstream lines(routes.output);
  std::string method, pattern, access;
  while (lines >> method >> pattern >> access) served.insert(openApiKey(method, pattern));
  // Guards against an empty or cut-off listing, with which the comparison of served routes would
  // pass without checking much.
  ASSERT_GT(served.size(), 50u);

  auto res = client().get("/api/openapi.json");
  ASSERT_EQ(res.status, 200);
  auto doc = obj(res);
  EXPECT_EQ(doc.at("openapi"), "3.1.0");
  std::set<std::string> described;
  // Every key below a path is taken for a verb, so an entry shared by several verbs, such as
  // parameters, would be reported as a route that does not exist.
  for (const auto& [path, item] : doc.at("paths").as_object())
    for (const auto& [verb, op] : item.as_object()) {
      std::string key = std::string(verb) + " " + std::string(path);
      described.insert(key);
      // if_contains gives a null pointer when the key is missing, which the next line tests before
      // it looks at the text.
      auto summary = op.as_object().if_contains("summary");
      EXPECT_TRUE(summary && summary->is_string() && !summary->as_string().empty()) << key << " has no summary";
      EXPECT_TRUE(op.as_object().contains("responses")) << key;
    }
  // Compared in both directions, so a route without a description and a description left behind by
  // a removed route each fail with their own key.
  for (const auto& k : served) EXPECT_TRUE(described.count(k)) << "route not described: " << k;
  for (const auto& k : described) EXPECT_TRUE(served.count(k)) << "described route does not exist: " << k;
}

}  // namespace
}  // namespace orvella::test
