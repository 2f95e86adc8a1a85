/*
 * Exercises the rate endpoints of projects, clients and workspaces over HTTP: round trips, refused
 * input, separation between workspaces, and roles. A test registers fresh accounts, inserts the
 * owning rows through a database handle of its own, and then creates, lists and deletes rates
 * through the API. The rows have to be in storage before the first request that names them.
 * Project and client routes take the workspace from a request header, whereas workspace routes
 * carry it in the path, which is why the two groups are called with different headers.
 */
#include "api_fixture.hpp"
#include "store/database.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

using namespace orvella::test;
using orvella::domain::Role;

namespace {

// Projects, clients and tags are written straight to storage so that these tests depend on rates alone.
orvella::store::Database& db() {
  // Opened on the first call and kept for the rest of the run, so the server has to be configured
  // by then. It must reach the same storage as the server, or the inserted rows would be unknown
  // to the API: an empty URL therefore falls back to the SQLite file in the server's data
  // directory.
  static auto d = orvella::store::openDatabase(
      {server().databaseUrl().empty() ? "sqlite:" + server().dataDir() + "/orvella.db" : server().databaseUrl(), 1});
  return *d;
}

// Builds one INSERT for the three tables that share the columns id, workspace_id, name, name_key
// and color. The table name and extraCols are pasted into the SQL text, so pass only literals
// there; values are bound. extraCols starts with a comma and names as many columns as extra has
// values.
std::string insertNamed(const std::string& table, const std::string& workspaceId, const std::string& extraCols,
                        std::vector<orvella::store::Value> extra) {
  auto id = orvella::crypto::newId();
  // The order must match the column list: five fixed values, then the extras, then created_at. For
  // a client that is 5 + 1 + 1 = 7 values for 7 placeholders. Putting the new id into name and
  // name_key keeps repeated inserts in one workspace from sharing a name.
  std::vector<orvella::store::Value> params{id, workspaceId, "n-" + id, "n-" + id, std::string("#112233")};
  params.insert(params.end(), extra.begin(), extra.end());
  params.push_back(orvella::nowMs());
  std::string marks;
  for (std::size_t i = 0; i < extra.size(); ++i) marks += ", ?";
  db().write([&](orvella::store::Connection& c) {
    c.execute("INSERT INTO " + table + " (id, workspace_id, name, name_key, color" + extraCols + ", created_at) VALUES (?, ?, ?, ?, ?" +
                  marks + ", ?)",
              params);
  });
  return id;
}

std::string insertClient(const std::string& ws, const std::string& currency = "EUR") {
  return insertNamed("clients", ws, ", currency", {currency});
}
std::string insertProject(const std::string& ws, const std::string& currency = "USD") {
  return insertNamed("projects", ws, ", currency", {currency});
}
std::string insertTag(const std::string& ws) { return insertNamed("tags", ws, "", {}); }

void addMember(const std::string& workspaceId, const std::string& userId, Role role) {
  // Bypasses the API, so a role can be given without any invitation or acceptance step.
  db().write([&](orvella::store::Connection& c) {
    orvella::store::workspaces::addMember(c, workspaceId, userId, role, orvella::nowMs());
  });
}

// Headers for acting as this account inside the given workspace, which need not be the account's
// own.
std::map<std::string, std::string> in(const Account& a, const std::string& workspaceId) {
  return bearer(a.token, {{"X-Workspace-Id", workspaceId}});
}

HttpResult post(const std::string& path, boost::json::object body, const std::map<std::string, std::string>& h) {
  return client().send("POST", path, body, h);
}

// Sends an empty body, since the rate to delete is named by the last part of the path.
HttpResult del(const std::string& path, const std::map<std::string, std::string>& h) {
  return client().request("DELETE", path, "", h);
}

}  // namespace

// Clients and projects share one shape: own rates under /rate, tag rates under /rates.
TEST(Rates, ClientAndProjectHistoriesRoundTrip) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto h = in(a, ws);
  // Both kinds go through identical checks; the trace names the kind in a failure message. Each
  // pass makes its own owner and tag, so the list sizes below start from zero.
  for (std::string kind : {"projects", "clients"}) {
    SCOPED_TRACE(kind);
    auto owner = kind == "projects" ? insertProject(ws) : insertClient(ws);
    auto tag = insertTag(ws);
    auto base = "/api/" + kind + "/" + owner;

    auto r1 = post(base + "/rate", {{"rate", 15000}, {"effectiveFrom", "2024-01-01"}}, h);
    ASSERT_EQ(r1.status, 201) << r1.body;
    auto first = obj(r1);
    EXPECT_EQ(first.at("rate").as_int64(), 15000);
    EXPECT_EQ(str(first, "effectiveFrom"), "2024-01-01");
    // An own rate leaves the tagId key out altogether; a null value would fail here.
    EXPECT_FALSE(first.contains("tagId"));
    // The dates are posted out of order (January 2024, March 2025, July 2024), so neither
    // insertion order nor its reverse would satisfy the list check below. The zero amount shows
    // that 0 is a valid rate and not a missing one.
    ASSERT_EQ(post(base + "/rate", {{"rate", 0}, {"effectiveFrom", "2025-03-01"}}, h).status, 201);
    ASSERT_EQ(post(base + "/rate", {{"rate", 17500}, {"effectiveFrom", "2024-07-15"}}, h).status, 201);
    auto t = post(base + "/rates", {{"tagId", tag}, {"rate", 20000}, {"effectiveFrom", "2024-02-01"}}, h);
    ASSERT_EQ(t.status, 201) << t.body;
    EXPECT_EQ(str(obj(t), "tagId"), tag);

    // Newest effectiveFrom first, and each list holds only its own kind.
    auto own = arr(client().get(base + "/rate", h));
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(str(own[0], "effectiveFrom"), "2025-03-01");
    EXPECT_EQ(own[0].at("rate").as_int64(), 0);
    EXPECT_EQ(str(own[1], "effectiveFrom"), "2024-07-15");
    EXPECT_EQ(str(own[2], "id"), str(first, "id"));
    auto tagRates = arr(client().get(base + "/rates", h));
    ASSERT_EQ(tagRates.size(), 1u);
    EXPECT_EQ(str(tagRates[0], "tagId"), tag);
    EXPECT_EQ(tagRates[0].at("rate").as_int64(), 20000);

    // A rate is deleted only through the list it belongs to.
    auto tagRateId = str(tagRates[0], "id");
    // The two crossed deletes come first, while both rates still exist: their 404 can then only
    // come from using the wrong list. After the real deletes the same answer would prove nothing.
    EXPECT_EQ(del(base + "/rate/" + tagRateId, h).status, 404);
    EXPECT_EQ(del(base + "/rates/" + str(first, "id"), h).status, 404);
    EXPECT_EQ(del(base + "/rates/" + tagRateId, h).status, 200);
    // Deleting the same rate again is a 404, not a silent success.
    EXPECT_EQ(del(base + "/rates/" + tagRateId, h).status, 404);
    EXPECT_EQ(del(base + "/rate/" + str(first, "id"), h).status, 200);
    // Three own rates minus the one deleted leaves two, so the refused deletes removed nothing.
    EXPECT_EQ(arr(client().get(base + "/rate", h)).size(), 2u);
    EXPECT_TRUE(arr(client().get(base + "/rates", h)).empty());
  }
}

// The workspace is named in the path here, so the bearer token is sent without a workspace header.
// Deleting the newer rate, 1250, must leave the older 1000 in place as the only entry.
TEST(Rates, WorkspaceRatesRoundTrip) {
  auto a = registerAccount();
  auto base = "/api/workspaces/" + a.personalWorkspaceId + "/rates";
  EXPECT_TRUE(arr(client().get(base, bearer(a.token))).empty());
  ASSERT_EQ(post(base, {{"rate", 1000}, {"effectiveFrom", "2023-05-01"}}, bearer(a.token)).status, 201);
  auto r = post(base, {{"rate", 1250}, {"effectiveFrom", "2024-05-01"}}, bearer(a.token));
  ASSERT_EQ(r.status, 201) << r.body;
  auto list = arr(client().get(base, bearer(a.token)));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].at("rate").as_int64(), 1250);
  EXPECT_EQ(del(base + "/" + str(obj(r), "id"), bearer(a.token)).status, 200);
  list = arr(client().get(base, bearer(a.token)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].at("rate").as_int64(), 1000);
}

// Posts a series of broken bodies, then checks that all three lists are still empty, so a refusal
// that had already stored a row would be noticed.
TEST(Rates, BadInputIsRefusedAndNothingStored) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto h = in(a, ws);
  auto project = insertProject(ws);
  auto tag = insertTag(ws);
  // The name appears only in failure messages, to tell which body was accepted.
  struct Case {
    const char* name;
    std::string path;
    boost::json::object body;
  };
  const std::string p = "/api/projects/" + project;
  const std::string w = "/api/workspaces/" + ws + "/rates";
  // Apart from the field under test the bodies are valid. The absurd amount, 9.0e18, still fits a
  // signed 64-bit integer (maximum about 9.22e18), so it has to be refused by a range check and
  // not by overflow. 2023 is no leap year, hence no 29 February.
  const std::vector<Case> cases = {
      {"negative", p + "/rate", {{"rate", -1}, {"effectiveFrom", "2024-01-01"}}},
      {"fraction", p + "/rate", {{"rate", 12.5}, {"effectiveFrom", "2024-01-01"}}},
      {"text amount", p + "/rate", {{"rate", "1500"}, {"effectiveFrom", "2024-01-01"}}},
      {"missing amount", p + "/rate", {{"effectiveFrom", "2024-01-01"}}},
      {"absurd amount", p + "/rate", {{"rate", 9'000'000'000'000'000'000ULL}, {"effectiveFrom", "2024-01-01"}}},
      {"no such day", p + "/rate", {{"rate", 100}, {"effectiveFrom", "2023-02-29"}}},
      {"short date", p + "/rate", {{"rate", 100}, {"effectiveFrom", "2024-2-01"}}},
      {"instant instead of date", p + "/rate", {{"rate", 100}, {"effectiveFrom", "2024-02-01T00:00:00Z"}}},
      {"missing date", p + "/rate", {{"rate", 100}}},
      {"tag rate without tag", p + "/rates", {{"rate", 100}, {"effectiveFrom", "2024-01-01"}}},
      {"tag rate with null tag", p + "/rates", {{"tagId", nullptr}, {"rate", 100}, {"effectiveFrom", "2024-01-01"}}},
      {"workspace negative", w, {{"rate", -100}, {"effectiveFrom", "2024-01-01"}}},
      {"workspace bad date", w, {{"rate", 100}, {"effectiveFrom", "yesterday"}}},
  };
  for (const auto& c : cases) {
    auto r = post(c.path, c.body, h);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    EXPECT_FALSE(r.message().empty()) << c.name;
  }
  // Malformed JSON goes through the raw request call, because the post helper takes an object and
  // can only send well-formed text.
  EXPECT_EQ(client().request("POST", p + "/rate", "{not json", h).status, 400);
  // These must run before the valid post at the end, which fills the tag rate list.
  EXPECT_TRUE(arr(client().get(p + "/rate", h)).empty());
  EXPECT_TRUE(arr(client().get(p + "/rates", h)).empty());
  EXPECT_TRUE(arr(client().get(w, h)).empty());
  // The boundaries that are fine.
  EXPECT_EQ(post(p + "/rates", {{"tagId", tag}, {"rate", 0}, {"effectiveFrom", "2024-02-29"}}, h).status, 201);
}

TEST(Rates, OtherWorkspacesThingsAreNotFound) {
  auto a = registerAccount();
  auto b = registerAccount();
  auto h = in(a, a.personalWorkspaceId);
  auto foreignProject = insertProject(b.personalWorkspaceId);
  auto foreignClient = insertClient(b.personalWorkspaceId);
  auto foreignTag = insertTag(b.personalWorkspaceId);
  auto myProject = insertProject(a.personalWorkspaceId);

  // b's own rate, which a must neither see nor delete through a's project.
  auto bRate = post("/api/projects/" + foreignProject + "/rate", {{"rate", 100}, {"effectiveFrom", "2024-01-01"}},
                    in(b, b.personalWorkspaceId));
  ASSERT_EQ(bRate.status, 201) << bRate.body;
  auto bRateId = str(obj(bRate), "id");

  // Ids from another workspace and ids that don't exist get the same 404, so the answer doesn't
  // reveal that a foreign project or client exists.
  for (const auto& base : std::vector<std::string>{"/api/projects/" + foreignProject, "/api/clients/" + foreignClient,
                           "/api/projects/missing", "/api/clients/missing"}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(client().get(base + "/rate", h).status, 404);
    EXPECT_EQ(client().get(base + "/rates", h).status, 404);
    EXPECT_EQ(post(base + "/rate", {{"rate", 100}, {"effectiveFrom", "2024-01-01"}}, h).status, 404);
    EXPECT_EQ(del(base + "/rate/" + bRateId, h).status, 404);
  }
  // The project is the caller's own; only the tag is foreign, and that alone is enough for a 404.
  EXPECT_EQ(post("/api/projects/" + myProject + "/rates",
                 {{"tagId", foreignTag}, {"rate", 100}, {"effectiveFrom", "2024-01-01"}}, h).status,
            404);
  EXPECT_EQ(del("/api/projects/" + myProject + "/rate/" + bRateId, h).status, 404);
  // Read as b, to confirm that the refused deletes above really left the rate in storage.
  EXPECT_EQ(arr(client().get("/api/projects/" + foreignProject + "/rate", in(b, b.personalWorkspaceId))).size(), 1u);

  // The workspace routes name the workspace in the path: a non-member is refused.
  auto wb = "/api/workspaces/" + b.personalWorkspaceId + "/rates";
  EXPECT_EQ(client().get(wb, bearer(a.token)).status, 403);
  EXPECT_EQ(post(wb, {{"rate", 100}, {"effectiveFrom", "2024-01-01"}}, bearer(a.token)).status, 403);
  // Sent with no headers at all: a missing login is reported as 401, before any question of
  // membership.
  EXPECT_EQ(client().get("/api/projects/" + myProject + "/rate").status, 401);
}

TEST(Rates, OnlyOwnersAndAdminsChangeRates) {
  auto owner = registerAccount();
  // The remainder gives at most eight digits that change every millisecond and repeat only after
  // 100,000 seconds, so slugs from separate runs are unlikely to clash.
  auto slug = "rates-" + std::to_string(orvella::nowMs() % 100000000);
  auto created = client().send("POST", "/api/workspaces", boost::json::object{{"name", "Rates team"}, {"slug", slug}},
                               bearer(owner.token));
  ASSERT_EQ(created.status, 201) << created.body;
  auto ws = str(obj(created), "id");
  auto project = insertProject(ws);
  auto clientId = insertClient(ws);
  auto tag = insertTag(ws);

  struct Case {
    Role role;
    // Expected status of a POST. The expected status of a DELETE is derived from it below: 201
    // means 200, anything else 403.
    int write;
  };
  // A new account is added for each role, so no one holds two roles in the workspace.
  for (const auto& c : std::vector<Case>{{Role::admin, 201}, {Role::member, 403}, {Role::viewer, 403}}) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(c.role)));
    auto someone = registerAccount();
    addMember(ws, someone.id, c.role);
    auto h = in(someone, ws);
    const boost::json::object body{{"rate", 500}, {"effectiveFrom", "2024-01-01"}};
    const boost::json::object tagBody{{"tagId", tag}, {"rate", 500}, {"effectiveFrom", "2024-01-01"}};
    // Covers the five places where a rate can be created. The same paths serve for listing, and
    // for deleting once an id is appended.
    const std::vector<std::pair<std::string, boost::json::object>> writes = {
        {"/api/projects/" + project + "/rate", body},   {"/api/projects/" + project + "/rates", tagBody},
        {"/api/clients/" + clientId + "/rate", body},   {"/api/clients/" + clientId + "/rates", tagBody},
        {"/api/workspaces/" + ws + "/rates", body},
    };
    for (const auto& [path, b] : writes) {
      auto r = post(path, b, h);
      EXPECT_EQ(r.status, c.write) << path << " " << r.body;
      // Reading is open to all three roles, including those whose write was just refused.
      EXPECT_EQ(client().get(path, h).status, 200) << path;
      // Deleting: use an entry the owner made, so that the role, not the entry, decides.
      auto made = post(path, b, in(owner, ws));
      ASSERT_EQ(made.status, 201);
      EXPECT_EQ(del(path + "/" + str(obj(made), "id"), h).status, c.write == 201 ? 200 : 403) << path;
    }
  }
}
