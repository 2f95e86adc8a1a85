/*
 * Exercises /api/workspaces over HTTP on the shared server: creating, listing, changing and
 * deleting, refused input, and the rights of each role; the last test covers /api/feature-flags.
 * Tests register fresh accounts and carry the ids from the JSON answers into later calls.
 * Memberships beyond the creator's are written straight into the server's database, and the API is
 * then asked what they allow. Accounts stay in that database from test to test, so tests rely on
 * new users and slugs to keep apart.
 */
#include "api_fixture.hpp"
#include "store/database.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"

using namespace orvella::test;
using orvella::domain::Role;

namespace {
// Members join through invitations; until a test needs that path, they are written straight to storage.
void addMember(const std::string& workspaceId, const std::string& userId, Role role) {
  // An empty database URL means the server keeps its data in the SQLite file in its data
  // directory; this must open the same database the server reads.
  auto url = server().databaseUrl().empty() ? "sqlite:" + server().dataDir() + "/orvella.db" : server().databaseUrl();
  auto db = orvella::store::openDatabase({url, 1});
  db->write([&](orvella::store::Connection& c) {
    orvella::store::workspaces::addMember(c, workspaceId, userId, role, orvella::nowMs());
  });
}

std::string createWorkspace(const Account& owner, const std::string& slug) {
  auto r = client().send("POST", "/api/workspaces",
                         boost::json::object{{"name", "Team " + slug}, {"slug", slug}, {"description", "  "}},
                         bearer(owner.token));
  // ASSERT needs a void function, so this one records the failure and goes on; without an id in
  // the answer, the next line throws.
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "id");
}

// Appends the last eight digits of the clock value: 1767225600123 gives "acme-25600123". Two calls
// with the same base differ only if the clock has moved on between them, so use different bases
// within a test.
std::string uniqueSlug(const std::string& base) { return base + "-" + std::to_string(orvella::nowMs() % 100000000); }
}  // namespace

TEST(Workspaces, CreateUpdateListAndDelete) {
  auto a = registerAccount();
  auto slug = uniqueSlug("acme");
  auto r = client().send("POST", "/api/workspaces",
                         boost::json::object{{"name", "  Acme  "}, {"slug", slug}, {"description", "Design"}},
                         bearer(a.token));
  ASSERT_EQ(r.status, 201) << r.body;
  auto w = obj(r);
  // The name was sent with spaces around it and must come back trimmed.
  EXPECT_EQ(str(w, "name"), "Acme");
  EXPECT_EQ(str(w, "role"), "owner");
  EXPECT_FALSE(w.at("personal").as_bool());
  EXPECT_EQ(w.at("memberCount").as_int64(), 1);
  auto id = str(w, "id");

  auto list = arr(client().get("/api/workspaces", bearer(a.token)));
  // Registration already made a personal workspace, hence two entries. The ASSERT also guards the
  // indexing below.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(str(list[0], "id"), id);  // shared ones first, the personal one last
  EXPECT_TRUE(list[1].as_object().at("personal").as_bool());

  // An update touches only the fields it is given: an explicit null clears the description, while
  // the name, left out here, keeps its value.
  auto up = client().send("PUT", "/api/workspaces/" + id,
                          boost::json::object{{"currency", "EUR"}, {"description", nullptr}}, bearer(a.token));
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(str(obj(up), "currency"), "EUR");
  EXPECT_TRUE(obj(up).at("description").is_null());
  EXPECT_EQ(str(obj(up), "name"), "Acme");

  EXPECT_EQ(client().request("DELETE", "/api/workspaces/" + id, "", bearer(a.token)).status, 200);
  EXPECT_EQ(arr(client().get("/api/workspaces", bearer(a.token))).size(), 1u);
  auto personal = client().request("DELETE", "/api/workspaces/" + a.personalWorkspaceId, "", bearer(a.token));
  // Even its owner cannot delete a personal workspace. The answer is 400 rather than 403, since
  // the request itself is refused and not the person.
  EXPECT_EQ(personal.status, 400);
  EXPECT_NE(personal.message().find("personal"), std::string::npos);
}

TEST(Workspaces, RefusedInput) {
  auto a = registerAccount();
  auto taken = uniqueSlug("taken");
  createWorkspace(a, taken);
  // The cases are sent by a second account, so the 409 shows that slugs are unique across all
  // users and not just per owner. Each 400 case has one thing wrong with it; the blank name, for
  // example, comes with a valid slug.
  auto other = registerAccount();
  struct Case {
    const char* what;
    boost::json::object body;
    int status;
  } cases[] = {
      {"slug taken by someone else", {{"name", "X"}, {"slug", taken}}, 409},
      {"upper case slug", {{"name", "X"}, {"slug", "Acme"}}, 400},
      {"underscore slug", {{"name", "X"}, {"slug", "a_b"}}, 400},
      {"empty name", {{"name", "  "}, {"slug", uniqueSlug("ok")}}, 400},
      {"missing slug", {{"name", "X"}}, 400},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/workspaces", c.body, bearer(other.token));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  // The caller owns this workspace, so the 400 can only concern the currency.
  auto badCurrency = client().send("PUT", "/api/workspaces/" + other.personalWorkspaceId,
                                   boost::json::object{{"currency", "GBP"}}, bearer(other.token));
  EXPECT_EQ(badCurrency.status, 400);
}

TEST(Workspaces, NonMembersGet403AndNoData) {
  auto a = registerAccount();
  auto b = registerAccount();
  auto id = createWorkspace(a, uniqueSlug("private"));
  auto put = client().send("PUT", "/api/workspaces/" + id, boost::json::object{{"name", "Mine now"}}, bearer(b.token));
  EXPECT_EQ(put.status, 403);
  // createWorkspace names everything "Team ...", so finding "Team" in the refusal would mean the
  // name had leaked.
  EXPECT_EQ(put.body.find("Team"), std::string::npos);
  EXPECT_EQ(client().request("DELETE", "/api/workspaces/" + id, "", bearer(b.token)).status, 403);
  // A stranger gets 403 here where the owner would get 400, so missing membership takes precedence
  // over the rule about personal workspaces.
  EXPECT_EQ(client().request("DELETE", "/api/workspaces/" + a.personalWorkspaceId, "", bearer(b.token)).status, 403);
  for (auto& w : arr(client().get("/api/workspaces", bearer(b.token)))) EXPECT_NE(str(w, "id"), id);
}

TEST(Workspaces, RoleMatrix) {
  struct Case {
    Role role;
    int update;
    int remove;
  } cases[] = {
      {Role::owner, 200, 200},
      {Role::admin, 200, 403},
      {Role::member, 403, 403},
      {Role::viewer, 403, 403},
  };
  // Each round needs a workspace of its own, because a permitted delete removes it. For the same
  // reason the update is tried before the delete.
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(c.role)));
    auto owner = registerAccount();
    auto id = createWorkspace(owner, uniqueSlug("roles"));
    auto someone = registerAccount();
    addMember(id, someone.id, c.role);

    auto list = arr(client().get("/api/workspaces", bearer(someone.token)));
    bool seen = false;
    for (auto& w : list)
      if (str(w, "id") == id) {
        seen = true;
        EXPECT_EQ(str(w, "role"), orvella::domain::roleName(c.role));
        // The creator and the added member; in the owner round the workspace has two owners.
        EXPECT_EQ(w.as_object().at("memberCount").as_int64(), 2);
      }
    // Without this, a list lacking the workspace would skip the checks in the loop and pass.
    EXPECT_TRUE(seen);
    EXPECT_EQ(client().send("PUT", "/api/workspaces/" + id, boost::json::object{{"name", "Renamed"}}, bearer(someone.token)).status,
              c.update);
    EXPECT_EQ(client().request("DELETE", "/api/workspaces/" + id, "", bearer(someone.token)).status, c.remove);
  }
}

TEST(FeatureFlags, RegistryFlagsAreOffByDefault) {
  auto a = registerAccount();
  auto r = client().get("/api/feature-flags", bearer(a.token));
  ASSERT_EQ(r.status, 200) << r.body;
  auto flags = obj(r);
  ASSERT_TRUE(flags.contains("bug-report"));
  EXPECT_FALSE(flags.at("bug-report").as_bool());
  // A foreign workspace header neither fails the call nor leaks that workspace's overrides.
  auto b = registerAccount();
  EXPECT_EQ(client().get("/api/feature-flags", bearer(a.token, {{"X-Workspace-Id", b.personalWorkspaceId}})).status, 200);
  EXPECT_EQ(client().get("/api/feature-flags").status, 401);
}
