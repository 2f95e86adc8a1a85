// Integration instances over HTTP: connecting, saving and removing them, keys kept sealed and never shown,
// the four mappings, and what another user or a bad body gets. Connections are tested against a stand-in
// Redmine that knows one key; the calls that read Redmine's data run against a real one in
// integrations_redmine_test.cpp.
#include <sys/stat.h>

#include <filesystem>
#include <future>

#include "api_fixture.hpp"
#include "organisation_fixture.hpp"
#include "stub_redmine.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
namespace json = boost::json;

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef0123cafe";
const std::string kOtherKey = "fedcba9876543210fedcba9876543210fedc0042";

json::object settings(const std::string& url, const std::string& key) { return {{"url", url}, {"apiKey", key}}; }

// Returns the raw reply instead of asserting on it, so the same helper serves tests that expect a
// connection and tests that expect a refusal or a full quota.
HttpResult createInstance(const Account& a, const json::object& s, const std::string& name = "Client A") {
  return client().send("POST", "/api/integrations",
                       json::object{{"integrationId", "redmine"}, {"name", name}, {"enabled", true}, {"settings", s}},
                       bearer(a.token));
}

std::string instanceOf(const Account& a, const StubRedmine& redmine, const std::string& name = "Client A") {
  auto r = createInstance(a, settings(redmine.url(), kKey), name);
  EXPECT_EQ(r.status, 200) << r.body;
  auto o = obj(r);
  EXPECT_TRUE(o.at("ok").as_bool()) << r.body;
  return str(o, "instanceId");
}

// Reads the kind from the full listing. If it is missing, the failure is recorded and an empty
// object comes back; a caller that then asks it for "instances" throws, which ends the test there.
json::object redmineKind(const Account& a) {
  auto r = client().get("/api/integrations", bearer(a.token));
  EXPECT_EQ(r.status, 200) << r.body;
  for (auto& k : arr(r))
    if (str(k, "id") == "redmine") return k.as_object();
  ADD_FAILURE() << "no redmine kind in " << r.body;
  return {};
}

json::array instancesOf(const Account& a) { return redmineKind(a).at("instances").as_array(); }

// Looks the instance up by listing again, so the result is the state at the time of the call.
// Tests call it anew after a change instead of reusing an earlier object.
json::object instance(const Account& a, const std::string& id) {
  for (auto& i : instancesOf(a))
    if (str(i, "instanceId") == id) return i.as_object();
  ADD_FAILURE() << "no instance " << id;
  return {};
}

// Sends the body as given: a test may pass just the fields it wants to change, such as the name
// alone.
HttpResult put(const Account& a, const std::string& id, const json::object& body) {
  return client().send("PUT", "/api/integrations/" + id, body, bearer(a.token));
}

// The id may also be the kind "redmine", which tries settings that belong to no saved instance
// yet. With a real instance id, a masked or absent key stands for the stored one.
HttpResult test(const Account& a, const std::string& id, const json::object& s) {
  return client().send("POST", "/api/integrations/" + id + "/test", json::object{{"settings", s}}, bearer(a.token));
}

HttpResult patch(const Account& a, const std::string& id, const std::string& what, const json::value& body) {
  return client().send("PATCH", "/api/integrations/" + id + "/" + what, body, bearer(a.token));
}

// A column of the instance's row, as the database holds it.
std::string column(const std::string& id, const std::string& name) {
  std::string out;
  withDb([&](orvella::store::Connection& c) {
    // A column name can't be bound as a parameter, so it is joined into the SQL; callers pass
    // literals. The row must exist, because the result is read straight away.
    out = c.queryOne("SELECT " + name + " FROM integration_instances WHERE id = ?", {id})->text(0);
  });
  return out;
}

unsigned modeOf(const std::string& path) {
  struct stat st{};
  // A failed stat gives 07777, which the 0777 mask below can't produce. A missing file therefore
  // can't pass for one with the expected mode.
  if (::stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 0777;
}

// Both halves are needed: a refused connection also answers 200, with "ok" false. The status is
// tested first, so an error body is not searched for "ok".
bool okOf(const HttpResult& r) { return r.status == 200 && obj(r).at("ok").as_bool(); }

}  // namespace

TEST(Integrations, ListsTheRedmineKindWithItsConnectionFields) {
  auto a = registerAccount();
  auto kind = redmineKind(a);
  EXPECT_EQ(str(kind, "name"), "Redmine");
  auto caps = kind.at("capabilities").as_object();
  for (const char* c : {"canLinkIssues", "canPushTime", "canLinkProjects", "canImportProjects", "canMultipleInstances"})
    EXPECT_TRUE(caps.at(c).as_bool()) << c;
  auto fields = kind.at("settingsFields").as_array();
  // An assertion that stops the test, because the lines below index both fields.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(str(fields[0], "key"), "url");
  EXPECT_EQ(str(fields[0], "type"), "url");
  EXPECT_EQ(str(fields[1], "key"), "apiKey");
  EXPECT_EQ(str(fields[1], "type"), "password");
  EXPECT_TRUE(kind.at("instances").as_array().empty());
  // The same listing without a bearer token: the catalogue of kinds is not public either.
  EXPECT_EQ(client().get("/api/integrations").status, 401);
}

TEST(Integrations, ConnectSaveAndDisconnectKeepTheKeySealedAndMasked) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);

  auto listed = client().get("/api/integrations", bearer(a.token));
  EXPECT_EQ(listed.body.find(kKey), std::string::npos) << "the key is never returned";
  // Half of the key is searched for too, since a reply that cut the key short would pass the
  // search for the whole of it.
  EXPECT_EQ(listed.body.find(kKey.substr(0, 20)), std::string::npos);
  auto i = instance(a, id);
  EXPECT_EQ(str(i, "name"), "Client A");
  EXPECT_TRUE(i.at("enabled").as_bool());
  auto s = i.at("settings").as_object();
  EXPECT_EQ(str(s, "url"), redmine.url());
  auto mask = str(s, "apiKey");
  // The mask is four bullets at the front and the key's own last four characters at the end,
  // enough for a user to tell two keys apart.
  EXPECT_TRUE(mask.starts_with("\u2022\u2022\u2022\u2022")) << mask;
  EXPECT_TRUE(mask.ends_with("cafe")) << mask;

  // At rest: neither the settings nor the sealed column holds the key.
  EXPECT_EQ(column(id, "settings").find(kKey), std::string::npos);
  auto sealed = column(id, "sealed_secrets");
  EXPECT_EQ(sealed.find(kKey), std::string::npos);
  // Shows that the column really holds sealed text; an empty column would pass the check above
  // just as well. The marker is looked for anywhere, so the text around it may change.
  EXPECT_NE(sealed.find("v1."), std::string::npos) << sealed;
  // The shared server keeps its sealing key in a file of its data directory, which its owner alone
  // may read and write.
  EXPECT_EQ(modeOf(server().dataDir() + "/secret.key"), 0600u);

  // Saving the form as it came back (mask included) keeps the key and calls nobody.
  auto calls = redmine.keysSeen().size();
  auto saved = put(a, id, {{"name", "Renamed"}, {"enabled", false}, {"settings", settings(redmine.url(), mask)}});
  ASSERT_TRUE(okOf(saved)) << saved.body;
  EXPECT_EQ(redmine.keysSeen().size(), calls);
  i = instance(a, id);
  EXPECT_EQ(str(i, "name"), "Renamed");
  EXPECT_FALSE(i.at("enabled").as_bool());
  // The mask can't tell the real key from a saved mask ending in the same four characters. The
  // connection test below can, because it looks at the key that arrives at Redmine.
  EXPECT_EQ(str(i.at("settings"), "apiKey"), mask);

  // The mask sent to a test stands for the stored key, which is what reaches Redmine.
  EXPECT_TRUE(okOf(test(a, id, settings(redmine.url(), mask))));
  // The instance was disabled by the save above, so this also shows that a disabled connection can
  // still be tested.
  EXPECT_EQ(redmine.keysSeen().back(), kKey);

  EXPECT_EQ(client().request("DELETE", "/api/integrations/" + id, "", bearer(a.token)).status, 200);
  EXPECT_TRUE(instancesOf(a).empty());
  // A second removal finds nothing, which tells a deleted instance from one that is merely left
  // out of the listing.
  EXPECT_EQ(client().request("DELETE", "/api/integrations/" + id, "", bearer(a.token)).status, 404);
}

TEST(Integrations, ARefusedConnectionIsAnOutcomeAndLeavesNothingBehind) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  struct Case {
    json::object settings;
    std::string error;
  };
  // The first case gets as far as Redmine and is turned down there; the other two lack a value.
  // They share one form of answer, so a client needs a single way to show them.
  for (const auto& c : std::vector<Case>{
           {settings(redmine.url(), kOtherKey), "Redmine refused the API key"},
           {settings("", kKey), "Enter the Redmine URL"},
           {settings(redmine.url(), ""), "Enter the Redmine API key"},
       }) {
    // Creating and testing must agree word for word. The list calls both before the loop body
    // runs, so a create that wrongly saved something would show up in the listing checked at the
    // end.
    for (const auto& r : {createInstance(a, c.settings), test(a, "redmine", c.settings)}) {
      ASSERT_EQ(r.status, 200) << r.body;
      auto o = obj(r);
      EXPECT_FALSE(o.at("ok").as_bool()) << r.body;
      EXPECT_EQ(str(o, "error"), c.error);
      // Without an id the client has nothing to open, in line with nothing having been saved.
      EXPECT_FALSE(o.contains("instanceId"));
    }
  }
  EXPECT_TRUE(instancesOf(a).empty());
  EXPECT_TRUE(okOf(test(a, "redmine", settings(redmine.url(), kKey))));
}

TEST(Integrations, ANewKeyOrAddressIsTestedAndTheStoredKeyGoesNowhereElse) {
  StubRedmine redmine(kKey);
  StubRedmine elsewhere(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);
  auto mask = str(instance(a, id).at("settings"), "apiKey");

  // A wrong new key is refused and the stored one stays.
  auto r = put(a, id, {{"settings", settings(redmine.url(), kOtherKey)}});
  ASSERT_EQ(r.status, 200);
  // The test that follows sends the mask; had the refused key been stored, Redmine would turn that
  // call down.
  EXPECT_EQ(str(obj(r), "error"), "Redmine refused the API key");
  EXPECT_TRUE(okOf(test(a, id, settings(redmine.url(), mask))));

  // Another address with the mask: the stored key is not sent there, by a save or by a test.
  for (const auto& attempt : {put(a, id, {{"settings", settings(elsewhere.url(), mask)}}),
                              test(a, id, settings(elsewhere.url(), mask))}) {
    ASSERT_EQ(attempt.status, 200) << attempt.body;
    EXPECT_FALSE(obj(attempt).at("ok").as_bool());
    // One word of the message is matched, the one asking for the key to be entered again, which
    // leaves the rest of the text free to change.
    EXPECT_NE(str(obj(attempt), "error").find("again"), std::string::npos) << attempt.body;
  }
  // Has to be checked before the move below, which does send a key to this address.
  EXPECT_TRUE(elsewhere.keysSeen().empty());
  EXPECT_EQ(str(instance(a, id).at("settings"), "url"), redmine.url());

  // With the key typed again the move works.
  EXPECT_TRUE(okOf(put(a, id, {{"settings", settings(elsewhere.url(), kKey)}})));
  EXPECT_EQ(str(instance(a, id).at("settings"), "url"), elsewhere.url());
  EXPECT_EQ(elsewhere.keysSeen().back(), kKey);
}

// Both instances share user, address and key, so what sets them apart is their own row. A sealed
// text that fails to open after being copied across must therefore be bound to its instance.
TEST(Integrations, ASealedKeyOpensOnlyForItsOwnInstance) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto first = instanceOf(a, redmine, "First");
  auto second = instanceOf(a, redmine, "Second");
  auto sealedFirst = column(first, "sealed_secrets");
  withDb([&](orvella::store::Connection& c) {
    c.execute("UPDATE integration_instances SET sealed_secrets = ? WHERE id = ?", {sealedFirst, second});
  });
  // A key that can't be opened is listed as an empty one. The listing still answers, so the user
  // can reach the instance and enter the key again.
  EXPECT_EQ(str(instance(a, second).at("settings"), "apiKey"), "");
  // The empty key would normally fall back on the stored one; as that no longer opens, the answer
  // is the same as for a connection that has no key.
  auto r = test(a, second, settings(redmine.url(), ""));
  EXPECT_EQ(str(obj(r), "error"), "Enter the Redmine API key");
  // The instance the text was copied from still opens it, so the text was good and the new place
  // is what made it fail.
  EXPECT_NE(str(instance(a, first).at("settings"), "apiKey"), "");
}

TEST(Integrations, AnotherUsersInstanceIsNotFound) {
  StubRedmine redmine(kKey);
  auto owner = registerAccount();
  auto other = registerAccount();
  auto id = instanceOf(owner, redmine);
  auto base = "/api/integrations/" + id;
  struct Call {
    std::string method, path, body;
  };
  // The bodies carry the field their route reads, so that a refusal for bad input can't come first
  // and hide a missing ownership check. A new route under an instance belongs in this table.
  for (const auto& c : std::vector<Call>{
           {"PUT", base, R"({"name":"mine now"})"},
           {"DELETE", base, ""},
           {"POST", base + "/test", R"({"settings":{}})"},
           {"GET", base + "/issues?q=login", ""},
           {"GET", base + "/search?q=login", ""},
           {"GET", base + "/projects", ""},
           {"GET", base + "/activities", ""},
           {"GET", base + "/custom-fields", ""},
           {"PATCH", base + "/tag-mappings", R"({"tagMappings":{}})"},
           {"PATCH", base + "/project-mappings", R"({"projectMappings":{}})"},
           {"PATCH", base + "/activity-mappings", R"({"activityMappings":{}})"},
           {"PATCH", base + "/custom-field-mappings", R"({"customFieldMappings":{"tags":[]}})"},
       }) {
    auto r = client().request(c.method, c.path, c.body, bearer(other.token));
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path << ": " << r.body;
    // The answer is "not found" and not "forbidden", so it does not confirm to another user that
    // the id exists.
    EXPECT_EQ(r.message(), "Integration not found");
  }
  EXPECT_TRUE(instancesOf(other).empty());
  // The owner's instance is unchanged after the rename and the removal tried above.
  EXPECT_EQ(str(instance(owner, id), "name"), "Client A");
}

TEST(Integrations, MappingsRoundTrip) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);

  json::object tags{{"tag-1", "9"}, {"tag-2", "10"}};
  // The numeric id is the key here and the project the value, the reverse of the tag mappings
  // above.
  json::object projects{{"17", "project-a"}};
  // The default is a plain id, while "workspaces" and "projects" are maps from their own ids to
  // one.
  json::object activities{{"default", "9"}, {"workspaces", {{"ws-1", "10"}}}, {"projects", {{"project-a", "11"}}}};
  // The first tag has a format and the second has none. The comparison below is exact, so a server
  // that filled in a default format would fail it.
  json::object fields{{"tags", json::array{json::object{{"tagId", "tag-1"}, {"fieldId", 3}, {"value", "1"}, {"format", "bool"}},
                                           json::object{{"tagId", "tag-2"}, {"fieldId", 4}, {"value", "Overtime"}}}},
                      {"billable", {{"fieldId", 3}, {"trueValue", "1"}, {"falseValue", "0"}, {"format", "bool"}}}};
  for (const auto& [path, key, value] : std::vector<std::tuple<std::string, std::string, json::object>>{
           {"tag-mappings", "tagMappings", tags},
           {"project-mappings", "projectMappings", projects},
           {"activity-mappings", "activityMappings", activities},
           {"custom-field-mappings", "customFieldMappings", fields}}) {
    auto r = patch(a, id, path, json::object{{key, value}});
    ASSERT_EQ(r.status, 200) << path << ": " << r.body;
    // The reply repeats the stored mapping under the name it was sent with. JSON objects compare
    // without regard to the order of their members.
    EXPECT_EQ(obj(r).at(key), value) << path;
  }
  // Read after the four changes, so a mapping overwritten by a later change to another kind would
  // be noticed here.
  auto i = instance(a, id);
  EXPECT_EQ(i.at("tagMappings"), tags);
  EXPECT_EQ(i.at("projectMappings"), projects);
  EXPECT_EQ(i.at("activityMappings"), activities);
  EXPECT_EQ(i.at("customFieldMappings"), fields);

  // A save of the connection leaves the mappings alone; an empty activity default is no default.
  ASSERT_TRUE(okOf(put(a, id, {{"name", "Renamed"}})));
  EXPECT_EQ(instance(a, id).at("tagMappings"), tags);
  auto cleared = patch(a, id, "activity-mappings", json::object{{"activityMappings", {{"default", ""}}}});
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  // The empty text is dropped and not stored, so a reader can take the presence of "default" to
  // mean that one was chosen.
  EXPECT_FALSE(instance(a, id).at("activityMappings").as_object().contains("default"));
}

TEST(Integrations, MappingsOfTheWrongShapeOrSizeAreRefusedAndChangeNothing) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);
  json::object kept{{"tag-1", "9"}};
  ASSERT_EQ(patch(a, id, "tag-mappings", json::object{{"tagMappings", kept}}).status, 200);

  // Two maps on either side of the limit: tag-0 to tag-999 make 1000 entries, and tag-1000 is the
  // one too many.
  json::object many, oneTooMany;
  for (int n = 0; n < 1000; ++n) many["tag-" + std::to_string(n)] = "9";
  oneTooMany = many;
  oneTooMany["tag-1000"] = "9";
  // Starts from an entry of a form the round trip accepts and replaces or adds the given fields,
  // so a refusal is down to them. For example, a fieldId of 0 yields tag-1 with value "1" and
  // field 0.
  auto tag = [](json::object extra) {
    json::object t{{"tagId", "tag-1"}, {"fieldId", 3}, {"value", "1"}};
    for (auto& [k, v] : extra) t[k] = v;
    return json::object{{"customFieldMappings", {{"tags", json::array{t}}}}};
  };
  struct Case {
    std::string path;
    json::value body;
  };
  // The cases go from a missing field through wrong types to unknown names and sizes. Ids have to
  // be text in the maps but a positive number in "fieldId", which is why 9 is refused in one place
  // and "3" in the other.
  for (const auto& c : std::vector<Case>{
           {"tag-mappings", json::object{}},
           {"tag-mappings", json::object{{"tagMappings", json::array{}}}},
           {"tag-mappings", json::object{{"tagMappings", {{"tag-1", 9}}}}},
           {"tag-mappings", json::object{{"tagMappings", oneTooMany}}},
           {"tag-mappings", json::object{{"tagMappings", {{std::string(256, 't'), "9"}}}}},
           {"tag-mappings", json::object{{"tagMappings", {{"tag-1", std::string(256, '9')}}}}},
           {"project-mappings", json::object{{"projectMappings", "17"}}},
           {"activity-mappings", json::object{{"activityMappings", {{"fallback", "9"}}}}},
           {"activity-mappings", json::object{{"activityMappings", {{"workspaces", {{"ws-1", true}}}}}}},
           {"activity-mappings", json::object{{"activityMappings", {{"default", 9}}}}},
           {"custom-field-mappings", json::object{{"customFieldMappings", {{"tags", "x"}}}}},
           {"custom-field-mappings", tag({{"fieldId", 0}})},
           {"custom-field-mappings", tag({{"fieldId", "3"}})},
           {"custom-field-mappings", tag({{"tagId", ""}})},
           {"custom-field-mappings", tag({{"format", "list"}})},
           {"custom-field-mappings", tag({{"value", std::string(256, 'v')}})},
           {"custom-field-mappings", json::object{{"customFieldMappings", {{"billable", {{"trueValue", "1"}}}}}}},
       }) {
    auto r = patch(a, id, c.path, c.body);
    // The body is cut to 200 characters in the message because the oversized map has over a
    // thousand entries.
    EXPECT_EQ(r.status, 400) << c.path << " " << json::serialize(c.body).substr(0, 200) << ": " << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  // The accepted side of the limit: exactly 1000 entries go through, so the refusal above is for
  // the one extra.
  EXPECT_EQ(patch(a, id, "tag-mappings", json::object{{"tagMappings", many}}).status, 200);
  EXPECT_EQ(instance(a, id).at("tagMappings").as_object().size(), 1000u);
  EXPECT_TRUE(instance(a, id).at("projectMappings").as_object().empty());
}

TEST(Integrations, ConnectionInputIsCheckedAndBounded) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  // Sends the body untouched, because createInstance would fill in the very fields some cases
  // leave out or get wrong.
  auto post = [&](json::object body) { return client().send("POST", "/api/integrations", body, bearer(a.token)); };
  auto good = settings(redmine.url(), kKey);
  // Copies the good settings and sets one field: "url" is replaced, whereas "password" is added as
  // a name the kind does not declare.
  auto withField = [&](const char* key, const json::value& v) {
    json::object s = good;
    s[key] = v;
    return s;
  };
  for (const auto& body : std::vector<json::object>{
           {{"settings", good}},
           {{"integrationId", "jira"}, {"settings", good}},
           {{"integrationId", "redmine"}, {"name", std::string(256, 'n')}, {"settings", good}},
           {{"integrationId", "redmine"}, {"settings", withField("password", "x")}},
           {{"integrationId", "redmine"}, {"settings", withField("url", 5)}},
           {{"integrationId", "redmine"}, {"settings", withField("url", json::string(std::string(3000, 'h')))}},
           {{"integrationId", "redmine"}, {"enabled", "yes"}, {"settings", good}},
       }) {
    auto r = post(body);
    // A malformed request is a 400, unlike a refused key or an empty address, which answer 200
    // with "ok" false and a text for the form.
    EXPECT_EQ(r.status, 400) << json::serialize(body).substr(0, 200) << ": " << r.body;
  }
  EXPECT_TRUE(instancesOf(a).empty());
}

TEST(Integrations, AnAddressWithAUserNameOrPasswordIsRefusedWithoutShowingIt) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);
  auto calls = redmine.keysSeen().size();
  auto withUser = "http://admin:s3cret@" + redmine.url().substr(7);
  // Creating, saving, testing a saved instance and testing by kind each take an address, so each
  // is tried. The last one carries a user name without a password, which is refused as well.
  for (const auto& r : {client().send("POST", "/api/integrations",
                                      json::object{{"integrationId", "redmine"}, {"settings", settings(withUser, kKey)}},
                                      bearer(a.token)),
                        put(a, id, {{"settings", settings(withUser, kKey)}}),
                        client().send("POST", "/api/integrations/" + id + "/test",
                                      json::object{{"settings", settings(withUser, kKey)}}, bearer(a.token)),
                        client().send("POST", "/api/integrations/redmine/test",
                                      json::object{{"settings", settings("https://admin@redmine.test", kKey)}},
                                      bearer(a.token))}) {
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.message(), "Enter the Redmine URL without a user name or password: the API key signs in");
    // The whole body is searched, because an error that quoted the address would give the password
    // away.
    EXPECT_EQ(r.body.find("s3cret"), std::string::npos) << r.body;
  }
  // The count was taken after connecting, so an unchanged one means that the address was refused
  // before Redmine was called.
  EXPECT_EQ(redmine.keysSeen().size(), calls);
  EXPECT_EQ(str(instance(a, id).at("settings"), "url"), redmine.url());
}

TEST(Integrations, ASearchWhoseHalfFailedSaysWhichAndKeepsTheOther) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);
  // Switched on after connecting, so that the failure can touch nothing but the search.
  redmine.failProjects(true);
  auto r = client().get("/api/integrations/" + id + "/search?q=stub", bearer(a.token));
  ASSERT_EQ(r.status, 200) << r.body;
  auto found = obj(r);
  // The flag of the half that worked is absent and not false; a client tests for its presence.
  EXPECT_FALSE(found.contains("issuesFailed")) << r.body;
  EXPECT_TRUE(found.at("projectsFailed").as_bool());
  ASSERT_EQ(found.at("targets").as_array().size(), 1u) << r.body;
  EXPECT_EQ(found.at("targets").at(0).at("type"), "issue");
  // Both halves failing is an error, not an empty result.
  withDb([&](orvella::store::Connection& c) {
    // Written straight to the row, because a save would test the new address first and refuse it.
    c.execute("UPDATE integration_instances SET settings = ? WHERE id = ?",
              {std::string(R"({"url":"http://127.0.0.1:9"})"), id});
  });
  auto failed = client().get("/api/integrations/" + id + "/search?q=stub", bearer(a.token));
  EXPECT_EQ(failed.status, 502) << failed.body;
}

TEST(Integrations, AUserHasAtMostTwentyInstances) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  // Sixteen instances made in turn leave four places of the twenty, and eight racers then compete
  // for them.
  for (int n = 0; n < 16; ++n) instanceOf(a, redmine, "n" + std::to_string(n));
  // The last places are raced for: no more than the bound get in.
  std::vector<std::future<HttpResult>> racing;
  for (int n = 0; n < 8; ++n)
    racing.push_back(std::async(std::launch::async, [&] { return createInstance(a, settings(redmine.url(), kKey)); }));
  // Each creation asks Redmine, and a user's calls to trackers in flight are capped too: a racer that cap
  // turned away (429) never reached the count, so the places it left are taken afterwards.
  int created = 0, heldBack = 0;
  for (auto& f : racing) {
    auto r = f.get();
    if (r.status == 200) ++created;
    else if (r.status == 409 || r.status == 429) ++heldBack;
  }
  EXPECT_LE(created, 4);
  EXPECT_EQ(created + heldBack, 8);
  // Fills what the race left open: with three created this runs once, with four not at all. The
  // next creation is then certain to be the twenty-first.
  for (int n = created; n < 4; ++n) EXPECT_EQ(createInstance(a, settings(redmine.url(), kKey)).status, 200);
  auto r = createInstance(a, settings(redmine.url(), kKey));
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_EQ(r.message(), "You can connect at most 20 integrations");
  // Exactly twenty, so no racer was saved beyond the limit while being told otherwise.
  EXPECT_EQ(instancesOf(a).size(), 20u);
  // Another user is not held back by the first one's count.
  EXPECT_FALSE(instanceOf(registerAccount(), redmine).empty());
}

TEST(Integrations, ADisabledInstanceRefusesSearches) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);
  ASSERT_TRUE(okOf(put(a, id, {{"enabled", false}})));
  // Taken after the instance is disabled, so that calls made by connecting or saving are not held
  // against the searches.
  auto calls = redmine.keysSeen().size();
  for (const char* what : {"/issues?q=login", "/search?q=login"}) {
    auto r = client().get("/api/integrations/" + id + what, bearer(a.token));
    // A conflict and not a 404: the instance is there and can be enabled again, and the message
    // says so.
    EXPECT_EQ(r.status, 409) << what << ": " << r.body;
    EXPECT_NE(r.message().find("disabled"), std::string::npos) << r.body;
  }
  EXPECT_EQ(redmine.keysSeen().size(), calls);
}

TEST(Integrations, ATrackerFailureOnARequestForDataIsAnErrorWithItsText) {
  StubRedmine redmine(kKey);
  auto a = registerAccount();
  auto id = instanceOf(a, redmine);
  // The stand-in has no activities (404): an error, not an empty list.
  auto r = client().get("/api/integrations/" + id + "/activities", bearer(a.token));
  // Just the class of the status is fixed here; what matters is that a failure does not look like
  // a tracker without activities.
  EXPECT_GE(r.status, 400) << r.body;
  EXPECT_FALSE(r.message().empty());
  // Paging values out of range are refused instead of being adjusted without a word.
  EXPECT_EQ(client().get("/api/integrations/" + id + "/projects?limit=0", bearer(a.token)).status, 400);
  EXPECT_EQ(client().get("/api/integrations/" + id + "/projects?offset=-1", bearer(a.token)).status, 400);
}

TEST(Integrations, SealedKeysStillOpenAfterARestart) {
  StubRedmine redmine(kKey);
  // The test runs its own server, since it has to stop and start it, and gives it a fixed sealing
  // key that is the same after the restart.
  auto key = std::string(64, '7');
  TestServer s({{"ORVELLA_SECRET_KEY", key}}, freshDatabaseUrl());
  HttpClient c(s.port());
  auto reg = c.send("POST", "/api/auth/register",
                    json::object{{"email", uniqueEmail("restart")}, {"password", "correct horse battery"}, {"name", "R"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  auto auth = bearer(str(obj(reg), "token"));
  auto created = c.send("POST", "/api/integrations",
                        json::object{{"integrationId", "redmine"}, {"settings", settings(redmine.url(), kKey)}}, auth);
  ASSERT_TRUE(okOf(created)) << created.body;
  auto id = str(obj(created), "instanceId");
  s.stop();
  s.restart();
  // The port is read again, and a new client made, because the first one belongs to the run that
  // ended.
  HttpClient again(s.port());
  // The settings hold an address and no key, so the stored key has to be opened by the restarted
  // server. The sign-in token from before the restart is used too and still has to count.
  auto r = again.send("POST", "/api/integrations/" + id + "/test",
                      json::object{{"settings", {{"url", redmine.url()}}}}, auth);
  EXPECT_TRUE(okOf(r)) << r.body;
  EXPECT_EQ(redmine.keysSeen().back(), kKey);
  EXPECT_FALSE(std::filesystem::exists(s.dataDir() + "/secret.key")) << "the key came from the environment";
}

// Without the operator's allowance no call reaches this machine, however its address is spelt, and the
// answer is one text whether or not anything listens on the port.
TEST(Integrations, ByDefaultNoCallReachesThisMachine) {
  StubRedmine listening(kKey);
  TestServer s({{"ORVELLA_TRACKER_ALLOWED_NETWORKS", ""}}, freshDatabaseUrl());
  HttpClient c(s.port());
  auto reg = c.send("POST", "/api/auth/register",
                    json::object{{"email", uniqueEmail("local")}, {"password", "correct horse battery"}, {"name", "L"}});
  ASSERT_EQ(reg.status, 201) << reg.body;
  auto auth = bearer(str(obj(reg), "token"));
  auto open = listening.url().substr(listening.url().rfind(':') + 1);
  const std::string refused =
      "This service does not call addresses on local or private networks: enter Redmine's public address, or ask "
      "the administrator to allow its network";
  for (const std::string& port : {open, std::string("9")})
    for (const char* host : {"127.0.0.1", "localhost", "0.0.0.0", "2130706433", "[::1]", "[::ffff:127.0.0.1]"}) {
      auto url = std::string("http://") + host + ":" + port;
      for (const auto& r : {c.send("POST", "/api/integrations/redmine/test", json::object{{"settings", settings(url, kKey)}},
                                   auth),
                            c.send("POST", "/api/integrations",
                                   json::object{{"integrationId", "redmine"}, {"settings", settings(url, kKey)}}, auth)}) {
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_FALSE(obj(r).at("ok").as_bool()) << url;
        // The exact text is compared for both ports; a difference would let a user find out which
        // ports are open.
        EXPECT_EQ(str(obj(r), "error"), refused) << url;
      }
    }
  EXPECT_TRUE(listening.keysSeen().empty());
}
