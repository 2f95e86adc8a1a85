/*
 * Builds requests in memory and passes them straight to a router, checking which handler answers,
 * what an unmatched request gets and which body limit applies. Handlers reply with a short text
 * naming themselves, so the response body shows which route won. Each test registers its routes on
 * its own Router before dispatching or asking for a limit.
 */
#include <gtest/gtest.h>

#include "http/router.hpp"

using namespace orvella::http;

namespace {
Response text(std::string body) {
  Response r;
  r.body = std::move(body);
  return r;
}

Request make(std::string method, std::string path) {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  return r;
}
}  // namespace

TEST(Router, LiteralSegmentsWinOverCapturesAndCapturesFillParams) {
  Router r;
  // The capture is added before the literal on purpose: if the first match won,
  // /api/projects/stats would answer "one:stats".
  r.add("GET", "/api/projects/:id", [](Request& q) { return text("one:" + q.param("id")); });
  r.add("GET", "/api/projects/stats", [](Request&) { return text("stats"); });
  r.add("PUT", "/api/projects/:id", [](Request&) { return text("put"); });

  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "/api/projects/stats", 200, "stats"},
      {"GET", "/api/projects/p1", 200, "one:p1"},
      {"GET", "/api/projects/p1/", 200, "one:p1"},
      {"HEAD", "/api/projects/p1", 200, "one:p1"},
      {"PUT", "/api/projects/p1", 200, "put"},
      {"DELETE", "/api/projects/p1", 405, nullptr},
      {"GET", "/api/projects", 404, nullptr},
      {"GET", "/api/projects/p1/extra", 404, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto req = make(c.method, c.path);
    // An unknown path leaves dispatch as an exception, while a known path with the wrong method
    // returns an ordinary 405 response.
    if (c.status == 404) {
      EXPECT_THROW(r.dispatch(req), std::exception);
      continue;
    }
    auto res = r.dispatch(req);
    EXPECT_EQ(res.status, c.status);
    // A null body means the row checks only the status.
    if (c.body) EXPECT_EQ(res.body, c.body);
  }
}

TEST(Router, MethodNotAllowedListsTheAllowedMethods) {
  Router r;
  r.add("GET", "/api/x", [](Request&) { return text(""); });
  r.add("POST", "/api/x", [](Request&) { return text(""); });
  auto req = make("DELETE", "/api/x");
  auto res = r.dispatch(req);
  EXPECT_EQ(res.status, 405);
  EXPECT_EQ(res.header("Allow").value_or(""), "GET, POST");
  EXPECT_NE(res.body.find("\"statusCode\":405"), std::string::npos);
}

TEST(Router, BodyLimitComesFromTheMatchingRoute) {
  Router r;
  r.add("POST", "/api/time-entries/import", [](Request&) { return text(""); }, {12u << 20});
  r.add("POST", "/api/time-entries/:id", [](Request&) { return text(""); });
  EXPECT_EQ(r.bodyLimitFor("POST", "/api/time-entries/import"), 12u << 20);
  // Zero stands for no limit of its own, and an unmatched path yields it too instead of throwing.
  EXPECT_EQ(r.bodyLimitFor("POST", "/api/time-entries/abc"), 0u);
  EXPECT_EQ(r.bodyLimitFor("GET", "/nothing"), 0u);
}
