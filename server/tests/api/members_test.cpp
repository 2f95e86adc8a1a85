/*
 * These tests drive the workspace member endpoints over HTTP: listing, changing a role, removing,
 * leaving and handing over ownership. Most of them build a fresh team with one account per role,
 * act with one account's token, then read the roles back through the owner to see what was really
 * stored. The small request helpers return just a status or a role map, so tests that look at the
 * error message or send an odd body make the request themselves or keep the whole answer. Because
 * each team has newly registered accounts and its own workspace, a test may demote or remove
 * people without disturbing another.
 */
#include "organisation_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
using orvella::domain::Role;

namespace {
std::string membersPath(const std::string& workspaceId) { return "/api/workspaces/" + workspaceId + "/members"; }

// Acts as who on userId, which may be the same person. Only the status comes back, so callers that
// need the answer's body or message send the PUT themselves.
int putRole(const Account& who, const std::string& ws, const std::string& userId, const std::string& role) {
  return client().send("PUT", membersPath(ws) + "/" + userId, boost::json::object{{"role", role}}, bearer(who.token)).status;
}

// When who and userId are the same account this is a request to leave, which the tests below
// expect to follow other rules than removing somebody else.
int removeMember(const Account& who, const std::string& ws, const std::string& userId) {
  return client().request("DELETE", membersPath(ws) + "/" + userId, "", bearer(who.token)).status;
}

// Maps user id to role as the given account sees it, so who must still be allowed to read the
// list. The status check is an EXPECT because gtest's ASSERT macros need a function returning
// void.
std::map<std::string, std::string> rolesIn(const Account& who, const std::string& ws) {
  auto r = client().get(membersPath(ws), bearer(who.token));
  EXPECT_EQ(r.status, 200) << r.body;
  std::map<std::string, std::string> out;
  for (auto& m : arr(r)) out[str(m, "userId")] = str(m, "role");
  return out;
}

struct Team {
  Account owner, admin, member, viewer;
  std::string ws;
};

Team makeTeam() {
  // The initialisers follow the field order owner, admin, member, viewer. The display names
  // matter: the list test compares "Olga Owner" and the hand-over test looks for "Mia Member" in a
  // message.
  Team t{registerAccount("Olga Owner"), registerAccount("Adam Admin"), registerAccount("Mia Member"),
         registerAccount("Vera Viewer"), {}};
  // The workspace has to exist before anyone can be added, and its creator becomes the owner
  // without an addMember call.
  t.ws = createWorkspace(t.owner);
  addMember(t.ws, t.admin.id, Role::admin);
  addMember(t.ws, t.member.id, Role::member);
  addMember(t.ws, t.viewer.id, Role::viewer);
  return t;
}
}  // namespace

TEST(Members, ListShowsEveryMemberWithNameAddressAndRole) {
  auto t = makeTeam();
  for (const Account* who : {&t.owner, &t.admin, &t.member, &t.viewer}) {
    auto r = client().get(membersPath(t.ws), bearer(who->token));
    ASSERT_EQ(r.status, 200) << r.body;
    auto list = arr(r);
    // Fatal on purpose, since the indexed reads below need all four entries.
    ASSERT_EQ(list.size(), 4u);
    // Owners first, then admins, members and viewers.
    EXPECT_EQ(str(list[0], "userId"), t.owner.id);
    EXPECT_EQ(str(list[0], "userName"), "Olga Owner");
    EXPECT_EQ(str(list[0], "userEmail"), t.owner.email);
    EXPECT_EQ(str(list[0], "role"), "owner");
    EXPECT_EQ(str(list[1], "role"), "admin");
    EXPECT_EQ(str(list[2], "role"), "member");
    EXPECT_EQ(str(list[3], "userId"), t.viewer.id);
    EXPECT_EQ(str(list[3], "role"), "viewer");
  }
}

TEST(Members, OutsidersGetNothing) {
  auto t = makeTeam();
  auto stranger = registerAccount();
  EXPECT_EQ(client().get(membersPath(t.ws), bearer(stranger.token)).status, 403);
  EXPECT_EQ(putRole(stranger, t.ws, t.member.id, "admin"), 403);
  EXPECT_EQ(removeMember(stranger, t.ws, t.member.id), 403);
  // Without any token the answer is 401, while a valid token of a non-member gets 403.
  EXPECT_EQ(client().get(membersPath(t.ws)).status, 401);
  // An unknown workspace gives the stranger the same 403 as an existing one, so the status does
  // not reveal which ids exist.
  EXPECT_EQ(client().get(membersPath("no-such-workspace"), bearer(stranger.token)).status, 403);
  EXPECT_EQ(rolesIn(t.owner, t.ws).at(t.member.id), "member");
}

TEST(Members, OnlyOwnersChangeRolesOrRemoveOthers) {
  struct Case {
    const char* caller;
    int status;
  } cases[] = {{"owner", 200}, {"admin", 403}, {"member", 403}, {"viewer", 403}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    // Built anew for each caller because the owner's pass changes and then removes the target. The
    // pointers in the map below refer to this iteration's team.
    auto t = makeTeam();
    std::map<std::string, const Account*> by{{"owner", &t.owner}, {"admin", &t.admin}, {"member", &t.member}, {"viewer", &t.viewer}};
    auto target = registerAccount("Target");
    addMember(t.ws, target.id, Role::member);
    EXPECT_EQ(putRole(*by[c.caller], t.ws, target.id, "viewer"), c.status);
    // Checks the stored role as well as the status: the owner's 200 leaves "viewer", and a 403 for
    // the other three must leave "member".
    EXPECT_EQ(rolesIn(t.owner, t.ws).at(target.id), c.status == 200 ? "viewer" : "member");
    EXPECT_EQ(removeMember(*by[c.caller], t.ws, target.id), c.status);
    EXPECT_EQ(rolesIn(t.owner, t.ws).count(target.id), c.status == 200 ? 0u : 1u);
  }
}

TEST(Members, ChangedRoleTakesEffect) {
  auto t = makeTeam();
  auto invitations = "/api/workspaces/" + t.ws + "/invitations";
  // The invitation list serves as a probe: a plain member gets 403 here and, after the promotion,
  // 200 below with the same token. The role therefore has to be looked up on each request and not
  // fixed when the token was issued.
  EXPECT_EQ(client().get(invitations, bearer(t.member.token)).status, 403);
  auto r = client().send("PUT", membersPath(t.ws) + "/" + t.member.id, boost::json::object{{"role", "admin"}},
                         bearer(t.owner.token));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(str(obj(r), "role"), "admin");
  EXPECT_EQ(str(obj(r), "userId"), t.member.id);
  EXPECT_EQ(client().get(invitations, bearer(t.member.token)).status, 200);
  for (auto& w : arr(client().get("/api/workspaces", bearer(t.member.token))))
    if (str(w, "id") == t.ws) EXPECT_EQ(str(w, "role"), "admin");
}

TEST(Members, WorkspaceAlwaysKeepsAnOwner) {
  auto t = makeTeam();
  // The only owner can neither step down nor be removed, and cannot remove themself.
  EXPECT_EQ(putRole(t.owner, t.ws, t.owner.id, "admin"), 409);
  // Sent directly because removeMember would drop the message that is checked here. Removing
  // oneself as owner is 400, whereas stepping down as the last owner is 409.
  auto self = client().request("DELETE", membersPath(t.ws) + "/" + t.owner.id, "", bearer(t.owner.token));
  EXPECT_EQ(self.status, 400);
  EXPECT_FALSE(self.message().empty());

  // With a second owner, either may be demoted or removed by the other, until one is left.
  ASSERT_EQ(putRole(t.owner, t.ws, t.admin.id, "owner"), 200);
  EXPECT_EQ(putRole(t.admin, t.ws, t.owner.id, "member"), 200);
  EXPECT_EQ(putRole(t.admin, t.ws, t.admin.id, "viewer"), 409);
  EXPECT_EQ(putRole(t.owner, t.ws, t.admin.id, "viewer"), 403);  // no longer an owner
  // Makes t.owner an owner again, which it must be to remove t.admin in the next step.
  ASSERT_EQ(putRole(t.admin, t.ws, t.owner.id, "owner"), 200);
  EXPECT_EQ(removeMember(t.owner, t.ws, t.admin.id), 200);
  EXPECT_EQ(removeMember(t.owner, t.ws, t.owner.id), 400);
  auto roles = rolesIn(t.owner, t.ws);
  EXPECT_EQ(roles.at(t.owner.id), "owner");
  EXPECT_EQ(roles.count(t.admin.id), 0u);
}

TEST(Members, PersonalWorkspaceKeepsItsOwner) {
  auto a = registerAccount();
  auto list = arr(client().get(membersPath(a.personalWorkspaceId), bearer(a.token)));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(str(list[0], "role"), "owner");
  // The sole owner of a personal workspace gets the same two answers as the sole owner of a team:
  // 409 for stepping down and 400 for removing oneself.
  EXPECT_EQ(putRole(a, a.personalWorkspaceId, a.id, "member"), 409);
  EXPECT_EQ(removeMember(a, a.personalWorkspaceId, a.id), 400);
}

TEST(Members, NonOwnersMayLeave) {
  for (const char* role : {"admin", "member", "viewer"}) {
    SCOPED_TRACE(role);
    auto t = makeTeam();
    // All branches are Account lvalues inside t, so the reference binds to the team's own account
    // without a copy. The std::string wrapping makes the comparison one of text and not of
    // pointers.
    const Account& leaver = std::string(role) == "admin" ? t.admin : std::string(role) == "member" ? t.member : t.viewer;
    EXPECT_EQ(removeMember(leaver, t.ws, leaver.id), 200);
    EXPECT_EQ(client().get(membersPath(t.ws), bearer(leaver.token)).status, 403);
    for (auto& w : arr(client().get("/api/workspaces", bearer(leaver.token)))) EXPECT_NE(str(w, "id"), t.ws);
    // Four people minus the one who left.
    EXPECT_EQ(rolesIn(t.owner, t.ws).size(), 3u);
  }
}

TEST(Members, RefusedChanges) {
  // The owner sends every request, so a refusal comes from the input and not from missing rights.
  auto t = makeTeam();
  auto stranger = registerAccount();
  struct Case {
    const char* what;
    std::string userId;
    boost::json::object body;
    int status;
  } cases[] = {
      {"unknown role", t.member.id, {{"role", "boss"}}, 400},
      {"role missing", t.member.id, {}, 400},
      {"role not text", t.member.id, {{"role", 3}}, 400},
      {"not a member", stranger.id, {{"role", "viewer"}}, 404},
      {"no such user", "nobody", {{"role", "viewer"}}, 404},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // putRole can only send a text role, so the missing and the numeric role need the raw body.
    auto r = client().send("PUT", membersPath(t.ws) + "/" + c.userId, c.body, bearer(t.owner.token));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(removeMember(t.owner, t.ws, stranger.id), 404);
  // None of the refused bodies may have touched the member's role on the way.
  EXPECT_EQ(rolesIn(t.owner, t.ws).at(t.member.id), "member");
}

TEST(Members, RemovedMemberCanStillStopTheirTimer) {
  auto t = makeTeam();
  // The timer is started in the team workspace, but the stop and the second start below carry only
  // the bearer token, as the member no longer has access to the team. The final 201 shows that the
  // stopped timer no longer blocks a new one.
  auto started = client().send("POST", "/api/time-entries/start", boost::json::object{{"description", "late work"}},
                               in(t.member, t.ws));
  ASSERT_EQ(started.status, 201) << started.body;
  ASSERT_EQ(removeMember(t.owner, t.ws, t.member.id), 200);
  // Otherwise the timer would run forever and block every new one.
  auto stopped = client().send("POST", "/api/time-entries/stop", boost::json::object{}, bearer(t.member.token));
  EXPECT_EQ(stopped.status, 200) << stopped.body;
  EXPECT_EQ(client().send("POST", "/api/time-entries/start", boost::json::object{}, bearer(t.member.token)).status, 201);
}

namespace {
// Takes the body as it is, so that tests can leave out userId or give it a wrong type, and returns
// the whole answer for its message.
HttpResult handOver(const Account& who, const std::string& ws, const boost::json::object& body) {
  return client().send("POST", "/api/workspaces/" + ws + "/transfer-ownership", body, bearer(who.token));
}

// Reads the role from the account's own workspace list. "not listed" differs from every role name,
// so a lost membership cannot be mistaken for a role.
std::string roleInList(const Account& who, const std::string& ws) {
  for (auto& w : arr(client().get("/api/workspaces", bearer(who.token))))
    if (str(w, "id") == ws) return str(w, "role");
  return "not listed";
}
}  // namespace

TEST(Members, OwnerHandsTheWorkspaceToAnAdminAndStaysAsAdmin) {
  auto t = makeTeam();
  auto r = handOver(t.owner, t.ws, {{"userId", t.admin.id}});
  ASSERT_EQ(r.status, 200) << r.body;
  std::map<std::string, std::string> answered;
  for (auto& m : arr(r)) answered[str(m, "userId")] = str(m, "role");
  // Compares whole maps, so the answer must hold exactly the people and roles that a later read
  // shows.
  EXPECT_EQ(answered, rolesIn(t.admin, t.ws));
  EXPECT_EQ(answered.at(t.admin.id), "owner");
  EXPECT_EQ(answered.at(t.owner.id), "admin");
  EXPECT_EQ(answered.at(t.member.id), "member");
  EXPECT_EQ(roleInList(t.owner, t.ws), "admin");
  EXPECT_EQ(roleInList(t.admin, t.ws), "owner");

  // The roles act at once: the former owner manages no one and may leave; the new one manages.
  EXPECT_EQ(putRole(t.owner, t.ws, t.member.id, "viewer"), 403);
  EXPECT_EQ(handOver(t.owner, t.ws, {{"userId", t.admin.id}}).status, 403);
  EXPECT_EQ(putRole(t.admin, t.ws, t.member.id, "viewer"), 200);
  // The same request would be 400 for an owner; it succeeds because the caller is now an admin.
  EXPECT_EQ(removeMember(t.owner, t.ws, t.owner.id), 200);
  EXPECT_EQ(roleInList(t.owner, t.ws), "not listed");
}

TEST(Members, HandingOverIsRefusedWithoutChangingAnyone) {
  auto t = makeTeam();
  auto stranger = registerAccount();
  // Its admin has the right role but in a different workspace, which must count as not being a
  // member here: 404 and not 409.
  auto otherTeam = makeTeam();
  struct Case {
    const char* what;
    const Account* caller;
    boost::json::object body;
    int status;
  } cases[] = {
      {"an admin asks", &t.admin, {{"userId", t.admin.id}}, 403},
      {"a member asks", &t.member, {{"userId", t.admin.id}}, 403},
      {"a viewer asks", &t.viewer, {{"userId", t.admin.id}}, 403},
      {"an outsider asks", &stranger, {{"userId", stranger.id}}, 403},
      {"to a member", &t.owner, {{"userId", t.member.id}}, 409},
      {"to a viewer", &t.owner, {{"userId", t.viewer.id}}, 409},
      {"to oneself", &t.owner, {{"userId", t.owner.id}}, 400},
      {"to an admin of another workspace", &t.owner, {{"userId", otherTeam.admin.id}}, 404},
      {"to no one known", &t.owner, {{"userId", "nobody"}}, 404},
      {"without userId", &t.owner, {}, 400},
      {"userId not text", &t.owner, {{"userId", 7}}, 400},
  };
  // Taken before the first case and compared after the last, so a change made by any refused
  // request shows up.
  auto before = rolesIn(t.owner, t.ws);
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = handOver(*c.caller, t.ws, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(rolesIn(t.owner, t.ws), before);
  EXPECT_EQ(rolesIn(otherTeam.owner, otherTeam.ws).at(otherTeam.admin.id), "admin");
  // The message says what to do about a member who is not an admin yet.
  EXPECT_NE(handOver(t.owner, t.ws, {{"userId", t.member.id}}).message().find("Mia Member an admin"), std::string::npos);
}

TEST(Members, PersonalWorkspaceIsNeverHandedOver) {
  auto a = registerAccount();
  auto b = registerAccount();
  // The receiver is not a member, which would be 404 in a team. The expected 400 means that the
  // kind of workspace decides first.
  auto r = handOver(a, a.personalWorkspaceId, {{"userId", b.id}});
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_FALSE(r.message().empty());
  EXPECT_EQ(rolesIn(a, a.personalWorkspaceId).at(a.id), "owner");
}
