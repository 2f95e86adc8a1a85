/*
 * Puts data in place for API tests by two roads: workspaces are created over HTTP as their owner,
 * while members, time entries and rates go straight into the database that the shared test server
 * uses. The direct inserts all pass through one helper that opens this database anew for each
 * call. Entries and rates refer to workspaces, users, projects and tags by id, so a test makes
 * those first and hands their ids on.
 */
#pragma once
// Fixtures of the organisation tests: shared workspaces with members in a given role, and recorded time
// and rates written straight to the server's database, so that sums can be checked to the second.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api_fixture.hpp"
#include "model/roles.hpp"
#include "store/database.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::test::org {

template <class F>
void withDb(F&& fn) {
  // An empty URL stands for the SQLite file in the server's data folder, so either way fn writes
  // to the database the server reads.
  auto url = server().databaseUrl().empty() ? "sqlite:" + server().dataDir() + "/orvella.db" : server().databaseUrl();
  auto db = store::openDatabase({url, 1});
  db->write([&](store::Connection& c) { fn(c); });
}

inline std::string createWorkspace(const Account& owner) {
  static int n = 0;
  // The counter keeps the slugs of one run apart, the clock part those of different runs. The
  // modulo leaves at most eight digits: 1709543210123 becomes 43210123.
  auto slug = "org-" + std::to_string(++n) + "-" + std::to_string(nowMs() % 100000000);
  auto r = client().send("POST", "/api/workspaces", boost::json::object{{"name", "Team " + slug}, {"slug", slug}},
                         bearer(owner.token));
  EXPECT_EQ(r.status, 201) << r.body;
  return str(obj(r), "id");
}

inline void addMember(const std::string& workspaceId, const std::string& userId, domain::Role role) {
  withDb([&](store::Connection& c) { store::workspaces::addMember(c, workspaceId, userId, role, nowMs()); });
}

inline std::map<std::string, std::string> in(const Account& a, const std::string& workspaceId,
                                             std::map<std::string, std::string> more = {}) {
  // Set last, so it replaces any workspace header the caller put into more.
  more["X-Workspace-Id"] = workspaceId;
  return bearer(a.token, std::move(more));
}

// An aggregate that callers can fill by position, so reordering its fields would change what such
// calls mean.
struct EntrySpec {
  std::string workspaceId;
  std::string userId;
  std::optional<std::string> projectId;
  std::int64_t startMs = 0;
  std::optional<std::int64_t> endMs;  // none: running
  bool billable = true;
  std::vector<std::string> tagIds;
};

inline std::string insertEntry(const EntrySpec& e) {
  auto id = crypto::newId();
  withDb([&](store::Connection& c) {
    c.execute(
        "INSERT INTO time_entries (id, workspace_id, user_id, description, project_id, billable, start_time, end_time, "
        "created_at, updated_at) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, 0, 0)",
        {id, e.workspaceId, e.userId, store::nullable(e.projectId), store::boolean(e.billable), e.startMs,
         store::nullable(e.endMs)});
    // The tag links are written in the same write call as the entry and after it, because they
    // refer to its id.
    for (const auto& t : e.tagIds)
      c.execute("INSERT INTO time_entry_tags (entry_id, tag_id) VALUES (?, ?)", {id, t});
  });
  return id;
}

// scope "workspace", "client" or "project"; ownerId the client or project.
inline void insertRate(const std::string& workspaceId, const std::string& scope, const std::optional<std::string>& ownerId,
                       const std::optional<std::string>& tagId, std::int64_t rate, const std::string& effectiveFrom) {
  // With scope "workspace" both the client and the project column stay null, so ownerId is
  // ignored.
  withDb([&](store::Connection& c) {
    c.execute(
        "INSERT INTO rates (id, workspace_id, scope, client_id, project_id, tag_id, rate, effective_from, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {crypto::newId(), workspaceId, scope, store::nullable(scope == "client" ? ownerId : std::nullopt),
         store::nullable(scope == "project" ? ownerId : std::nullopt), store::nullable(tagId), rate, effectiveFrom,
         nowMs()});
  });
}

constexpr std::int64_t kHour = 3600 * 1000;
constexpr std::int64_t kMinute = 60 * 1000;

}  // namespace orvella::test::org
