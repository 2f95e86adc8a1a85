// CORS, cross-site cookie writes, the static UI, sign-in throttling and shutdown.
#include <filesystem>
#include <fstream>

#include "api_fixture.hpp"

using namespace orvella::test;
namespace fs = std::filesystem;

TEST(Cors, OnlyListedOriginsGetCredentialedAccess) {
  auto pre = client().request("OPTIONS", "/api/time-entries/current", "",
                              {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "GET"},
                               {"Access-Control-Request-Headers", "authorization,x-workspace-id"}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("Access-Control-Allow-Origin").value_or(""), "app://localhost");
  EXPECT_EQ(pre.header("Access-Control-Allow-Credentials").value_or(""), "true");
  auto allowed = pre.header("Access-Control-Allow-Headers").value_or("");
  for (const char* h : {"Authorization", "X-Workspace-Id", "X-Timezone", "Content-Type"})
    EXPECT_NE(allowed.find(h), std::string::npos) << h;

  auto evil = client().request("OPTIONS", "/api/auth/me", "",
                               {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "GET"}});
  EXPECT_FALSE(evil.header("Access-Control-Allow-Origin").has_value());
  auto get = client().get("/healthz", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(get.header("Access-Control-Allow-Origin").has_value());
  auto ok = client().get("/healthz", {{"Origin", "app://localhost"}});
  EXPECT_EQ(ok.header("Access-Control-Allow-Origin").value_or(""), "app://localhost");
}

TEST(Cors, CookieWritesFromForeignOriginsAreRefused) {
  auto a = registerAccount();
  std::string cookie = "orvella_session=" + a.token;
  auto body = boost::json::object{{"analytics", true}, {"ads", true}};
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Origin", "https://evil.example"}}).status, 403);
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Sec-Fetch-Site", "cross-site"}}).status, 403);
  // Our own origin, a listed one, and the bearer token (not sent by browsers on their own) pass.
  std::string self = "http://127.0.0.1:" + std::to_string(client().port());
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Origin", self}}).status, 200);
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, {{"Cookie", cookie}, {"Origin", "app://localhost"}}).status, 200);
  EXPECT_EQ(client().send("PUT", "/api/auth/consent", body, bearer(a.token, {{"Origin", "https://evil.example"}})).status, 200);
  // Reads with the cookie are fine from anywhere (CORS keeps the answer from foreign pages).
  EXPECT_EQ(client().get("/api/auth/me", {{"Cookie", cookie}, {"Origin", "https://evil.example"}}).status, 200);
}

TEST(StaticUi, FilesRouteShellsAndFallback) {
  fs::path ui = fs::temp_directory_path() / ("orvella-ui-" + std::to_string(getpid()));
  fs::create_directories(ui / "assets");
  fs::create_directories(ui / "reports/pdf");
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
  for (auto& k : cases) {
    SCOPED_TRACE(k.path);
    auto r = c.get(k.path);
    EXPECT_EQ(r.status, k.status) << r.body;
    if (k.body) EXPECT_EQ(r.body, k.body);
    if (k.type) EXPECT_NE(r.header("Content-Type").value_or("").find(k.type), std::string::npos);
    if (k.cache) EXPECT_NE(r.header("Cache-Control").value_or("").find(k.cache), std::string::npos);
  }
  fs::remove_all(ui);
}

TEST(SignIn, RepeatedFailuresAreThrottledPerAccount) {
  TestServer s(std::map<std::string, std::string>{{"ORVELLA_LOGIN_MAX_FAILURES_PER_ACCOUNT", "3"}});
  HttpClient c(s.port());
  std::string email = uniqueEmail("throttle");
  ASSERT_EQ(c.send("POST", "/api/auth/register", boost::json::object{{"email", email}, {"password", "right password"}, {"name", "T"}}).status, 201);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.send("POST", "/api/auth/login", boost::json::object{{"email", email}, {"password", "wrong password"}}).status, 401);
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
  EXPECT_EQ(c.get("/healthz").status, 200);
  int status = s.stop();
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
