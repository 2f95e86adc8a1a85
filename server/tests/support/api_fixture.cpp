/*
 * Provides the server and client shared by the API tests, plus the helpers those tests build on.
 * main registers a global environment that starts both before the first test and, after the last,
 * checks the stored time rollups before shutting down. Account helpers go through the HTTP API,
 * while the outbox helpers read mail files from the server's data directory; confirming an address
 * joins the two by taking the token from a mail and posting it back.
 */
#include "api_fixture.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "util/crypto.hpp"

namespace orvella::test {

namespace {
std::unique_ptr<TestServer> gServer;
std::unique_ptr<HttpClient> gClient;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gServer = std::make_unique<TestServer>();
    gClient = std::make_unique<HttpClient>(gServer->port());
  }
  void TearDown() override {
    // Every write the suite made, through every route, must have left the time rollups exact.
    auto verified = gServer->runCommandWithOutput("verify-aggregates");
    // ADD_FAILURE does not return, so the client and server below are still released when the
    // check fails.
    if (verified.exitCode != 0) ADD_FAILURE() << "time rollups differ from the entries:\n" << verified.output;
    gClient.reset();
    gServer.reset();
  }
};
}  // namespace

// Valid only between SetUp and TearDown of the environment; before that the pointer is null, so
// static initialisers must not call this.
TestServer& server() { return *gServer; }
HttpClient& client() { return *gClient; }

// The counter separates calls within a run, the random part separates runs that share a database.
// The third call with "user" gives "user-3-", the random part and the domain.
std::string uniqueEmail(const std::string& prefix) {
  static std::atomic<int> n{0};
  return prefix + "-" + std::to_string(++n) + "-" + crypto::randomToken(4) + "@example.test";
}

Account registerAccount(const std::string& name, const std::string& prefix) {
  Account a;
  a.email = uniqueEmail(prefix);
  a.password = "correct horse battery";
  auto r = client().send("POST", "/api/auth/register",
                         boost::json::object{{"email", a.email}, {"password", a.password}, {"name", name}});
  // After a failed registration the missing fields below throw, which ends the calling test
  // instead of handing it a half-filled account.
  EXPECT_EQ(r.status, 201) << r.body;
  auto o = obj(r);
  a.token = str(o, "token");
  a.id = str(o.at("user"), "id");
  auto ws = client().get("/api/workspaces", bearer(a.token));
  for (auto& w : arr(ws))
    if (w.as_object().at("personal").as_bool()) a.personalWorkspaceId = str(w, "id");
  return a;
}

std::map<std::string, std::string> bearer(const std::string& token, std::map<std::string, std::string> more) {
  // Replaces an Authorization entry already present in `more`.
  more["Authorization"] = "Bearer " + token;
  return more;
}

boost::json::object obj(const HttpResult& r) {
  auto v = r.json();
  // Quoting the body puts the server's own error text in the test report. A body that is not JSON
  // at all already throws in json().
  if (!v.is_object()) throw std::runtime_error("expected a JSON object, got " + r.body);
  return v.as_object();
}

boost::json::array arr(const HttpResult& r) {
  auto v = r.json();
  if (!v.is_array()) throw std::runtime_error("expected a JSON array, got " + r.body);
  return v.as_array();
}

std::vector<std::string> outboxMailsTo(const TestServer& server, const std::string& email) {
  std::vector<std::string> found;
  std::filesystem::path dir = std::filesystem::path(server.dataDir()) / "outbox";
  if (!std::filesystem::exists(dir)) return found;
  std::vector<std::filesystem::path> files;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  // Directory iteration has no fixed order, so oldest first rests on the file names sorting by
  // time.
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    if (s.str().find("To: " + email) != std::string::npos) found.push_back(s.str());
  }
  return found;
}

std::string confirmationTokenIn(const std::vector<std::string>& mails) {
  static const std::regex link("/verify-email\\?token=([A-Za-z0-9_-]+)");
  // Walks from the newest mail back and skips those without a link, so a later mail of another
  // kind does not hide the token.
  for (auto it = mails.rbegin(); it != mails.rend(); ++it)
    if (std::smatch m; std::regex_search(*it, m, link)) return m[1].str();
  return "";
}

// Reads the outbox once without waiting, so the mail must already be there. A failed ASSERT leaves
// only this function: registerConfirmedAccount still returns its account, with the failure
// recorded.
void confirmAddress(const Account& a) {
  auto token = confirmationTokenIn(outboxMailsTo(server(), a.email));
  ASSERT_FALSE(token.empty()) << "no confirmation link was mailed to " << a.email;
  auto r = client().send("POST", "/api/auth/verify-email", boost::json::object{{"token", token}});
  ASSERT_EQ(r.status, 200) << r.body;
}

Account registerConfirmedAccount(const std::string& name, const std::string& prefix) {
  auto a = registerAccount(name, prefix);
  confirmAddress(a);
  return a;
}

std::string outboxMailTo(const std::string& email) {
  auto all = outboxMailsTo(server(), email);
  return all.empty() ? std::string() : all.back();
}

std::string str(const boost::json::value& v, const char* key) {
  return std::string(v.as_object().at(key).as_string());
}

}  // namespace orvella::test

// GoogleTest takes ownership of the environment and deletes it, so it must come from new.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new orvella::test::ServerEnvironment);
  return RUN_ALL_TESTS();
}
