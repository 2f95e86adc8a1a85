/*
 * Builds the access matrix's shared workspace through the service's own API, makes disposable
 * records for destructive calls, and reads the shared ones back afterwards. Ids travel in Vars
 * maps keyed by placeholder name, which fill puts into paths and bodies. The fresh makers return
 * the same keys makeTeam uses, so laying their result over a caller's variables turns a call from
 * the shared record to a new one. A refused set-up call is recorded as a test failure and the run
 * goes on with a dummy id.
 */
#include "access_matrix_fixture.hpp"

#include <cstdio>

namespace orvella::test::matrix {

namespace json = boost::json;
using domain::Role;

namespace {

// A refused call yields an id such as "missing-POST /api/tags", so the error body is not searched
// for an id and later messages show which step failed.
std::string idOf(const HttpResult& r, const std::string& what) {
  EXPECT_TRUE(r.status == 200 || r.status == 201) << what << ": " << r.status << " " << r.body;
  if (r.status != 200 && r.status != 201) return "missing-" + what;
  return str(obj(r), "id");
}

std::string post(const Account& who, const std::string& ws, const std::string& path, const json::object& body) {
  return idOf(client().send("POST", path, body, org::in(who, ws)), "POST " + path);
}

// Gives a new date on each call, from one counter shared by rateBody and the <date> placeholder.
// Days stop at 28 so that every month has them, which makes 12 * 28 = 336 dates a year: call 0
// gives 2001-01-01, call 28 gives 2001-02-01 and call 336 gives 2002-01-01.
std::string nextDate() {
  static int n = 0;
  int i = n++;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", 2001 + i / 336, 1 + (i / 28) % 12, 1 + i % 28);
  return buf;
}

// Fixed instants: what the matrix checks never depends on the day it runs.
json::object entryBody(const std::string& projectId, const std::string& tagId) {
  return {{"startTime", "2024-03-04T09:00:00.000Z"},
          {"endTime", "2024-03-04T10:00:00.000Z"},
          {"description", "Matrix work"},
          {"projectId", projectId},
          {"tagIds", json::array{json::value(tagId)}}};
}

json::object schedBody() {
  return {{"startTime", "2024-03-05T09:00:00.000Z"}, {"endTime", "2024-03-05T10:00:00.000Z"}, {"description", "Plan"}};
}

// Without a tag the "tagId" key is left out altogether, not sent as null.
json::object rateBody(const std::optional<std::string>& tagId = std::nullopt) {
  json::object o{{"rate", 1000}, {"effectiveFrom", nextDate()}};
  if (tagId) o["tagId"] = *tagId;
  return o;
}

// Throws std::out_of_range on a name makeTeam did not store.
const std::string& rec(const Team& t, const std::string& name) { return t.records.at(name); }

// Anything but an array counts as not holding the id, so the null value that a failed read leaves
// behind ends as a failed expectation and not as an exception.
bool listHas(const json::value& list, const std::string& id) {
  if (!list.is_array()) return false;
  for (const auto& v : list.as_array())
    if (v.is_object() && v.as_object().contains("id") && v.as_object().at("id") == json::value(id)) return true;
  return false;
}

}  // namespace

// Every name not listed here, "administrator" included, yields the outsider.
const Account& Team::as(const std::string& role) const {
  if (role == "owner") return owner;
  if (role == "admin") return admin;
  if (role == "member") return member;
  if (role == "viewer") return viewer;
  if (role == "spare") return spare;
  return outsider;
}

Team makeTeam() {
  Team t;
  t.owner = registerAccount("Olga Owner", "owner");
  t.admin = registerAccount("Adam Admin", "admin");
  t.member = registerAccount("Mia Member", "member");
  t.viewer = registerAccount("Vera Viewer", "viewer");
  t.spare = registerAccount("Sam Spare", "spare");
  t.outsider = registerAccount("Otto Outsider", "outsider");
  auto ws = org::createWorkspace(t.owner);
  t.records["ws"] = ws;
  org::addMember(ws, t.admin.id, Role::admin);
  org::addMember(ws, t.member.id, Role::member);
  org::addMember(ws, t.viewer.id, Role::member);  // demoted below, once they have records of their own
  org::addMember(ws, t.spare.id, Role::member);

  // The order matters: the project's body needs the client's id, and the time entries below need
  // the project's and the tag's.
  auto clientId = post(t.owner, ws, "/api/clients", {{"name", "Matrix client"}});
  auto projectId = post(t.owner, ws, "/api/projects", {{"name", "Matrix project"}, {"clientId", clientId}});
  auto tagId = post(t.owner, ws, "/api/tags", {{"name", "Matrix tag"}});
  t.records["client"] = clientId;
  t.records["project"] = projectId;
  t.records["tag"] = tagId;

  for (const char* role : {"owner", "admin", "member", "viewer", "spare"}) {
    const Account& who = t.as(role);
    auto entry = post(who, ws, "/api/time-entries", entryBody(projectId, tagId));
    auto sched = post(who, ws, "/api/scheduled-entries", schedBody());
    auto goal = post(who, ws, "/api/goals", {{"type", "daily"}, {"targetSeconds", 3600}});
    // The spare's records go under fixed names that mean the same for every caller. The other
    // roles' go into their own map, so that <myEntry> resolves differently for each of them.
    if (std::string(role) == "spare") {
      t.records["entry.spare"] = entry;
      t.records["sched.spare"] = sched;
      t.records["goal.spare"] = goal;
      t.records["spare"] = who.id;
    } else {
      t.own[role] = {{"myId", who.id}, {"myEntry", entry}, {"mySched", sched}, {"myGoal", goal},
                     {"myPersonal", who.personalWorkspaceId}};
    }
  }
  // Has to follow the loop above: a viewer is refused when creating entries, planned blocks or
  // goals, so theirs must exist before the demotion.
  auto demoted = client().send("PUT", "/api/workspaces/" + ws + "/members/" + t.viewer.id,
                               json::object{{"role", "viewer"}}, bearer(t.owner.token));
  EXPECT_EQ(demoted.status, 200) << demoted.body;

  // A project's or client's own rate is posted under /rate and its tag rate under /rates, while
  // the workspace's plain rate also goes under /rates. Each body takes a date of its own from
  // nextDate.
  t.records["rate.project"] = post(t.owner, ws, "/api/projects/" + projectId + "/rate", rateBody());
  t.records["rate.projectTag"] = post(t.owner, ws, "/api/projects/" + projectId + "/rates", rateBody(tagId));
  t.records["rate.client"] = post(t.owner, ws, "/api/clients/" + clientId + "/rate", rateBody());
  t.records["rate.clientTag"] = post(t.owner, ws, "/api/clients/" + clientId + "/rates", rateBody(tagId));
  t.records["rate.ws"] = post(t.owner, ws, "/api/workspaces/" + ws + "/rates", rateBody());
  t.records["invitation"] =
      post(t.owner, ws, "/api/workspaces/" + ws + "/invitations", {{"email", uniqueEmail("invitee")}, {"role", "member"}});
  t.records["outsider"] = t.outsider.id;

  t.administrator = registerAccount("Ada Administrator", "administrator");
  // Rights are granted by a server command after registration. The request that follows uses the
  // token from before the grant, so it also checks that this token now opens the administration
  // routes.
  EXPECT_EQ(server().runCommand("admin grant " + t.administrator.email), 0);
  auto flags = client().get("/api/admin/feature-flags", bearer(t.administrator.token));
  EXPECT_EQ(flags.status, 200) << flags.body;
  // The first flag listed serves the whole matrix: the override below, fresh::flagOverride and
  // removeFlagOverrides all work on it.
  t.records["flag"] = flags.status == 200 && !arr(flags).empty() ? str(arr(flags).at(0), "id") : "missing-flag";
  t.records["override"] = idOf(client().send("POST", "/api/admin/feature-flags/" + t.records["flag"] + "/overrides",
                                             json::object{{"userId", t.outsider.id}, {"enabled", true}},
                                             bearer(t.administrator.token)),
                               "flag override");
  return t;
}

namespace fresh {

// The unnamed role is unused: the owner makes the record whoever is going to delete it. The random
// suffix keeps the names apart when several callers each get one.
Vars project(const Team& t, const std::string&) {
  return {{"project", post(t.owner, rec(t, "ws"), "/api/projects", {{"name", "Doomed " + crypto::randomToken(4)}})}};
}
Vars client(const Team& t, const std::string&) {
  return {{"client", post(t.owner, rec(t, "ws"), "/api/clients", {{"name", "Doomed " + crypto::randomToken(4)}})}};
}
Vars tag(const Team& t, const std::string&) {
  return {{"tag", post(t.owner, rec(t, "ws"), "/api/tags", {{"name", "Doomed " + crypto::randomToken(4)}})}};
}
// Made by the caller, so that it really is their own. The role must be one that may still create
// entries, which the viewer no longer is.
Vars myEntry(const Team& t, const std::string& role) {
  return {{"myEntry", post(t.as(role), rec(t, "ws"), "/api/time-entries", entryBody(rec(t, "project"), rec(t, "tag")))}};
}
// Replaces <entry.spare> for one call only; the spare's original entry stays in the team's records
// for expectTeamIntact to find.
Vars sparesEntry(const Team& t, const std::string&) {
  return {{"entry.spare", post(t.spare, rec(t, "ws"), "/api/time-entries", entryBody(rec(t, "project"), rec(t, "tag")))}};
}
Vars mySched(const Team& t, const std::string& role) {
  return {{"mySched", post(t.as(role), rec(t, "ws"), "/api/scheduled-entries", schedBody())}};
}
Vars sparesSched(const Team& t, const std::string&) {
  return {{"sched.spare", post(t.spare, rec(t, "ws"), "/api/scheduled-entries", schedBody())}};
}
// Weekly and tied to the project, so it differs from the daily goal the same user already has from
// makeTeam.
Vars myGoal(const Team& t, const std::string& role) {
  json::object goal{{"type", "weekly"}, {"targetSeconds", 7200}, {"projectId", rec(t, "project")}};
  return {{"myGoal", post(t.as(role), rec(t, "ws"), "/api/goals", goal)}};
}
Vars projectRate(const Team& t, const std::string&) {
  return {{"rate.project", post(t.owner, rec(t, "ws"), "/api/projects/" + rec(t, "project") + "/rate", rateBody())}};
}
Vars projectTagRate(const Team& t, const std::string&) {
  return {{"rate.projectTag",
           post(t.owner, rec(t, "ws"), "/api/projects/" + rec(t, "project") + "/rates", rateBody(rec(t, "tag")))}};
}
Vars clientRate(const Team& t, const std::string&) {
  return {{"rate.client", post(t.owner, rec(t, "ws"), "/api/clients/" + rec(t, "client") + "/rate", rateBody())}};
}
Vars clientTagRate(const Team& t, const std::string&) {
  return {{"rate.clientTag",
           post(t.owner, rec(t, "ws"), "/api/clients/" + rec(t, "client") + "/rates", rateBody(rec(t, "tag")))}};
}
Vars workspaceRate(const Team& t, const std::string&) {
  return {{"rate.ws", post(t.owner, rec(t, "ws"), "/api/workspaces/" + rec(t, "ws") + "/rates", rateBody())}};
}
Vars invitation(const Team& t, const std::string&) {
  return {{"invitation", post(t.owner, rec(t, "ws"), "/api/workspaces/" + rec(t, "ws") + "/invitations",
                              {{"email", uniqueEmail("invitee")}, {"role", "viewer"}})}};
}
// Replacing "ws" moves both the path and the X-Workspace-Id header to the new workspace, as both
// are filled from that key.
Vars workspace(const Team& t, const std::string&) { return {{"ws", org::createWorkspace(t.owner)}}; }
// A new account, because removing the team's real spare would break the member list that
// expectTeamIntact compares.
Vars spareMember(const Team& t, const std::string&) {
  auto extra = registerAccount("Extra Member", "extra");
  org::addMember(rec(t, "ws"), extra.id, Role::member);
  return {{"spare", extra.id}};
}
// The role name must be one parseRole knows, since its result is dereferenced unchecked. <myId> is
// not replaced, so the caller leaves as themselves.
Vars workspaceToLeave(const Team& t, const std::string& role) {
  auto ws = org::createWorkspace(t.owner);
  org::addMember(ws, t.as(role).id, *domain::parseRole(role));
  return {{"ws", ws}};
}
// Both keys are needed: <ws> names the workspace in the path and <spare> the new owner in the
// body.
Vars workspaceToHandOver(const Team& t, const std::string&) {
  auto ws = org::createWorkspace(t.owner);
  auto heir = registerAccount("Heir Admin", "heir");
  org::addMember(ws, heir.id, Role::admin);
  return {{"ws", ws}, {"spare", heir.id}};
}

Vars flagOverride(const Team& t, const std::string&) {
  auto someone = registerAccount("Flagged", "flagged");
  // Needs the test:: prefix because fresh::client, defined above, hides the HTTP client's accessor
  // inside this namespace.
  auto r = test::client().send("POST", "/api/admin/feature-flags/" + rec(t, "flag") + "/overrides",
                         json::object{{"userId", someone.id}, {"enabled", true}}, bearer(t.administrator.token));
  return {{"override", idOf(r, "flag override")}};
}

}  // namespace fresh

// Copies the text between placeholders and appends each value without scanning it again, so a "<"
// inside a value stays as it is. With tag = "t1", "/api/tags/<tag>" has its brackets at 10 and 14
// and becomes "/api/tags/t1".
std::string fill(const std::string& text, const Vars& vars) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto open = text.find('<', i);
    if (open == std::string::npos) break;
    auto close = text.find('>', open);
    // An opening bracket that is never closed is no placeholder; the rest of the text is copied
    // unchanged after the loop.
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    // The generated names are tested before vars, so an entry called "unique", "email" or "date"
    // in vars would never be used.
    if (name == "unique") {
      out += "m" + crypto::sha256Hex(crypto::randomToken(8)).substr(0, 10);  // fits slugs and names alike
    } else if (name == "email") {
      out += uniqueEmail("matrix");
    } else if (name == "date") {
      out += nextDate();
    } else if (auto it = vars.find(name); it != vars.end()) {
      out += it->second;
    } else {
      ADD_FAILURE() << "no value for <" << name << "> in " << text;
    }
    i = close + 1;
  }
  out.append(text, i, std::string::npos);
  return out;
}

void expectTeamIntact(const Team& t) {
  const auto& ws = rec(t, "ws");
  // Each read checks for a 200 by itself; a failed one returns null, which lets the remaining
  // checks run and report too.
  auto get = [&](const Account& who, const std::string& path) {
    auto r = client().get(path, org::in(who, ws));
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.status == 200 ? r.json() : json::value();
  };
  EXPECT_TRUE(listHas(get(t.owner, "/api/workspaces"), ws));
  // Adding "s" turns "project" into "/api/projects/<id>". The answer is dropped, as the status
  // check inside get is all that is needed.
  for (const char* kind : {"project", "client", "tag"}) get(t.owner, "/api/" + std::string(kind) + "s/" + rec(t, kind));

  std::map<std::string, std::string> roles;
  auto members = get(t.owner, "/api/workspaces/" + ws + "/members");
  if (members.is_array())
    for (const auto& m : members.as_array()) roles[str(m, "userId")] = str(m, "role");
  // An exact comparison: a lost member, a changed role and a left-over extra member all fail.
  // Accounts from fresh::spareMember must therefore have been removed by the calls they were made
  // for.
  EXPECT_EQ(roles, (std::map<std::string, std::string>{{t.owner.id, "owner"},
                                                       {t.admin.id, "admin"},
                                                       {t.member.id, "member"},
                                                       {t.viewer.id, "viewer"},
                                                       {t.spare.id, "member"}}));

  // Spans the planned blocks of schedBody, which lie on 5 March 2024.
  const std::string range = "from=2024-03-01T00:00:00.000Z&to=2024-04-01T00:00:00.000Z";
  auto entriesIn = [](const json::value& page) { return page.is_object() ? page.at("entries") : json::value(); };
  auto entriesOf = [&](const std::string& userId) {
    return entriesIn(get(t.owner, "/api/time-entries?limit=1000&memberId=" + userId));
  };
  // Read as the owner, since the viewer is refused the list of planned blocks, even for their own.
  auto schedOf = [&](const std::string& userId) {
    return entriesIn(get(t.owner, "/api/scheduled-entries?" + range + "&memberId=" + userId));
  };
  EXPECT_TRUE(listHas(entriesOf(t.spare.id), rec(t, "entry.spare")));
  EXPECT_TRUE(listHas(schedOf(t.spare.id), rec(t, "sched.spare")));
  // Goals are visible only to the user they belong to, so they are read as that user, here and in
  // the loop below.
  EXPECT_TRUE(listHas(get(t.spare, "/api/goals"), rec(t, "goal.spare")));
  for (const auto& [role, mine] : t.own) {
    SCOPED_TRACE(role);
    EXPECT_TRUE(listHas(entriesOf(mine.at("myId")), mine.at("myEntry")));
    EXPECT_TRUE(listHas(schedOf(mine.at("myId")), mine.at("mySched")));
    EXPECT_TRUE(listHas(get(t.as(role), "/api/goals"), mine.at("myGoal")));
  }

  const auto& p = rec(t, "project");
  const auto& c = rec(t, "client");
  EXPECT_TRUE(listHas(get(t.owner, "/api/projects/" + p + "/rate"), rec(t, "rate.project")));
  EXPECT_TRUE(listHas(get(t.owner, "/api/projects/" + p + "/rates"), rec(t, "rate.projectTag")));
  EXPECT_TRUE(listHas(get(t.owner, "/api/clients/" + c + "/rate"), rec(t, "rate.client")));
  EXPECT_TRUE(listHas(get(t.owner, "/api/clients/" + c + "/rates"), rec(t, "rate.clientTag")));
  EXPECT_TRUE(listHas(get(t.owner, "/api/workspaces/" + ws + "/rates"), rec(t, "rate.ws")));
  EXPECT_TRUE(listHas(get(t.owner, "/api/workspaces/" + ws + "/invitations"), rec(t, "invitation")));
}

// Deletes the overrides that belong to the team's accounts, such as the outsider's from makeTeam
// and the spare's from the table's own POST. Overrides of other users stay, so one from
// fresh::flagOverride goes only through the call it was made for.
void removeFlagOverrides(const Team& t) {
  const auto base = "/api/admin/feature-flags/" + rec(t, "flag") + "/overrides";
  auto list = client().get(base, bearer(t.administrator.token));
  if (list.status != 200) return;
  for (const auto& o : arr(list)) {
    // The pointer is null when an override has no "userId"; such an override matches nobody and is
    // left alone.
    const json::value* user = o.as_object().if_contains("userId");
    bool ours = false;
    for (const Account* a : {&t.owner, &t.admin, &t.member, &t.viewer, &t.spare, &t.outsider})
      ours = ours || (user && *user == json::value(a->id));
    if (ours) client().request("DELETE", base + "/" + str(o, "id"), "", bearer(t.administrator.token));
  }
}

}  // namespace orvella::test::matrix
