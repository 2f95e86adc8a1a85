// Every route of the service × every kind of caller, as docs/permissions.md has it. The service lists its
// routes itself (`orvella-server routes`), so a route without a row here, or a row whose route is gone,
// fails the suite, and so does a row whose scope is not the access its route declares.
#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "access_matrix_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::matrix;

namespace {

enum class Scope {
  workspace,  // names a workspace (X-Workspace-Id or the path): the role decides
  account,    // the signed-in user's own things: any session will do
  stream,     // the same, answered as an event stream
  admin,      // administrators only
  open,       // no session needed
};

using Fresh = Vars (*)(const Team&, const std::string& role);

// expect, for workspace rows: one letter each for owner, admin, member, viewer; for the others: one letter
// for the caller that gets in (account and stream: any signed-in user; admin: an administrator; open:
// nobody signed in). y 2xx, n 403, h 404 (as if it did not exist), b 400, c 409.
// A 400 for a caller who is let in still shows the access check passed: the outsider's 403 shows it ran.
struct Row {
  const char* method;
  const char* pattern;  // as the service lists it
  Scope scope;
  const char* expect;
  const char* target = nullptr;  // path and query with <placeholders>; none: the pattern itself
  const char* body = "";
  Fresh fresh = nullptr;  // the call destroys its target: each caller let in gets one made for them
};

#define RANGE "from=2024-03-01T00:00:00.000Z&to=2024-04-01T00:00:00.000Z"
#define ENTRY R"({"startTime":"2024-03-06T09:00:00.000Z","endTime":"2024-03-06T09:30:00.000Z","projectId":"<project>"})"
#define SCHED R"({"startTime":"2024-03-06T13:00:00.000Z","endTime":"2024-03-06T14:00:00.000Z"})"
#define RATE R"({"rate":1200,"effectiveFrom":"<date>"})"
#define TAG_RATE R"({"rate":1200,"effectiveFrom":"<date>","tagId":"<tag>"})"
#define CHECKED R"({"description":"Checked"})"
#define PASSWORD "correct horse battery"

constexpr auto ws = Scope::workspace;
constexpr auto account = Scope::account;
constexpr auto admin = Scope::admin;
constexpr auto anyone = Scope::open;

const Row kRows[] = {
    {"GET", "/healthz", anyone, "y"},
    {"GET", "/readyz", anyone, "y"},
    {"GET", "/metrics", anyone, "h"},  // off on the test server
    {"GET", "/api/openapi.json", anyone, "y"},
    {"GET", "/api/updates/latest.json", anyone, "h"},  // no releases folder on the test server

    // Account
    {"POST", "/api/auth/register", anyone, "y", nullptr, R"({"email":"<email>","password":")" PASSWORD R"(","name":"M"})"},
    {"POST", "/api/auth/login", anyone, "y", nullptr, R"({"email":"<acctEmail>","password":")" PASSWORD R"("})"},
    {"POST", "/api/auth/logout", anyone, "y"},
    {"POST", "/api/auth/forgot-password", anyone, "y", nullptr, R"({"email":"<acctEmail>"})"},
    {"POST", "/api/auth/reset-password", anyone, "b", nullptr, R"({"token":"unknown","password":")" PASSWORD R"("})"},
    {"POST", "/api/auth/confirm-email", anyone, "b", nullptr, R"({"token":"unknown"})"},
    {"POST", "/api/auth/verify-email", anyone, "b", nullptr, R"({"token":"unknown"})"},
    {"POST", "/api/auth/verify-email/resend", account, "y"},
    {"GET", "/api/auth/me", account, "y"},
    {"PUT", "/api/auth/me", account, "y", nullptr, R"({"name":"Renamed"})"},
    {"PUT", "/api/auth/password", account, "y", nullptr,
     R"({"currentPassword":")" PASSWORD R"(","newPassword":"another horse battery"})"},
    {"PUT", "/api/auth/consent", account, "y", nullptr, R"({"analytics":false,"ads":false})"},
    {"GET", "/api/feature-flags", account, "y"},
    {"POST", "/api/bug-reports", account, "y", nullptr, R"({"description":"Matrix check"})"},
    {"GET", "/api/workspaces", account, "y"},
    {"POST", "/api/workspaces", account, "y", nullptr, R"({"name":"Matrix <unique>","slug":"<unique>"})"},
    {"POST", "/api/time-entries/stop", account, "h"},  // nothing running: the caller's own timer, wherever
    {"GET", "/api/time-entries/current", account, "y"},
    {"GET", "/api/time-entries/stream", Scope::stream, "y"},
    {"GET", "/api/invitations/:token", anyone, "h", "/api/invitations/unknown-token"},
    {"POST", "/api/invitations/accept", account, "h", nullptr, R"({"token":"unknown-token"})"},
    {"POST", "/api/invitations/decline", account, "h", nullptr, R"({"token":"unknown-token"})"},
    {"GET", "/api/reports/pdf-data", anyone, "h", "/api/reports/pdf-data?token=unknown"},

    // Integrations: the caller's own instances; anyone else's is as unknown as a missing one
    {"GET", "/api/integrations", account, "y"},
    {"POST", "/api/integrations", account, "b", nullptr, R"({"integrationId":"unknown-kind"})"},
    {"PUT", "/api/integrations/:instanceId", account, "h", "/api/integrations/unknown", R"({"name":"x"})"},
    {"DELETE", "/api/integrations/:instanceId", account, "h", "/api/integrations/unknown"},
    {"POST", "/api/integrations/:id/test", account, "h", "/api/integrations/unknown/test", R"({"settings":{}})"},
    {"GET", "/api/integrations/:instanceId/issues", account, "h", "/api/integrations/unknown/issues?q=x"},
    {"GET", "/api/integrations/:instanceId/search", account, "h", "/api/integrations/unknown/search?q=x"},
    {"GET", "/api/integrations/:instanceId/projects", account, "h", "/api/integrations/unknown/projects"},
    {"GET", "/api/integrations/:instanceId/activities", account, "h", "/api/integrations/unknown/activities"},
    {"GET", "/api/integrations/:instanceId/custom-fields", account, "h", "/api/integrations/unknown/custom-fields"},
    {"PATCH", "/api/integrations/:instanceId/tag-mappings", account, "h", "/api/integrations/unknown/tag-mappings",
     R"({"tagMappings":{}})"},
    {"PATCH", "/api/integrations/:instanceId/project-mappings", account, "h",
     "/api/integrations/unknown/project-mappings", R"({"projectMappings":{}})"},
    {"PATCH", "/api/integrations/:instanceId/activity-mappings", account, "h",
     "/api/integrations/unknown/activity-mappings", R"({"activityMappings":{}})"},
    {"PATCH", "/api/integrations/:instanceId/custom-field-mappings", account, "h",
     "/api/integrations/unknown/custom-field-mappings", R"({"customFieldMappings":{}})"},

    // Administration
    {"GET", "/api/admin/feature-flags", admin, "y"},
    // As the flag ships (off, every user once on): the administration tests expect it so.
    {"PUT", "/api/admin/feature-flags/:id", admin, "y", "/api/admin/feature-flags/<flag>",
     R"({"enabled":false,"rolloutPercentage":100})"},
    {"GET", "/api/admin/feature-flags/:id/overrides", admin, "y", "/api/admin/feature-flags/<flag>/overrides"},
    {"POST", "/api/admin/feature-flags/:id/overrides", admin, "y", "/api/admin/feature-flags/<flag>/overrides",
     R"({"userId":"<spare>","enabled":true})"},
    {"DELETE", "/api/admin/feature-flags/:id/overrides/:overrideId", admin, "y",
     "/api/admin/feature-flags/<flag>/overrides/<override>", "", fresh::flagOverride},
    {"GET", "/api/admin/bug-reports", admin, "y"},

    // The workspace itself
    {"PUT", "/api/workspaces/:id", ws, "yynn", "/api/workspaces/<ws>", CHECKED},
    {"DELETE", "/api/workspaces/:id", ws, "ynnn", "/api/workspaces/<ws>", "", fresh::workspace},
    {"DELETE", "/api/workspaces/:id", ws, "bbbb", "/api/workspaces/<myPersonal>"},
    {"GET", "/api/workspaces/:id/rates", ws, "yyyy", "/api/workspaces/<ws>/rates"},
    {"POST", "/api/workspaces/:id/rates", ws, "yynn", "/api/workspaces/<ws>/rates", RATE},
    {"DELETE", "/api/workspaces/:id/rates/:rateId", ws, "yynn", "/api/workspaces/<ws>/rates/<rate.ws>", "",
     fresh::workspaceRate},
    {"GET", "/api/workspaces/:id/dashboard", ws, "yyyy", "/api/workspaces/<ws>/dashboard"},

    // Members and invitations
    {"GET", "/api/workspaces/:id/members", ws, "yyyy", "/api/workspaces/<ws>/members"},
    {"PUT", "/api/workspaces/:id/members/:userId", ws, "ynnn", "/api/workspaces/<ws>/members/<spare>",
     R"({"role":"member"})"},
    {"DELETE", "/api/workspaces/:id/members/:userId", ws, "ynnn", "/api/workspaces/<ws>/members/<spare>", "",
     fresh::spareMember},
    {"DELETE", "/api/workspaces/:id/members/:userId", ws, "byyy", "/api/workspaces/<ws>/members/<myId>", "",
     fresh::workspaceToLeave},
    // Handing over changes who owns the workspace: the owner does it in one of their own.
    {"POST", "/api/workspaces/:id/transfer-ownership", ws, "ynnn", "/api/workspaces/<ws>/transfer-ownership",
     R"({"userId":"<spare>"})", fresh::workspaceToHandOver},
    {"GET", "/api/workspaces/:id/invitations", ws, "yynn", "/api/workspaces/<ws>/invitations"},
    {"POST", "/api/workspaces/:id/invitations", ws, "yynn", "/api/workspaces/<ws>/invitations",
     R"({"email":"<email>","role":"member"})"},
    {"POST", "/api/workspaces/:id/invitations/:invitationId/resend", ws, "yynn",
     "/api/workspaces/<ws>/invitations/<invitation>/resend"},
    {"DELETE", "/api/workspaces/:id/invitations/:invitationId", ws, "yynn",
     "/api/workspaces/<ws>/invitations/<invitation>", "", fresh::invitation},

    // Projects, clients, tags
    {"GET", "/api/projects", ws, "yyyy"},
    {"GET", "/api/projects/stats", ws, "yyyy"},
    {"GET", "/api/projects/:id", ws, "yyyy", "/api/projects/<project>"},
    {"POST", "/api/projects", ws, "yynn", nullptr, R"({"name":"Project <unique>"})"},
    {"PUT", "/api/projects/:id", ws, "yynn", "/api/projects/<project>", CHECKED},
    {"DELETE", "/api/projects/:id", ws, "yynn", "/api/projects/<project>", "", fresh::project},
    {"GET", "/api/clients", ws, "yyyy"},
    {"GET", "/api/clients/:id", ws, "yyyy", "/api/clients/<client>"},
    {"POST", "/api/clients", ws, "yynn", nullptr, R"({"name":"Client <unique>"})"},
    {"PUT", "/api/clients/:id", ws, "yynn", "/api/clients/<client>", CHECKED},
    {"DELETE", "/api/clients/:id", ws, "yynn", "/api/clients/<client>", "", fresh::client},
    {"GET", "/api/tags", ws, "yyyy"},
    {"GET", "/api/tags/stats", ws, "yyyy"},
    {"GET", "/api/tags/:id", ws, "yyyy", "/api/tags/<tag>"},
    {"POST", "/api/tags", ws, "yynn", nullptr, R"({"name":"Tag <unique>"})"},
    {"PUT", "/api/tags/:id", ws, "yynn", "/api/tags/<tag>", R"({"color":"#112233"})"},
    {"DELETE", "/api/tags/:id", ws, "yynn", "/api/tags/<tag>", "", fresh::tag},

    // Rates of projects and clients: their own under /rate, their tags' under /rates
    {"GET", "/api/projects/:id/rate", ws, "yyyy", "/api/projects/<project>/rate"},
    {"POST", "/api/projects/:id/rate", ws, "yynn", "/api/projects/<project>/rate", RATE},
    {"DELETE", "/api/projects/:id/rate/:rateId", ws, "yynn", "/api/projects/<project>/rate/<rate.project>", "",
     fresh::projectRate},
    {"GET", "/api/projects/:id/rates", ws, "yyyy", "/api/projects/<project>/rates"},
    {"POST", "/api/projects/:id/rates", ws, "yynn", "/api/projects/<project>/rates", TAG_RATE},
    {"DELETE", "/api/projects/:id/rates/:rateId", ws, "yynn", "/api/projects/<project>/rates/<rate.projectTag>", "",
     fresh::projectTagRate},
    {"GET", "/api/clients/:id/rate", ws, "yyyy", "/api/clients/<client>/rate"},
    {"POST", "/api/clients/:id/rate", ws, "yynn", "/api/clients/<client>/rate", RATE},
    {"DELETE", "/api/clients/:id/rate/:rateId", ws, "yynn", "/api/clients/<client>/rate/<rate.client>", "",
     fresh::clientRate},
    {"GET", "/api/clients/:id/rates", ws, "yyyy", "/api/clients/<client>/rates"},
    {"POST", "/api/clients/:id/rates", ws, "yynn", "/api/clients/<client>/rates", TAG_RATE},
    {"DELETE", "/api/clients/:id/rates/:rateId", ws, "yynn", "/api/clients/<client>/rates/<rate.clientTag>", "",
     fresh::clientTagRate},

    // Time entries: one's own, and someone else's
    {"POST", "/api/time-entries/start", ws, "yyyn", nullptr, R"({"description":"Matrix timer"})"},
    {"GET", "/api/time-entries", ws, "yyyy"},
    {"GET", "/api/time-entries", ws, "yyyy", "/api/time-entries?memberId=<myId>"},
    {"GET", "/api/time-entries", ws, "yynn", "/api/time-entries?memberId=<spare>"},
    {"GET", "/api/time-entries/daily-totals", ws, "yyyy", "/api/time-entries/daily-totals?" RANGE},
    {"GET", "/api/time-entries/daily-totals", ws, "yynn", "/api/time-entries/daily-totals?" RANGE "&memberId=<spare>"},
    {"GET", "/api/time-entries/suggestions", ws, "yyyy", "/api/time-entries/suggestions?q=Matrix"},
    {"POST", "/api/time-entries", ws, "yyyn", nullptr, ENTRY},
    {"PUT", "/api/time-entries/:id", ws, "yyyn", "/api/time-entries/<myEntry>", CHECKED},
    {"PUT", "/api/time-entries/:id", ws, "yyhh", "/api/time-entries/<entry.spare>", CHECKED},
    {"DELETE", "/api/time-entries/:id", ws, "yyyn", "/api/time-entries/<myEntry>", "", fresh::myEntry},
    {"DELETE", "/api/time-entries/:id", ws, "yyhh", "/api/time-entries/<entry.spare>", "", fresh::sparesEntry},
    // Linking needs an instance of the caller's own: an id that is no one's is not found for every role.
    // Unlinking needs only the right to change the entry: an import may have left a link on any id.
    {"PUT", "/api/time-entries/:id/links/:instanceId", ws, "hhhh", "/api/time-entries/<myEntry>/links/unknown",
     R"({"externalIssueId":"1","externalIssueKey":"#1"})"},
    {"DELETE", "/api/time-entries/:id/links/:instanceId", ws, "yyyn", "/api/time-entries/<myEntry>/links/unknown", "",
     fresh::myEntry},
    {"DELETE", "/api/time-entries/:id/links/:instanceId", ws, "yyhh", "/api/time-entries/<entry.spare>/links/unknown",
     "", fresh::sparesEntry},
    {"POST", "/api/time-entries/:id/links/:instanceId/retry", ws, "hhhh",
     "/api/time-entries/<myEntry>/links/unknown/retry"},
    {"POST", "/api/time-entries/import", ws, "yyyn", nullptr,
     R"({"entries":[{"startTime":"2024-03-07T09:00:00.000Z","endTime":"2024-03-07T10:00:00.000Z","description":"Imported"}]})"},

    // Planned blocks
    {"GET", "/api/scheduled-entries", ws, "yyyn", "/api/scheduled-entries?" RANGE},
    {"GET", "/api/scheduled-entries", ws, "yynn", "/api/scheduled-entries?" RANGE "&memberId=<spare>"},
    {"POST", "/api/scheduled-entries", ws, "yyyn", nullptr, SCHED},
    {"PUT", "/api/scheduled-entries/:id", ws, "yyyn", "/api/scheduled-entries/<mySched>", CHECKED},
    {"PUT", "/api/scheduled-entries/:id", ws, "yyhn", "/api/scheduled-entries/<sched.spare>", CHECKED},
    {"DELETE", "/api/scheduled-entries/:id", ws, "yyyn", "/api/scheduled-entries/<mySched>", "", fresh::mySched},
    {"DELETE", "/api/scheduled-entries/:id", ws, "yyhn", "/api/scheduled-entries/<sched.spare>", "",
     fresh::sparesSched},

    // Goals are the caller's own, even to owners
    {"GET", "/api/goals", ws, "yyyy"},
    {"POST", "/api/goals", ws, "yyyn", nullptr, R"({"type":"daily","targetSeconds":5400})"},
    {"DELETE", "/api/goals/:id", ws, "yyyn", "/api/goals/<myGoal>", "", fresh::myGoal},
    {"DELETE", "/api/goals/:id", ws, "hhhn", "/api/goals/<goal.spare>"},
    {"GET", "/api/goals/progress", ws, "yyyy"},
    {"GET", "/api/streak/current", ws, "yyyy"},

    // Reports
    {"GET", "/api/reports/detailed", ws, "yyyy", "/api/reports/detailed?" RANGE},
    {"GET", "/api/reports/detailed", ws, "yynn", "/api/reports/detailed?" RANGE "&memberId=<spare>"},
    {"GET", "/api/reports/detailed", ws, "hhnn", "/api/reports/detailed?" RANGE "&memberId=<outsider>"},
    {"GET", "/api/reports/earnings", ws, "yyyy", "/api/reports/earnings?" RANGE "&projectIds=<project>"},
    {"GET", "/api/reports/earnings", ws, "yynn", "/api/reports/earnings?" RANGE "&memberId=<spare>"},
    {"GET", "/api/reports/summary", ws, "yyyy"},
    {"GET", "/api/reports/summary", ws, "yynn", "/api/reports/summary?memberId=<spare>"},
    {"GET", "/api/reports/calendar", ws, "yyyy", "/api/reports/calendar?year=2024&month=3"},
    {"GET", "/api/reports/calendar", ws, "yynn", "/api/reports/calendar?year=2024&month=3&memberId=<spare>"},
    // No entry selected: a 400 once access is granted, before Chromium would be started.
    {"POST", "/api/reports/export-pdf", ws, "bbbb", nullptr,
     R"({"entryIds":[],"from":"2024-03-01T00:00:00.000Z","to":"2024-04-01T00:00:00.000Z"})"},
};

// --- the service's route table --------------------------------------------------------------------------

using Route = std::pair<std::string, std::string>;

// Method and pattern of every route in the service's order, and the access each declares.
struct RouteTable {
  std::vector<Route> routes;
  std::map<Route, std::string> access;
};

RouteTable serviceRoutes() {
  auto out = server().runCommandWithOutput("routes");
  EXPECT_EQ(out.exitCode, 0) << out.output;
  RouteTable table;
  std::istringstream lines(out.output);
  std::string method, pattern, access;
  while (lines >> method >> pattern >> access) {
    table.routes.emplace_back(method, pattern);
    table.access[{method, pattern}] = access;
  }
  return table;
}

// The scope a declared access stands for; nullopt for one this table does not know.
std::optional<Scope> scopeOf(const std::string& access) {
  if (access == "open") return Scope::open;
  if (access == "signed-in") return Scope::account;
  if (access == "signed-in+query-token") return Scope::stream;
  if (access == "admin") return Scope::admin;
  if (access.rfind("member:", 0) == 0 || access.rfind("path-member:", 0) == 0) return Scope::workspace;
  return std::nullopt;
}

std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(path.substr(0, path.find('?')));
  for (std::string s; std::getline(in, s, '/');)
    if (!s.empty()) out.push_back(s);
  return out;
}

// The router's choice: of the patterns that fit, the one with the most literal segments.
std::string routeTaking(const std::vector<Route>& routes, const std::string& method, const std::string& path) {
  auto parts = segments(path);
  std::string best;
  int bestLiterals = -1;
  for (const auto& [m, pattern] : routes) {
    auto segs = segments(pattern);
    if (m != method || segs.size() != parts.size()) continue;
    int literals = 0;
    bool fits = true;
    for (std::size_t i = 0; i < segs.size() && fits; ++i) {
      if (segs[i][0] == ':') continue;
      fits = segs[i] == parts[i];
      ++literals;
    }
    if (fits && literals > bestLiterals) best = pattern, bestLiterals = literals;
  }
  return best;
}

std::vector<std::string> placeholders(const std::string& text) {
  std::vector<std::string> names;
  for (auto open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1))
    names.push_back(text.substr(open + 1, text.find('>', open) - open - 1));
  return names;
}

std::string targetOf(const Row& row) { return row.target ? row.target : row.pattern; }

// --- calling and judging -------------------------------------------------------------------------------

bool fitsLetter(int status, char letter) {
  switch (letter) {
    case 'y': return status >= 200 && status < 300;
    case 'n': return status == 403;
    case 'h': return status == 404;
    case 'b': return status == 400;
    case 'c': return status == 409;
    case 'u': return status == 401;
  }
  return false;
}

const char* meaning(char letter) {
  switch (letter) {
    case 'y': return "let in (2xx)";
    case 'n': return "403";
    case 'h': return "404";
    case 'b': return "400";
    case 'c': return "409";
    case 'u': return "401";
  }
  return "?";
}

void check(const Row& row, const std::string& caller, const Account* who, const Vars& vars, char letter) {
  auto target = fill(targetOf(row), vars);
  auto body = fill(row.body, vars);
  std::map<std::string, std::string> headers;
  if (who) headers = bearer(who->token);
  if (row.scope == Scope::workspace) headers["X-Workspace-Id"] = vars.at("ws");
  if (!body.empty()) headers["Content-Type"] = "application/json";
  int status = 0;
  std::string answer;
  if (row.scope == Scope::stream && who) {
    EventStreamReader stream(client().port(), target, headers);
    status = stream.status();
  } else {
    auto r = client().request(row.method, target, body, headers);
    status = r.status;
    answer = r.body.substr(0, 200);
  }
  EXPECT_TRUE(fitsLetter(status, letter)) << row.method << " " << target << " as " << caller << ": expected "
                                          << meaning(letter) << ", got " << status << " " << answer;
}

const Team& team() {
  static const Team t = makeTeam();
  return t;
}

Vars varsOf(const Team& t, const std::string& role) {
  Vars v = t.records;
  for (const auto& [k, x] : t.own.at(role)) v[k] = x;
  return v;
}

// The path names a record of the team's workspace (not the workspace itself, not the caller's own).
bool pathNamesRecord(const Row& row) {
  auto t = targetOf(row);
  for (const auto& name : placeholders(t.substr(0, t.find('?'))))
    if (name != "ws" && name.rfind("my", 0) != 0) return true;
  return false;
}

Vars freshAccountVars() {
  auto a = registerAccount("Matrix Account", "acct");
  return {{"acctEmail", a.email}, {"acctId", a.id}, {"acctToken", a.token}};
}

}  // namespace

TEST(AccessMatrix, EveryRouteHasARowAndEveryRowARoute) {
  auto table = serviceRoutes();
  const auto& routes = table.routes;
  ASSERT_GT(routes.size(), 50u) << "orvella-server routes listed too little";
  for (const auto& [method, pattern] : routes) {
    bool covered = false;
    for (const auto& row : kRows) covered = covered || (method == row.method && pattern == row.pattern);
    EXPECT_TRUE(covered) << "no row in the access matrix for " << method << " " << pattern;
  }
  for (const auto& row : kRows) {
    SCOPED_TRACE(std::string(row.method) + " " + targetOf(row));
    std::string path = targetOf(row);
    for (const auto& name : placeholders(path)) path.replace(path.find("<" + name + ">"), name.size() + 2, "x");
    bool listed = std::find(routes.begin(), routes.end(), Route(row.method, row.pattern)) != routes.end();
    EXPECT_TRUE(listed) << "the row names a route the service does not have";
    if (listed) {
      EXPECT_EQ(routeTaking(routes, row.method, path), row.pattern) << "the row's call does not reach its route";
      const auto& declared = table.access[Route(row.method, row.pattern)];
      EXPECT_EQ(scopeOf(declared), row.scope) << "the route declares " << declared;
    }
    EXPECT_EQ(std::string(row.expect).size(), row.scope == Scope::workspace ? 4u : 1u);
    bool letsSomeoneIn = std::string(row.expect).find('y') != std::string::npos;
    if (std::string(row.method) == "DELETE" && letsSomeoneIn) {
      EXPECT_NE(row.fresh, nullptr) << "a call that destroys its target needs a fresh one for each caller let in";
    }
  }
}

// Refused callers go first and must change nothing; those let in come last, on fresh records where the
// call destroys its target. An outsider naming their own workspace must not reach the team's records.
TEST(AccessMatrix, WorkspaceRoutesFollowTheRoleMatrix) {
  const Team& t = team();
  const char* roles[] = {"owner", "admin", "member", "viewer"};
  const Vars aimedAtOthers = varsOf(t, "member");
  for (const auto& row : kRows) {
    if (row.scope != Scope::workspace) continue;
    check(row, "nobody signed in", nullptr, aimedAtOthers, 'u');
    check(row, "a non-member", &t.outsider, aimedAtOthers, 'n');
    if (pathNamesRecord(row)) {
      Vars own = aimedAtOthers;
      own["ws"] = t.outsider.personalWorkspaceId;
      check(row, "a non-member in their own workspace", &t.outsider, own, 'h');
    }
    for (bool letIn : {false, true})
      for (int i = 0; i < 4; ++i) {
        char letter = row.expect[i];
        if ((letter == 'y') != letIn) continue;
        Vars vars = varsOf(t, roles[i]);
        if (letIn && row.fresh)
          for (const auto& [k, v] : row.fresh(t, roles[i])) vars[k] = v;
        check(row, roles[i], &t.as(roles[i]), vars, letter);
      }
  }
  expectTeamIntact(t);
}

TEST(AccessMatrix, AccountRoutesNeedASession) {
  for (const auto& row : kRows) {
    if (row.scope != Scope::account && row.scope != Scope::stream) continue;
    Vars vars = freshAccountVars();
    check(row, "nobody signed in", nullptr, vars, 'u');
    Account who;
    who.token = vars.at("acctToken");
    check(row, "a signed-in user", &who, vars, row.expect[0]);
  }
}

TEST(AccessMatrix, OpenRoutesNeedNoSession) {
  for (const auto& row : kRows) {
    if (row.scope == Scope::open) check(row, "nobody signed in", nullptr, freshAccountVars(), row.expect[0]);
  }
}

TEST(AccessMatrix, AdminRoutesNeedAnAdministrator) {
  const Team& t = team();
  for (const auto& row : kRows) {
    if (row.scope != Scope::admin) continue;
    Vars vars = varsOf(t, "owner");
    check(row, "nobody signed in", nullptr, vars, 'u');
    check(row, "a workspace owner", &t.owner, vars, 'n');
    if (row.fresh && row.expect[0] == 'y')
      for (const auto& [k, v] : row.fresh(t, "administrator")) vars[k] = v;
    check(row, "an administrator", &t.administrator, vars, row.expect[0]);
  }
  removeFlagOverrides(t);
}
