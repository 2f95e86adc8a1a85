// Integration instances against a real Redmine (scripts/redmine-test.sh, started by scripts/test.sh when
// integrations_redmine is selected): the connection test and the requests for Redmine's data, through the
// service over HTTP. Without ORVELLA_TEST_REDMINE_URL / ORVELLA_TEST_REDMINE_SEED the cases are skipped.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "api_fixture.hpp"
#include "redmine_seed.hpp"

using namespace orvella::test;
namespace json = boost::json;

namespace {

// Null when no test Redmine is configured, which is what SetUp checks before anything else uses
// the seed.
const RedmineSeed* seed() { return redmineSeed(); }

// Gives each test a new account, so the integration instances it creates are the only ones that
// account has. The helpers send their requests as that account.
class IntegrationsRedmine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!seed()) {
      std::fprintf(stderr,
                   "\n*** No test Redmine: set ORVELLA_TEST_REDMINE_URL and ORVELLA_TEST_REDMINE_SEED "
                   "(scripts/test.sh starts one). The Redmine tests are SKIPPED. ***\n\n");
      // Skipping in SetUp keeps the test body from running, so s() is not reached with a null
      // seed. The skip comes before the registration, and no account is created for a skipped
      // test.
      GTEST_SKIP() << "no test Redmine running";
    }
    account = registerAccount();
  }
  const RedmineSeed& s() const { return *seed(); }

  // The same settings object serves both for creating an instance and for testing a connection.
  json::object connection(const std::string& key) const { return {{"url", s().url}, {"apiKey", key}}; }

  // Creates an instance and returns its id, which the other requests put in their path. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
  // the lookups below may still throw.
  std::string connect(const std::string& key) {
    auto r = client().send("POST", "/api/integrations",
                           json::object{{"integrationId", "redmine"}, {"name", "Test"}, {"settings", connection(key)}},
                           bearer(account.token));
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(obj(r).at("ok").as_bool()) << r.body;
    return str(obj(r), "instanceId");
  }

  // The second argument is appended as it is, so it must start with a slash and have its query
  // already encoded.
  HttpResult get(const std::string& instanceId, const std::string& what) const {
    return client().get("/api/integrations/" + instanceId + what, bearer(account.token));
  }

  Account account;
};

// A set makes the comparisons independent of the order of the answer, but it also hides
// duplicates. The ids must be strings here; activities and custom fields carry numeric ids and are
// converted in their own tests.
std::set<std::string> idsIn(const json::array& list) {
  std::set<std::string> out;
  for (const auto& e : list) out.insert(str(e, "id"));
  return out;
}

}  // namespace

TEST_F(IntegrationsRedmine, TestsTheConnectionWithTheKeyItIsGiven) {
  auto test = [&](const json::object& settings) {
    // A refused key is still a 200 from the service: the outcome of the test is in "ok" and
    // "error", not in the status.
    auto r = client().send("POST", "/api/integrations/redmine/test", json::object{{"settings", settings}},
                           bearer(account.token));
    EXPECT_EQ(r.status, 200) << r.body;
    return obj(r);
  };
  EXPECT_TRUE(test(connection(s().adminKey)).at("ok").as_bool());
  EXPECT_TRUE(test(connection(s().userKey)).at("ok").as_bool());
  // A made-up key of 40 characters, to see Redmine's refusal reported as a readable error.
  auto bad = test(connection(std::string(40, 'a')));
  EXPECT_FALSE(bad.at("ok").as_bool());
  EXPECT_EQ(str(bad, "error"), "Redmine refused the API key");

  auto id = connect(s().userKey);
  // The listing is read for the apiKey it shows for the saved instance. The first instance is the
  // right one because the account is new and has just this one.
  auto mask = str(client().get("/api/integrations", bearer(account.token)).json().as_array()[0].at("instances")
                      .as_array()[0].at("settings"), "apiKey");
  // Sends the shown value back to the instance's own test address, as a form would when the key
  // was not retyped. It has to succeed, so the service must use the stored key in its place.
  auto stored = client().send("POST", "/api/integrations/" + id + "/test",
                              json::object{{"settings", connection(mask)}}, bearer(account.token));
  EXPECT_TRUE(obj(stored).at("ok").as_bool()) << stored.body;
}

TEST_F(IntegrationsRedmine, SearchesIssuesByTextAndByNumber) {
  auto id = connect(s().userKey);
  auto r = get(id, "/issues?q=login");
  ASSERT_EQ(r.status, 200) << r.body;
  // Checked with contains rather than equality, so other issues in the seed may match the word
  // too.
  auto found = idsIn(r.json().as_array());
  EXPECT_TRUE(found.contains(s().idText("issues", "loginBug"))) << r.body;
  EXPECT_TRUE(found.contains(s().idText("issues", "apiIssue"))) << r.body;
  EXPECT_FALSE(found.contains(s().idText("issues", "secret"))) << "a project the key cannot see";

  auto number = s().idText("issues", "apiIssue");
  // The number is tried with and without the leading #. It is written as %23 because a bare #
  // would start the URL's fragment. Either form must find exactly that issue, not others whose
  // text happens to hold the number.
  for (const auto& q : {"%23" + number, number}) {
    auto byNumber = get(id, "/issues?q=" + q);
    ASSERT_EQ(byNumber.status, 200) << byNumber.body;
    auto list = byNumber.json().as_array();
    ASSERT_EQ(list.size(), 1u) << byNumber.body;
    EXPECT_EQ(str(list[0], "key"), "#" + number);
    EXPECT_EQ(str(list[0], "title"), "Rate limit the login endpoint");
    EXPECT_EQ(str(list[0], "projectId"), s().idText("projects", "websiteApi"));
    EXPECT_TRUE(str(list[0], "url").ends_with("/issues/" + number)) << byNumber.body;
  }

  // Of the two issues found above, only the one in this project may remain, so equality is checked
  // here.
  auto inProject = get(id, "/issues?q=login&projectId=" + s().idText("projects", "websiteApi"));
  ASSERT_EQ(inProject.status, 200) << inProject.body;
  EXPECT_EQ(idsIn(inProject.json().as_array()), std::set<std::string>{number});
}

TEST_F(IntegrationsRedmine, SearchesIssuesAndProjectsTogether) {
  auto id = connect(s().userKey);
  auto r = get(id, "/search?q=website");
  ASSERT_EQ(r.status, 200) << r.body;
  auto answer = obj(r);
  // These keys must be absent, which shows that both halves of the search answered; otherwise a
  // missing target below could come from a failed half instead of from the search itself.
  EXPECT_FALSE(answer.contains("issuesFailed"));
  EXPECT_FALSE(answer.contains("projectsFailed"));
  std::set<std::string> projects;
  for (const auto& t : answer.at("targets").as_array())
    if (str(t, "type") == "project") projects.insert(str(t, "id"));
  // Equality, so a project that does not match, or one the key cannot see, would fail the test.
  EXPECT_EQ(projects, (std::set<std::string>{s().idText("projects", "website"), s().idText("projects", "websiteApi")}));

  auto issues = obj(get(id, "/search?q=login"));
  std::set<std::string> issueIds;
  for (const auto& t : issues.at("targets").as_array())
    if (str(t, "type") == "issue") issueIds.insert(str(t, "id"));
  EXPECT_TRUE(issueIds.contains(s().idText("issues", "loginBug")));
}

TEST_F(IntegrationsRedmine, PagesThroughProjects) {
  auto id = connect(s().userKey);
  // The seed records how many projects this user's key can see. The two full pages below need at
  // least four of them.
  auto total = s().ids.at("userProjectCount").as_int64();
  auto first = obj(get(id, "/projects?offset=0&limit=2"));
  auto second = obj(get(id, "/projects?offset=2&limit=2"));
  // The total counts all visible projects, not those on the page, so both pages must report the
  // same number.
  EXPECT_EQ(first.at("total").as_int64(), total);
  EXPECT_EQ(second.at("total").as_int64(), total);
  auto a = idsIn(first.at("projects").as_array());
  auto b = idsIn(second.at("projects").as_array());
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 2u);
  // No project may be on both pages, which would mean the offset was ignored or the order changed
  // in between.
  for (const auto& p : a) EXPECT_FALSE(b.contains(p)) << p;

  // A limit above the number of projects returns them all at once, so the hidden project can be
  // looked for in the complete list.
  auto all = obj(get(id, "/projects?limit=500"));
  EXPECT_EQ(all.at("projects").as_array().size(), static_cast<std::size_t>(total));
  EXPECT_FALSE(idsIn(all.at("projects").as_array()).contains(s().idText("projects", "secretLab")));

  auto searched = obj(get(id, "/projects?search=website"));
  // With a search, the total counts the matches instead of all visible projects.
  EXPECT_EQ(searched.at("total").as_int64(), 2);
  EXPECT_EQ(idsIn(searched.at("projects").as_array()),
            (std::set<std::string>{s().idText("projects", "website"), s().idText("projects", "websiteApi")}));
}

TEST_F(IntegrationsRedmine, ListsActiveActivities) {
  auto id = connect(s().userKey);
  auto r = get(id, "/activities");
  ASSERT_EQ(r.status, 200) << r.body;
  std::set<std::string> ids;
  auto list = r.json();
  for (const auto& a : list.as_array()) {
    // Activity ids are numbers in the answer while the seed gives text, hence the conversion
    // before comparing.
    ids.insert(std::to_string(a.at("id").as_int64()));
    EXPECT_FALSE(str(a, "name").empty());
  }
  EXPECT_TRUE(ids.contains(s().idText("activities", "design")));
  EXPECT_TRUE(ids.contains(s().idText("activities", "development")));
  // The seed's retired activity must be left out, so the service cannot simply pass on everything
  // Redmine lists.
  EXPECT_FALSE(ids.contains(s().idText("activities", "retired")));
}

TEST_F(IntegrationsRedmine, CustomFieldsNeedAnAdministratorsKey) {
  auto admin = obj(get(connect(s().adminKey), "/custom-fields"));
  EXPECT_TRUE(admin.at("available").as_bool());
  // Without these flags, a field missing from the answer would go unnoticed, since the checks
  // inside the loop would never run.
  bool sawBool = false, sawList = false;
  for (const auto& f : admin.at("fields").as_array()) {
    auto fieldId = std::to_string(f.at("id").as_int64());
    if (fieldId == s().idText("customFields", "billable")) {
      sawBool = true;
      EXPECT_EQ(str(f, "format"), "bool");
    }
    if (fieldId == s().idText("customFields", "invoiceKind")) {
      sawList = true;
      // Arrays compare element by element, so the order of the values counts as well.
      EXPECT_EQ(f.at("possibleValues"), (json::array{"Standard", "Overtime", "Warranty"}));
    }
  }
  EXPECT_TRUE(sawBool && sawList) << json::serialize(admin);

  // A second instance on the same account, this time with an ordinary user's key. Lacking the
  // right to read custom fields is not an error: the answer is a 200 with "available" false and an
  // empty list.
  auto user = get(connect(s().userKey), "/custom-fields");
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_FALSE(obj(user).at("available").as_bool());
  EXPECT_TRUE(obj(user).at("fields").as_array().empty());
}
