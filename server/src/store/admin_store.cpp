/*
 * Reads and changes feature flags and their overrides, and checks whether a user or workspace
 * exists. The override lookups share one SELECT prefix and one row mapper and differ in the WHERE
 * clause they append. Nothing is kept between calls. The update and delete functions return
 * nothing, so a caller that must know whether the id exists looks it up first.
 */
#include "store/admin_store.hpp"

namespace orvella::store::admin {

namespace {
// Ends in a space so that a WHERE clause can follow directly. The column order must match the
// positions in overrideFromRow().
constexpr const char* kOverrideSelect = "SELECT id, flag_id, user_id, workspace_id, enabled FROM feature_flag_overrides ";

flags::OverrideRow overrideFromRow(const Row& r) {
  return {r.text(0), r.text(1), r.optText(2), r.optText(3), r.boolean(4)};
}
}  // namespace

std::optional<flags::FlagRow> flagById(Connection& c, const std::string& id) {
  // The subquery counts within the flag's own row, so a flag without overrides still comes back,
  // with a count of 0.
  auto r = c.queryOne(
      "SELECT f.id, f.flag_key, f.description, f.enabled, f.rollout_percentage, "
      "(SELECT COUNT(*) FROM feature_flag_overrides o WHERE o.flag_id = f.id) FROM feature_flags f WHERE f.id = ?",
      {id});
  if (!r) return std::nullopt;
  return flags::FlagRow{r->text(0), r->text(1), r->optText(2), r->boolean(3), static_cast<int>(r->integer(4)),
                        r->integer(5)};
}

void updateFlag(Connection& c, const std::string& id, bool enabled, int rolloutPercentage, std::int64_t now) {
  c.execute("UPDATE feature_flags SET enabled = ?, rollout_percentage = ?, updated_at = ? WHERE id = ?",
            {boolean(enabled), std::int64_t{rolloutPercentage}, now, id});
}

std::vector<flags::OverrideRow> overridesOf(Connection& c, const std::string& flagId) {
  // The id settles the order of overrides created at the same time, so the list does not change
  // between calls.
  auto rows = c.query(std::string(kOverrideSelect) + "WHERE flag_id = ? ORDER BY created_at, id", {flagId});
  std::vector<flags::OverrideRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(overrideFromRow(r));
  return out;
}

// Asks for the flag as well, so the id of another flag's override finds nothing.
std::optional<flags::OverrideRow> overrideById(Connection& c, const std::string& flagId, const std::string& id) {
  auto r = c.queryOne(std::string(kOverrideSelect) + "WHERE flag_id = ? AND id = ?", {flagId, id});
  if (!r) return std::nullopt;
  return overrideFromRow(*r);
}

std::optional<flags::OverrideRow> overrideForTarget(Connection& c, const std::string& flagId,
                                                    const std::optional<std::string>& userId,
                                                    const std::optional<std::string>& workspaceId) {
  // A user takes precedence when both targets are given. With neither, NULL is bound, and as
  // `workspace_id = NULL` is never true in SQL, nothing is found.
  auto r = userId ? c.queryOne(std::string(kOverrideSelect) + "WHERE flag_id = ? AND user_id = ?", {flagId, *userId})
                  : c.queryOne(std::string(kOverrideSelect) + "WHERE flag_id = ? AND workspace_id = ?",
                               {flagId, nullable(workspaceId)});
  if (!r) return std::nullopt;
  return overrideFromRow(*r);
}

// A missing target is stored as NULL, which overrideFromRow() turns back into an empty optional.
void insertOverride(Connection& c, const flags::OverrideRow& o, std::int64_t now) {
  c.execute(
      "INSERT INTO feature_flag_overrides (id, flag_id, user_id, workspace_id, enabled, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {o.id, o.flagId, nullable(o.userId), nullable(o.workspaceId), boolean(o.enabled), now});
}

void setOverrideEnabled(Connection& c, const std::string& id, bool enabled) {
  c.execute("UPDATE feature_flag_overrides SET enabled = ? WHERE id = ?", {boolean(enabled), id});
}

void removeOverride(Connection& c, const std::string& id) {
  c.execute("DELETE FROM feature_flag_overrides WHERE id = ?", {id});
}

bool userExists(Connection& c, const std::string& id) {
  return c.queryOne("SELECT 1 FROM users WHERE id = ?", {id}).has_value();
}

bool workspaceExists(Connection& c, const std::string& id) {
  return c.queryOne("SELECT 1 FROM workspaces WHERE id = ?", {id}).has_value();
}

}  // namespace orvella::store::admin
