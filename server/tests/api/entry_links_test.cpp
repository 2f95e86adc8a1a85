// Links from entries to tracker items over HTTP, without a tracker: who may link, unlink and retry, what a
// link must hold, one link per instance, and that a tracker that cannot be reached never costs an entry.
// The pushes themselves, against a real Redmine, are in push_redmine_test.cpp.
#include "api_fixture.hpp"
#include "model/roles.hpp"
#include "organisation_fixture.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

using namespace orvella;
using namespace orvella::test;
namespace json = boost::json;

namespace {

// An instance written straight to storage: a Redmine on a port where nothing listens, and no API key, so
// every push fails without any tracker running.
std::string insertInstance(const std::string& userId, bool enabled = true) {
  auto id = crypto::newId();
  org::withDb([&](store::Connection& c) {
    c.execute(
        "INSERT INTO integration_instances (id, user_id, integration_id, name, enabled, settings, created_at, updated_at) "
        "VALUES (?, ?, 'redmine', 'Test Redmine', ?, ?, 0, 0)",
        {id, userId, store::boolean(enabled), std::string(R"({"url":"http://127.0.0.1:9"})")});
  });
  return id;
}

// An issue's link body; fields in `extra` win.
json::object issue(const std::string& number, json::object extra = {}) {
  json::object body{{"externalIssueId", number},
                    {"externalIssueKey", "#" + number},
                    {"externalIssueTitle", "Issue " + number},
                    {"externalIssueUrl", "https://redmine.example.test/issues/" + number}};
  for (const auto& [k, v] : extra) body[k] = v;
  return body;
}

std::string linkPath(const std::string& entryId, const std::string& instanceId) {
  return "/api/time-entries/" + entryId + "/links/" + instanceId;
}

json::object entryOf(const Account& a, const std::string& ws, const std::string& id) {
  auto r = client().get("/api/time-entries?limit=100&memberId=" + a.id, org::in(a, ws));
  EXPECT_EQ(r.status, 200) << r.body;
  auto page = obj(r);
  for (const auto& e : page.at("entries").as_array())
    if (e.at("id").as_string() == id) return e.as_object();
  ADD_FAILURE() << "entry " << id << " not listed";
  return {};
}

// A team: the owner, an admin, a member and a viewer, each with an instance of their own.
struct Team {
  Account owner = registerAccount("Owner", "links-owner");
  Account admin = registerAccount("Admin", "links-admin");
  Account member = registerAccount("Member", "links-member");
  Account other = registerAccount("Other", "links-other");
  Account viewer = registerAccount("Viewer", "links-viewer");
  std::string ws = org::createWorkspace(owner);
  std::map<std::string, std::string> instance;
  Team() {
    org::addMember(ws, admin.id, domain::Role::admin);
    org::addMember(ws, member.id, domain::Role::member);
    org::addMember(ws, other.id, domain::Role::member);
    org::addMember(ws, viewer.id, domain::Role::viewer);
    for (const auto* a : {&owner, &admin, &member, &other, &viewer}) instance[a->id] = insertInstance(a->id);
  }
  std::string finishedEntryOf(const Account& a) {
    auto start = nowMs() - 3 * 3600 * 1000;
    return org::insertEntry({ws, a.id, std::nullopt, start, start + 5400 * 1000});
  }
};

}  // namespace

TEST(EntryLinks, WhoMayLinkUnlinkAndRetry) {
  Team t;
  auto memberEntry = t.finishedEntryOf(t.member);
  // Time from before the viewer became one: theirs to read, no longer to change.
  auto viewerEntry = t.finishedEntryOf(t.viewer);
  struct Case {
    const char* what;
    const Account* caller;
    std::string entry;
    std::string instanceOwner;  // whose instance the path names
    int status;
    // Unlinking asks only that the caller may change the entry: an import can leave links on any instance.
    int unlinkStatus;
  };
  std::vector<Case> cases = {
      {"the entry's owner with an own instance", &t.member, memberEntry, t.member.id, 200, 200},
      {"an admin with an own instance", &t.admin, memberEntry, t.admin.id, 200, 200},
      {"the entry's owner with someone else's instance", &t.member, memberEntry, t.other.id, 404, 200},
      {"a member with another member's entry", &t.other, memberEntry, t.other.id, 404, 404},
      {"a viewer with an own entry", &t.viewer, viewerEntry, t.viewer.id, 403, 403},
      {"a viewer with a member's entry", &t.viewer, memberEntry, t.viewer.id, 404, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto path = linkPath(c.entry, t.instance[c.instanceOwner]);
    auto h = org::in(*c.caller, t.ws);
    auto linked = client().send("PUT", path, issue("7"), h);
    EXPECT_EQ(linked.status, c.status) << linked.body;
    auto retried = client().send("POST", path + "/retry", json::object{}, h);
    EXPECT_EQ(retried.status, c.status) << retried.body;
    auto unlinked = client().request("DELETE", path, {}, h);
    EXPECT_EQ(unlinked.status, c.unlinkStatus) << unlinked.body;
    if (c.status != 200) EXPECT_FALSE(linked.message().empty());
  }
  auto unknown = client().send("PUT", linkPath(memberEntry, "no-such-instance"), issue("7"), org::in(t.member, t.ws));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.message(), "Integration instance not found");
  auto noEntry = client().send("PUT", linkPath("no-such-entry", t.instance[t.member.id]), issue("7"), org::in(t.member, t.ws));
  EXPECT_EQ(noEntry.status, 404);
}

TEST(EntryLinks, ALinkMustNameAWebAddressAndAKnownType) {
  Team t;
  auto entry = t.finishedEntryOf(t.owner);
  auto path = linkPath(entry, t.instance[t.owner.id]);
  struct Case {
    const char* what;
    json::object body;
    std::string message;
  };
  std::vector<Case> cases = {
      {"no issue id", json::object{{"externalIssueKey", "#1"}}, "Field 'externalIssueId' is required"},
      {"a blank issue id", issue(" "), "Field 'externalIssueId' is required"},
      {"a script address", issue("1", {{"externalIssueUrl", "javascript:alert(1)"}}),
       "Field 'externalIssueUrl' must be an http or https address"},
      {"an unknown type", issue("1", {{"linkType", "epic"}}), "Field 'linkType' must be \"issue\" or \"project\""},
      {"activity 0", issue("1", {{"activityId", 0}}), "Field 'activityId' must be a positive number"},
      {"a key too long", issue("1", {{"externalIssueKey", std::string(256, 'k')}}),
       "Field 'externalIssueKey' must be at most 255 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("PUT", path, c.body, org::in(t.owner, t.ws));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), c.message);
  }
  EXPECT_TRUE(entryOf(t.owner, t.ws, entry).at("links").as_array().empty());
}

TEST(EntryLinks, OneLinkPerInstanceLinkingAgainReplacesIt) {
  Team t;
  auto start = client().send("POST", "/api/time-entries/start", json::object{{"description", "Running"}},
                             org::in(t.owner, t.ws));
  ASSERT_EQ(start.status, 201) << start.body;
  auto entry = str(obj(start), "id");
  auto path = linkPath(entry, t.instance[t.owner.id]);
  auto first = client().send("PUT", path, issue("7"), org::in(t.owner, t.ws));
  ASSERT_EQ(first.status, 200) << first.body;
  auto second = client().send("PUT", path, issue("8", {{"activityId", 9}, {"externalProjectName", "Website"}}),
                              org::in(t.owner, t.ws));
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(str(obj(first), "id"), str(obj(second), "id"));

  auto current = obj(client().get("/api/time-entries/current", org::in(t.owner, t.ws)));
  auto links = current.at("links").as_array();
  ASSERT_EQ(links.size(), 1u);
  const auto& l = links[0].as_object();
  EXPECT_EQ(l.at("externalIssueKey").as_string(), "#8");
  EXPECT_EQ(l.at("activityId").as_int64(), 9);
  EXPECT_EQ(l.at("integrationId").as_string(), "redmine");
  EXPECT_EQ(l.at("externalProjectName").as_string(), "Website");
  // A running entry's time is sent when it stops: nothing was tried yet.
  EXPECT_TRUE(l.at("pushedAt").is_null());
  EXPECT_TRUE(l.at("pushError").is_null());
  EXPECT_FALSE(l.contains("externalEntryId"));

  // A second instance of the caller's is a second link.
  auto another = insertInstance(t.owner.id);
  ASSERT_EQ(client().send("PUT", linkPath(entry, another), issue("9"), org::in(t.owner, t.ws)).status, 200);
  EXPECT_EQ(obj(client().get("/api/time-entries/current", org::in(t.owner, t.ws))).at("links").as_array().size(), 2u);

  // Unlinking twice is no error; the link is gone.
  for (int i = 0; i < 2; ++i) {
    auto r = client().request("DELETE", path, {}, org::in(t.owner, t.ws));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(obj(r).at("ok").as_bool());
  }
  EXPECT_EQ(obj(client().get("/api/time-entries/current", org::in(t.owner, t.ws))).at("links").as_array().size(), 1u);
}

TEST(EntryLinks, AnUnreachableTrackerFailsThePushNeverTheSave) {
  Team t;
  auto start = client().send("POST", "/api/time-entries/start", json::object{{"description", "Work"}},
                             org::in(t.member, t.ws));
  ASSERT_EQ(start.status, 201) << start.body;
  auto entry = str(obj(start), "id");
  auto disabled = insertInstance(t.member.id, false);
  ASSERT_EQ(client().send("PUT", linkPath(entry, t.instance[t.member.id]), issue("7"), org::in(t.member, t.ws)).status, 200);
  // A disabled instance takes no new links; one linked while it was enabled stays.
  ASSERT_EQ(client().send("PUT", linkPath(entry, disabled), issue("8"), org::in(t.member, t.ws)).status, 409);
  org::withDb([&](store::Connection& c) {
    c.execute("INSERT INTO time_entry_links (id, entry_id, instance_id, integration_id, link_type, external_issue_id, "
              "external_issue_key, external_issue_url, created_at) VALUES (?, ?, ?, 'redmine', 'issue', '8', '#8', '', 0)",
              {crypto::newId(), entry, disabled});
  });

  auto stop = client().send("POST", "/api/time-entries/stop", json::object{}, org::in(t.member, t.ws));
  ASSERT_EQ(stop.status, 200) << stop.body;
  auto stopped = obj(stop);
  EXPECT_FALSE(stopped.at("endTime").is_null());
  // One result: the disabled instance was not tried.
  auto results = stopped.at("pushResults").as_array();
  ASSERT_EQ(results.size(), 1u) << stop.body;
  EXPECT_EQ(results[0].at("integrationId").as_string(), "redmine");
  EXPECT_EQ(results[0].at("instanceId").as_string(), t.instance[t.member.id]);
  EXPECT_FALSE(results[0].at("ok").as_bool());
  EXPECT_FALSE(results[0].at("error").as_string().empty());

  auto saved = entryOf(t.member, t.ws, entry);
  EXPECT_FALSE(saved.at("endTime").is_null());
  std::map<std::string, json::object> byInstance;
  for (const auto& l : saved.at("links").as_array()) byInstance[str(l, "instanceId")] = l.as_object();
  EXPECT_EQ(byInstance[t.instance[t.member.id]].at("pushError"), results[0].at("error"));
  EXPECT_TRUE(byInstance[t.instance[t.member.id]].at("pushedAt").is_null());
  EXPECT_EQ(byInstance[disabled].at("pushError").as_string(), "The integration instance is disabled");

  // An update is saved, and pushed again; a retry answers the same failure with the link.
  auto update = client().send("PUT", "/api/time-entries/" + entry, json::object{{"description", "Changed"}},
                              org::in(t.member, t.ws));
  ASSERT_EQ(update.status, 200) << update.body;
  EXPECT_EQ(str(obj(update), "description"), "Changed");
  EXPECT_EQ(obj(update).at("pushResults").as_array().size(), 1u);
  auto retry = client().send("POST", linkPath(entry, t.instance[t.member.id]) + "/retry", json::object{},
                             org::in(t.member, t.ws));
  ASSERT_EQ(retry.status, 200) << retry.body;
  EXPECT_FALSE(obj(retry).at("ok").as_bool());
  EXPECT_FALSE(obj(retry).at("error").as_string().empty());
  EXPECT_EQ(obj(retry).at("link").at("pushError"), obj(retry).at("error"));

  // Deleting the entry is not held up by the tracker either.
  auto del = client().request("DELETE", "/api/time-entries/" + entry, {}, org::in(t.member, t.ws));
  EXPECT_EQ(del.status, 200) << del.body;
}

TEST(EntryLinks, AnImportedLinkToSomeoneElsesInstanceIsNeverPushed) {
  Team t;
  auto entry = t.finishedEntryOf(t.member);
  // As an import would store it: the file named the other member's instance.
  org::withDb([&](store::Connection& c) {
    c.execute("INSERT INTO time_entry_links (id, entry_id, instance_id, integration_id, link_type, external_issue_id, "
              "external_issue_key, external_issue_url, created_at) VALUES (?, ?, ?, 'redmine', 'issue', '8', '#8', '', 0)",
              {crypto::newId(), entry, t.instance[t.other.id]});
  });
  auto update = client().send("PUT", "/api/time-entries/" + entry, json::object{{"description", "Mine"}},
                              org::in(t.member, t.ws));
  ASSERT_EQ(update.status, 200) << update.body;
  EXPECT_TRUE(obj(update).at("pushResults").as_array().empty());
  auto l = entryOf(t.member, t.ws, entry).at("links").as_array().at(0);
  EXPECT_EQ(l.at("pushError").as_string(),
            "Not sent: this link's integration belongs to another account; time goes only through the entry "
            "owner's or your own integrations");
}
