// Planned blocks over HTTP: each member's own, the period asked for, the span's rules, and who may see and
// change another member's plan.
#include "api_fixture.hpp"
#include "organisation_fixture.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
using orvella::domain::Role;
namespace json = boost::json;

namespace {
// Returns the raw result so callers can check refusals as well as 201. `extra` is taken by value
// and the two times are written into it last, so a startTime or endTime passed there would be
// overwritten.
HttpResult plan(const Account& a, const std::string& ws, const std::string& start, const std::string& end,
                json::object extra = {}) {
  extra["startTime"] = start;
  extra["endTime"] = end;
  return client().send("POST", "/api/scheduled-entries", extra, in(a, ws));
}

// `query` is appended to the path as it stands, so it must bring its own "?". The status check is
// EXPECT because ASSERT needs a void function. After a refusal the code still reads "entries" and
// throws if the body has none.
json::array listed(const Account& a, const std::string& ws, const std::string& query = "") {
  auto r = client().get("/api/scheduled-entries" + query, in(a, ws));
  EXPECT_EQ(r.status, 200) << r.body;
  return obj(r).at("entries").as_array();
}
}  // namespace

// Follows one plan from creation to deletion beside two others. The list counts further down
// depend on exactly these three starts: 30 March, 2 April and 6 April.
TEST(ScheduledEntries, PlanListMoveAndDelete) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto project = obj(client().send("POST", "/api/projects", json::object{{"name", "Site"}, {"color", "#3b82f6"}}, bearer(a.token)));

  // The spaces around the description are there on purpose: the answer must come back trimmed.
  auto r = plan(a, ws, "2026-03-30T09:00:00.000Z", "2026-03-30T10:30:00.000Z",
                {{"description", " Write copy "}, {"projectId", str(project, "id")}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto e = obj(r);
  EXPECT_EQ(str(e, "description"), "Write copy");
  EXPECT_EQ(str(e, "projectId"), str(project, "id"));
  EXPECT_EQ(str(e.at("project"), "name"), "Site");
  EXPECT_EQ(str(e.at("project"), "color"), "#3b82f6");
  EXPECT_EQ(str(e, "startTime"), "2026-03-30T09:00:00.000Z");
  EXPECT_EQ(str(e, "endTime"), "2026-03-30T10:30:00.000Z");
  // Seconds, worked out from the span: 09:00 to 10:30 is 90 minutes, or 5400.
  EXPECT_EQ(e.at("duration").as_int64(), 5400);

  // An offset is an instant like any other.
  auto bare = plan(a, ws, "2026-04-02T08:00:00+02:00", "2026-04-02T09:00:00+02:00", {{"description", nullptr}});
  ASSERT_EQ(bare.status, 201) << bare.body;
  // 08:00 at +02:00 is 06:00 UTC, and the answer is written in UTC with milliseconds whatever form
  // was sent.
  EXPECT_EQ(str(obj(bare), "startTime"), "2026-04-02T06:00:00.000Z");
  // Unset fields are present as null rather than left out, since at() throws on a missing key. A
  // projectId never sent and a description sent as null read back alike.
  EXPECT_TRUE(obj(bare).at("project").is_null());
  EXPECT_TRUE(obj(bare).at("projectId").is_null());
  EXPECT_TRUE(obj(bare).at("description").is_null());
  // Starts on the first instant after the week queried next, so an upper bound that reached one
  // millisecond too far would return three plans.
  ASSERT_EQ(plan(a, ws, "2026-04-06T00:00:00Z", "2026-04-06T01:00:00Z").status, 201);

  // The week of Monday 30 March: starts from the first to the last millisecond, by start time.
  auto week = listed(a, ws, "?from=2026-03-30T00:00:00.000Z&to=2026-04-05T23:59:59.999Z");
  ASSERT_EQ(week.size(), 2u);
  EXPECT_EQ(str(week[0], "id"), str(e, "id"));
  EXPECT_EQ(listed(a, ws).size(), 3u);
  // `from` is inclusive: the third plan starts exactly on it.
  EXPECT_EQ(listed(a, ws, "?from=2026-04-06T00:00:00.000Z").size(), 1u);
  // `to` is inclusive as well and is compared with the start alone. The first plan starts exactly
  // at 09:00 and counts, although it ends at 10:30.
  EXPECT_EQ(listed(a, ws, "?to=2026-03-30T09:00:00.000Z").size(), 1u);

  // The timelines send only the times: the rest stays.
  auto id = str(e, "id");
  auto moved = client().send("PUT", "/api/scheduled-entries/" + id,
                             json::object{{"startTime", "2026-03-31T13:00:00Z"}, {"endTime", "2026-03-31T13:15:00Z"}}, bearer(a.token));
  ASSERT_EQ(moved.status, 200) << moved.body;
  // The duration follows the new times: 13:00 to 13:15 is 900 seconds, no longer 5400.
  EXPECT_EQ(obj(moved).at("duration").as_int64(), 900);
  EXPECT_EQ(str(obj(moved), "description"), "Write copy");
  EXPECT_EQ(str(obj(moved).at("project"), "name"), "Site");

  // An explicit null clears the project, whereas the PUT above left the key out and kept it. The
  // times, absent here, must stay as that PUT set them.
  auto cleared = client().send("PUT", "/api/scheduled-entries/" + id, json::object{{"projectId", nullptr}}, bearer(a.token));
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_TRUE(obj(cleared).at("project").is_null());
  EXPECT_EQ(str(obj(cleared), "startTime"), "2026-03-31T13:00:00.000Z");

  EXPECT_EQ(client().request("DELETE", "/api/scheduled-entries/" + id, "", bearer(a.token)).status, 200);
  // Deleting twice is not silently accepted: the second call no longer finds the plan.
  EXPECT_EQ(client().request("DELETE", "/api/scheduled-entries/" + id, "", bearer(a.token)).status, 404);
  EXPECT_EQ(listed(a, ws).size(), 2u);
}

// Covers refusals on both paths, creating and updating, and after each reads the list back to show
// that nothing was stored or altered.
TEST(ScheduledEntries, RefusedSpansChangeNothing) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto other = registerAccount();
  auto theirProject = obj(client().send("POST", "/api/projects", json::object{{"name", "Theirs"}}, bearer(other.token)));
  // `what` only labels a failure. Each `body` is posted unchanged, so a missing key really is
  // missing. The equal times pin that an empty span is refused too, and the last case has a valid
  // span, which leaves the foreign project as the only ground for its 400.
  struct Case {
    const char* what;
    json::object body;
  } cases[] = {
      {"end before start", {{"startTime", "2026-01-01T10:00:00Z"}, {"endTime", "2026-01-01T09:00:00Z"}}},
      {"end equal to start", {{"startTime", "2026-01-01T10:00:00Z"}, {"endTime", "2026-01-01T10:00:00Z"}}},
      {"no end", {{"startTime", "2026-01-01T10:00:00Z"}}},
      {"no start", {{"endTime", "2026-01-01T10:00:00Z"}}},
      {"not an instant", {{"startTime", "tomorrow"}, {"endTime", "2026-01-01T10:00:00Z"}}},
      {"date only", {{"startTime", "2026-01-01"}, {"endTime", "2026-01-02T10:00:00Z"}}},
      {"impossible date", {{"startTime", "2026-02-30T10:00:00Z"}, {"endTime", "2026-03-01T10:00:00Z"}}},
      {"project of another workspace",
       {{"startTime", "2026-01-01T10:00:00Z"}, {"endTime", "2026-01-01T11:00:00Z"}, {"projectId", str(theirProject, "id")}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", "/api/scheduled-entries", c.body, bearer(a.token));
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  // A 400 alone would not show that the row was never written; the empty list does, for all the
  // cases at once.
  EXPECT_TRUE(listed(a, ws).empty());

  auto id = str(obj(plan(a, ws, "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z")), "id");
  // Only the end is sent, one second before the stored start of 10:00. The rule therefore has to
  // be checked against the stored start combined with the new end, not just the fields in the
  // request.
  auto r = client().send("PUT", "/api/scheduled-entries/" + id, json::object{{"endTime", "2026-01-01T09:59:59Z"}}, bearer(a.token));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.message(), "End time must be after start time");
  EXPECT_EQ(str(listed(a, ws)[0], "endTime"), "2026-01-01T11:00:00.000Z");
  // An unreadable bound is refused rather than ignored, which would have returned the whole list.
  EXPECT_EQ(client().get("/api/scheduled-entries?from=yesterday", bearer(a.token)).status, 400);
}

// A plan outlives its project: deleting the project clears the reference and does not cascade to
// the plan.
TEST(ScheduledEntries, DeletedProjectLeavesThePlan) {
  auto a = registerAccount();
  auto p = str(obj(client().send("POST", "/api/projects", json::object{{"name", "Short-lived"}}, bearer(a.token))), "id");
  ASSERT_EQ(plan(a, a.personalWorkspaceId, "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z", {{"projectId", p}}).status, 201);
  ASSERT_EQ(client().request("DELETE", "/api/projects/" + p, "", bearer(a.token)).status, 200);
  // at(0) throws if the plan went with the project, so this line also checks that it survived.
  // `auto` copies the object out of the temporary array.
  auto e = listed(a, a.personalWorkspaceId).at(0).as_object();
  EXPECT_TRUE(e.at("projectId").is_null());
  EXPECT_TRUE(e.at("project").is_null());
}

// Sets up one plan each for the member and the owner in the shared workspace. A list of size one
// then shows both that the caller's own plan is there and that nobody else's has slipped in.
TEST(ScheduledEntries, OwnPlansAndWhoSeesOthers) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto member = registerAccount();
  auto admin = registerAccount();
  auto viewer = registerAccount();
  addMember(ws, member.id, Role::member);
  addMember(ws, admin.id, Role::admin);
  addMember(ws, viewer.id, Role::viewer);

  auto mine = str(obj(plan(member, ws, "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z")), "id");
  ASSERT_EQ(plan(owner, ws, "2026-01-05T11:00:00Z", "2026-01-05T12:00:00Z").status, 201);
  // The same member's plan in another workspace stays there.
  ASSERT_EQ(plan(member, member.personalWorkspaceId, "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z").status, 201);

  EXPECT_EQ(listed(member, ws).size(), 1u);
  EXPECT_EQ(listed(owner, ws).size(), 1u);  // without memberId: one's own
  // Naming oneself is allowed without any special role; the 403 below comes from naming someone
  // else.
  EXPECT_EQ(listed(member, ws, "?memberId=" + member.id).size(), 1u);
  auto seen = listed(admin, ws, "?memberId=" + member.id);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(str(seen[0], "id"), mine);

  EXPECT_EQ(client().get("/api/scheduled-entries?memberId=" + owner.id, in(member, ws)).status, 403);
  // A viewer is refused even the list of their own plans, not only the creation of new ones.
  EXPECT_EQ(client().get("/api/scheduled-entries", in(viewer, ws)).status, 403);
  EXPECT_EQ(plan(viewer, ws, "2026-01-05T09:00:00Z", "2026-01-05T10:00:00Z").status, 403);

  // Another member's plan: not there for a member, changeable by an admin.
  auto ownersPlan = str(listed(owner, ws)[0], "id");
  // The answer is 404 and not 403, so a member cannot tell an existing plan of someone else from
  // an id that was never used.
  EXPECT_EQ(client().send("PUT", "/api/scheduled-entries/" + ownersPlan, json::object{{"description", "x"}}, in(member, ws)).status, 404);
  EXPECT_EQ(client().request("DELETE", "/api/scheduled-entries/" + ownersPlan, "", in(member, ws)).status, 404);
  auto byAdmin = client().send("PUT", "/api/scheduled-entries/" + mine, json::object{{"description", "Moved by admin"}}, in(admin, ws));
  ASSERT_EQ(byAdmin.status, 200) << byAdmin.body;
  // The edit by the admin must not make the plan the admin's: it is still in the member's own
  // list, with the new description.
  EXPECT_EQ(str(listed(member, ws)[0], "description"), "Moved by admin");
  EXPECT_EQ(listed(owner, ws).size(), 1u);

  // With another workspace named in the header, its plans are not reachable either.
  auto stranger = registerAccount();
  EXPECT_EQ(client().request("DELETE", "/api/scheduled-entries/" + mine, "", bearer(stranger.token)).status, 404);
  // Naming a workspace one does not belong to is a 403, unlike the 404 for a single plan looked up
  // from elsewhere.
  EXPECT_EQ(client().get("/api/scheduled-entries", in(stranger, ws)).status, 403);
}
