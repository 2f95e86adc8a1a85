#pragma once
// Fixtures of the report tests: projects, tags and planned blocks written straight to storage, and local
// instants of a named zone, so that expected sums can be worked out by hand.
#include <string>

#include "model/time_zone.hpp"
#include "organisation_fixture.hpp"
#include "util/iso_time.hpp"

namespace orvella::test::reports {

using namespace orvella::test::org;

inline std::string insertProject(const std::string& ws, const std::string& name, const std::string& color,
                                 const std::optional<std::string>& clientId = std::nullopt) {
  auto id = crypto::newId();
  withDb([&](store::Connection& c) {
    c.execute("INSERT INTO projects (id, workspace_id, client_id, name, name_key, color, currency, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, 'CZK', 0)",
              {id, ws, store::nullable(clientId), name, name + id, color});
  });
  return id;
}

inline std::string insertTag(const std::string& ws, const std::string& name, const std::string& color) {
  auto id = crypto::newId();
  withDb([&](store::Connection& c) {
    c.execute("INSERT INTO tags (id, workspace_id, name, name_key, color, created_at) VALUES (?, ?, ?, ?, ?, 0)",
              {id, ws, name, name + id, color});
  });
  return id;
}

inline void insertPlanned(const std::string& ws, const std::string& userId, const std::optional<std::string>& projectId,
                          std::int64_t startMs, std::int64_t endMs) {
  withDb([&](store::Connection& c) {
    c.execute("INSERT INTO scheduled_entries (id, workspace_id, user_id, description, project_id, start_time, end_time, "
              "created_at) VALUES (?, ?, ?, 'plan', ?, ?, ?, 0)",
              {crypto::newId(), ws, userId, store::nullable(projectId), startMs, endMs});
  });
}

// The instant of a local wall time "YYYY-MM-DD" + hours and minutes in the zone (no DST gap times).
inline std::int64_t local(const std::string& zone, int y, int mo, int d, int h = 0, int mi = 0) {
  auto z = domain::TimeZone::named(zone);
  return z.startOfDay({y, mo, d}) + h * kHour + mi * kMinute;
}

inline std::string iso(std::int64_t ms) { return formatIsoUtc(ms); }

inline std::map<std::string, std::string> zoned(const Account& a, const std::string& ws, const std::string& zone) {
  return in(a, ws, {{"X-Timezone", zone}});
}

}  // namespace orvella::test::reports
