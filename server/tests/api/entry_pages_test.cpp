// Entry pages are kept between requests: after any change to what a page shows, made by any route (or on
// another instance), the next page must be what the database holds, never the page kept from before.
#include <functional>

#include "api_fixture.hpp"
#include "organisation_fixture.hpp"

using namespace orvella::test;
namespace json = boost::json;

namespace {

// Reads a seeded workspace's entry page so that it is kept, makes one change, and reads it again.
// The new body must differ from the kept one and equal a page fetched under a key not used before.
// One list of changes serves two tests: sent to the same server, and, on Postgres, sent to a
// second server sharing the database. A further test checks that a page kept for one person is not
// handed to another. Reads meant to hit a kept page must use exactly this query.
constexpr const char* kPage = "/api/time-entries?limit=50";

// The same page read past anything kept: a bound no earlier request used is a key never seen before.
std::string freshPage(unsigned short port, const std::map<std::string, std::string>& headers) {
  // Static, so the count runs on across calls and tests; starting again for each call would reuse
  // a key.
  static int n = 0;
  // Seconds stay within 10 to 59 and milliseconds within 100 to 999, so the timestamp keeps its
  // width, and a bound comes round again only after 900 calls. The year 2099 lies beyond the
  // entries made here, so the bound filters none of them out.
  auto to = "2099-12-31T23:59:" + std::to_string(10 + (n++ % 50)) + "." + std::to_string(100 + n % 900) + "Z";
  auto r = HttpClient(port).get(std::string(kPage) + "&to=" + to, headers);
  EXPECT_EQ(r.status, 200) << r.body;
  return r.body;
}

// Returns the raw body, so pages are compared byte for byte, including the order of entries and
// fields.
std::string page(unsigned short port, const std::map<std::string, std::string>& headers) {
  auto r = HttpClient(port).get(kPage, headers);
  EXPECT_EQ(r.status, 200) << r.body;
  return r.body;
}

std::string created(const HttpResult& r) {
  EXPECT_TRUE(r.status == 200 || r.status == 201) << r.body;
  return str(obj(r), "id");
}

// The strings are ids of what was created. Inside this struct the member client hides the helper
// function client(), so its methods cannot call that helper by its bare name.
struct Workspace {
  Account owner;
  std::string id;
  std::string project, client, tag, entry;
  std::map<std::string, std::string> as() const { return org::in(owner, id); }
};

// The order matters: the project names the client, and the entries name the project and the tag.
// Every entry thus shows all three, and a change to any of them must reach the page.
Workspace seeded() {
  Workspace w{registerAccount("Page Owner"), {}, {}, {}, {}, {}};
  w.id = org::createWorkspace(w.owner);
  auto h = w.as();
  w.client = created(client().send("POST", "/api/clients", json::object{{"name", "Acme"}}, h));
  w.project = created(
      client().send("POST", "/api/projects", json::object{{"name", "Website"}, {"clientId", w.client}}, h));
  w.tag = created(client().send("POST", "/api/tags", json::object{{"name", "design"}}, h));
  // Three one-hour entries on 1, 2 and 3 March; for i = 2 the start is 2026-03-03T09:00:00Z.
  // w.entry is overwritten each time and ends as the id of "Entry 2", the one that later changes
  // edit or delete.
  for (int i = 0; i < 3; ++i)
    w.entry = created(client().send("POST", "/api/time-entries",
                                    json::object{{"description", "Entry " + std::to_string(i)},
                                                 {"projectId", w.project},
                                                 {"tagIds", json::array{w.tag}},
                                                 {"startTime", "2026-03-0" + std::to_string(i + 1) + "T09:00:00Z"},
                                                 {"endTime", "2026-03-0" + std::to_string(i + 1) + "T10:00:00Z"}},
                                    h));
  return w;
}

// The client is a parameter so that the same change can be sent to either instance. A new change
// must alter something the page shows, because the tests require the body to differ.
struct Change {
  const char* what;
  std::function<void(const Workspace&, const HttpClient&)> make;
};

int status(const HttpResult& r) { return r.status; }

// Built once, on the first call. The callers seed a new workspace for each change, so deletions do
// not affect the changes after them.
const std::vector<Change>& changes() {
  static const std::vector<Change> list = {
      {"an entry is created",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.send("POST", "/api/time-entries",
                                 json::object{{"startTime", "2026-03-05T09:00:00Z"}, {"endTime", "2026-03-05T09:30:00Z"}},
                                 w.as())),
                   201);
       }},
      {"an entry is edited",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.send("PUT", "/api/time-entries/" + w.entry, json::object{{"description", "Renamed"}}, w.as())), 200);
       }},
      {"an entry loses its tags",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.send("PUT", "/api/time-entries/" + w.entry, json::object{{"tagIds", json::array{}}}, w.as())), 200);
       }},
      {"an entry is deleted",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.request("DELETE", "/api/time-entries/" + w.entry, "", w.as())), 200);
       }},
      {"a timer starts and stops",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.send("POST", "/api/time-entries/start", json::object{{"description", "Live"}}, w.as())), 201);
       }},
      {"a tag is renamed",
       [](const Workspace& w, const HttpClient& c) {
         // No entry is written here. The page changes only through the tag's name, so dropping
         // kept pages on entry writes alone would miss it.
         EXPECT_EQ(status(c.send("PUT", "/api/tags/" + w.tag, json::object{{"name", "research"}}, w.as())), 200);
       }},
      {"a tag is deleted",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.request("DELETE", "/api/tags/" + w.tag, "", w.as())), 200);
       }},
      {"a project is recoloured",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.send("PUT", "/api/projects/" + w.project, json::object{{"color", "#ef4444"}}, w.as())), 200);
       }},
      {"a project is deleted",
       [](const Workspace& w, const HttpClient& c) {
         EXPECT_EQ(status(c.request("DELETE", "/api/projects/" + w.project, "", w.as())), 200);
       }},
      {"the project's client is deleted",
       [](const Workspace& w, const HttpClient& c) {
         // Two steps away from the entry: it names the project, and the project names the client.
         EXPECT_EQ(status(c.request("DELETE", "/api/clients/" + w.client, "", w.as())), 200);
       }},
      {"entries with links are imported",
       [](const Workspace& w, const HttpClient& c) {
         // No instance with the id "gone" is created, yet the import must answer 200.
         json::object link{{"integrationId", "redmine"},  {"instanceId", "gone"},
                           {"externalIssueId", "7"},      {"externalIssueKey", "#7"},
                           {"externalIssueUrl", "https://tracker.example/issues/7"}};
         json::object row{{"description", "Imported"},
                          {"startTime", "2026-03-06T09:00:00Z"},
                          {"endTime", "2026-03-06T10:00:00Z"},
                          {"links", json::array{link}}};
         auto r = c.send("POST", "/api/time-entries/import", json::object{{"entries", json::array{row}}}, w.as());
         EXPECT_EQ(r.status, 200) << r.body;
       }},
  };
  return list;
}

}  // namespace

TEST(EntryPages, AfterAnyChangeThePageIsWhatTheDatabaseHolds) {
  for (const auto& change : changes()) {
    SCOPED_TRACE(change.what);
    auto w = seeded();
    auto kept = page(client().port(), w.as());
    // Two reads with no change between them must match; otherwise the difference found below would
    // prove nothing.
    EXPECT_EQ(page(client().port(), w.as()), kept);
    change.make(w, client());
    auto now = page(client().port(), w.as());
    // Guards the next check: if the change left the page as it was, an outdated page would equal
    // the fresh one and pass.
    EXPECT_NE(now, kept);
    EXPECT_EQ(now, freshPage(client().port(), w.as()));
  }
}

TEST(EntryPages, AMemberNeverGetsThePageKeptForTheOwner) {
  auto w = seeded();
  auto member = registerAccount("Page Member");
  org::addMember(w.id, member.id, orvella::domain::Role::member);
  // The owner reads first, so a page for this very URL is already kept when the member asks for
  // it.
  auto ownerPage = obj(client().get(kPage, w.as()));
  EXPECT_EQ(ownerPage.at("total").as_int64(), 3);
  auto memberPage = obj(client().get(kPage, org::in(member, w.id)));
  // Without memberId the member gets only their own entries, and has none; the owner's three must
  // not show.
  EXPECT_EQ(memberPage.at("total").as_int64(), 0);
  // Asking for the owner's entries by name is still refused, kept page or not.
  EXPECT_EQ(client().get(std::string(kPage) + "&memberId=" + w.owner.id, org::in(member, w.id)).status, 403);
}

TEST(EntryPages, AChangeOnAnotherInstanceReachesThePagesKeptHere) {
  if (testEngine() != "postgres") GTEST_SKIP() << "one SQLite file serves one instance";
  // Shares the database, so the sessions and workspaces made through the first server are valid
  // here too.
  TestServer other({}, server().databaseUrl());
  HttpClient there(other.port());
  for (const auto& change : changes()) {
    SCOPED_TRACE(change.what);
    auto w = seeded();
    auto kept = page(client().port(), w.as());
    change.make(w, there);
    // Read from the first server straight after the second has answered, with no wait or retry:
    // the change must count here by then.
    auto now = page(client().port(), w.as());
    EXPECT_NE(now, kept);
    EXPECT_EQ(now, freshPage(client().port(), w.as()));
  }
}
