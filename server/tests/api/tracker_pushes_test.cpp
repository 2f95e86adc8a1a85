// Pushes and removals against the stand-in Redmine: a Redmine that hangs holds up only the calls that
// wait on it, the booked id never follows an instance to another server, links that cannot be pushed or
// removed say why, and an import's links left unsent can be retried.
#include <chrono>
#include <future>
#include <thread>

#include "api_fixture.hpp"
#include "organisation_fixture.hpp"
#include "stub_redmine.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/iso_time.hpp"

using namespace orvella;
using namespace orvella::test;
namespace json = boost::json;
using namespace std::chrono_literals;

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef0123beef";

// A user of server `http`: their token and personal workspace.
struct User {
  std::string id;
  std::string token;
  std::string ws;
  std::map<std::string, std::string> h() const { return bearer(token, {{"X-Workspace-Id", ws}}); }
};

User signUp(const HttpClient& http, const char* name) {
  auto r = http.send("POST", "/api/auth/register",
                     json::object{{"email", uniqueEmail("push")}, {"password", "correct horse battery"}, {"name", name}});
  EXPECT_EQ(r.status, 201) << r.body;
  User u{str(obj(r).at("user"), "id"), str(obj(r), "token"), {}};
  auto workspaces = arr(http.get("/api/workspaces", bearer(u.token)));
  for (auto& w : workspaces)
    if (w.at("personal").as_bool()) u.ws = str(w, "id");
  return u;
}

std::string connect(const HttpClient& http, const User& u, const StubRedmine& redmine) {
  auto r = http.send("POST", "/api/integrations",
                     json::object{{"integrationId", "redmine"},
                                  {"name", "Stub"},
                                  {"settings", {{"url", redmine.url()}, {"apiKey", kKey}}}},
                     bearer(u.token));
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(obj(r).at("ok").as_bool()) << r.body;
  return str(obj(r), "instanceId");
}

std::string linkPath(const std::string& entryId, const std::string& instanceId) {
  return "/api/time-entries/" + entryId + "/links/" + instanceId;
}

json::object issue7() {
  return {{"externalIssueId", "7"}, {"externalIssueKey", "#7"}, {"externalIssueUrl", "https://redmine.test/issues/7"}};
}

// A finished entry of an hour, three hours ago.
std::string finishedEntry(const HttpClient& http, const User& u, const std::string& description = "work") {
  auto start = nowMs() - 3 * 3600 * 1000;
  auto r = http.send("POST", "/api/time-entries",
                     json::object{{"description", description}, {"startTime", formatIsoUtc(start)},
                                  {"endTime", formatIsoUtc(start + 3600 * 1000)}},
                     u.h());
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "id");
}

// A finished entry linked to issue 7 of the instance, its first push done.
std::string pushedEntry(const HttpClient& http, const User& u, const std::string& instanceId) {
  auto id = finishedEntry(http, u);
  auto r = http.send("PUT", linkPath(id, instanceId), issue7(), u.h());
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(obj(r).at("pushResult").at("ok").as_bool()) << r.body;
  return id;
}

json::object linkOf(const HttpClient& http, const User& u, const std::string& entryId, const std::string& instanceId) {
  auto page = obj(http.get("/api/time-entries?limit=1000&from=2000-01-01T00:00:00Z", u.h()));
  for (const auto& e : page.at("entries").as_array())
    if (e.at("id").as_string() == entryId)
      for (const auto& l : e.at("links").as_array())
        if (l.at("instanceId") == json::value(instanceId)) return l.as_object();
  ADD_FAILURE() << "no link of " << entryId << " on " << instanceId;
  return {};
}

HttpResult edit(const HttpClient& http, const User& u, const std::string& entryId, const std::string& description) {
  return http.send("PUT", "/api/time-entries/" + entryId, json::object{{"description", description}}, u.h());
}

// Waits until pred holds, at most 10 s.
template <class Pred>
bool eventually(Pred pred) {
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(20ms))
    if (pred()) return true;
  return pred();
}

// A port on which nothing listens: a Redmine that is down.
std::string downUrl() { return "http://127.0.0.1:9"; }

void pointAt(const std::string& instanceId, const std::string& url) {
  org::withDb([&](store::Connection& c) {
    c.execute("UPDATE integration_instances SET settings = ? WHERE id = ?", {"{\"url\":\"" + url + "\"}", instanceId});
  });
}

}  // namespace

// With an outbound pool of two, two edits that hang on one user's Redmine take it whole; another user's
// stop, edit and delete of entries without links answer all the same.
TEST(TrackerPushes, AHungRedmineHoldsUpOnlyTheRequestsThatWaitOnIt) {
  StubRedmine redmine(kKey);
  TestServer s({{"ORVELLA_OUTBOUND_THREADS", "2"}, {"ORVELLA_REGISTRATIONS_PER_ADDRESS", "1000"}}, freshDatabaseUrl());
  HttpClient http(s.port());
  auto a = signUp(http, "Linked");
  auto b = signUp(http, "Unlinked");
  std::vector<std::string> hung;
  for (int i = 0; i < 2; ++i) hung.push_back(pushedEntry(http, a, connect(http, a, redmine)));
  auto bEntry = finishedEntry(http, b);
  ASSERT_EQ(http.send("POST", "/api/time-entries/start", json::object{}, b.h()).status, 201);

  redmine.hang();
  std::vector<std::future<int>> waiting;
  for (const auto& id : hung)
    waiting.push_back(std::async(std::launch::async, [&, id] { return edit(http, a, id, "hangs").status; }));
  ASSERT_TRUE(eventually([&] { return redmine.held() == 2; }));

  auto others = std::async(std::launch::async, [&] {
    std::vector<int> statuses;
    statuses.push_back(http.send("POST", "/api/time-entries/stop", json::object{}, b.h()).status);
    statuses.push_back(edit(http, b, bEntry, "not held up").status);
    statuses.push_back(http.request("DELETE", "/api/time-entries/" + bEntry, {}, b.h()).status);
    return statuses;
  });
  bool answered = others.wait_for(10s) == std::future_status::ready;
  redmine.release();
  EXPECT_TRUE(answered) << "another user's writes waited on the hung Redmine";
  EXPECT_EQ(others.get(), (std::vector<int>{200, 200, 200}));
  for (auto& w : waiting) EXPECT_EQ(w.get(), 200);
}

// Calls in flight are bounded per Redmine server, across instances and users: the one past the bound fails
// at once as busy instead of waiting. A second push of a link whose push hangs gives up after a short wait.
TEST(TrackerPushes, CallsToOneServerAreBoundedAndALinkPushWaitsOnlySoLong) {
  StubRedmine redmine(kKey);
  // Three users with an instance of one server and three entries each: each within their own bound.
  struct Linked {
    User user;
    std::string entry;
    std::string instance;
  };
  std::vector<Linked> entries;
  for (int i = 0; i < 3; ++i) {
    auto a = registerAccount("Bounded", "bound");
    User u{a.id, a.token, a.personalWorkspaceId};
    auto instance = connect(client(), u, redmine);
    for (int j = 0; j < 3; ++j) entries.push_back({u, pushedEntry(client(), u, instance), instance});
  }
  redmine.hang();
  std::vector<std::future<HttpResult>> edits;
  for (const auto& e : entries)
    edits.push_back(std::async(std::launch::async, [&, e] { return edit(client(), e.user, e.entry, "hangs"); }));
  ASSERT_TRUE(eventually([&] { return redmine.held() == 8; })) << redmine.held();
  // The ninth is refused by the bound, not held.
  std::optional<HttpResult> refused;
  ASSERT_TRUE(eventually([&] {
    for (auto& f : edits)
      if (f.valid() && f.wait_for(0s) == std::future_status::ready) {
        refused = f.get();
        return true;
      }
    return false;
  }));
  EXPECT_EQ(redmine.held(), 8u);
  ASSERT_EQ(refused->status, 200) << refused->body;
  auto result = obj(*refused).at("pushResults").at(0).as_object();
  EXPECT_FALSE(result.at("ok").as_bool());
  EXPECT_EQ(result.at("error"), "Too many calls to this Redmine are under way; try again in a moment");

  // Another push of a hung link: answered while the first still hangs, as busy, and the link says so.
  std::optional<Linked> hung;
  for (std::size_t i = 0; i < edits.size(); ++i)
    if (edits[i].valid()) hung = entries[i];
  auto again = std::async(std::launch::async, [&] { return edit(client(), hung->user, hung->entry, "edited again"); });
  bool answered = again.wait_for(8s) == std::future_status::ready;
  EXPECT_TRUE(answered) << "a second push of one link waited on the first";
  EXPECT_EQ(redmine.held(), 8u);
  redmine.release();
  auto second = again.get();
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(obj(second).at("pushResults").at(0).at("error"),
            "This link's time is being sent already; retry in a moment to send the latest change");
  for (auto& f : edits)
    if (f.valid()) EXPECT_EQ(f.get().status, 200);
  // The first push ended after the second gave up: the latest change is not in Redmine, and the link says so.
  EXPECT_EQ(linkOf(client(), hung->user, hung->entry, hung->instance).at("pushError"),
            "A later change was not sent while an earlier send was under way; retry to send it");
}

// One user's burst of connection tests against a Redmine that never answers, spelt several ways, holds only
// a few outbound threads: another user's project list and linked stop answer while those calls still hang,
// and the calls past the user's bound are refused at once with a 429 that says why.
TEST(TrackerPushes, OneUsersHungCallsDoNotStallAnotherUsersCalls) {
  StubRedmine hung(kKey);
  StubRedmine working(kKey);
  // The default outbound pool and bound per user.
  TestServer s({{"ORVELLA_REGISTRATIONS_PER_ADDRESS", "1000"}}, freshDatabaseUrl());
  HttpClient http(s.port());
  auto a = signUp(http, "Prober");
  auto b = signUp(http, "Bystander");
  auto bInstance = connect(http, b, working);
  auto started = http.send("POST", "/api/time-entries/start", json::object{}, b.h());
  ASSERT_EQ(started.status, 201) << started.body;
  ASSERT_EQ(http.send("PUT", linkPath(str(obj(started), "id"), bInstance), issue7(), b.h()).status, 200);

  hung.hang(true);
  auto port = hung.url().substr(hung.url().rfind(':') + 1);
  const std::vector<std::string> spellings{"http://127.0.0.1:" + port, "HTTP://127.0.0.1:" + port + "/",
                                           "http://2130706433:" + port + "/redmine/..", "http://0x7f.1:" + port};
  std::vector<std::future<HttpResult>> probes;
  for (int i = 0; i < 32; ++i)
    probes.push_back(std::async(std::launch::async, [&, i] {
      return http.send("POST", "/api/integrations/redmine/test",
                       json::object{{"settings", {{"url", spellings[i % spellings.size()]}, {"apiKey", kKey}}}},
                       bearer(a.token));
    }));
  auto answered = [&] {
    std::size_t n = 0;
    for (auto& p : probes) n += p.wait_for(0s) == std::future_status::ready;
    return n;
  };
  // Four hang; the rest are refused at once.
  ASSERT_TRUE(eventually([&] { return answered() == 28; })) << answered();
  EXPECT_EQ(hung.held(), 4u);

  auto list = http.get("/api/integrations/" + bInstance + "/projects", bearer(b.token));
  auto stop = http.send("POST", "/api/time-entries/stop", json::object{}, b.h());
  // Answered while the probes still hang: they did not wait behind them.
  EXPECT_EQ(answered(), 28u) << "another user's calls waited until the hung ones ended";
  EXPECT_EQ(list.status, 200) << list.body;
  ASSERT_EQ(stop.status, 200) << stop.body;
  EXPECT_TRUE(obj(stop).at("pushResults").at(0).at("ok").as_bool()) << stop.body;

  hung.release();
  int refused = 0;
  for (auto& p : probes) {
    auto r = p.get();
    if (r.status == 429) {
      ++refused;
      EXPECT_EQ(r.message(), "You have too many calls to issue trackers under way; wait for them to finish and try again");
    } else {
      EXPECT_EQ(r.status, 200) << r.body;
      EXPECT_FALSE(obj(r).at("ok").as_bool()) << r.body;
    }
  }
  EXPECT_EQ(refused, 28);
}

// After the address changes, the id booked on the old server means nothing (or someone else's time) on
// the new one: the next push books anew there.
TEST(TrackerPushes, AnInstanceMovedToAnotherServerBooksAnewThere) {
  StubRedmine before(kKey);
  StubRedmine after(kKey);
  auto a = registerAccount("Mover", "move");
  User u{a.id, a.token, a.personalWorkspaceId};
  auto instance = connect(client(), u, before);
  auto entry = pushedEntry(client(), u, instance);
  auto moved = client().send("PUT", "/api/integrations/" + instance,
                             json::object{{"settings", {{"url", after.url() + "/"}, {"apiKey", kKey}}}}, bearer(u.token));
  ASSERT_TRUE(obj(moved).at("ok").as_bool()) << moved.body;
  ASSERT_EQ(edit(client(), u, entry, "moved").status, 200);
  EXPECT_EQ(after.requests(),
            (std::vector<std::string>{"GET /users/current.json", "POST /time_entries.json"}));
  // Only the address counts: saving it again as it is keeps the booking.
  ASSERT_TRUE(obj(client().send("PUT", "/api/integrations/" + instance,
                                json::object{{"settings", {{"url", after.url()}, {"apiKey", kKey}}}}, bearer(u.token)))
                  .at("ok")
                  .as_bool());
  ASSERT_EQ(edit(client(), u, entry, "again").status, 200);
  EXPECT_EQ(after.requests().back(), "PUT /time_entries/1.json");
}

// A Redmine that is down: the edit keeps when the time was last sent beside why this one failed, and an
// unlink removes the link here and says the booking stays.
TEST(TrackerPushes, ARedmineThatIsDownKeepsTheLastSuccessAndTheBookingStaysOnUnlink) {
  StubRedmine redmine(kKey);
  auto a = registerAccount("Down", "down");
  User u{a.id, a.token, a.personalWorkspaceId};
  auto instance = connect(client(), u, redmine);
  auto entry = pushedEntry(client(), u, instance);
  auto pushedAt = linkOf(client(), u, entry, instance).at("pushedAt");
  ASSERT_FALSE(pushedAt.is_null());
  pointAt(instance, downUrl());

  auto r = edit(client(), u, entry, "while down");
  ASSERT_EQ(r.status, 200) << r.body;
  auto link = linkOf(client(), u, entry, instance);
  EXPECT_EQ(link.at("pushedAt"), pushedAt);
  EXPECT_EQ(link.at("pushError").as_string(), "Redmine is not reachable at " + downUrl());

  auto unlinked = client().request("DELETE", linkPath(entry, instance), {}, u.h());
  ASSERT_EQ(unlinked.status, 200) << unlinked.body;
  EXPECT_FALSE(obj(unlinked).at("ok").as_bool());
  EXPECT_EQ(obj(unlinked).at("error").as_string(),
            "Unlinked here, but the time booked in the tracker stays: Redmine is not reachable at " + downUrl());
  auto listed = obj(client().get("/api/time-entries?limit=1000&from=2000-01-01T00:00:00Z", u.h()));
  for (const auto& e : listed.at("entries").as_array())
    if (e.at("id").as_string() == entry) EXPECT_TRUE(e.at("links").as_array().empty());
}

// A link naming an instance the user does not hold (an imported file can name any id) is not pushed, says
// truly why, and can be unlinked; the tracker is left alone, and the answer says its booking stays.
TEST(TrackerPushes, LinksOfOthersOrRemovedInstancesSayWhyAndCanBeUnlinked) {
  StubRedmine redmine(kKey);
  auto a = registerAccount("Holder", "holder");
  auto someone = registerAccount("Someone", "someone");
  User u{a.id, a.token, a.personalWorkspaceId};
  User other{someone.id, someone.token, someone.personalWorkspaceId};
  auto theirs = connect(client(), other, redmine);
  auto removed = connect(client(), u, redmine);
  ASSERT_EQ(client().request("DELETE", "/api/integrations/" + removed, {}, bearer(u.token)).status, 200);
  auto entry = finishedEntry(client(), u);
  org::withDb([&](store::Connection& c) {
    for (const auto& instance : {theirs, removed})
      c.execute("INSERT INTO time_entry_links (id, entry_id, instance_id, integration_id, link_type, external_issue_id, "
                "external_issue_key, external_issue_url, external_entry_id, created_at) "
                "VALUES (?, ?, ?, 'redmine', 'issue', '7', '#7', '', '1', 0)",
                {crypto::newId(), entry, instance});
  });
  ASSERT_EQ(edit(client(), u, entry, "edited").status, 200);
  EXPECT_EQ(linkOf(client(), u, entry, theirs).at("pushError"),
            "Not sent: this link's integration belongs to another account; time goes only through the entry "
            "owner's or your own integrations");
  EXPECT_EQ(linkOf(client(), u, entry, removed).at("pushError"), "The integration instance no longer exists");

  auto calls = redmine.requests().size();
  for (const auto& instance : {theirs, removed}) {
    auto r = client().request("DELETE", linkPath(entry, instance), {}, u.h());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(obj(r).at("ok").as_bool());
    EXPECT_EQ(obj(r).at("notice"),
              "Unlinked here. Any time this link booked in the tracker stays there: its integration is not one that "
              "you or the entry's owner connected");
  }
  EXPECT_EQ(redmine.requests().size(), calls);
  auto listed = obj(client().get("/api/time-entries?limit=1000&from=2000-01-01T00:00:00Z", u.h()));
  for (const auto& e : listed.at("entries").as_array())
    if (e.at("id").as_string() == entry) EXPECT_TRUE(e.at("links").as_array().empty());
}

// An import sends at most 200 links, and after an instance's first failure none of its others: the links
// left out say why, which offers their retry.
TEST(TrackerPushes, AnImportsUnsentLinksSayWhy) {
  StubRedmine redmine(kKey);
  auto a = registerAccount("Importer", "importer");
  User u{a.id, a.token, a.personalWorkspaceId};
  auto up = connect(client(), u, redmine);
  auto down = connect(client(), u, redmine);
  pointAt(down, downUrl());
  json::array rows;
  auto row = [&](int i, const std::string& instance) {
    // Apart by a minute each, from 08:00 UTC on 5 March 2024.
    auto start = std::int64_t{1709625600000} + i * std::int64_t{60000};
    json::object link = issue7();
    link["integrationId"] = "redmine";
    link["instanceId"] = instance;
    rows.push_back(json::object{{"description", "row " + std::to_string(i)}, {"billable", true},
                                {"startTime", formatIsoUtc(start)}, {"endTime", formatIsoUtc(start + 30000)},
                                {"projectName", nullptr}, {"tagNames", json::array{}},
                                {"links", json::array{link}}});
  };
  row(0, down);
  row(1, down);
  for (int i = 2; i < 202; ++i) row(i, up);
  auto r = client().send("POST", "/api/time-entries/import",
                         json::object{{"entries", rows}, {"projectMappings", json::object{}},
                                      {"tagMappings", json::object{}}},
                         u.h());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(obj(r).at("linksCreated").as_int64(), 202);
  EXPECT_EQ(obj(r).at("linksPushed").as_int64(), 199);

  std::map<std::string, json::object> byDescription;
  auto listed = obj(client().get("/api/time-entries?limit=1000&from=2000-01-01T00:00:00Z", u.h()));
  for (const auto& e : listed.at("entries").as_array())
    if (e.at("description").is_string())
      byDescription[std::string(e.at("description").as_string())] = e.at("links").at(0).as_object();
  auto error = "Redmine is not reachable at " + downUrl();
  EXPECT_EQ(byDescription["row 0"].at("pushError").as_string(), error);
  EXPECT_EQ(byDescription["row 1"].at("pushError").as_string(), error);
  EXPECT_TRUE(byDescription["row 200"].at("pushError").is_null());
  EXPECT_FALSE(byDescription["row 200"].at("pushedAt").is_null());
  EXPECT_EQ(byDescription["row 201"].at("pushError"),
            "Not sent: an import sends at most 200 links; retry to send this one");
  EXPECT_TRUE(byDescription["row 201"].at("pushedAt").is_null());
}
