// CORS, cross-site cookie writes, the static UI, sign-in throttling, shutdown and request framing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "api_fixture.hpp"
#include "raw_socket.hpp"

using namespace orvella::test;
namespace fs = std::filesystem;

// Asks as a browser would: a preflight OPTIONS first, then a plain GET. Both answers need the CORS
// header, since a browser checks the actual response again after the preflight has passed.
TEST(Cors, OnlyListedOriginsGetCredentialedAccess) {
  auto pre = client().request("OPTIONS", "/api/time-entries/current", "",
                              {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "GET"},
                               {"Access-Control-Request-Headers", "authorization,x-workspace-id"}});
  EXPECT_EQ(pre.status, 204);
  // The origin must come back exactly as sent: for requests with credentials a browser does not
  // accept the wildcard "*".
  EXPECT_EQ(pre.header("Access-Control-Allow-Origin").value_or(""), "app://localhost");
  EXPECT_EQ(pre.header("Access-Control-Allow-Credentials").value_or(""), "true");
  auto allowed = pre.header("Access-Control-Allow-Headers").value_or("");
  // The search is case-sensitive, so the answer must spell the names this way although the
  // preflight asked for them in lower case.
  for (const char* h : {"Authorization", "X-Workspace-Id", "X-Timezone", "Content-Type"})
    EXPECT_NE(allowed.find(h), std::string::npos) << h;

  auto evil = client().request("OPTIONS", "/api/auth/me", "",
                               {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "GET"}});
  // The refusal shows as a missing header, not as a status: without it the browser keeps the
  // answer from the page.
  EXPECT_FALSE(evil.header("Access-Control-Allow-Origin").has_value());
  auto get = client().get("/healthz", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(get.header("Access-Control-Allow-Origin").has_value());
  auto ok = client().get("/healthz", {{"Origin", "app://localhost"}});
  EXPECT_EQ(ok.header("Access-Control-Allow-Origin").value_or(""), "app://localhost");
}

// One account's token is used in two ways, as the session cookie and as a bearer header, so that
// cases with the same foreign Origin differ only in how the caller signs in.
TEST(Cors, CookieWritesFromForeignOriginsAreRefused) {
  auto a = registerAccount();
  std::string cookie = "orvella_session=" + a.token;
  auto body = boost::json::object{{"analytics", true}, {"ads", true}};
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Origin", "https://evil.example"}}).status, 403);
  // No Origin is sent here: Sec-Fetch-Site alone must be enough for the refusal.
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Sec-Fetch-Site", "cross-site"}}).status, 403);
  // Our own origin, a listed one, and the bearer token (not sent by browsers on their own) pass.
  std::string self = "http://127.0.0.1:" + std::to_string(client().port());
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Origin", self}}).status, 200);
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Origin", "app://localhost"}}).status, 200);
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, bearer(a.token, {{"Origin", "https://evil.example"}})).status, 200);
  // Reads with the cookie are fine from anywhere (CORS keeps the answer from foreign pages).
  EXPECT_EQ(client().get("/api/auth/me", {{"Cookie", cookie}, {"Origin", "https://evil.example"}}).status, 200);
}

// Builds a small UI tree on disk, starts a server of its own on it and walks a table of paths. The
// files are written before the server starts, so the outcome does not depend on when it reads the
// directory.
TEST(StaticUi, FilesRouteShellsAndFallback) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path ui = fs::temp_directory_path() / ("orvella-ui-" + std::to_string(getpid()));
  fs::create_directories(ui / "assets");
  fs::create_directories(ui / "reports/pdf");
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before the next step.
  auto write = [&](const fs::path& p, const std::string& s) { std::ofstream(ui / p) << s; };
  write("index.html", "root shell");
  write("200.html", "app shell");
  write("reports/pdf/index.html", "pdf shell");
  write("assets/app-3f2a1b.js", "console.log(1)");
  write("favicon.ico", "ico");
  TestServer s(std::map<std::string, std::string>{{"ORVELLA_UI_DIR", ui.string()}});
  HttpClient c(s.port());

  struct Case {
    const char* path;
    int status;
    // A null body, type or cache leaves that part of the reply unchecked. Type and cache are
    // matched as substrings, so "text/html" also accepts a charset after it.
    const char* body;
    const char* type;
    const char* cache;
  } cases[] = {
      {"/", 200, "root shell", "text/html", "no-cache"},
      {"/reports/pdf", 200, "pdf shell", "text/html", "no-cache"},
      {"/projects/abc", 200, "app shell", "text/html", "no-cache"},
      {"/assets/app-3f2a1b.js", 200, "console.log(1)", "text/javascript", "immutable"},
      {"/favicon.ico", 200, "ico", "image/x-icon", "no-cache"},
      {"/assets/missing-1234.js", 404, nullptr, "application/json", nullptr},
      {"/logo.png", 404, nullptr, "application/json", nullptr},
      {"/../../etc/passwd", 404, nullptr, nullptr, nullptr},
      {"/assets/..%2f..%2findex.html", 404, nullptr, nullptr, nullptr},
      {"/api/unknown", 404, nullptr, "application/json", nullptr},
  };
  // A route with its own index.html gets that shell, and /projects/abc, which has no file, gets
  // 200.html. A missing asset, image or API path must get a 404 instead, or a page would receive
  // HTML where it expects a script or JSON.
  for (auto& k : cases) {
    SCOPED_TRACE(k.path);
    auto r = c.get(k.path);
    EXPECT_EQ(r.status, k.status) << r.body;
    if (k.body) EXPECT_EQ(r.body, k.body);
    if (k.type) EXPECT_NE(r.header("Content-Type").value_or("").find(k.type), std::string::npos);
    if (k.cache) EXPECT_NE(r.header("Cache-Control").value_or("").find(k.cache), std::string::npos);
  }
  // The loop uses EXPECT, which carries on after a failure, so this cleanup is still reached; an
  // ASSERT there would return early and leave the directory behind.
  fs::remove_all(ui);
}

// Runs on its own server with the limit lowered to 3, so failures from other tests do not count
// and few attempts are needed.
TEST(SignIn, RepeatedFailuresAreThrottledPerAccount) {
  TestServer s(std::map<std::string, std::string>{{"ORVELLA_LOGIN_MAX_FAILURES_PER_ACCOUNT", "3"}});
  HttpClient c(s.port());
  std::string email = uniqueEmail("throttle");
  ASSERT_EQ(c.send("POST", "/api/auth/register", boost::json::object{{"email", email}, {"password", "right password"}, {"name", "T"}}).status, 201);
  // As many failures as the limit allows: the third is still answered 401, and only the fourth
  // attempt meets the limit.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.send("POST", "/api/auth/login", boost::json::object{{"email", email}, {"password", "wrong password"}}).status, 401);
  // The password is right this time, so a 429 shows that the limit holds whatever the password is.
  auto blocked = c.send("POST", "/api/auth/login", boost::json::object{{"email", email}, {"password", "right password"}});
  EXPECT_EQ(blocked.status, 429);
  EXPECT_NE(blocked.message().find("Too many"), std::string::npos);
  // Another account from the same address is not affected by this account's limit.
  std::string other = uniqueEmail("free");
  ASSERT_EQ(c.send("POST", "/api/auth/register", boost::json::object{{"email", other}, {"password", "right password"}, {"name", "F"}}).status, 201);
  EXPECT_EQ(c.send("POST", "/api/auth/login", boost::json::object{{"email", other}, {"password", "right password"}}).status, 200);
}

TEST(Shutdown, SigtermStopsCleanly) {
  TestServer s;
  HttpClient c(s.port());
  // Shows that the server was up and answering, so the exit below is not that of a failed start.
  EXPECT_EQ(c.get("/healthz").status, 200);
  int status = s.stop();
  // The status is a raw wait status, not an exit code: WEXITSTATUS means something only if the
  // process exited by itself and was not killed by a signal.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A transfer coding we do not implement (or a second chunked) would leave the body's end unknown: the
// body, here a whole request of its own, must never be answered as a second request.
TEST(Framing, TransferCodingsOtherThanOneChunkedAreRefusedAndTheConnectionCloses) {
  // Complete in itself, so a server that went on reading after the POST would answer it with a
  // 200, which the last check in the loop looks for.
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* name;
    const char* version;
    // Whole field lines, each with its own CRLF; the send below adds the empty line that ends the
    // head.
    std::string headers;
    // Where a reader might take the body as chunked, "0\r\n\r\n" ends it at once and the inner
    // request comes next. The other rows start with the inner request, for a reader that would
    // assume no body.
    std::string body;
  } cases[] = {
      {"identity", "1.1", "Transfer-Encoding: identity\r\n", smuggled},
      {"gzip", "1.1", "Transfer-Encoding: gzip\r\n", smuggled},
      {"chunked then identity", "1.1", "Transfer-Encoding: chunked, identity\r\n", smuggled},
      {"chunked twice in a list", "1.1", "Transfer-Encoding: chunked, chunked\r\n", "0\r\n\r\n" + smuggled},
      {"gzip then chunked", "1.1", "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n" + smuggled},
      {"two field lines", "1.1", "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n" + smuggled},
      {"chunked twice in two lines", "1.1", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
       "0\r\n\r\n" + smuggled},
      {"chunked with parameters", "1.1", "Transfer-Encoding: chunked;x=1\r\n", "0\r\n\r\n" + smuggled},
      {"empty", "1.1", "Transfer-Encoding: \r\n", smuggled},
      {"with Content-Length after", "1.1", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n" + smuggled},
      {"with Content-Length before", "1.1", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n" + smuggled},
      {"gzip with Content-Length", "1.1", "Content-Length: 0\r\nTransfer-Encoding: gzip\r\n", smuggled},
      {"HTTP/1.0", "1.0", "Transfer-Encoding: chunked\r\n", "0\r\n\r\n" + smuggled},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case needs a new connection, because the server is expected to close it after the
    // refusal.
    RawSocket sock(client().port());
    sock.send(std::string("POST /api/auth/login HTTP/") + k.version + "\r\nHost: x\r\nContent-Type: application/json\r\n" +
              k.headers + "\r\n" + k.body);
    auto reply = sock.readUntilClosed(std::chrono::seconds(5));
    EXPECT_TRUE(reply.closed) << reply.bytes;
    // rfind with position 0 matches only at the very start, so the 400 must be the first thing
    // sent. The version follows the request: the last row expects "HTTP/1.0 400 ".
    EXPECT_EQ(reply.bytes.rfind(std::string("HTTP/") + k.version + " 400 ", 0), 0u) << reply.bytes;
    EXPECT_NE(reply.bytes.find("\"statusMessage\""), std::string::npos) << reply.bytes;
    // The smuggled request was never read as one: nothing answered it.
    EXPECT_EQ(reply.bytes.find(" 200 OK"), std::string::npos) << reply.bytes;
  }
  EXPECT_EQ(client().get("/healthz").status, 200);
}

TEST(Framing, OneChunkedCodingCarriesTheBodyAndKeepsTheConnection) {
  auto a = registerAccount();
  // Put together without escaping, which holds as long as the email and password contain no quotes
  // or backslashes.
  std::string json = R"({"email":")" + a.email + R"(","password":")" + a.password + R"("})";
  // The sign-in can succeed only if the server joins both chunks: a body of 41 bytes is cut into
  // 20 and 21.
  std::string half = json.substr(0, json.size() / 2), rest = json.substr(json.size() / 2);
  // Chunk sizes are written in hexadecimal without a prefix: 20 bytes become "14".
  auto hex = [](std::size_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%zx", n);
    return std::string(buf);
  };
  std::string chunked = hex(half.size()) + "\r\n" + half + "\r\n" + hex(rest.size()) + "\r\n" + rest + "\r\n0\r\n\r\n";
  // Coding names ignore case, and spaces or tabs around a field value are not part of it, so all
  // three spellings mean the same.
  for (const char* coding : {"chunked", "  CHUNKED\t", "Chunked"}) {
    SCOPED_TRACE(coding);
    RawSocket sock(client().port());
    // Both requests go out in one send, so the server may receive the start of the second together
    // with the first body. "Connection: close" on the second makes the server end the connection,
    // so the read need not wait out its five seconds.
    sock.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: " +
              std::string(coding) + "\r\n\r\n" + chunked + "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    auto reply = sock.readUntilClosed(std::chrono::seconds(5));
    // The first reply starts at offset 0, so the search from offset 1 below can only find a second
    // one.
    EXPECT_EQ(reply.bytes.rfind("HTTP/1.1 200 ", 0), 0u) << reply.bytes;
    EXPECT_NE(reply.bytes.find("\"token\""), std::string::npos) << reply.bytes;
    // The next request on the same connection is read from exactly where the body ended.
    EXPECT_NE(reply.bytes.find("HTTP/1.1 200 ", 1), std::string::npos) << reply.bytes;
  }
}

namespace {

// An import of about `bytes` whose last row is refused, as a body of its own.
std::string importRefusedAtTheLastRow(std::size_t bytes) {
  std::string description(400, 'd');
  boost::json::array rows;
  std::size_t size = 0;
  while (size < bytes) {
    boost::json::object row{{"description", description},
                            {"startTime", "2024-01-01T08:00:00Z"},
                            {"endTime", "2024-01-01T09:00:00Z"}};
    // The extra byte is the comma between rows. A row comes to 486 bytes, so 1536 * 1024 bytes
    // take 3230 rows.
    size += boost::json::serialize(row).size() + 1;
    rows.push_back(std::move(row));
  }
  // Needs `bytes` above zero, or there would be no last row. All other rows are valid, so the
  // refusal can come only from the end of the body.
  rows.back().as_object()["startTime"] = "not a time";
  return boost::json::serialize(boost::json::object{{"entries", rows}});
}

}  // namespace

// Raw sockets let the test stop between a request's head and its body, and so hold one large
// upload open while others try. The order matters: the first takes the room, the second is
// refused, then the first finishes and a third gets in.
TEST(LargeBodies, BeyondTheirBudgetTheyAreRefusedWithRetryAfterUntilOneIsDone) {
  // Room for one body of 1.5 MiB, past the 1 MiB that makes a body large.
  TestServer s(std::map<std::string, std::string>{{"ORVELLA_LARGE_BODY_BUDGET", "2097152"}});
  HttpClient c(s.port());
  auto r = c.send("POST", "/api/auth/register",
                  boost::json::object{{"email", uniqueEmail("large")}, {"password", "long enough"}, {"name", "L"}});
  std::string token = str(obj(r), "token");
  // One such body leaves about half a MiB of the 2 MiB budget, so a second cannot fit beside it.
  std::string body = importRefusedAtTheLastRow(1536 * 1024);
  std::string head = "POST /api/time-entries/import HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                     "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n";

  RawSocket first(s.port());
  first.send(head);
  std::string got;
  // The interim 100 shows that the first upload has been let in. Without this wait the second head
  // could be handled first and take the room itself.
  ASSERT_TRUE(first.readUntil("HTTP/1.1 100 ", std::chrono::seconds(10), got)) << got;

  // A second would take the budget past its end: refused before its body is read.
  RawSocket second(s.port());
  // Only the head is ever sent, so the 503 must rest on the declared Content-Length.
  second.send(head);
  auto refused = second.readUntilClosed(std::chrono::seconds(10));
  EXPECT_EQ(refused.bytes.rfind("HTTP/1.1 503 ", 0), 0u) << refused.bytes;
  EXPECT_NE(refused.bytes.find("Retry-After: 5\r\n"), std::string::npos) << refused.bytes;
  EXPECT_NE(refused.bytes.find("large uploads"), std::string::npos) << refused.bytes;

  // Bodies of the usual size are not counted, on the same route neither.
  auto small = c.send("POST", "/api/time-entries/import",
                      boost::json::object{{"entries", boost::json::array{boost::json::object{
                                                          {"startTime", "2024-01-02T08:00:00Z"},
                                                          {"endTime", "2024-01-02T09:00:00Z"}}}}},
                      bearer(token));
  EXPECT_EQ(small.status, 200) << small.body;

  // The first is read and answered; its place is free again as soon as the answer is out.
  first.send(body);
  // Drops the interim 100, so the checks below see only the final answer.
  got.clear();
  // Waits for text from the answer's body: once that has arrived, the status line before it is in
  // `got` too.
  ASSERT_TRUE(first.readUntil("Invalid startTime", std::chrono::seconds(30), got)) << got.substr(0, 300);
  EXPECT_NE(got.find("HTTP/1.1 400 "), std::string::npos) << got.substr(0, 300);
  // Sent at once, with no pause: a 503 here would mean that the first upload's room was not given
  // back in time. The body is already serialised, so it goes through `request` with its
  // Content-Type spelt out.
  auto third = c.request("POST", "/api/time-entries/import", body, bearer(token, {{"Content-Type", "application/json"}}));
  EXPECT_EQ(third.status, 400) << third.body.substr(0, 300);

  // Many at once: each is answered, with the refusal or a 503, and the service stays up.
  std::vector<std::thread> senders;
  // Sized before the threads start and not resized after, so each thread writes its own element
  // without a lock; the joins come before the reads.
  std::vector<int> statuses(8);
  for (std::size_t i = 0; i < statuses.size(); ++i)
    senders.emplace_back([&, i] {
      statuses[i] = c.request("POST", "/api/time-entries/import", body, bearer(token, {{"Content-Type", "application/json"}})).status;
    });
  for (auto& t : senders) t.join();
  // How many find room depends on timing, so both answers count: 400 for a body that was read, 503
  // for one turned away.
  for (int st : statuses) EXPECT_TRUE(st == 400 || st == 503) << st;
  EXPECT_EQ(c.get("/healthz").status, 200);
  EXPECT_EQ(c.get("/api/time-entries/current", bearer(token)).status, 200);
}
