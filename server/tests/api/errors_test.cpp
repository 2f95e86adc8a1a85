// Every failure is a JSON body with statusCode and statusMessage, and nothing a client sends brings the server down.
#include "api_fixture.hpp"

using namespace orvella::test;

// Sends requests that must be refused, as proper HTTP and as raw malformed bytes, and checks the
// status and the JSON error body. Both groups end with a /healthz call to show that the server
// still answers. The remaining tests cover two requests on one connection and a HEAD request.
TEST(Errors, BadRequestsGetJsonErrorsWithTheRightStatus) {
  auto a = registerAccount();
  // 1,048,586 bytes, ten over 1 MiB. It is not valid JSON either, so expecting 413 instead of 400
  // also fixes that size is judged before the body is parsed.
  std::string big(1024 * 1024 + 10, 'x');
  struct Case {
    const char* what;
    std::string method, target, body;
    bool signedIn;
    int status;
    const char* messagePart;
  } cases[] = {
      {"unknown route", "GET", "/api/no-such-thing", "", true, 404, "No route"},
      {"wrong method", "DELETE", "/api/auth/me", "", true, 405, "not allowed"},
      {"malformed JSON", "POST", "/api/workspaces", "{\"name\": ", true, 400, "not valid JSON"},
      {"not an object", "POST", "/api/workspaces", "[1,2]", true, 400, "JSON object"},
      {"wrong field type", "POST", "/api/auth/login", R"({"email": 5, "password": "x"})", false, 400, "'email' must be a string"},
      {"missing field", "POST", "/api/auth/register", R"({"email": "a@b.cz", "name": "A"})", false, 400, "'password' is required"},
      {"wrong boolean", "PUT", "/api/auth/consent", R"({"analytics": "yes", "ads": false})", true, 400, "'analytics' must be true or false"},
      {"oversize body", "POST", "/api/workspaces", big, true, 413, "too large"},
      {"no session", "GET", "/api/auth/me", "", false, 401, "Not signed in"},
      {"bad token", "GET", "/api/workspaces", "", false, 401, "Not signed in"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::string> headers;
    if (c.signedIn) headers = bearer(a.token);
    // This case is picked out by its label. Rename the label alone and no token is sent, which
    // also gives 401, so the test would pass without trying a bad token.
    if (std::string(c.what) == "bad token") headers = bearer("not-a-real-token");
    auto r = client().request(c.method, c.target, c.body, headers);
    EXPECT_EQ(r.status, c.status) << r.body;
    auto o = obj(r);
    EXPECT_EQ(o.at("statusCode").as_int64(), c.status);
    EXPECT_NE(r.message().find(c.messagePart), std::string::npos) << r.message();
    EXPECT_EQ(r.header("Cache-Control").value_or(""), "no-store");
  }
  // The server is still there after all of it.
  EXPECT_EQ(client().get("/healthz").status, 200);
}

TEST(Errors, MalformedHttpIsRefusedAndTheServerLivesOn) {
  // Sent raw because these bytes break the HTTP syntax itself, before any route is chosen.
  for (const char* bytes : {"GARBAGE\r\n\r\n", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: nope\r\n\r\n",
                            "GET /api/auth/me HTTP/1.1\r\nBad Header Line\r\n\r\n"}) {
    auto reply = client().raw(bytes);
    EXPECT_NE(reply.find("400"), std::string::npos) << reply;
    EXPECT_NE(reply.find("statusMessage"), std::string::npos) << reply;
  }
  EXPECT_EQ(client().get("/healthz").status, 200);
}

TEST(Errors, KeepAliveServesSeveralRequestsOnOneConnection) {
  // Both requests go out together. The first leaves the connection open, as HTTP/1.1 does by
  // default, and the second asks for it to be closed.
  std::string two =
      "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  auto reply = client().raw(two);
  std::size_t first = reply.find("HTTP/1.1 200");
  ASSERT_NE(first, std::string::npos) << reply;
  // Starting one past the first match finds a second status line, not the same one again.
  EXPECT_NE(reply.find("HTTP/1.1 200", first + 1), std::string::npos) << reply;
}

TEST(Errors, HeadAnswersWithoutBody) {
  auto r = client().request("HEAD", "/healthz");
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
}
