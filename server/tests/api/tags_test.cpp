// Tags over HTTP: labels of the workspace, their rules, deletion from entries and time per tag.
#include <regex>

#include "api_fixture.hpp"
#include "model/time_zone.hpp"
#include "organisation_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
using orvella::domain::Role;
namespace json = boost::json;

namespace {
// Gives back the raw result, so the same helper serves for accepted tags and for 400, 403 and 409
// answers.
HttpResult createTag(const Account& a, const std::string& ws, json::object body) {
  return client().send("POST", "/api/tags", body, in(a, ws));
}
// For setup, where creation has to succeed. EXPECT is used because a function returning a string
// cannot use ASSERT.
std::string tagId(const Account& a, const std::string& ws, const std::string& name) {
  auto r = createTag(a, ws, {{"name", name}});
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "id");
}
// Milliseconds, the unit of nowMs(). The parsed value is dereferenced unchecked, so `iso` must be
// a valid instant; the callers pass literals.
std::int64_t at(const char* iso) { return *orvella::parseIsoInstant(iso); }
}  // namespace

TEST(Tags, CreateListUpdateDelete) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  // Read before the request, so that createdAt can be held to a lower bound.
  auto before = orvella::nowMs();
  auto r = createTag(a, ws, {{"name", " urgent "}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto t = obj(r);
  EXPECT_EQ(str(t, "name"), "urgent");
  // No colour was sent, so this is the default.
  EXPECT_EQ(str(t, "color"), "#6366f1");
  auto created = str(t, "createdAt");
  EXPECT_TRUE(std::regex_match(created, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << created;
  EXPECT_GE(*orvella::parseIsoInstant(created), before);

  tagId(a, ws, "Billing");
  auto list = arr(client().get("/api/tags", bearer(a.token)));
  ASSERT_EQ(list.size(), 2u);
  // Billing was created second yet comes first, so the list is not in order of creation.
  EXPECT_EQ(str(list[0], "name"), "Billing");

  auto id = str(t, "id");
  // The new name differs from the old one only in case. Names clash regardless of case, so the
  // check for duplicates has to leave out the tag being renamed or this would be a 409.
  auto put = client().send("PUT", "/api/tags/" + id, json::object{{"name", "Urgent"}, {"color", "#ef4444"}}, bearer(a.token));
  ASSERT_EQ(put.status, 200) << put.body;
  auto got = obj(client().get("/api/tags/" + id, bearer(a.token)));
  EXPECT_EQ(str(got, "name"), "Urgent");
  EXPECT_EQ(str(got, "color"), "#ef4444");
  EXPECT_EQ(str(got, "createdAt"), created);

  // "billing" collides with "Billing", on renaming just as on creation below.
  EXPECT_EQ(client().send("PUT", "/api/tags/" + id, json::object{{"name", "billing"}}, bearer(a.token)).status, 409);
  // The short three-digit form of a colour is not accepted.
  EXPECT_EQ(client().send("PUT", "/api/tags/" + id, json::object{{"color", "#abc"}}, bearer(a.token)).status, 400);
  EXPECT_EQ(createTag(a, ws, {{"name", ""}}).status, 400);
  EXPECT_EQ(createTag(a, ws, {{"name", "BILLING"}}).message(), "A tag with this name already exists");
  // Neither refused PUT left a trace: the name is still the one from the accepted rename.
  EXPECT_EQ(str(obj(client().get("/api/tags/" + id, bearer(a.token))), "name"), "Urgent");

  EXPECT_EQ(client().request("DELETE", "/api/tags/" + id, "", bearer(a.token)).status, 200);
  EXPECT_EQ(client().get("/api/tags/" + id, bearer(a.token)).status, 404);
}

TEST(Tags, DeletingTakesItOffEntriesButKeepsThem) {
  auto a = registerAccount();
  auto ws = a.personalWorkspaceId;
  auto gone = tagId(a, ws, "gone");
  auto stays = tagId(a, ws, "stays");
  // Carries two tags, so the test can tell removing one link from removing all of the entry's
  // links.
  auto entry = insertEntry({ws, a.id, std::nullopt, at("2024-05-01T10:00:00Z"), at("2024-05-01T11:00:00Z"), true, {gone, stays}});
  ASSERT_EQ(client().request("DELETE", "/api/tags/" + gone, "", bearer(a.token)).status, 200);
  std::vector<std::string> left;
  int entries = 0;
  // Reads the tables directly, because the link rows and the entry have to be checked separately.
  // The results go into outer variables and are compared after the connection is handed back.
  withDb([&](orvella::store::Connection& c) {
    for (auto& r : c.query("SELECT tag_id FROM time_entry_tags WHERE entry_id = ?", {entry})) left.push_back(r.text(0));
    entries = static_cast<int>(c.queryOne("SELECT COUNT(*) FROM time_entries WHERE id = ?", {entry})->integer(0));
  });
  EXPECT_EQ(left, std::vector<std::string>{stays});
  EXPECT_EQ(entries, 1);
}

TEST(Tags, OtherWorkspacesAndRoles) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto t = tagId(owner, ws, "internal");
  auto stranger = registerAccount();
  // The body is valid for a PUT, so the 404 there cannot come from a rejected name.
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    auto r = client().request(method, "/api/tags/" + t, R"({"name":"x"})", bearer(stranger.token));
    EXPECT_EQ(r.status, 404);
    // The refusal must not give away the name of the tag either.
    EXPECT_EQ(r.body.find("internal"), std::string::npos);
  }
  EXPECT_EQ(client().get("/api/tags/stats", in(stranger, ws)).status, 403);

  // `write` is the status expected for creating a tag. It also decides the deletion: 201 here
  // means 200 there, and 403 stays 403.
  struct Case {
    Role role;
    int write;
  } cases[] = {{Role::admin, 201}, {Role::member, 403}, {Role::viewer, 403}};
  // The order matters. The admin comes first and sees one tag, then adds another, so the member
  // and the viewer, whose own attempts are refused, each see two.
  for (auto& rc : cases) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(rc.role)));
    auto someone = registerAccount();
    addMember(ws, someone.id, rc.role);
    EXPECT_EQ(arr(client().get("/api/tags", in(someone, ws))).size(), rc.write == 201 ? 1u : 2u);
    EXPECT_EQ(createTag(someone, ws, {{"name", "by " + std::string(orvella::domain::roleName(rc.role))}}).status, rc.write);
    EXPECT_EQ(client().request("DELETE", "/api/tags/" + t, "", in(someone, ws)).status, rc.write == 201 ? 200 : 403);
    // The admin has just deleted the tag. It is made again under a new id, so that the later roles
    // are refused on a tag that exists.
    if (rc.write == 201) t = tagId(owner, ws, "internal");
  }
}

TEST(TagStats, TimePerTag) {
  auto owner = registerAccount();
  auto member = registerAccount();
  auto ws = createWorkspace(owner);
  addMember(ws, member.id, Role::member);
  auto design = tagId(owner, ws, "design");
  auto review = tagId(owner, ws, "review");
  auto unused = tagId(owner, ws, "unused");
  auto now = orvella::nowMs();

  // Two hours under two tags count in full for each, 7200 seconds for design and 7200 for review,
  // and are not split. The 2023 date keeps them out of the month's figures.
  insertEntry({ws, owner.id, std::nullopt, at("2023-06-01T08:00:00Z"), at("2023-06-01T10:00:00Z"), true, {design, review}});
  insertEntry({ws, owner.id, std::nullopt, now - 2 * kHour, now - kHour, false, {design}});
  insertEntry({ws, member.id, std::nullopt, now - 3 * kHour, now - 3 * kHour + 20 * kMinute, true, {review}});
  insertEntry({ws, member.id, std::nullopt, now - kMinute, std::nullopt, true, {review}});  // running

  auto d = orvella::domain::TimeZone::utc().dateOf(now);
  auto recent = orvella::domain::TimeZone::utc().dateOf(now - 3 * kHour);
  // Compares the month in which the member's finished entry starts with the current one, both in
  // UTC. It decides whether the 1200 seconds are expected in the month's figures.
  bool sameMonth = d.year == recent.year && d.month == recent.month;  // an hour or three after New Year's midnight they differ

  auto all = obj(client().get("/api/tags/stats", in(owner, ws)));
  // A tag without time has no key at all, rather than one with zeros.
  EXPECT_FALSE(all.contains(unused));
  EXPECT_EQ(all.at(design).at("totalDuration").as_int64(), 7200 + 3600);
  // Two hours of the owner's and 20 minutes of the member's make 8400. The running entry has no
  // end and adds nothing.
  EXPECT_EQ(all.at(review).at("totalDuration").as_int64(), 7200 + 1200);
  EXPECT_EQ(all.at(review).at("monthDuration").as_int64(), sameMonth ? 1200 : 0);

  // The unbilled hour counts in the totals, not in the billable parts.
  EXPECT_EQ(all.at(design).at("billableDuration").as_int64(), 7200);
  // Zero in any month: design's only recent entry is the unbilled one, so sameMonth plays no part.
  EXPECT_EQ(all.at(design).at("monthBillableDuration").as_int64(), 0);
  EXPECT_EQ(all.at(review).at("billableDuration").as_int64(), 7200 + 1200);
  EXPECT_EQ(all.at(review).at("monthBillableDuration").as_int64(), sameMonth ? 1200 : 0);

  auto mine = obj(client().get("/api/tags/stats", in(member, ws)));
  // Without memberId a plain member still gets only their own time, where the owner got
  // everyone's. Design has none of it and is missing.
  EXPECT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine.at(review).at("totalDuration").as_int64(), 1200);
  EXPECT_EQ(mine.at(review).at("billableDuration").as_int64(), 1200);

  // One member's time: the owner's own leaves the member's review time out.
  auto ownersOwn = obj(client().get("/api/tags/stats?memberId=" + owner.id, in(owner, ws)));
  // 7200 instead of the 8400 above: the member's 1200 are gone.
  EXPECT_EQ(ownersOwn.at(review).at("totalDuration").as_int64(), 7200);
  EXPECT_EQ(ownersOwn.at(design).at("billableDuration").as_int64(), 7200);
  EXPECT_EQ(client().get("/api/tags/stats?memberId=" + owner.id, in(member, ws)).status, 403);
}
