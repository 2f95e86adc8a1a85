// Time pushed to a real Redmine (scripts/redmine-test.sh, started by scripts/test.sh for the push_redmine
// test), read back through Redmine's own REST API: one Redmine time entry per link, whatever happens to the
// entry, and a refused or unreachable Redmine that never costs the entry.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "api_fixture.hpp"
#include "redmine_seed.hpp"
#include "model/time_zone.hpp"
#include "organisation_fixture.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/iso_time.hpp"

using namespace orvella;
using namespace orvella::test;
namespace json = boost::json;

namespace {

// Auckland is a day ahead of UTC on the evening of 5 March 2024: the booked day must be the local one.
constexpr const char* kZone = "Pacific/Auckland";

// Null when no test Redmine is running. The helpers below dereference it without asking, so they
// may be called only once SetUp has found it set.
const RedmineSeed* seed() { return redmineSeed(); }

// Redmine's own view, with the administrator's key.
json::value redmine(const std::string& method, const std::string& path, int expected = 200) {
  HttpClient rm(seed()->port);
  auto r = rm.request(method, path, {}, {{"X-Redmine-API-Key", seed()->adminKey}});
  // Callers name the status they count on, such as 404 for a booking that must be gone or 204 for
  // a deletion. An answer other than 200, or one without a body, comes back as a JSON null.
  EXPECT_EQ(r.status, expected) << method << " " << path << ": " << r.body;
  return r.status == 200 && !r.body.empty() ? r.json() : json::value(nullptr);
}

// The Redmine time entries on an issue whose comment is `comments`.
std::vector<json::object> bookings(std::int64_t issueId, const std::string& comments) {
  std::vector<json::object> out;
  // Looks at no more than 100 time entries of the issue. The tests put a new id into each
  // description, so a match is the test's own booking even if others have booked on the same
  // issue.
  auto list = redmine("GET", "/time_entries.json?limit=100&issue_id=" + std::to_string(issueId));
  for (const auto& e : list.at("time_entries").as_array())
    if (e.at("comments").as_string() == comments) out.push_back(e.as_object());
  return out;
}

// Gives a missing field a text of its own, so that a failed comparison tells it apart from a field
// that is present but empty.
std::string customField(const json::object& booking, std::int64_t fieldId) {
  for (const auto& f : booking.at("custom_fields").as_array())
    if (f.at("id").as_int64() == fieldId) return std::string(f.at("value").as_string());
  return "(absent)";
}

// Seconds as hours rounded to four decimals. Dividing by 0.36 gives ten-thousandths of an hour:
// 5400 s become 15000 and then 1.5, while 5401 s become 15002.8, rounded to 15003, and then
// 1.5003.
double hoursOf(std::int64_t seconds) { return std::round(seconds / 0.36) / 10000.0; }

// A port on which nothing listens any more.
unsigned short closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port stays 0, which asks the system to pick a free one when the socket is
  // bound.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The chosen port is known only after binding and has to be read back. The socket is closed
  // without ever having listened, so connections to that port are refused.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The address holds the port in network byte order, so it is turned round before it goes into a
  // URL.
  return ntohs(a.sin_port);
}

// Gives each test its own account with Redmine connected and the activity and custom fields
// mapped. The tests act through the application's API and then check with the administrator's key
// what Redmine holds.
class PushRedmine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, which would otherwise dereference the
    // missing seed. The notice also goes to stderr, so that a run without Redmine is not mistaken
    // for a full one.
    if (!seed()) {
      std::fprintf(stderr, "\n*** No test Redmine (scripts/test.sh starts one for push_redmine). SKIPPED. ***\n\n");
      GTEST_SKIP() << "no test Redmine running";
    }
    user = registerAccount("Pusher", "push");
    ws = user.personalWorkspaceId;
    // Connects with the user's key, not the administrator's, so the bookings are made with an
    // ordinary user's key.
    auto r = client().send("POST", "/api/integrations",
                           json::object{{"integrationId", "redmine"}, {"name", "Test Redmine"}, {"enabled", true},
                                        {"settings", {{"url", seed()->url}, {"apiKey", seed()->userKey}}}},
                           h());
    ASSERT_EQ(r.status, 200) << r.body;
    // The status alone is not enough: the body has its own "ok" flag, which must be true as well.
    ASSERT_TRUE(obj(r).at("ok").as_bool()) << r.body;
    // Must be set before the patches below, because their paths contain it.
    instance = str(obj(r), "instanceId");
    overtime = crypto::newId();
    org::withDb([&](store::Connection& c) {
      c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, 'Overtime', 'overtime', '#3b82f6', 0)",
                {overtime, ws});
    });
    // The activity for links that do not name one themselves. One test later overrides it on the
    // link, another changes this default to get a push refused.
    patch("activity-mappings", {{"activityMappings", {{"default", seed()->idText("activities", "development")}}}});
    // An entry with the Overtime tag sets the invoice field to "Overtime", and the billable flag
    // is written as "1" or "0". The first test reads both fields back from Redmine.
    patch("custom-field-mappings",
          {{"customFieldMappings",
            {{"tags", json::array{json::object{{"tagId", overtime},
                                               {"fieldId", seed()->id("customFields", "invoiceKind")},
                                               {"value", "Overtime"}}}},
             {"billable", {{"fieldId", seed()->id("customFields", "billable")}, {"trueValue", "1"}, {"falseValue", "0"}}}}}});
  }

  // Every request of the fixture carries the Auckland zone, from which the server takes the day to
  // book.
  std::map<std::string, std::string> h() const { return org::in(user, ws, {{"X-Timezone", kZone}}); }
  // Returns nothing so that ASSERT can be used. A failure ends this function but not its caller,
  // so SetUp would carry on with the next step.
  void patch(const std::string& what, json::object body) {
    auto r = client().send("PATCH", "/api/integrations/" + instance + "/" + what, body, h());
    ASSERT_EQ(r.status, 200) << what << ": " << r.body;
  }
  // A link is addressed by entry and instance together, so a second PUT to this path changes the
  // existing link instead of adding another.
  std::string linkPath(const std::string& entryId) const { return "/api/time-entries/" + entryId + "/links/" + instance; }
  // Takes the seed's name for an issue and fills in the fields that describe it; the extra object
  // is for optional ones such as activityId. The result is returned unchecked because a failed
  // push also answers 200, with the reason in the body.
  HttpResult link(const std::string& entryId, const char* issue, json::object extra = {}) {
    auto id = seed()->idText("issues", issue);
    extra["externalIssueId"] = id;
    extra["externalIssueKey"] = "#" + id;
    extra["externalIssueTitle"] = issue;
    extra["externalIssueUrl"] = seed()->url + "/issues/" + id;
    return client().send("PUT", linkPath(entryId), extra, h());
  }
  // A finished entry of 90 minutes, the evening of 5 March 2024 in UTC (6 March in Auckland).
  std::string finishedEntry(const std::string& description) {
    auto r = client().send("POST", "/api/time-entries",
                           json::object{{"description", description}, {"startTime", "2024-03-05T20:00:00Z"},
                                        {"endTime", "2024-03-05T21:30:00Z"}, {"tagIds", json::array{json::value(overtime)}}},
                           h());
    EXPECT_EQ(r.status, 201) << r.body;
    return str(obj(r), "id");
  }
  json::object linkOf(const std::string& entryId) {
    // The early start of the range makes sure that the entries of March 2024 are listed, whatever
    // the date of the test run.
    auto r = client().get("/api/time-entries?limit=100&from=2000-01-01T00:00:00Z", h());
    // Held in a variable so that the JSON outlives the loop that walks through its array.
    auto page = obj(r);
  for (const auto& e : page.at("entries").as_array())
      if (e.at("id").as_string() == entryId) return e.at("links").as_array().at(0).as_object();
    ADD_FAILURE() << "entry " << entryId << " not listed";
    // ADD_FAILURE does not leave the function, so something must be returned; the caller's lookups
    // in the empty object then fail too.
    return {};
  }

  Account user;
  std::string ws;
  // The id the server gave the Redmine connection; it is part of the link and mapping paths.
  std::string instance;
  // The id of the tag that the custom field mapping refers to; entries that carry it are booked
  // with the invoice field set.
  std::string overtime;
};

}  // namespace

TEST_F(PushRedmine, StopBooksOneEntryAndEditsMoveThatSameOne) {
  auto description = "Timer push " + crypto::newId();
  // Starts the timer 90 minutes in the past, so that stopping it at once still leaves about an
  // hour and a half to book.
  auto startMs = nowMs() - 90 * 60 * 1000;
  auto start = client().send("POST", "/api/time-entries/start",
                             json::object{{"description", description}, {"startTime", formatIsoUtc(startMs)},
                                          {"tagIds", json::array{json::value(overtime)}}},
                             h());
  ASSERT_EQ(start.status, 201) << start.body;
  auto entry = str(obj(start), "id");
  auto linked = link(entry, "loginBug");
  ASSERT_EQ(linked.status, 200) << linked.body;
  EXPECT_FALSE(obj(linked).contains("pushResult"));  // still running: nothing sent yet
  EXPECT_TRUE(bookings(seed()->id("issues", "loginBug"), description).empty());

  auto stop = client().send("POST", "/api/time-entries/stop", json::object{}, h());
  ASSERT_EQ(stop.status, 200) << stop.body;
  // Stopping is what sends the time. The answer has one result for each link, and this entry has
  // one link.
  auto results = obj(stop).at("pushResults").as_array();
  ASSERT_EQ(results.size(), 1u) << stop.body;
  EXPECT_TRUE(results[0].at("ok").as_bool()) << stop.body;
  EXPECT_EQ(results[0].at("integrationId").as_string(), "redmine");
  EXPECT_FALSE(obj(stop).at("links").at(0).at("pushedAt").is_null());

  auto booked = bookings(seed()->id("issues", "loginBug"), description);
  ASSERT_EQ(booked.size(), 1u);
  // The length depends on when the stop arrived, so the expected hours are worked out from the
  // duration in the answer. The tolerance is well below the rounding step of 0.0001 hours.
  auto seconds = obj(stop).at("duration").as_int64();
  EXPECT_NEAR(booked[0].at("hours").to_number<double>(), hoursOf(seconds), 1e-6);
  // The expected day is that of the start in Auckland, worked out at run time because the timer
  // started relative to now.
  EXPECT_EQ(booked[0].at("spent_on").as_string(), domain::TimeZone::named(kZone).dateOf(startMs).text());
  EXPECT_EQ(booked[0].at("activity").at("id").as_int64(), seed()->id("activities", "development"));
  EXPECT_EQ(customField(booked[0], seed()->id("customFields", "invoiceKind")), "Overtime");
  EXPECT_EQ(customField(booked[0], seed()->id("customFields", "billable")), "1");
  // Remembered so that the later steps can check that this very booking was changed, not replaced
  // by a new one.
  auto bookingId = std::to_string(booked[0].at("id").as_int64());

  // An edit rewrites that booking.
  auto edited = description + " (edited)";
  // One edit changes both the comment and the billable flag, so a single push has to carry both.
  auto update = client().send("PUT", "/api/time-entries/" + entry, json::object{{"description", edited}, {"billable", false}}, h());
  ASSERT_EQ(update.status, 200) << update.body;
  EXPECT_TRUE(obj(update).at("pushResults").at(0).at("ok").as_bool()) << update.body;
  auto after = redmine("GET", "/time_entries/" + bookingId + ".json").at("time_entry").as_object();
  EXPECT_EQ(after.at("comments").as_string(), edited);
  EXPECT_EQ(customField(after, seed()->id("customFields", "billable")), "0");
  // Nothing is left under the old text and exactly one booking has the new one, which rules out a
  // second booking beside the first.
  EXPECT_TRUE(bookings(seed()->id("issues", "loginBug"), description).empty());
  EXPECT_EQ(bookings(seed()->id("issues", "loginBug"), edited).size(), 1u);

  // Linked to another issue with another activity: the time moves there.
  auto moved = link(entry, "apiIssue", {{"activityId", seed()->id("activities", "design")}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_TRUE(obj(moved).at("pushResult").at("ok").as_bool()) << moved.body;
  // Fetched by the same id as before: moving to another issue keeps the booking and changes its
  // issue and activity.
  after = redmine("GET", "/time_entries/" + bookingId + ".json").at("time_entry").as_object();
  EXPECT_EQ(after.at("issue").at("id").as_int64(), seed()->id("issues", "apiIssue"));
  EXPECT_EQ(after.at("activity").at("id").as_int64(), seed()->id("activities", "design"));
  EXPECT_TRUE(bookings(seed()->id("issues", "loginBug"), edited).empty());

  // Unlinked: the time no longer belongs to the issue.
  auto unlinked = client().request("DELETE", linkPath(entry), {}, h());
  ASSERT_EQ(unlinked.status, 200) << unlinked.body;
  EXPECT_TRUE(obj(unlinked).at("ok").as_bool()) << unlinked.body;
  // Fetched by id with a 404 expected, so the booking is really deleted and not merely moved off
  // the issue.
  redmine("GET", "/time_entries/" + bookingId + ".json", 404);
}

TEST_F(PushRedmine, ARefusedPushKeepsTheEntryAndARetryAfterTheFixBooksIt) {
  // Makes the default an activity that Redmine refuses, so the push fails because of its content
  // while the connection itself works.
  patch("activity-mappings", {{"activityMappings", {{"default", seed()->idText("activities", "retired")}}}});
  auto description = "Refused push " + crypto::newId();
  auto entry = finishedEntry(description);
  auto linked = link(entry, "offline");
  // The link is saved and answered with 200 although the push failed; the failure is reported
  // inside pushResult.
  ASSERT_EQ(linked.status, 200) << linked.body;
  auto result = obj(linked).at("pushResult").as_object();
  EXPECT_FALSE(result.at("ok").as_bool());
  // The words come from Redmine's own validation, so the user gets to see the actual reason.
  EXPECT_NE(std::string(result.at("error").as_string()).find("Activity is not included in the list"), std::string::npos)
      << result.at("error");
  auto stored = linkOf(entry);
  // The error is stored with the link, so it can still be seen in later listings and not just in
  // the first answer.
  EXPECT_EQ(stored.at("pushError"), result.at("error"));
  EXPECT_TRUE(stored.at("pushedAt").is_null());
  EXPECT_TRUE(bookings(seed()->id("issues", "offline"), description).empty());

  patch("activity-mappings", {{"activityMappings", {{"default", seed()->idText("activities", "development")}}}});
  // The retry uses the corrected mapping without the entry or its link having been touched in
  // between.
  auto retry = client().send("POST", linkPath(entry) + "/retry", json::object{}, h());
  ASSERT_EQ(retry.status, 200) << retry.body;
  EXPECT_TRUE(obj(retry).at("ok").as_bool()) << retry.body;
  // Success clears the old error and sets the time of the push, so a link does not show both.
  EXPECT_TRUE(obj(retry).at("link").at("pushError").is_null());
  EXPECT_FALSE(obj(retry).at("link").at("pushedAt").is_null());
  auto booked = bookings(seed()->id("issues", "offline"), description);
  ASSERT_EQ(booked.size(), 1u);
  // 20:00 UTC on the 5th is 09:00 on the 6th in Auckland, which is 13 hours ahead in March.
  EXPECT_EQ(booked[0].at("spent_on").as_string(), "2024-03-06");
  EXPECT_NEAR(booked[0].at("hours").to_number<double>(), 1.5, 1e-9);

  // Removed in Redmine meanwhile: the next push books it again, once.
  redmine("DELETE", "/time_entries/" + std::to_string(booked[0].at("id").as_int64()) + ".json", 204);
  // Saving the entry pushes it again. The booking it knew of is gone, so the push has to create a
  // new one instead of failing on the old id.
  auto update = client().send("PUT", "/api/time-entries/" + entry, json::object{{"billable", true}}, h());
  ASSERT_EQ(update.status, 200) << update.body;
  EXPECT_TRUE(obj(update).at("pushResults").at(0).at("ok").as_bool()) << update.body;
  booked = bookings(seed()->id("issues", "offline"), description);
  ASSERT_EQ(booked.size(), 1u);

  // Deleting the entry takes its booking along.
  ASSERT_EQ(client().request("DELETE", "/api/time-entries/" + entry, {}, h()).status, 200);
  EXPECT_TRUE(bookings(seed()->id("issues", "offline"), description).empty());
}

TEST_F(PushRedmine, PushesOfOneLinkAtOnceBookItOnce) {
  auto description = "Concurrent push " + crypto::newId();
  auto entry = finishedEntry(description);
  // Linked as an import leaves it: waiting for its first push.
  org::withDb([&](store::Connection& c) {
    // Written straight to the database because linking a finished entry through the API would push
    // it at once, leaving no first push for the threads to compete for.
    c.execute("INSERT INTO time_entry_links (id, entry_id, instance_id, integration_id, link_type, external_issue_id, "
              "external_issue_key, external_issue_url, created_at) VALUES (?, ?, ?, 'redmine', 'issue', ?, '#', '', 0)",
              {crypto::newId(), entry, instance, seed()->idText("issues", "loginBug")});
  });
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes just its own element, so no lock is
  // needed. The statuses are checked after all threads have been joined.
  std::vector<int> statuses(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      statuses[i] = client().send("PUT", "/api/time-entries/" + entry, json::object{{"billable", true}}, h()).status;
    });
  for (auto& t : threads) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
  // All four requests succeed, yet just one may create the booking; the others must notice that it
  // exists.
  EXPECT_EQ(bookings(seed()->id("issues", "loginBug"), description).size(), 1u);
}

TEST_F(PushRedmine, ARedmineThatIsDownIsAClearErrorAndTheEntryStays) {
  auto port = closedPort();
  org::withDb([&](store::Connection& c) {
    // Replaces the settings after SetUp has connected, so an instance that used to work now points
    // to a port where nothing answers.
    c.execute("UPDATE integration_instances SET settings = ? WHERE id = ?",
              {"{\"url\":\"http://127.0.0.1:" + std::to_string(port) + "\"}", instance});
  });
  auto entry = finishedEntry("Unreachable " + crypto::newId());
  auto linked = link(entry, "loginBug");
  ASSERT_EQ(linked.status, 200) << linked.body;
  auto result = obj(linked).at("pushResult").as_object();
  EXPECT_FALSE(result.at("ok").as_bool());
  auto error = std::string(result.at("error").as_string());
  // The message names the port, so the user can tell which address could not be reached.
  EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
  auto stored = linkOf(entry);
  EXPECT_EQ(stored.at("pushError").as_string(), error);
  // The link is kept with its issue although nothing was booked.
  EXPECT_EQ(stored.at("externalIssueKey").as_string(), "#" + seed()->idText("issues", "loginBug"));
}

TEST_F(PushRedmine, AnImportPushesTheLinksToTheImportersOwnInstancesOnly) {
  auto description = "Imported push " + crypto::newId();
  // Hides the fixture's link function within this test: it builds the link data for an import row
  // and sends nothing. The activity is given here, so the default mapping is not needed.
  auto link = [&](const std::string& instanceId) {
    auto id = seed()->idText("issues", "offline");
    return json::object{{"integrationId", "redmine"}, {"instanceId", instanceId}, {"externalIssueId", id},
                        {"externalIssueKey", "#" + id}, {"externalIssueTitle", "Offline"},
                        {"externalIssueUrl", seed()->url + "/issues/" + id}, {"externalProjectName", nullptr},
                        {"activityId", seed()->id("activities", "development")}};
  };
  // The two links differ only in their instance: one is the importer's own, the other an id that
  // does not belong to them.
  json::object row{{"description", description}, {"billable", true}, {"startTime", "2024-03-05T20:00:00Z"},
                   {"endTime", "2024-03-05T21:30:00Z"}, {"projectName", nullptr}, {"tagNames", json::array{}},
                   {"links", json::array{link(instance), link("someone-elses-instance")}}};
  auto r = client().send("POST", "/api/time-entries/import",
                         json::object{{"entries", json::array{row}}, {"projectMappings", json::object{}},
                                      {"tagMappings", json::object{}}},
                         h());
  ASSERT_EQ(r.status, 200) << r.body;
  // Both links are kept on the entry, but only the one to the importer's own instance is pushed. A
  // single booking in Redmine confirms the count.
  EXPECT_EQ(obj(r).at("linksCreated").as_int64(), 2);
  EXPECT_EQ(obj(r).at("linksPushed").as_int64(), 1);
  auto booked = bookings(seed()->id("issues", "offline"), description);
  ASSERT_EQ(booked.size(), 1u);
  EXPECT_EQ(booked[0].at("spent_on").as_string(), "2024-03-06");
  EXPECT_EQ(booked[0].at("activity").at("id").as_int64(), seed()->id("activities", "development"));
}
