// Clients over HTTP: the workspace's customers, their rules, and what deleting one does to its projects.
#include "api_fixture.hpp"
#include "organisation_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
using orvella::domain::Role;
namespace json = boost::json;

namespace {
// The workspace is chosen by the headers from in(), not by the body. The reply is returned
// unchecked so that callers can test refusals as well as successes.
HttpResult createClient(const Account& a, const std::string& ws, json::object body) {
  return client().send("POST", "/api/clients", body, in(a, ws));
}
}  // namespace

TEST(Clients, CreateListUpdateDelete) {
  auto a = registerAccount();
  auto ws = createWorkspace(a);
  // The workspace gets a currency other than the CZK a new personal workspace starts with, so the
  // USD expected below must be inherited from the workspace.
  ASSERT_EQ(client().send("PUT", "/api/workspaces/" + ws, json::object{{"currency", "USD"}}, bearer(a.token)).status, 200);

  // Colour and currency are left out to show their defaults, and the blanks around both texts have
  // to be trimmed.
  auto r = createClient(a, ws, {{"name", " zeta corp "}, {"description", " Retail "}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto c = obj(r);
  EXPECT_EQ(str(c, "name"), "zeta corp");
  EXPECT_EQ(str(c, "color"), "#f59e0b");
  EXPECT_EQ(str(c, "description"), "Retail");
  EXPECT_EQ(str(c, "currency"), "USD");
  ASSERT_EQ(createClient(a, ws, {{"name", "Acme"}, {"color", "#3b82f6"}, {"currency", "EUR"}}).status, 201);

  // The client created second comes first, so the list is ordered by name and not by creation.
  auto list = arr(client().get("/api/clients", in(a, ws)));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(str(list[0], "name"), "Acme");
  EXPECT_EQ(str(list[1], "name"), "zeta corp");

  auto id = str(c, "id");
  // An update touches only the fields it names: null clears the description, the currency is
  // replaced, and the name, which is not sent, stays.
  auto put = client().send("PUT", "/api/clients/" + id, json::object{{"description", nullptr}, {"currency", "CZK"}}, in(a, ws));
  ASSERT_EQ(put.status, 200) << put.body;
  auto got = obj(client().get("/api/clients/" + id, in(a, ws)));
  EXPECT_TRUE(got.at("description").is_null());
  EXPECT_EQ(str(got, "currency"), "CZK");
  EXPECT_EQ(str(got, "name"), "zeta corp");

  EXPECT_EQ(client().request("DELETE", "/api/clients/" + id, "", in(a, ws)).status, 200);
  EXPECT_EQ(client().get("/api/clients/" + id, in(a, ws)).status, 404);
  EXPECT_EQ(arr(client().get("/api/clients", in(a, ws))).size(), 1u);
}

TEST(Clients, RefusedInput) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  ASSERT_EQ(createClient(a, ws, {{"name", "Acme"}}).status, 201);
  // Each body breaks one rule. "#12345g" has the right length but a last character that is not a
  // hex digit, "czk" is refused and not turned into upper case, and "ACME" collides with "Acme"
  // because names are compared without regard to case.
  struct Case {
    const char* what;
    json::object body;
    int status;
  } cases[] = {
      {"no name", {{"currency", "CZK"}}, 400},
      {"blank name", {{"name", " \t "}}, 400},
      {"name too long", {{"name", std::string(101, 'x')}}, 400},
      {"bad colour", {{"name", "B"}, {"color", "#12345g"}}, 400},
      {"bad currency", {{"name", "B"}, {"currency", "czk"}}, 400},
      {"taken name", {{"name", "ACME"}}, 409},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = createClient(a, ws, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(createClient(a, ws, {{"name", "acme"}}).message(), "A client with this name already exists");
  // Sent without a workspace header, the request falls back to the personal workspace, which is ws
  // here. Its single client shows that none of the refused bodies was stored.
  EXPECT_EQ(arr(client().get("/api/clients", bearer(a.token))).size(), 1u);
}

TEST(Clients, DeletingUnassignsItsProjects) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto c = str(obj(createClient(a, ws, {{"name", "Gone"}})), "id");
  auto p = client().send("POST", "/api/projects", json::object{{"name", "Kept"}, {"clientId", c}}, bearer(a.token));
  ASSERT_EQ(p.status, 201) << p.body;
  EXPECT_EQ(str(obj(p), "clientId"), c);
  ASSERT_EQ(client().request("DELETE", "/api/clients/" + c, "", bearer(a.token)).status, 200);
  // The project must outlive its client: it is still found under its id, with clientId set to
  // null.
  auto kept = obj(client().get("/api/projects/" + str(obj(p), "id"), bearer(a.token)));
  EXPECT_EQ(str(kept, "name"), "Kept");
  EXPECT_TRUE(kept.at("clientId").is_null());
}

TEST(Clients, OtherWorkspacesAndRoles) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto c = str(obj(createClient(owner, ws, {{"name", "Private"}})), "id");

  auto stranger = registerAccount();
  // The stranger names no workspace, so the client's id is looked up outside the workspace it
  // belongs to. The answer is 404 and must not contain the name, so it does not confirm that the
  // client exists. The JSON body matters only to PUT.
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    auto r = client().request(method, "/api/clients/" + c, R"({"name":"Mine"})", bearer(stranger.token));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body.find("Private"), std::string::npos);
  }
  EXPECT_EQ(client().get("/api/clients", in(stranger, ws)).status, 403);

  struct Case {
    Role role;
    // The status expected when this role creates a client; the one for changing a client is
    // derived from it below.
    int write;
  } cases[] = {{Role::admin, 201}, {Role::member, 403}, {Role::viewer, 403}};
  for (auto& rc : cases) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(rc.role)));
    auto someone = registerAccount();
    addMember(ws, someone.id, rc.role);
    EXPECT_EQ(client().get("/api/clients/" + c, in(someone, ws)).status, 200);
    // The user's id makes the name unique, so a 409 for a taken name cannot get in the way of the
    // status being tested.
    EXPECT_EQ(createClient(someone, ws, {{"name", "By " + someone.id}}).status, rc.write);
    // A role that may create (201) may also update, which answers 200 because nothing new is made.
    // A refused role gets 403 for both.
    int change = rc.write == 201 ? 200 : 403;
    EXPECT_EQ(client().send("PUT", "/api/clients/" + c, json::object{{"color", "#000000"}}, in(someone, ws)).status, change);
    // Deleting is tried only with the roles that must be refused. An administrator's request could
    // remove the client that the later rounds and the final check still need.
    if (change == 403) EXPECT_EQ(client().request("DELETE", "/api/clients/" + c, "", in(someone, ws)).status, 403);
  }
  // The stranger's PUT tried to rename the client to "Mine", so the old name shows that the 404
  // went with no change.
  EXPECT_EQ(str(obj(client().get("/api/clients/" + c, in(owner, ws))), "name"), "Private");
}
