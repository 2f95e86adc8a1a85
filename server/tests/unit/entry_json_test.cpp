// Entries written straight into the answer's text read exactly as the same entries built as documents.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <vector>

#include "api/entry_json.hpp"
#include "api/json_output.hpp"

using namespace orvella;

namespace {

// appendJson adds to whatever the string already holds, so each call starts from an empty one and
// returns the text of this entry alone.
std::string written(const domain::TimeEntry& e) {
  std::string out;
  api::appendJson(out, e);
  return out;
}

// The instants lie 3,600,876 ms apart, so a length in whole seconds shows whether it was cut
// (3600) or rounded (3601).
domain::TimeEntry plain() {
  domain::TimeEntry e;
  e.id = "e1";
  e.workspaceId = "w1";
  e.userId = "u1";
  e.startMs = 1767225600123;
  e.endMs = 1767229200999;
  return e;
}

// Sets the same fields for each link and leaves the rest at their defaults; entryId matches the id
// that plain() gives.
domain::EntryLink link(std::string id) {
  domain::EntryLink l;
  l.id = std::move(id);
  l.entryId = "e1";
  l.integrationId = "i1";
  l.externalIssueId = "42";
  l.externalIssueKey = "#42";
  l.externalIssueUrl = "https://tracker.example.test/issues/42";
  return l;
}

}  // namespace

TEST(EntryJsonTest, EveryByteIsEscapedAsTheDocumentSerialiserEscapesIt) {
  // Each byte alone, and at every place of a longer text, where plain runs are skipped a word at a time.
  for (int c = 0; c < 256; ++c)
    for (std::size_t at : {0, 1, 6, 7, 8, 9, 15, 16, 20}) {
      // Place 0 stands for the byte alone; the others overwrite one of 21 x's. Counting in eights,
      // 7 and 8 lie on either side of a boundary, as do 15 and 16, and 20 falls in the five-byte
      // tail.
      std::string s = at == 0 ? "" : std::string(21, 'x');
      if (at == 0) s += static_cast<char>(c);
      else s[at] = static_cast<char>(c);
      std::string out;
      api::appendJsonString(out, s);
      EXPECT_EQ(out, boost::json::serialize(boost::json::string_view(s))) << "byte " << c << " at " << at;
    }
  // The space after \x7f is needed: a hex escape takes in every hex digit that follows, so the c
  // and a of the next word would become part of it.
  std::string mixed = "\"quoted\" \\ back\\slash\n\ttab \x01\x1f\x7f caf\xc3\xa9 \xe2\x80\xa8 </script>";
  std::string out;
  api::appendJsonString(out, mixed);
  EXPECT_EQ(out, boost::json::serialize(boost::json::string_view(mixed)));
}

TEST(EntryJsonTest, WrittenEntryMatchesTheDocument) {
  struct Case {
    const char* name;
    domain::TimeEntry entry;
  };
  std::vector<Case> cases;
  cases.push_back({"finished, no project, no tags", plain()});
  {
    auto e = plain();
    e.endMs.reset();
    e.billable = false;
    e.description = "";
    cases.push_back({"running, empty description, not billable", e});
  }
  {
    auto e = plain();
    e.description = "Review \"draft\"\n\tline two \x02 \\ caf\xc3\xa9";
    e.projectId = "p1";
    e.project = domain::ProjectRef{"p1", "Web \"shop\"", "#22c55e", std::nullopt};
    cases.push_back({"project without client, escapes", e});
  }
  {
    auto e = plain();
    e.projectId = "p1";
    e.project = domain::ProjectRef{"p1", "Web", "#22c55e", std::string("c1")};
    e.tags = {{"t1", "docs", "#f97316"}, {"t2", "Review \"x\"", "#000000"}};
    cases.push_back({"project with client, two tags", e});
  }
  {
    // A project id whose project is gone: the id stays, the project is null.
    auto e = plain();
    e.projectId = "gone";
    cases.push_back({"dangling project id", e});
  }
  {
    auto e = plain();
    // The bare link shows how unset optional fields are written, the full one how set ones are;
    // together they also need a separator.
    auto bare = link("l1");
    auto full = link("l2");
    full.instanceId = "inst";
    full.linkType = "project";
    full.externalIssueTitle = "Fix \"it\"";
    full.externalProjectName = "Ops";
    full.activityId = 9;
    full.pushedAtMs = 1767229300000;
    full.pushError = "Tracker said:\n403";
    e.links = {bare, full};
    cases.push_back({"links, bare and full", e});
  }
  {
    auto e = plain();
    // Before 1970 the division must round down: -62135596799999 ms is second -62135596800 plus 1
    // ms, while C++ division would give -62135596799 and a remainder of -999.
    e.startMs = -62135596800000;  // year 1
    e.endMs = e.startMs + 1;
    cases.push_back({"far past, zero seconds", e});
  }
  // The comparison is on text, so the order of keys and the choice between null and a missing
  // field must agree too.
  for (const auto& c : cases) EXPECT_EQ(written(c.entry), boost::json::serialize(api::toJson(c.entry))) << c.name;
}
