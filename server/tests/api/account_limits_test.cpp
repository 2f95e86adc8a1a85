// Registration and password-reset limits, on a server of their own with low limits: the shared one is set
// generously because the rest of the suite signs up hundreds of accounts from one address.
#include <map>
#include <memory>
#include <vector>

#include "api_fixture.hpp"

using namespace orvella::test;

namespace {

class AccountLimits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    limited_ = new TestServer({{"ORVELLA_TRUST_PROXY", "1"},
                               {"ORVELLA_REGISTRATIONS_PER_ADDRESS", "3"},
                               {"ORVELLA_RESET_REQUESTS_PER_ADDRESS", "4"},
                               {"ORVELLA_MAILS_PER_EMAIL", "2"}});
    http_ = new HttpClient(limited_->port());
  }
  static void TearDownTestSuite() {
    delete http_;
    delete limited_;
  }

  // Each test speaks from addresses of its own so that they do not share counters.
  static HttpResult registerFrom(const std::string& address, const std::string& email) {
    return http_->send("POST", "/api/auth/register",
                       boost::json::object{{"email", email}, {"password", "limit pass 1"}, {"name", "L"}},
                       {{"X-Forwarded-For", address}});
  }
  static HttpResult forgotFrom(const std::string& address, const std::string& email) {
    return http_->send("POST", "/api/auth/forgot-password", boost::json::object{{"email", email}},
                       {{"X-Forwarded-For", address}});
  }
  static std::size_t resetMailsTo(const std::string& email) {
    std::size_t n = 0;
    for (const auto& mail : outboxMailsTo(*limited_, email)) n += mail.find("/reset-password?token=") != std::string::npos;
    return n;
  }
  static HttpResult resendFrom(const std::string& address, const std::string& sessionToken) {
    return http_->request("POST", "/api/auth/verify-email/resend", "",
                          bearer(sessionToken, {{"X-Forwarded-For", address}}));
  }
  static void expectTooMany(const HttpResult& r) {
    EXPECT_EQ(r.status, 429) << r.body;
    auto wait = r.header("Retry-After");
    ASSERT_TRUE(wait);
    EXPECT_GE(std::stoi(*wait), 1);
    EXPECT_LE(std::stoi(*wait), 3600);
    EXPECT_FALSE(r.message().empty());
  }

  static TestServer* limited_;
  static HttpClient* http_;
};

TestServer* AccountLimits::limited_ = nullptr;
HttpClient* AccountLimits::http_ = nullptr;

TEST_F(AccountLimits, RegistrationsPerClientAddress) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(registerFrom("198.51.100.1", uniqueEmail("lim")).status, 201);
  std::string refusedEmail = uniqueEmail("lim");
  expectTooMany(registerFrom("198.51.100.1", refusedEmail));
  // Nothing was created: the address is still free for its owner elsewhere.
  EXPECT_EQ(registerFrom("198.51.100.2", refusedEmail).status, 201);
}

TEST_F(AccountLimits, RegistrationAttemptsPerEmail) {
  std::string email = uniqueEmail("contested");
  EXPECT_EQ(registerFrom("198.51.100.11", email).status, 201);
  EXPECT_EQ(registerFrom("198.51.100.12", email).status, 409);
  expectTooMany(registerFrom("198.51.100.13", email));
}

TEST_F(AccountLimits, ResetMailsPerEmailStopSilently) {
  std::string victim = uniqueEmail("victim"), bystander = uniqueEmail("bystander");
  ASSERT_EQ(registerFrom("198.51.100.21", victim).status, 201);
  ASSERT_EQ(registerFrom("198.51.100.21", bystander).status, 201);
  // From many clients, so that only the per-address mail limit can stop them.
  std::string body;
  for (int i = 0; i < 5; ++i) {
    auto r = forgotFrom("198.51.100." + std::to_string(30 + i), victim);
    ASSERT_EQ(r.status, 200) << r.body;
    if (i == 0) body = r.body;
    EXPECT_EQ(r.body, body);  // no telling when the mails stopped
  }
  EXPECT_EQ(resetMailsTo(victim), 2u);
  // An address without an account answers just the same.
  EXPECT_EQ(forgotFrom("198.51.100.40", uniqueEmail("nobody")).body, body);
  ASSERT_EQ(forgotFrom("198.51.100.41", bystander).status, 200);
  EXPECT_EQ(resetMailsTo(bystander), 1u);
}

TEST_F(AccountLimits, ConfirmationResendsPerEmailAndPerClientAddress) {
  // The mail at sign-up is not counted: an account gets it whatever the limits.
  std::vector<std::string> sessions;
  for (int i = 0; i < 4; ++i) {
    auto r = registerFrom("198.51.100." + std::to_string(60 + i), uniqueEmail("resend"));
    ASSERT_EQ(r.status, 201) << r.body;
    sessions.push_back(str(obj(r), "token"));
  }
  // Per address mailed to: two, from wherever they are asked for.
  EXPECT_EQ(resendFrom("198.51.100.70", sessions[0]).status, 200);
  EXPECT_EQ(resendFrom("198.51.100.71", sessions[0]).status, 200);
  expectTooMany(resendFrom("198.51.100.72", sessions[0]));
  // Per client: four, whichever accounts they are for.
  EXPECT_EQ(resendFrom("198.51.100.80", sessions[1]).status, 200);
  EXPECT_EQ(resendFrom("198.51.100.80", sessions[1]).status, 200);
  EXPECT_EQ(resendFrom("198.51.100.80", sessions[2]).status, 200);
  EXPECT_EQ(resendFrom("198.51.100.80", sessions[2]).status, 200);
  expectTooMany(resendFrom("198.51.100.80", sessions[3]));
  EXPECT_EQ(resendFrom("198.51.100.81", sessions[3]).status, 200);
}

TEST_F(AccountLimits, ResetRequestsPerClientAddress) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(forgotFrom("198.51.100.50", uniqueEmail("any")).status, 200);
  expectTooMany(forgotFrom("198.51.100.50", uniqueEmail("any")));
  EXPECT_EQ(forgotFrom("198.51.100.51", uniqueEmail("any")).status, 200);
}

// Which X-Forwarded-For entry the throttles count by. Each case registers twice, one registration allowed per
// address: a second 201 means the two requests counted as different clients, a 429 as the same one. The
// `first` and `second` header lines differ only where the client (or, for `differs`, a proxy) writes.
TEST(TrustedProxies, CountTheAddressTheNearestTrustedProxyAppended) {
  struct Case {
    const char* what;
    const char* trust;
    std::vector<std::string> first, second;
    bool sameClient;
  } cases[] = {
      {"one proxy: a rotating first hop is the client's own word", "1",
       {"X-Forwarded-For: 10.9.0.1, 203.0.113.1"}, {"X-Forwarded-For: 10.9.0.2, 203.0.113.1"}, true},
      {"one proxy: a single entry", "1", {"X-Forwarded-For: 203.0.113.2"}, {"X-Forwarded-For: 203.0.113.2"}, true},
      {"one proxy: different appended addresses", "1", {"X-Forwarded-For: 10.9.0.1, 203.0.113.3"},
       {"X-Forwarded-For: 10.9.0.1, 203.0.113.4"}, false},
      {"one proxy: spaces and tabs around entries", "1", {"X-Forwarded-For:  x ,\t203.0.113.5 "},
       {"X-Forwarded-For: y,203.0.113.5"}, true},
      {"one proxy: the proxy added a header line of its own", "1",
       {"X-Forwarded-For: 10.9.0.1", "X-Forwarded-For: 203.0.113.6"},
       {"X-Forwarded-For: 10.9.0.3, 10.9.0.4", "X-Forwarded-For: 203.0.113.6"}, true},
      {"yes still means one proxy", "yes", {"X-Forwarded-For: 10.9.0.1, 203.0.113.7"},
       {"X-Forwarded-For: 10.9.0.5, 203.0.113.7"}, true},
      {"two proxies: the second entry from the end", "2", {"X-Forwarded-For: 10.9.0.1, 203.0.113.8, 192.0.2.1"},
       {"X-Forwarded-For: 10.9.0.6, 203.0.113.8, 192.0.2.2"}, true},
      {"two proxies: the client's address differs", "2", {"X-Forwarded-For: 203.0.113.9, 192.0.2.1"},
       {"X-Forwarded-For: 203.0.113.10, 192.0.2.1"}, false},
      {"two proxies: fewer entries than proxies take the first", "2", {"X-Forwarded-For: 203.0.113.11"},
       {"X-Forwarded-For: 203.0.113.11"}, true},
      {"no proxy trusted: the header is ignored", "0", {"X-Forwarded-For: 203.0.113.12"},
       {"X-Forwarded-For: 203.0.113.13"}, true},
  };
  std::map<std::string, std::unique_ptr<TestServer>> servers;
  for (const auto& c : cases) {
    auto& srv = servers[c.trust];
    // A server per setting; each case's addresses are its own, except for the untrusted peer's, used once.
    if (!srv) srv = std::make_unique<TestServer>(std::map<std::string, std::string>{{"ORVELLA_TRUST_PROXY", c.trust},
                                                          {"ORVELLA_REGISTRATIONS_PER_ADDRESS", "1"}});
    HttpClient http(srv->port());
    auto registerWith = [&](const std::vector<std::string>& lines) {
      std::string body = R"({"email":")" + uniqueEmail("proxy") + R"(","password":"limit pass 1","name":"P"})";
      std::string head = "POST /api/auth/register HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
      for (const auto& l : lines) head += l + "\r\n";
      std::string answer = http.raw(head + "\r\n" + body);
      return answer.substr(0, answer.find("\r\n"));
    };
    EXPECT_EQ(registerWith(c.first), "HTTP/1.1 201 Created") << c.what;
    EXPECT_EQ(registerWith(c.second), c.sameClient ? "HTTP/1.1 429 Too Many Requests" : "HTTP/1.1 201 Created")
        << c.what;
  }
}

}  // namespace
