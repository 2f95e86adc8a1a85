// Importing time entries over HTTP: mappings, all-or-nothing on a bad row, roles, links, large bodies, and
// imports written in many transactions that take back what they wrote when they cannot finish.
#include "api_fixture.hpp"
#include "organisation_fixture.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>

#include "db_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
namespace json = boost::json;

namespace {

// A snapshot of how much a workspace holds. Tests take one before an import and compare it
// afterwards, so an import that should leave nothing behind must give an equal value in all three
// fields.
struct Counts {
  std::int64_t entries = 0;
  std::size_t projects = 0;
  std::size_t tags = 0;
  bool operator==(const Counts&) const = default;
};

// The entry count comes from the reported total, not from the page, so a limit of 1 is enough.
// Projects and tags are counted from their full lists.
Counts countsIn(const Account& a, const std::string& ws) {
  Counts c;
  c.entries = obj(client().get("/api/time-entries?limit=1", in(a, ws))).at("total").as_int64();
  c.projects = arr(client().get("/api/projects", in(a, ws))).size();
  c.tags = arr(client().get("/api/tags", in(a, ws))).size();
  return c;
}

// The kind is used as the last part of the route, "projects" or "tags". A failed creation is
// recorded and the test goes on.
std::string createNamed(const Account& a, const std::string& ws, const std::string& kind, const std::string& name) {
  auto r = client().send("POST", "/api/" + kind, json::object{{"name", name}}, in(a, ws));
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "id");
}

// Start and end are written over whatever the extra fields hold, while the other four get a
// default only where the caller gave none. A row without an end therefore has to be changed after
// this call. An empty start is sent as an empty string, which the server reports as missing.
json::object entry(const std::string& start, const std::string& end, json::object more = {}) {
  more["startTime"] = start;
  more["endTime"] = end;
  if (!more.contains("billable")) more["billable"] = true;
  if (!more.contains("description")) more["description"] = "";
  if (!more.contains("tagNames")) more["tagNames"] = json::array{};
  if (!more.contains("projectName")) more["projectName"] = nullptr;
  return more;
}

// The three answers a mapping can give for a name found in the rows: make it, leave it out, or use
// the existing item with the given id. The names in the rows must each have one.
json::object create() { return {{"action", "create"}}; }
json::object skip() { return {{"action", "skip"}}; }
json::object match(const std::string& id) { return {{"action", "match"}, {"matchedId", id}}; }

// Zone and other extra headers go in through the last argument. The answer is returned unchecked,
// since many callers expect a refusal.
HttpResult import(const Account& a, const std::string& ws, json::array entries, json::object projects = {},
                  json::object tags = {}, std::map<std::string, std::string> headers = {}) {
  json::object body{{"entries", std::move(entries)}, {"projectMappings", std::move(projects)}, {"tagMappings", std::move(tags)}};
  return client().send("POST", "/api/time-entries/import", body, in(a, ws, std::move(headers)));
}

// Returned by value because the parsed answer is a temporary. The limit of 1000 is above what any
// caller here stores.
json::array entriesOf(const Account& a, const std::string& ws) {
  return obj(client().get("/api/time-entries?limit=1000", in(a, ws))).at("entries").as_array();
}

// The pointer refers into the given list, so the list must outlive it and stay unchanged. It is
// null when no entry has the description, and callers assert on that before using it.
const json::object* byDescription(const json::array& list, const std::string& d) {
  for (const auto& e : list)
    if (e.at("description").is_string() && e.at("description").as_string() == d) return &e.as_object();
  return nullptr;
}

// Names keep the order of the answer. A test that expects several tags on an entry sorts them
// before comparing.
std::vector<std::string> tagNamesOf(const json::object& e) {
  std::vector<std::string> out;
  for (const auto& t : e.at("timeEntryTags").as_array()) out.push_back(str(t.at("tag"), "name"));
  return out;
}

// The key must start with one extra character, as "#12" does: the issue id and the end of the
// address are the key without it, here "12". No linkType is sent, so tests can see what the server
// fills in.
json::object issueLink(const std::string& instance, const std::string& key) {
  return {{"integrationId", "redmine"},          {"instanceId", instance},
          {"externalIssueId", key.substr(1)},    {"externalIssueKey", key},
          {"externalIssueTitle", "Fix " + key},  {"externalIssueUrl", "https://tracker.example/issues/" + key.substr(1)},
          {"externalProjectName", "Website"},    {"activityId", 9}};
}

}  // namespace

TEST(Import, MappingsCreateMatchSkipAndReuseNamesOfAnotherCase) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto acme = createNamed(a, ws, "projects", "Acme");
  auto design = createNamed(a, ws, "tags", "Design");
  // Taken after Acme and Design exist, so the differences below are what the import itself added.
  auto before = countsIn(a, ws);

  // "ACME" and "design" ask for creation but differ from existing names only in case, so they are
  // reused. "Website" and "WEBSITE" fall together into one new project, and "Backend" and
  // "backend" into one new tag, which leaves one project and one tag to create.
  auto r = import(a, ws,
                  json::array{
                      entry("2024-03-04T08:00:00Z", "2024-03-04T09:30:00.000Z",
                            {{"description", "Header"}, {"projectName", "ACME"}, {"tagNames", json::array{"design", "Keep out"}}}),
                      // Without an offset the time is the importer's local time (Prague: UTC+1 in March).
                      entry("2024-03-05 10:00", "2024-03-05T11:15:30", {{"description", "Layout"}, {"projectName", "Website"},
                                                                        {"tagNames", json::array{"Backend", "backend"}}, {"billable", false}}),
                      entry("2024-03-06T09:00:00+02:00", "2024-03-06T10:00:00+02:00",
                            {{"description", "Review"}, {"projectName", "Dropped"}, {"tagNames", json::array{"Design"}}}),
                      entry("2024-03-07", "2024-03-07T01:00:00Z", {{"description", "Matched"}, {"projectName", "Client work"}}),
                  },
                  json::object{{"ACME", create()}, {"Website", create()}, {"WEBSITE", create()}, {"Dropped", skip()},
                               {"Client work", match(acme)}},
                  json::object{{"design", create()}, {"Keep out", skip()}, {"Backend", create()}, {"backend", create()},
                               {"Design", match(design)}},
                  {{"X-Timezone", "Europe/Prague"}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto result = obj(r);
  EXPECT_EQ(result.at("created").as_int64(), 4);
  // Names that were reused, matched or skipped are not reported as new, and a name given in two
  // spellings appears once, in its first spelling.
  EXPECT_EQ(result.at("newProjects"), (json::array{"Website"}));
  EXPECT_EQ(result.at("newTags"), (json::array{"Backend"}));
  EXPECT_EQ(result.at("linksCreated").as_int64(), 0);
  EXPECT_EQ(result.at("linksPushed").as_int64(), 0);

  auto after = countsIn(a, ws);
  EXPECT_EQ(after.entries, before.entries + 4);
  EXPECT_EQ(after.projects, before.projects + 1);
  EXPECT_EQ(after.tags, before.tags + 1);

  auto list = entriesOf(a, ws);
  auto header = byDescription(list, "Header");
  ASSERT_TRUE(header);
  EXPECT_EQ(str(*header, "projectId"), acme);
  // The skipped tag is left off while the entry itself is still imported.
  EXPECT_EQ(tagNamesOf(*header), std::vector<std::string>{"Design"});
  EXPECT_EQ(str(*header, "startTime"), "2024-03-04T08:00:00.000Z");
  // From 08:00 to 09:30 is 90 minutes, or 5400 seconds.
  EXPECT_EQ(header->at("duration").as_int64(), 5400);
  EXPECT_TRUE(header->at("billable").as_bool());
  EXPECT_EQ(str(*header, "userId"), a.id);

  auto layout = byDescription(list, "Layout");
  ASSERT_TRUE(layout);
  EXPECT_EQ(str(layout->at("project"), "name"), "Website");
  EXPECT_EQ(tagNamesOf(*layout), std::vector<std::string>{"Backend"});
  EXPECT_EQ(str(*layout, "startTime"), "2024-03-05T09:00:00.000Z");
  // 11:15:30 without an offset is read in the zone of the header, one hour ahead of UTC, and so
  // becomes 10:15:30 UTC.
  EXPECT_EQ(str(*layout, "endTime"), "2024-03-05T10:15:30.000Z");
  EXPECT_FALSE(layout->at("billable").as_bool());

  auto review = byDescription(list, "Review");
  ASSERT_TRUE(review);
  // Skipping a project does not drop the row; the entry is stored without a project.
  EXPECT_TRUE(review->at("projectId").is_null());
  // An offset in the text takes precedence over the zone header: 09:00 at +02:00 is 07:00 UTC,
  // where Prague time would have given 08:00.
  EXPECT_EQ(str(*review, "startTime"), "2024-03-06T07:00:00.000Z");

  auto matched = byDescription(list, "Matched");
  ASSERT_TRUE(matched);
  // A match goes by the id alone, so the name "Client work" need not resemble "Acme".
  EXPECT_EQ(str(*matched, "projectId"), acme);
  EXPECT_EQ(str(*matched, "startTime"), "2024-03-06T23:00:00.000Z");  // local midnight
}

TEST(Import, NewProjectsAndTagsTakeThePaletteColoursTheWorkspaceUsesLeast) {
  auto a = registerAccount();
  auto ws = createWorkspace(a);
  auto other = createWorkspace(a);  // its colours are not this workspace's
  // These set up colours already in use: one from the palette and one custom colour on this
  // workspace's projects, and a third in the other workspace that must have no influence here.
  for (auto [where, name, color] : {std::tuple{ws, "Green", "#10B981"}, {ws, "Custom", "#123456"}, {other, "Blue", "#3b82f6"}})
    ASSERT_EQ(client().send("POST", "/api/projects", json::object{{"name", name}, {"color", color}}, in(a, where)).status, 201);
  ASSERT_EQ(client().send("POST", "/api/tags", json::object{{"name", "Violet"}, {"color", "#8b5cf6"}}, in(a, ws)).status, 201);

  auto r = import(a, ws,
                  json::array{entry("2024-03-04T08:00:00Z", "2024-03-04T09:00:00Z",
                                    {{"projectName", "One"}, {"tagNames", json::array{"x", "y"}}}),
                              entry("2024-03-04T09:00:00Z", "2024-03-04T10:00:00Z", {{"projectName", "Two"}})},
                  json::object{{"One", create()}, {"Two", create()}}, json::object{{"x", create()}, {"y", create()}});
  ASSERT_EQ(r.status, 200) << r.body;

  // Collects each item's colour by name. A name that was not created reads as an empty string
  // below, so the comparison fails and nothing throws.
  auto colorsOf = [&](const char* kind) {
    std::map<std::string, std::string> out;
    for (const auto& item : arr(client().get(std::string("/api/") + kind, in(a, ws)))) out[str(item, "name")] = str(item, "color");
    return out;
  };
  auto projects = colorsOf("projects");
  // Blue is free although the other workspace uses it. Project "Two" then gets a different colour
  // because "One" has just taken blue, so colours handed out earlier in the same import count as
  // used.
  EXPECT_EQ(projects["One"], "#3b82f6");
  EXPECT_EQ(projects["Two"], "#8b5cf6");
  auto tags = colorsOf("tags");
  // Projects and tags are counted apart: green is given to a tag although a project has it, just
  // as violet went to a project although a tag has it.
  EXPECT_EQ(tags["x"], "#10b981");
  EXPECT_EQ(tags["y"], "#3b82f6");
}

TEST(Import, ABadRowIsNamedAndNothingIsStored) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  createNamed(a, ws, "projects", "Existing");
  // Each case supplies the middle one of three rows and a part of the expected message. Rows are
  // numbered from one, hence "Row 2" throughout.
  struct Case {
    const char* what;
    json::object row;
    const char* message;
  } cases[] = {
      {"unreadable start", entry("05/03/2024 10:00", "2024-03-05T11:00:00Z"), "Row 2: Invalid startTime"},
      {"missing start", entry("", "2024-03-05T11:00:00Z"), "Row 2: Missing startTime"},
      {"unreadable end", entry("2024-03-05T10:00:00Z", "2024-03-05T25:00:00Z"), "Row 2: Invalid endTime"},
      {"end before start", entry("2024-03-05T10:00:00Z", "2024-03-05T09:00:00Z"), "Row 2: endTime must be after startTime"},
      {"end equals start", entry("2024-03-05T10:00:00Z", "2024-03-05T10:00:00Z"), "Row 2: endTime must be after startTime"},
      {"running entry",
       [] {
         // The row helper takes the end as text, so the null that marks a running entry is put in
         // afterwards.
         auto e = entry("2024-03-05T10:00:00Z", "");
         e["endTime"] = nullptr;
         return e;
       }(),
       "Row 2: Missing endTime"},
      {"long description", entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z", {{"description", std::string(2001, 'd')}}),
       "Row 2: Description must be at most 2000"},
      {"billable as text", entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z", {{"billable", "yes"}}),
       "Row 2: 'billable' must be true or false"},
      {"project without mapping", entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z", {{"projectName", "Nowhere"}}),
       "Row 2: project \"Nowhere\" has no mapping"},
      {"tag without mapping", entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z", {{"tagNames", json::array{"nope"}}}),
       "Row 2: tag \"nope\" has no mapping"},
      {"script address in a link",
       entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z",
             {{"links", json::array{json::object{{"integrationId", "redmine"}, {"instanceId", "i1"}, {"externalIssueId", "1"},
                                                 {"externalIssueKey", "#1"}, {"externalIssueUrl", "javascript:alert(1)"}}}}}),
       "Row 2: link field 'externalIssueUrl' must be an http or https address"},
      {"link without key",
       entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z",
             {{"links", json::array{json::object{{"integrationId", "redmine"}, {"instanceId", "i1"}, {"externalIssueId", "1"}}}}}),
       "Row 2: link field 'externalIssueKey' is required"},
      {"two links to one instance",
       entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z", {{"links", json::array{issueLink("i1", "#1"), issueLink("i1", "#2")}}}),
       "Row 2: an entry can have one link per integration instance"},
      {"empty object", json::object{}, "Row 2: Missing startTime"},
  };
  auto before = countsIn(a, ws);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The good rows around the bad one would create a project and a tag: those must not survive either.
    auto good = entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"projectName", "Fresh"}, {"tagNames", json::array{"fresh"}}});
    // The mappings cover just "Fresh", "existing" and "fresh", which is why the rows naming
    // "Nowhere" and "nope" are refused. The good rows stand on both sides, so neither those read
    // before the fault nor those after it may be kept.
    auto r = import(a, ws, json::array{good, c.row, good}, json::object{{"Fresh", create()}, {"existing", create()}},
                    json::object{{"fresh", create()}});
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
    // Compared after each case, so a leftover is reported under the case that caused it.
    EXPECT_EQ(countsIn(a, ws), before);
  }
}

TEST(Import, MalformedBodiesAndMappingsAreRefused) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto row = entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"projectName", "P"}});
  struct Case {
    const char* what;
    // A general JSON value, since the cases leave out or distort parts of the body that the import
    // helper would fill in.
    json::value body;
    const char* message;
  } cases[] = {
      {"no entries", json::object{{"projectMappings", json::object{}}}, "'entries' must be a list"},
      {"empty list", json::object{{"entries", json::array{}}}, "no entries to import"},
      {"unknown action", json::object{{"entries", json::array{row}}, {"projectMappings", json::object{{"P", {{"action", "merge"}}}}}},
       "Project mapping \"P\": 'action' must be"},
      {"match without id", json::object{{"entries", json::array{row}}, {"projectMappings", json::object{{"P", {{"action", "match"}}}}}},
       "\"match\" needs a matchedId"},
      {"blank name to create", json::object{{"entries", json::array{entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"tagNames", json::array{"  "}}})}},
                                            {"tagMappings", json::object{{"  ", create()}}}},
       "Tag mapping \"  \":"},
      {"row not an object", json::object{{"entries", json::array{row, 5}}, {"projectMappings", json::object{{"P", skip()}}}},
       "Row 2: must be an object"},
  };
  auto before = countsIn(a, ws);
  // In most of these the rows are fine and the fault is in the list or the mappings; the blank tag
  // name and the row that is a number are the two faults that come from a row.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/time-entries/import", c.body, in(a, ws));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
  }
  EXPECT_EQ(countsIn(a, ws), before);
}

TEST(Import, IdsOfAnotherWorkspaceAreRefused) {
  auto a = registerAccount();
  auto other = registerAccount();
  auto foreignProject = createNamed(other, other.personalWorkspaceId, "projects", "Theirs");
  auto foreignTag = createNamed(other, other.personalWorkspaceId, "tags", "theirs");
  auto ws = a.personalWorkspaceId;
  auto before = countsIn(a, ws);
  auto row = entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"projectName", "P"}, {"tagNames", json::array{"t"}}});

  // The other name is skipped so that just one mapping is at fault, and the message has to name
  // that one. The second import swaps the roles of project and tag.
  auto r = import(a, ws, json::array{row}, json::object{{"P", match(foreignProject)}}, json::object{{"t", skip()}});
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(r.message().find("Project mapping \"P\""), std::string::npos) << r.message();

  r = import(a, ws, json::array{row}, json::object{{"P", skip()}}, json::object{{"t", match(foreignTag)}});
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_NE(r.message().find("Tag mapping \"t\""), std::string::npos) << r.message();

  EXPECT_EQ(countsIn(a, ws), before);
  // The refused import must not have written into the workspace the ids came from either.
  EXPECT_EQ(countsIn(other, other.personalWorkspaceId).entries, 0);
}

TEST(Import, RolesDecideWhoImportsAndWhoCreatesProjectsAndTags) {
  auto owner = registerAccount("Owner");
  auto ws = createWorkspace(owner);
  auto shared = createNamed(owner, ws, "projects", "Shared");
  // Lower case on purpose: "shared" has to find the existing project "Shared", so that a create
  // request needs no new project.
  auto existingRow = entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"projectName", "shared"}});
  createNamed(owner, ws, "tags", "shared");

  // A member may import and reuse what exists but may not add projects; an admin may do both, and
  // a viewer may not import at all.
  struct Case {
    orvella::domain::Role role;
    bool createsNew;  // a "create" that needs a new project
    int status;
    const char* message;
  } cases[] = {
      {orvella::domain::Role::admin, true, 200, ""},
      {orvella::domain::Role::member, true, 403, "Project mapping \"New 1\": your role does not allow creating projects"},
      {orvella::domain::Role::member, false, 200, ""},
      {orvella::domain::Role::viewer, false, 403, "role"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(c.role)) + (c.createsNew ? " creating" : " reusing"));
    auto user = registerAccount();
    addMember(ws, user.id, c.role);
    auto before = countsIn(owner, ws);
    // A name no earlier case has created.
    std::string fresh = "New " + std::to_string(&c - cases);
    // The new name carries the case's index, so the second case asks for "New 1", which is the
    // name its expected message contains. The tag "SHARED" exists in lower case, so a refusal
    // there can only be about the project.
    auto row = entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"projectName", fresh}, {"tagNames", json::array{"SHARED"}}});
    auto r = c.createsNew
                 ? import(user, ws, json::array{row}, json::object{{fresh, create()}}, json::object{{"SHARED", create()}})
                 // "create" of a name the workspace has reuses it: nothing new, so a member may.
                 : import(user, ws, json::array{existingRow}, json::object{{"shared", create()}});
    EXPECT_EQ(r.status, c.status) << r.body;
    // A refused import must leave the owner's view of the workspace as it was, and the checks on
    // stored entries do not apply to it.
    if (c.status != 200) {
      EXPECT_NE(r.message().find(c.message), std::string::npos) << r.message();
      EXPECT_EQ(countsIn(owner, ws), before);
      continue;
    }
    auto mine = entriesOf(user, ws);
    ASSERT_EQ(mine.size(), 1u);
    // Imported entries belong to the user who sends them, not to the workspace's owner.
    EXPECT_EQ(str(mine[0], "userId"), user.id);
    EXPECT_EQ(str(mine[0], "workspaceId"), ws);
    if (!c.createsNew) {
      EXPECT_EQ(str(mine[0], "projectId"), shared);
      EXPECT_EQ(countsIn(owner, ws).projects, before.projects);
    }
  }
}

TEST(Import, LinksAreStoredAndShownOnTheEntry) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  // A link with as little as possible: null instance, empty address and no title at all. It shares
  // an entry with two links of named instances, so the rule of one link per instance is not
  // broken.
  auto noInstance = json::object{{"integrationId", "redmine"}, {"instanceId", nullptr}, {"linkType", "project"},
                                 {"externalIssueId", "77"},     {"externalIssueKey", "web"},  {"externalIssueUrl", ""},
                                 {"externalProjectName", nullptr}, {"activityId", nullptr}};
  auto r = import(a, ws,
                  json::array{entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z",
                                    {{"description", "Linked"}, {"links", json::array{issueLink("inst-1", "#12"), issueLink("inst-2", "#13"), noInstance}}}),
                              entry("2024-03-05T10:00:00Z", "2024-03-05T11:00:00Z", {{"description", "Plain"}})});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(obj(r).at("linksCreated").as_int64(), 3);
  EXPECT_EQ(obj(r).at("linksPushed").as_int64(), 0);

  auto list = entriesOf(a, ws);
  auto linked = byDescription(list, "Linked");
  ASSERT_TRUE(linked);
  const auto& links = linked->at("links").as_array();
  ASSERT_EQ(links.size(), 3u);
  // Looked up by key, so the test does not depend on the order in which links are returned.
  std::map<std::string, json::object> byKey;
  for (const auto& l : links) byKey[str(l, "externalIssueKey")] = l.as_object();
  auto& first = byKey.at("#12");
  EXPECT_FALSE(str(first, "id").empty());
  EXPECT_EQ(str(first, "instanceId"), "inst-1");
  EXPECT_EQ(str(first, "integrationId"), "redmine");
  // The row gave no link type, so this value is the default.
  EXPECT_EQ(str(first, "linkType"), "issue");
  EXPECT_EQ(str(first, "externalIssueId"), "12");
  EXPECT_EQ(str(first, "externalIssueTitle"), "Fix #12");
  EXPECT_EQ(str(first, "externalIssueUrl"), "https://tracker.example/issues/12");
  EXPECT_EQ(str(first, "externalProjectName"), "Website");
  EXPECT_EQ(first.at("activityId").as_int64(), 9);
  // Storing a link does not push it: the count of pushed links was 0, and neither a push time nor
  // an error is set.
  EXPECT_TRUE(first.at("pushedAt").is_null());
  EXPECT_TRUE(first.at("pushError").is_null());
  auto& project = byKey.at("web");
  EXPECT_TRUE(project.at("instanceId").is_null());
  EXPECT_EQ(str(project, "linkType"), "project");
  // A title that was not sent reads back as null, not as an empty string.
  EXPECT_TRUE(project.at("externalIssueTitle").is_null());
  EXPECT_TRUE(project.at("activityId").is_null());

  EXPECT_TRUE(byDescription(list, "Plain")->at("links").as_array().empty());
  // The single-entry answers carry the links too.
  auto one = client().send("PUT", "/api/time-entries/" + str(*linked, "id"), json::object{{"description", "Linked!"}}, in(a, ws));
  ASSERT_EQ(one.status, 200) << one.body;
  // The update named just the description, so it must keep the three links as well as return them.
  EXPECT_EQ(obj(one).at("links").as_array().size(), 3u);
}

TEST(Import, LargeBodiesUpToTheImportLimit) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  // About 14 MiB of real rows, what the web app sends for a tracker's export near its 10 MiB file limit:
  // past the 1 MiB of other routes and the 12 MiB this route once had.
  json::array rows;
  // With the row number added the description has at most 1904 characters, below the limit of
  // 2000. The texts alone make 14,250,000 bytes, and the field names and times carry the body past
  // 14 MiB.
  std::string text(1900, 'w');
  for (int i = 0; i < 7500; ++i)
    rows.push_back(entry("2024-01-01T08:00:00Z", "2024-01-01T09:00:00Z", {{"description", text + std::to_string(i)}}));
  auto body = json::serialize(json::object{{"entries", rows}, {"projectMappings", json::object{}}, {"tagMappings", json::object{}}});
  // Guards the test itself: if the rows became shorter, the import would succeed without having
  // tried a large body.
  ASSERT_GT(body.size(), 14u * 1024 * 1024);
  // The text is already serialized so that its size could be measured, and it is sent as it is.
  // The content type therefore has to be given by hand.
  auto r = client().request("POST", "/api/time-entries/import", body, in(a, ws, {{"Content-Type", "application/json"}}));
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_EQ(obj(r).at("created").as_int64(), 7500);

  // One byte over 40 MiB. The text is blank and would be no valid import anyway, so the 413 shows
  // that the size decided and not the content.
  std::string huge(40 * 1024 * 1024 + 1, ' ');
  auto refused = client().request("POST", "/api/time-entries/import", huge, in(a, ws, {{"Content-Type", "application/json"}}));
  EXPECT_EQ(refused.status, 413);
  EXPECT_NE(refused.message().find("Request body is too large"), std::string::npos) << refused.body;
  EXPECT_EQ(countsIn(a, ws).entries, 7500);
}

TEST(Import, TagsPerEntryAndNewNamesPerImportAreCapped) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  // Builds numbered names from 0 upwards: names(3, "t") gives t0, t1 and t2.
  auto names = [](int n, const std::string& prefix) {
    json::array list;
    for (int i = 0; i < n; ++i) list.emplace_back(prefix + std::to_string(i));
    return list;
  };
  // Makes a create mapping for each name, so a refusal cannot come from a name that lacks one.
  auto creating = [](const json::array& list) {
    json::object m;
    for (const auto& n : list) m[n.as_string()] = create();
    return m;
  };
  auto before = countsIn(a, ws);

  // Over a cap: a readable 400, and the other row and every name are left out as well.
  auto tooMany = names(101, "t");
  // Both caps are tried at one above the limit, 101 tags on an entry and then 5001 new names, and
  // the messages are compared in full because they carry those numbers.
  auto r = import(a, ws,
                  json::array{entry("2024-03-04T08:00:00Z", "2024-03-04T09:00:00Z"),
                              entry("2024-03-05T08:00:00Z", "2024-03-05T09:00:00Z", {{"tagNames", tooMany}})},
                  json::object{}, creating(tooMany));
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_EQ(r.message(), "Row 2: an entry can have at most 100 tags; this one names 101");
  // No row uses these names. The cap on new tags therefore goes by the mappings that ask for
  // creation, not by what the rows contain.
  auto tooManyNames = names(5001, "n");
  r = import(a, ws, json::array{entry("2024-03-04T08:00:00Z", "2024-03-04T09:00:00Z")}, json::object{},
             creating(tooManyNames));
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_EQ(r.message(), "An import can create at most 5000 tags; this one asks for 5001");
  EXPECT_EQ(countsIn(a, ws), before);

  // At the caps: 50 entries of 100 tags each, over 5000 new names.
  auto all = names(5000, "n");
  json::array rows;
  for (int i = 0; i < 50; ++i) {
    // Entry 0 takes n0 to n99 and entry 49 takes n4900 to n4999, so each name is used by one entry
    // and both caps are met exactly.
    json::array tags(all.begin() + i * 100, all.begin() + (i + 1) * 100);
    rows.push_back(entry("2024-03-04T08:00:00Z", "2024-03-04T09:00:00Z", {{"tagNames", tags}}));
  }
  r = import(a, ws, rows, json::object{}, creating(all));
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_EQ(obj(r).at("created").as_int64(), 50);
  // The full 5000 are new, which also shows that the refused import of the same names left none of
  // them behind.
  EXPECT_EQ(obj(r).at("newTags").as_array().size(), 5000u);
  auto after = countsIn(a, ws);
  EXPECT_EQ(after.entries, before.entries + 50);
  EXPECT_EQ(after.tags, before.tags + 5000);
  for (const auto& e : entriesOf(a, ws)) EXPECT_EQ(e.at("timeEntryTags").as_array().size(), 100u);
}

// Imports in many transactions, on servers of their own: ORVELLA_IMPORT_BATCH_ROWS makes a small import span
// many of them.
namespace {

// A server with its own batch size and database, plus a client for it. Its tests must send
// everything through this client, because the shared one talks to another server.
struct Own {
  explicit Own(const char* batchRows)
      : server(std::map<std::string, std::string>{{"ORVELLA_IMPORT_BATCH_ROWS", batchRows}}), http(server.port()) {}
  // Declared before the client on purpose: members are built in this order, and the client needs
  // the port of a server that is already running.
  TestServer server;
  HttpClient http;

  // Registers a new user here, with a new address each time, so one test can have several users.
  // Checks are non-fatal because a fatal one cannot be used in a function that returns a value.
  Account account() {
    Account a;
    a.email = uniqueEmail("batched");
    auto r = http.send("POST", "/api/auth/register",
                       json::object{{"email", a.email}, {"password", "correct horse battery"}, {"name", "Batched"}});
    EXPECT_EQ(r.status, 201) << r.body;
    a.token = str(obj(r), "token");
    a.id = str(obj(r).at("user"), "id");
    for (auto& w : arr(http.get("/api/workspaces", bearer(a.token))))
      if (w.at("personal").as_bool()) a.personalWorkspaceId = str(w, "id");
    return a;
  }
  // No workspace header is sent, and the reading methods send none either, so they look where the
  // import wrote.
  HttpResult importAs(const Account& a, json::array entries, json::object projects, json::object tags) const {
    json::object body{{"entries", std::move(entries)}, {"projectMappings", std::move(projects)}, {"tagMappings", std::move(tags)}};
    return http.send("POST", "/api/time-entries/import", body, bearer(a.token));
  }
  // Cheap enough to be polled while an import is running: it fetches one entry and reads the
  // total.
  std::int64_t entryCount(const Account& a) const {
    return obj(http.get("/api/time-entries?limit=1", bearer(a.token))).at("total").as_int64();
  }
  std::vector<std::string> names(const Account& a, const char* kind) const {
    std::vector<std::string> out;
    for (const auto& p : arr(http.get(std::string("/api/") + kind, bearer(a.token)))) out.push_back(str(p, "name"));
    // Sorted, so tests can compare whole lists without relying on the server's order.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::int64_t unfinishedImports() const {
    // Starts at -1, so a query that did not run cannot be taken for zero. Zero means that no
    // import is still recorded as under way, which must hold after success, failure and recovery
    // alike.
    std::int64_t n = -1;
    withDatabase(server, [&](orvella::store::Connection& c) { n = c.queryOne("SELECT COUNT(*) FROM import_runs")->integer(0); });
    return n;
  }
  void expectRollupsExact() const {
    // The server's own command compares the stored sums with the entries. It runs after imports
    // that were written or taken back in pieces, where a sum changed once too often or too seldom
    // would show.
    auto verified = server.runCommandWithOutput("verify-aggregates");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
  }
};

// Row i starts on its own hour of 2024, so every row lands in a rollup of its own day and the ones around.
json::object row(int i, json::object more = {}) {
  auto iso = [](std::int64_t ms) { return orvella::formatIsoUtc(ms); };
  // The base is the first instant of 2024 in UTC and each row lasts half an hour. Row 25, for
  // example, runs from 01:00 to 01:30 on 2 January. Rows do not overlap, and 24 of them fill a
  // day.
  std::int64_t start = 1704067200000 + i * 3600000LL;
  if (!more.contains("description")) more["description"] = "row " + std::to_string(i);
  return entry(iso(start), iso(start + 1800000), std::move(more));
}

// A refusal only the database makes, while it writes: what a late transaction of an import may meet.
void refuseAtWrite(const TestServer& server, const std::string& description) {
  withDatabase(server, [&](orvella::store::Connection& c) {
    // The engines need different trigger syntax. The description is placed into the SQL as it
    // stands, so it must not contain a single quote.
    if (c.engine() == orvella::store::Engine::sqlite) {
      c.executeScript("CREATE TRIGGER refuse_marked BEFORE INSERT ON time_entries WHEN NEW.description = '" + description +
                      "' BEGIN SELECT RAISE(ABORT, 'refused by the database'); END;");
    } else {
      // PostgreSQL runs triggers through a function, which must exist before the trigger that
      // names it. The condition sits on the trigger, so other inserts are not affected.
      c.executeScript("CREATE FUNCTION refuse_marked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                      "'refused by the database'; END $$;\n"
                      "CREATE TRIGGER refuse_marked BEFORE INSERT ON time_entries FOR EACH ROW WHEN (NEW.description = '" +
                      description + "') EXECUTE FUNCTION refuse_marked();");
    }
  });
}

}  // namespace

TEST(ImportBatches, EveryRowIsStoredOnceAcrossManyTransactions) {
  // 200 rows in batches of 7 make 28 full ones and a last one of 4. Since 7 is not a multiple of 2
  // or 3, the batch borders fall at changing places in the project and tag patterns below.
  Own own("7");
  auto a = own.account();
  json::array rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back(row(i, {{"projectName", i % 2 ? "Odd" : "Even"},
                           {"tagNames", i % 3 ? json::array{"three", "all"} : json::array{"all"}},
                           {"links", i % 50 ? json::array{} : json::array{issueLink("inst-1", "#" + std::to_string(i + 1))}}}));
  auto r = own.importAs(a, rows, {{"Odd", create()}, {"Even", create()}}, {{"three", create()}, {"all", create()}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(obj(r).at("created").as_int64(), 200);
  // Rows 0, 50, 100 and 150 carry one link each.
  EXPECT_EQ(obj(r).at("linksCreated").as_int64(), 4);

  auto list = obj(own.http.get("/api/time-entries?limit=1000", bearer(a.token))).at("entries").as_array();
  ASSERT_EQ(list.size(), 200u);
  std::map<std::string, const json::object*> byDescription;
  // Inserting a description that is already there returns false, so a row stored twice fails here.
  // The pointers stay valid because the list is not changed afterwards.
  for (const auto& e : list) EXPECT_TRUE(byDescription.emplace(str(e, "description"), &e.as_object()).second);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    auto it = byDescription.find("row " + std::to_string(i));
    ASSERT_NE(it, byDescription.end());
    const auto& e = *it->second;
    EXPECT_EQ(str(e.at("project"), "name"), i % 2 ? "Odd" : "Even");
    auto tags = tagNamesOf(e);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (i % 3 ? std::vector<std::string>{"all", "three"} : std::vector<std::string>{"all"}));
    EXPECT_EQ(e.at("links").as_array().size(), i % 50 ? 0u : 1u);
  }
  // Both projects are used in nearly every batch and yet must be created once.
  EXPECT_EQ(own.names(a, "projects"), (std::vector<std::string>{"Even", "Odd"}));
  EXPECT_EQ(own.unfinishedImports(), 0);
  own.expectRollupsExact();
}

TEST(ImportBatches, ALateFailureTakesAwayWhatTheImportWroteWhileOthersWroteMeanwhile) {
  Own own("1");
  auto a = own.account();
  auto other = own.account();
  // The import later asks to create "Kept". It finds this tag by name, so the tag is not the
  // import's own and must outlive the clean-up.
  auto kept = own.http.send("POST", "/api/tags", json::object{{"name", "kept"}}, bearer(a.token));
  ASSERT_EQ(kept.status, 201) << kept.body;
  auto before = own.http.send("POST", "/api/time-entries",
                              json::object{{"description", "before"}, {"startTime", "2023-06-01T08:00:00Z"},
                                           {"endTime", "2023-06-01T09:00:00Z"}, {"tagIds", json::array{str(obj(kept), "id")}}},
                              bearer(a.token));
  ASSERT_EQ(before.status, 201) << before.body;
  // Placed after the earlier entry is stored. The marked description passes every check on the
  // request, so the failure comes from the database in the middle of writing.
  refuseAtWrite(own.server, "refused at write time");

  // One row per transaction, and the refused one last: everything before it is committed when it fails.
  constexpr int kRows = 800;
  json::array rows;
  for (int i = 0; i < kRows; ++i)
    rows.push_back(row(i, {{"projectName", i % 2 ? "Fresh" : "Unused"},
                           {"tagNames", json::array{"fresh", "Kept"}},
                           {"links", i % 100 ? json::array{} : json::array{issueLink("inst-1", "#1")}}}));
  // The last row has index 799, which is odd, so its project is "Fresh". By the time it fails, the
  // 799 rows before it are stored.
  rows.back().as_object()["description"] = "refused at write time";

  // The flag is atomic because both threads use it. The result is a plain value and may be read
  // only after the join.
  std::atomic<bool> answered{false};
  HttpResult result;
  std::thread importer([&] {
    result = own.importAs(a, rows, {{"Fresh", create()}, {"Unused", create()}}, {{"fresh", create()}, {"Kept", create()}});
    answered = true;
  });
  // Once the import's first rows are there, another user writes, and the importer uses one of its new projects.
  while (!answered && own.entryCount(a) < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The wait above ends at three entries. One was there before, so at least two rows of the import
  // are already committed and visible, and its new projects can be looked up.
  auto tag = own.http.send("POST", "/api/tags", json::object{{"name", "meanwhile"}}, bearer(other.token));
  std::string freshId;
  for (const auto& p : arr(own.http.get("/api/projects", bearer(a.token))))
    if (str(p, "name") == "Fresh") freshId = str(p, "id");
  // This entry starts to use a project that the running import has created. Taking the project
  // away afterwards would leave the entry without it, so the clean-up has to notice the use.
  auto mine = own.http.send("POST", "/api/time-entries",
                            json::object{{"description", "uses Fresh"}, {"projectId", freshId},
                                         {"startTime", "2023-07-01T08:00:00Z"}, {"endTime", "2023-07-01T09:00:00Z"}},
                            bearer(a.token));
  // Read after both writes are answered and before the join. If the import had already finished,
  // the test would not have shown that others can write in the meantime.
  bool importStillRunning = !answered;
  // No fatal check stands between the start of the thread and this join, since returning with an
  // unjoined thread would end the whole program.
  importer.join();
  EXPECT_TRUE(importStillRunning) << "the import answered before the other writes were through";
  EXPECT_EQ(tag.status, 201) << tag.body;
  EXPECT_EQ(mine.status, 201) << mine.body;

  EXPECT_EQ(result.status, 500) << result.body;
  // The entries before it and the one written meanwhile; the new project in use stays, the unused one and
  // the new tag go, the existing tag that "Kept" matched by name stays.
  auto list = obj(own.http.get("/api/time-entries?limit=100", bearer(a.token))).at("entries").as_array();
  std::vector<std::string> descriptions;
  for (const auto& e : list) descriptions.push_back(str(e, "description"));
  std::sort(descriptions.begin(), descriptions.end());
  EXPECT_EQ(descriptions, (std::vector<std::string>{"before", "uses Fresh"}));
  // "Unused" was used by none but the import's own entries, so it goes with them.
  EXPECT_EQ(own.names(a, "projects"), std::vector<std::string>{"Fresh"});
  EXPECT_EQ(own.names(a, "tags"), std::vector<std::string>{"kept"});
  EXPECT_EQ(own.names(other, "tags"), std::vector<std::string>{"meanwhile"});
  EXPECT_EQ(own.unfinishedImports(), 0);
  // The imported rows were added to the sums and taken out again, with another entry written in
  // between, and the sums must still agree with what is left.
  own.expectRollupsExact();
}

TEST(ImportBatches, AnImportCutShortByAKillIsTakenAwayAtTheNextStart) {
  Own own("1");
  auto a = own.account();
  // One row per transaction makes 1500 commits, which gives the kill time to land in the middle.
  constexpr int kRows = 1500;
  json::array rows;
  for (int i = 0; i < kRows; ++i) rows.push_back(row(i, {{"projectName", "New"}, {"tagNames", json::array{"new"}}}));
  std::atomic<bool> answered{false};
  std::thread importer([&] {
    // Killing the server breaks the open request, and the client may throw. An exception leaving
    // the thread would end the program, so it is swallowed; the database tells what happened.
    try {
      own.importAs(a, rows, {{"New", create()}}, {{"new", create()}});
    } catch (const std::exception&) {
    }
    answered = true;
  });
  while (!answered && own.entryCount(a) < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Read just before the kill, so it tells whether the import was still unanswered when the server
  // went down.
  bool finished = answered;
  own.server.kill();
  // The thread is joined before the fatal check below, which may return from the test.
  importer.join();
  ASSERT_FALSE(finished) << "the import finished before it could be cut short";
  // Run at once, while the server is down, so this sees exactly what the kill left behind, before
  // the next start cleans up.
  auto written = [&] {
    std::int64_t n = -1;
    withDatabase(own.server, [&](orvella::store::Connection& c) {
      n = c.queryOne("SELECT COUNT(*) FROM time_entries")->integer(0);
      // Servers sharing PostgreSQL leave a run alone until it has been silent a while: this one has.
      c.execute("UPDATE import_runs SET touched_at = 0");
    });
    return n;
  }();
  // Together these show that the import was cut in the middle: some rows were committed, but not
  // all 1500. Without them the empty workspace below could mean that nothing had been written.
  EXPECT_GT(written, 0);
  EXPECT_LT(written, kRows);

  own.server.restart();
  // The restarted server may listen on another port, so the client is made anew. The account and
  // its token stay valid because the database is kept.
  own.http = HttpClient(own.server.port());
  // The clean-up must be finished by the time the first request is answered, as nothing here waits
  // for it.
  EXPECT_EQ(own.entryCount(a), 0);
  EXPECT_TRUE(own.names(a, "projects").empty());
  EXPECT_TRUE(own.names(a, "tags").empty());
  EXPECT_EQ(own.unfinishedImports(), 0);
  own.expectRollupsExact();
}
