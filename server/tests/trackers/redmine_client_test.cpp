// The Redmine adapter against a real Redmine (scripts/redmine-test.sh, started by scripts/test.sh), plus
// the failures only a misbehaving server shows: no listener, no answer, a redirect, a full instance.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "redmine_seed.hpp"
#include "trackers/redmine/address_policy.hpp"
#include "trackers/redmine/answers.hpp"
#include "trackers/redmine/http_transport.hpp"
#include "trackers/redmine/redmine_tracker.hpp"

using namespace orvella;
using domain::TrackerConnection;
using domain::TrackerError;
using domain::TrackerTimeEntry;
using trackers::redmine::AddressPolicy;
using trackers::redmine::RedmineOptions;
using trackers::redmine::RedmineTracker;
namespace json = boost::json;
using orvella::test::RedmineSeed;
using orvella::test::redmineSeed;

namespace {

const RedmineSeed* seed() { return redmineSeed(); }

// The test Redmine and the stand-ins listen on loopback, which the default policy refuses.
AddressPolicy loopback() { return AddressPolicy::allowing({"127.0.0.0/8", "::1"}); }

// Only the address policy differs from the defaults, so tests can adjust limits and timeouts on
// top.
RedmineOptions onLoopback() {
  RedmineOptions o;
  o.addresses = loopback();
  return o;
}

TrackerConnection connection(const std::string& url, const std::string& key) {
  return TrackerConnection{.settings = {{"url", url}, {"apiKey", key}}};
}

// Runs f, which must throw a TrackerError; returns it.
template <typename F>
TrackerError failureOf(F&& f) {
  // An exception of another type passes through and fails the test by itself. When nothing is
  // thrown, the failure is recorded without ending the test, and a made-up badAnswer error lets
  // the caller's checks go on.
  try {
    f();
  } catch (const TrackerError& e) {
    return e;
  }
  ADD_FAILURE() << "no TrackerError thrown";
  return {TrackerError::Kind::badAnswer, ""};
}

// Base for the tests that need the seeded Redmine. A skip in SetUp keeps the test body from
// running, which is what lets s() dereference the seed without a check. admin() and user() are two
// views of the same server, used to tell missing data from data the user may not see.
class RedmineClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!seed()) {
      std::fprintf(stderr,
                   "\n*** No test Redmine: set ORVELLA_TEST_REDMINE_URL and ORVELLA_TEST_REDMINE_SEED "
                   "(scripts/test.sh starts one). The Redmine tests are SKIPPED. ***\n\n");
      GTEST_SKIP() << "no test Redmine running";
    }
  }
  const RedmineSeed& s() const { return *seed(); }
  TrackerConnection admin() const { return connection(s().url, s().adminKey); }
  TrackerConnection user() const { return connection(s().url, s().userKey); }

  // Reads a time entry straight from Redmine, as an administrator.
  std::optional<json::object> redmineEntry(const std::string& id) const {
    // Bypasses the tracker and uses the transport alone, so that what the tracker wrote is checked
    // against what Redmine stored. A 404 becomes an empty result, which the deletion check relies
    // on; any other status but 200 is a failure.
    trackers::redmine::HttpRequest get{
        "GET", s().url + "/time_entries/" + id + ".json", {"X-Redmine-API-Key: " + s().adminKey}, {}};
    auto answer = trackers::redmine::perform(get, {}, loopback());
    if (answer.status == 404) return std::nullopt;
    EXPECT_EQ(answer.status, 200);
    return json::parse(answer.body).at("time_entry").as_object();
  }

  RedmineTracker tracker{onLoopback()};
};

// As sets, results compare without regard to order, so the tests do not depend on how Redmine
// sorts issues.
std::set<std::string> idsOf(const std::vector<domain::TrackerIssue>& issues) {
  std::set<std::string> out;
  for (const auto& i : issues) out.insert(i.id);
  return out;
}

}  // namespace

TEST_F(RedmineClient, TestsTheConnection) {
  EXPECT_NO_THROW(tracker.testConnection(admin()));
  // A slash at the end of the URL must not spoil the paths the tracker appends.
  EXPECT_NO_THROW(tracker.testConnection(connection(s().url + "/", s().userKey)));

  struct Case {
    TrackerConnection connection;
    TrackerError::Kind kind;
    std::string text;
  };
  // The first key has a plausible form but belongs to nobody, so Redmine itself has to refuse it.
  // The one with a line break would add a header of its own to the request if it were sent, so it
  // must come back as a settings error. The last case reaches the real server under a path it does
  // not serve.
  for (const auto& c : std::vector<Case>{
           {connection(s().url, std::string(40, 'a')), TrackerError::Kind::refusedKey, "Redmine refused the API key"},
           {connection(s().url, ""), TrackerError::Kind::settings, "Enter the Redmine API key"},
           {connection("", s().userKey), TrackerError::Kind::settings, "Enter the Redmine URL"},
           {connection("ftp://127.0.0.1/", s().userKey), TrackerError::Kind::settings,
            "The Redmine URL must be a web address such as https://redmine.example.com"},
           {connection("http://127.0.0.1.:3000", s().userKey), TrackerError::Kind::settings,
            "The Redmine URL must be a web address such as https://redmine.example.com"},
           {connection(s().url, s().userKey + "\r\nX-Other: 1"), TrackerError::Kind::settings,
            "The Redmine API key contains characters Redmine keys never have: copy it again"},
           {connection(s().url + "/nothing-here", s().userKey), TrackerError::Kind::notFound,
            "No Redmine answers at " + s().url + "/nothing-here: check the Redmine URL"},
       }) {
    auto e = failureOf([&] { tracker.testConnection(c.connection); });
    // Both are checked: the kind lets code tell failures apart, the text is what a person reads.
    // The text also labels the case when a check fails.
    EXPECT_EQ(e.kind(), c.kind) << c.text;
    EXPECT_EQ(e.what(), c.text);
  }
}

// Search results depend on the query, the project filter and what the key's user may see. Each is
// varied on its own, with the same issues seeded for all cases.
TEST_F(RedmineClient, SearchesIssuesByTextAndNumber) {
  auto loginBug = s().idText("issues", "loginBug");
  auto loginClosed = s().idText("issues", "loginClosed");
  auto apiIssue = s().idText("issues", "apiIssue");
  auto offline = s().idText("issues", "offline");
  auto secret = s().idText("issues", "secret");
  auto website = s().idText("projects", "website");
  auto websiteApi = s().idText("projects", "websiteApi");
  auto mobile = s().idText("projects", "mobile");

  struct Case {
    std::string query;
    std::optional<std::string> project;
    std::set<std::string> expected;
  };
  // Words match in any order and case, with outer spaces ignored, and a number works with or
  // without the #. The project filter applies to numbers as well, so loginBug is not found in
  // mobile. An issue the user may not see gives an empty result, not an error, and so does a blank
  // query.
  for (const auto& c : std::vector<Case>{
           // Closed issues count; the one in a project the user cannot see does not.
           {"login", {}, {loginBug, loginClosed, apiIssue}},
           {"  PAGE login ", {}, {loginBug}},
           {"#" + offline, {}, {offline}},
           {offline, {}, {offline}},
           {"#" + secret, {}, {}},
           {"login", websiteApi, {apiIssue}},
           // A project's filter takes in its subprojects.
           {"login", website, {loginBug, loginClosed, apiIssue}},
           {"login", mobile, {}},
           {"#" + loginBug, mobile, {}},
           {"nothing matches this", {}, {}},
           {"   ", {}, {}},
       }) {
    EXPECT_EQ(idsOf(tracker.searchIssues(user(), c.query, c.project)), c.expected)
        << c.query << " in " << c.project.value_or("any project");
  }

  auto found = tracker.searchIssues(user(), "#" + loginBug, {});
  // An ASSERT, because the lines below index the first element and must not run on an empty
  // result.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "#" + loginBug);
  EXPECT_EQ(found[0].title, "Login page rejects valid passwords");
  EXPECT_EQ(found[0].url, s().url + "/issues/" + loginBug);
  EXPECT_EQ(found[0].projectId, website);
  EXPECT_EQ(found[0].projectName, "Website");

  // The administrator gets the secret issue for the same word, which proves that it exists and
  // matches, and that the user's search left it out for lack of access.
  EXPECT_EQ(idsOf(tracker.searchIssues(admin(), "login", {})), (std::set{loginBug, loginClosed, apiIssue, secret}));
  // A project that does not exist is an error, unlike a search that merely finds nothing.
  auto e = failureOf([&] { tracker.searchIssues(user(), "login", "999999"); });
  EXPECT_EQ(e.kind(), TrackerError::Kind::notFound);
}

TEST_F(RedmineClient, ListsProjectsInPagesAndSearchesThem) {
  std::set<std::string> seen;
  // Two pages of two, at offsets 0 and 2. The ids are gathered in a set that must equal four
  // projects, so a page that repeated a project would leave the set short.
  for (std::int64_t offset = 0; offset < 4; offset += 2) {
    auto page = tracker.listProjects(user(), "", offset, 2);
    // The total counts all the user's projects, not those on the page, so it must be the same on
    // both pages.
    EXPECT_EQ(page.total, s().ids.at("userProjectCount").as_int64());
    ASSERT_EQ(page.projects.size(), 2u);
    for (const auto& p : page.projects) seen.insert(p.id);
  }
  EXPECT_EQ(seen, (std::set{s().idText("projects", "website"), s().idText("projects", "websiteApi"),
                            s().idText("projects", "mobile"), s().idText("projects", "docs")}));

  auto matches = tracker.listProjects(user(), " WEBSITE", 0, 50);
  EXPECT_EQ(matches.total, 2);
  // Offset and limit apply to the matches: of the two website projects this skips the first and
  // takes one, so Website API is left while the total stays 2.
  auto second = tracker.listProjects(user(), "website", 1, 1);
  EXPECT_EQ(second.total, 2);
  ASSERT_EQ(second.projects.size(), 1u);
  EXPECT_EQ(second.projects[0].name, "Website API");
  EXPECT_EQ(second.projects[0].parentName, "Website");
  EXPECT_EQ(second.projects[0].url, s().url + "/projects/website-api");
  // The same search finds nothing for the user and one project for the administrator, so hidden
  // projects do not leak through the total either.
  EXPECT_EQ(tracker.listProjects(user(), "secret", 0, 50).total, 0);
  EXPECT_EQ(tracker.listProjects(admin(), "secret", 0, 50).total, 1);
}

TEST_F(RedmineClient, ListsActiveActivitiesOverallAndPerProject) {
  // Despite its name this collects the ids of the activities.
  auto names = [](const std::vector<domain::TrackerActivity>& list) {
    std::set<std::int64_t> ids;
    for (const auto& a : list) ids.insert(a.id);
    return ids;
  };
  auto design = s().id("activities", "design");
  auto development = s().id("activities", "development");
  // Checks membership instead of the exact set, so further activities in the seeded Redmine do no
  // harm. The retired one exists but is inactive and must be missing.
  auto overall = names(tracker.activities(user(), {}));
  EXPECT_TRUE(overall.contains(design));
  EXPECT_TRUE(overall.contains(development));
  EXPECT_FALSE(overall.contains(s().id("activities", "retired")));
  // The mobile project switched Design off for itself.
  EXPECT_EQ(names(tracker.activities(user(), s().idText("projects", "mobile"))), std::set{development});
  // A project that exists but is closed to the user is forbidden, while an id that does not exist
  // is notFound. The two must stay distinct, as they call for different remedies.
  EXPECT_EQ(failureOf([&] { tracker.activities(user(), s().idText("projects", "secretLab")); }).kind(),
            TrackerError::Kind::forbidden);
  EXPECT_EQ(failureOf([&] { tracker.activities(user(), "999999"); }).kind(), TrackerError::Kind::notFound);
}

TEST_F(RedmineClient, ListsCustomFieldsToAdministratorsOnly) {
  auto fields = tracker.customFields(admin());
  EXPECT_TRUE(fields.available);
  std::map<std::int64_t, domain::TrackerCustomField> byId;
  for (const auto& f : fields.fields) byId[f.id] = f;
  // These must stop the test on failure: the index operator below would otherwise insert an empty
  // field and the checks would report confusing differences.
  ASSERT_TRUE(byId.contains(s().id("customFields", "billable")));
  ASSERT_TRUE(byId.contains(s().id("customFields", "invoiceKind")));
  EXPECT_EQ(byId[s().id("customFields", "billable")].format, "bool");
  auto& invoice = byId[s().id("customFields", "invoiceKind")];
  EXPECT_EQ(invoice.name, "Invoice type");
  EXPECT_EQ(invoice.format, "list");
  EXPECT_EQ(invoice.possibleValues, (std::vector<std::string>{"Standard", "Overtime", "Warranty"}));

  // Lack of rights is reported through available and an empty list, not as a TrackerError, so a
  // caller can carry on without custom fields.
  auto refused = tracker.customFields(user());
  EXPECT_FALSE(refused.available);
  EXPECT_TRUE(refused.fields.empty());
}

// Follows one entry through its life: created on an issue, moved to a project, deleted, then
// touched again. Each step is read back with redmineEntry(), and the same id is used throughout,
// so the steps depend on their order.
TEST_F(RedmineClient, CreatesUpdatesAndDeletesOneTimeEntry) {
  TrackerTimeEntry entry;
  entry.targetId = s().idText("issues", "loginBug");
  // Redmine keeps hours, so 5400 seconds must arrive as 5400 / 3600 = 1.5.
  entry.seconds = 5400;
  entry.spentOn = "2024-03-01";
  entry.activityId = s().id("activities", "development");
  // Longer than Redmine keeps, with a multi-byte character where it is cut.
  entry.comments = std::string(1023, 'x') + "ü and more";
  entry.customFields = {{s().id("customFields", "billable"), "1"}, {s().id("customFields", "invoiceKind"), "Overtime"}};

  auto id = tracker.createTimeEntry(user(), entry);
  auto stored = redmineEntry(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("hours").as_double(), 1.5);
  EXPECT_EQ(stored->at("spent_on").as_string(), "2024-03-01");
  // The entry's target was left at its default, so this also shows that an issue is what targetId
  // means unless told otherwise.
  EXPECT_EQ(stored->at("issue").at("id").as_int64(), s().id("issues", "loginBug"));
  EXPECT_EQ(stored->at("activity").at("id").as_int64(), s().id("activities", "development"));
  // 1023 letters and the ü make 1024 characters but 1025 bytes in UTF-8. The cut therefore has to
  // count characters: one after 1024 bytes would split the ü.
  EXPECT_EQ(stored->at("comments").as_string(), std::string(1023, 'x') + "ü");
  // Comparing the serialized arrays checks ids, names, values and order in one go, and would show
  // a field that was added or lost.
  EXPECT_EQ(json::serialize(stored->at("custom_fields")),
            json::serialize(json::array{
                json::object{{"id", s().id("customFields", "billable")}, {"name", "Billable"}, {"value", "1"}},
                json::object{
                    {"id", s().id("customFields", "invoiceKind")}, {"name", "Invoice type"}, {"value", "Overtime"}}}));

  // The same Redmine entry moves to the project itself, with the new time.
  entry.target = TrackerTimeEntry::Target::project;
  // The fields not changed here, such as the date and activity, keep their values and are sent
  // again with the update.
  entry.targetId = s().idText("projects", "docs");
  entry.seconds = 1800;
  entry.comments = "Reviewed";
  tracker.updateTimeEntry(user(), id, entry);
  stored = redmineEntry(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("hours").as_double(), 0.5);
  EXPECT_EQ(stored->at("project").at("id").as_int64(), s().id("projects", "docs"));
  // Moving to a project must drop the link to the issue, not just set the project beside it.
  EXPECT_FALSE(stored->contains("issue"));
  EXPECT_EQ(stored->at("comments").as_string(), "Reviewed");

  tracker.deleteTimeEntry(user(), id);
  EXPECT_FALSE(redmineEntry(id));
  // Deleting an entry that is already gone counts as success, so a repeated deletion does no harm.
  // Updating one does not: it reports notFound, which tells the caller that the entry is lost.
  EXPECT_NO_THROW(tracker.deleteTimeEntry(user(), id));
  auto gone = failureOf([&] { tracker.updateTimeEntry(user(), id, entry); });
  EXPECT_EQ(gone.kind(), TrackerError::Kind::notFound);
  EXPECT_EQ(gone.what(), "Redmine no longer has time entry " + id);
}

TEST_F(RedmineClient, ReportsRefusedPushesInRedminesWords) {
  // Starts from an entry with valid values and applies one change, so the refusal can only come
  // from that change. The calls run while the vector of cases is being built; the loop afterwards
  // merely compares the errors they left.
  auto push = [&](auto change) {
    TrackerTimeEntry entry;
    entry.targetId = s().idText("issues", "offline");
    entry.seconds = 600;
    entry.spentOn = "2024-03-01";
    entry.activityId = s().id("activities", "development");
    change(entry);
    return failureOf([&] { tracker.createTimeEntry(user(), entry); });
  };
  struct Case {
    TrackerError error;
    TrackerError::Kind kind;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {push([&](auto& e) { e.activityId = s().id("activities", "retired"); }), TrackerError::Kind::rejected,
            "Activity is not included in the list"},
           {push([&](auto& e) {
              // Two faults in one entry show that Redmine's messages are all kept and joined with
              // "; ". The -3600 seconds become -1 hour.
              e.customFields = {{s().id("customFields", "invoiceKind"), "Gratis"}};
              e.seconds = -3600;
            }),
            TrackerError::Kind::rejected, "Invoice type is not included in the list; Hours is invalid"},
           {push([&](auto& e) {
              e.target = TrackerTimeEntry::Target::project;
              // Exists in Redmine but is closed to this user, so the answer is about rights and
              // not about a value, hence forbidden instead of rejected.
              e.targetId = s().idText("projects", "secretLab");
            }),
            TrackerError::Kind::forbidden, "Redmine does not let this API key's user log time there"},
       }) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.what(), c.text);
  }
}

// Failures of the transport: these need no Redmine.
namespace {

// A TCP port on loopback that accepts connections (the kernel completes them) but never answers, or, once
// closed, one where nothing listens.
struct SilentListener {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  // Binds to port 0, so the kernel picks a free one, and getsockname() then tells which. Nobody
  // calls accept unless answerOnce() is used: the handshake is completed by the kernel, so a
  // client connects and then waits.
  SilentListener() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentListener() { close(); }
  // Whether a connection came in that nobody accepted.
  bool connectionWaiting() const {
    // A listening socket polls as readable once a connection is queued on it. The zero timeout
    // makes this a look at the present moment, without waiting.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  void close() {
    if (fd >= 0) ::close(fd);
    // Marks the socket as closed so that the destructor does nothing after an explicit close().
    // The port is kept, so url() still names the address where nothing listens any more.
    fd = -1;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  // Answers the next connection with response, after reading its request head (or at once: a TLS client
  // sends no head).
  std::future<std::string> answerOnce(std::string response, bool readFirst = true) {
    // Needs its own thread, since the test thread is busy in the client call being answered. The
    // task uses this listener, so the listener must outlive it; a future from std::async waits for
    // its task when destroyed, and it would wait forever if no client ever connected.
    return std::async(std::launch::async, [this, response, readFirst] {
      int c = ::accept(fd, nullptr, nullptr);
      std::string request;
      char buf[4096];
      // Stops at the blank line that ends a request head; with readFirst off the loop is skipped
      // and the request stays empty.
      while (readFirst && request.find("\r\n\r\n") == std::string::npos) {
        auto n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      (void)!::write(c, response.data(), response.size());
      // Closing with the client's data unread would reset the connection before it read the answer.
      ::shutdown(c, SHUT_WR);
      // Reads and discards until the client closes its side.
      while (::read(c, buf, sizeof buf) > 0) {
      }
      ::close(c);
      return request;
    });
  }
};

// One second for connecting and for the whole call keeps the failing tests short. The "within 1
// second" in the expected messages comes from this value.
RedmineOptions quick() {
  auto o = onLoopback();
  o.http.connectTimeout = std::chrono::milliseconds(1000);
  o.http.totalTimeout = std::chrono::milliseconds(1000);
  return o;
}

}  // namespace

TEST(RedmineTransport, NoListenerIsNotReachable) {
  SilentListener gone;
  // Taking a port and giving it up again yields an address where a connection is refused at once.
  gone.close();
  RedmineTracker tracker(quick());
  auto started = std::chrono::steady_clock::now();
  auto e = failureOf([&] { tracker.testConnection(connection(gone.url(), "key")); });
  EXPECT_EQ(e.kind(), TrackerError::Kind::unreachable);
  EXPECT_EQ(e.what(), "Redmine is not reachable at " + gone.url());
  // The bound leaves room for a slow machine while still catching a call that keeps retrying or
  // hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST(RedmineTransport, NoAnswerEndsAtTheDeadline) {
  SilentListener silent;
  RedmineTracker tracker(quick());
  auto started = std::chrono::steady_clock::now();
  auto e = failureOf([&] { tracker.listProjects(connection(silent.url(), "key"), "", 0, 10); });
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(e.kind(), TrackerError::Kind::unreachable);
  EXPECT_EQ(e.what(), "Redmine at " + silent.url() + " did not answer within 1 second");
  // The lower bound shows that the call really waited for its answer, with 100 ms of slack for
  // timer rounding; the upper one shows that the limit of 1 second took effect.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(RedmineTransport, RedirectsAreReportedNotFollowed) {
  SilentListener server;
  auto request = server.answerOnce(
      "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.invalid/users/current.json\r\nContent-Length: 0\r\n\r\n");
  RedmineTracker tracker(quick());
  // The redirect points to a name under .invalid, which is reserved and never resolves. Had it
  // been followed, the call would have ended as unreachable instead of badAnswer.
  auto e = failureOf([&] { tracker.testConnection(connection(server.url(), "the-key")); });
  EXPECT_EQ(e.kind(), TrackerError::Kind::badAnswer);
  EXPECT_EQ(e.what(),
            "Redmine at " + server.url() + " answered with a redirect: enter the address Redmine is served at");
  // Waits for the server's thread and returns the request it read, which shows that the first
  // request had the right path and carried the key.
  auto head = request.get();
  EXPECT_NE(head.find("GET /users/current.json HTTP/1.1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("X-Redmine-API-Key: the-key\r\n"), std::string::npos) << head;
}

TEST(RedmineTransport, BoundsTheCallsInFlightPerServerHoweverItIsSpeltAndFailsFast) {
  SilentListener silent;
  SilentListener gone;
  gone.close();
  auto options = quick();
  // With a single slot per server, one unanswered call is enough to make the next one busy.
  options.callsPerHost = 1;
  RedmineTracker tracker(options);
  // Occupies the slot until its timeout of 1 second, as the listener never answers.
  auto first = std::async(std::launch::async, [&] {
    return failureOf([&] { tracker.testConnection(connection(silent.url(), "key")); }).kind();
  });
  // Gives the first call time to take the slot. About 700 ms of its second then remain, and the
  // calls in the loop must be refused within that time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Another call to the same server is refused at once, not queued, whichever way the address is spelt.
  auto port = std::to_string(silent.port);
  for (const auto& spelling :
       {silent.url() + "/", "HTTP://127.1:" + port + "/redmine/..", "http://2130706433:" + port,
        "http://0x7f.0.0.1:" + port + "/", "http://[::ffff:127.0.0.1]:" + port, "http://127.1.:" + port,
        "http://%31%32%37.0.0.1:" + port}) {
    auto started = std::chrono::steady_clock::now();
    auto second = failureOf([&] { tracker.testConnection(connection(spelling, "key")); });
    EXPECT_EQ(second.kind(), TrackerError::Kind::busy) << spelling << ": " << second.what();
    // Separates a refusal on the spot from a call that queued for the slot or ran into its own
    // timeout of 1 second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << spelling;
  }
  // Another server is not held up by the busy one.
  EXPECT_EQ(failureOf([&] { tracker.testConnection(connection(gone.url(), "key")); }).kind(),
            TrackerError::Kind::unreachable);
  // Must come before the next check: it waits until the first call has ended and given back its
  // slot.
  EXPECT_EQ(first.get(), TrackerError::Kind::unreachable);
  // Once the first call ended, the server takes calls again.
  silent.close();
  // With the port now closed, unreachable means the call got a slot and tried to connect; a slot
  // still taken would give busy.
  EXPECT_EQ(failureOf([&] { tracker.testConnection(connection(silent.url(), "key")); }).kind(),
            TrackerError::Kind::unreachable);
}

// A user can start a connection test at will: it gives up sooner than the calls that book time.
TEST(RedmineTransport, AConnectionTestEndsSoonerThanOtherCalls) {
  SilentListener silent;
  auto options = quick();
  // The two limits differ, so the seconds named in each message tell which one was applied:
  // testTimeout for the connection test, totalTimeout for the listing.
  options.http.totalTimeout = std::chrono::milliseconds(3000);
  options.testTimeout = std::chrono::milliseconds(1000);
  RedmineTracker tracker(options);
  EXPECT_EQ(failureOf([&] { tracker.testConnection(connection(silent.url(), "key")); }).what(),
            "Redmine at " + silent.url() + " did not answer within 1 second");
  EXPECT_EQ(failureOf([&] { tracker.listProjects(connection(silent.url(), "key"), "", 0, 10); }).what(),
            "Redmine at " + silent.url() + " did not answer within 3 seconds");
}

// By default no call reaches this machine, whatever the spelling, and the answer is the same whether
// something listens on the port or not: nothing tells the caller which ports are open.
TEST(RedmineTransport, TheDefaultPolicyRefusesThisMachineInEverySpelling) {
  // One port with a listener and one without; the loop expects identical errors from both.
  SilentListener open;
  SilentListener closed;
  closed.close();
  // Leaves the address policy at its default, unlike quick(), which allows loopback.
  RedmineOptions options;
  options.http.connectTimeout = std::chrono::milliseconds(1000);
  options.http.totalTimeout = std::chrono::milliseconds(1000);
  RedmineTracker tracker(options);
  for (int port : {open.port, closed.port})
    for (const char* host : {"127.0.0.1", "localhost", "LocalHost", "0.0.0.0", "2130706433", "127.1", "0x7f.0.0.1",
                             "0177.0.0.1", "[::1]", "[::]", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]"}) {
      auto url = std::string("http://") + host + ":" + std::to_string(port);
      auto e = failureOf([&] { tracker.testConnection(connection(url, "key")); });
      EXPECT_EQ(e.kind(), TrackerError::Kind::settings) << url;
      EXPECT_EQ(e.what(), std::string(trackers::redmine::kRefusedAddress)) << url;
      // Pushes are refused alike.
      EXPECT_EQ(failureOf([&] { tracker.deleteTimeEntry(connection(url, "key"), "1"); }).what(),
                std::string(trackers::redmine::kRefusedAddress))
          << url;
    }
  // A refusal that came only after connecting would give the same error text, but it would leave a
  // connection in the listener's queue. This shows that the address is judged first.
  EXPECT_FALSE(open.connectionWaiting()) << "a refused address was connected to";

  // The operator's allowances: a host by name, a network.
  for (const auto& [allowed, url] : std::vector<std::pair<std::string, std::string>>{
           {"localhost", "http://localhost:" + std::to_string(closed.port)},
           {"127.0.0.0/8", closed.url()},
           {"::ffff:127.0.0.1", closed.url()},
       }) {
    // Here unreachable is the good outcome: the policy let the address through and the connection
    // failed because the port is closed. A refusal would have been of kind settings. The third
    // allowance, an IPv4 address in IPv6 form, must match the plain IPv4 address in the URL.
    options.addresses = AddressPolicy::allowing({allowed});
    RedmineTracker allowing(options);
    EXPECT_EQ(failureOf([&] { allowing.testConnection(connection(url, "key")); }).kind(),
              TrackerError::Kind::unreachable)
        << allowed;
  }
  // Having an allowance for other places must not open loopback along with them.
  options.addresses = AddressPolicy::allowing({"10.0.0.0/8", "redmine.lan"});
  RedmineTracker elsewhere(options);
  EXPECT_EQ(failureOf([&] { elsewhere.testConnection(connection(closed.url(), "key")); }).what(),
            std::string(trackers::redmine::kRefusedAddress));
}

// What the other side sent never reaches the user's error: it could be anything on any port.
TEST(RedmineTransport, FailuresSayWhatFailedInFixedWords) {
  // Each response contains Secret_Banner in a different spot: the raw bytes, the body, the
  // redirect's target or the status line. Since the whole message is compared, any trace of it in
  // the error would fail the case.
  struct Case {
    std::string response;
    bool https;
    std::string error;  // after the address
  };
  for (const auto& c : std::vector<Case>{
           {"SSH-2.0-Secret_Banner\r\n", false, "The answer from {} is not Redmine's: check the Redmine URL"},
           {"HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\nSecret_Banner", false,
            "The answer from {} is not Redmine's: check the Redmine URL"},
           {"HTTP/1.1 301 Moved\r\nLocation: http://Secret_Banner/\r\nContent-Length: 0\r\n\r\n", false,
            "Redmine at {} answered with a redirect: enter the address Redmine is served at"},
           {"HTTP/1.1 500 Secret_Banner\r\nContent-Length: 13\r\n\r\nSecret_Banner", false,
            "Redmine failed with an internal error (HTTP 500)"},
           {"HTTP/1.1 400 Secret_Banner\r\nContent-Length: 13\r\n\r\nSecret_Banner", true,
            "The secure connection to Redmine at {} failed: check that its certificate is valid for that address"},
       }) {
    SilentListener server;
    // For https the answer goes out at once, in plain text, where the client expects a TLS
    // handshake. Waiting for a request head would not do, as the client's opening message is not
    // one.
    auto served = server.answerOnce(c.response, !c.https);
    auto url = std::string(c.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(server.port);
    RedmineTracker tracker(quick());
    std::string error = failureOf([&] { tracker.testConnection(connection(url, "key")); }).what();
    auto expected = c.error;
    // Puts the case's address in place of {}; the message for HTTP 500 names no address and stays
    // as it is.
    if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, url);
    EXPECT_EQ(error, expected) << c.response;
    // Lets the server's thread finish before the listener goes out of scope at the end of the
    // round.
    served.get();
  }
}

TEST(RedmineAddresses, RefusesLocalAndPrivateAddressesUnlessAllowed) {
  // A colon marks the text as IPv6. The storage type is large enough for either family, and the
  // port stays 0, as the policy is asked about the address alone.
  auto address = [](const std::string& text) {
    sockaddr_storage s{};
    if (text.find(':') == std::string::npos) {
      auto* a = reinterpret_cast<sockaddr_in*>(&s);
      a->sin_family = AF_INET;
      EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &a->sin_addr), 1) << text;
    } else {
      auto* a = reinterpret_cast<sockaddr_in6*>(&s);
      a->sin6_family = AF_INET6;
      EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &a->sin6_addr), 1) << text;
    }
    return s;
  };
  AddressPolicy byDefault;
  // The entries also show what the list accepts: a leading space, brackets around an IPv6 network,
  // and a single address without a prefix length.
  auto lan = AddressPolicy::allowing({" 10.20.0.0/16", "[fd12:3456::]/32", "192.168.1.7", "::1"});
  struct Case {
    std::string address;
    bool byDefault;
    bool onLan;
  };
  for (const auto& c : std::vector<Case>{
           {"93.184.216.34", true, true},
           {"2606:2800:220:1::1", true, true},
           {"127.0.0.1", false, false},
           {"127.255.0.9", false, false},
           {"0.0.0.0", false, false},
           {"0.1.2.3", false, false},
           {"10.20.30.40", false, true},
           {"10.21.0.1", false, false},
           {"172.16.0.1", false, false},
           {"172.31.255.255", false, false},
           {"172.32.0.1", true, true},
           {"192.168.1.7", false, true},
           {"192.168.1.8", false, false},
           {"100.64.0.1", false, false},
           {"100.127.255.254", false, false},
           {"100.128.0.1", true, true},
           {"169.254.169.254", false, false},
           {"224.0.0.1", false, false},
           {"239.255.255.250", false, false},
           {"255.255.255.255", false, false},
           {"::", false, false},
           {"::1", false, true},
           {"::ffff:127.0.0.1", false, false},
           {"::ffff:10.20.0.5", false, true},
           {"::ffff:93.184.216.34", true, true},
           {"::127.0.0.1", false, false},
           {"64:ff9b::a00:1", false, false},
           {"64:ff9b::5db8:d822", true, true},
           {"2002:c0a8:0101::1", false, false},
           {"fc00::1", false, false},
           {"fd12:3456:1::1", false, true},
           {"fe80::1", false, false},
           {"ff02::1", false, false},
           {"2001:db8::1", false, false},
       }) {
    auto a = address(c.address);
    EXPECT_EQ(byDefault.allowsAddress(reinterpret_cast<sockaddr*>(&a)), c.byDefault) << c.address;
    EXPECT_EQ(lan.allowsAddress(reinterpret_cast<sockaddr*>(&a)), c.onLan) << c.address;
  }
}

TEST(RedmineAddresses, WritesEachHostOneWay) {
  using trackers::redmine::normalHost;
  // Different spellings of one host must give one string, so that they can be compared as text.
  // Case, dots at the end, percent-encoding, brackets and number forms are evened out, and IPv4
  // inside IPv6 becomes plain IPv4. The last two look like hexadecimal but lack the 0x, so they
  // must remain names.
  for (const auto& [spelling, normal] : std::vector<std::pair<std::string, std::string>>{
           {"Redmine.Example.COM.", "redmine.example.com"},
           {"redmine.example.com..", "redmine.example.com"},
           {"%72edmine.example.com", "redmine.example.com"},
           {"2130706433", "127.0.0.1"},
           {"127.1", "127.0.0.1"},
           {"0x7F.0.0.1", "127.0.0.1"},
           {"0177.0.0.01", "127.0.0.1"},
           {"[::FFFF:127.0.0.1]", "127.0.0.1"},
           {"[0:0::1]", "::1"},
           {"[2001:DB8:0::1]", "2001:db8::1"},
           {"cafe", "cafe"},
           {"deadbeef.example", "deadbeef.example"},
       })
    EXPECT_EQ(normalHost(spelling), normal) << spelling;
}
