/*
 * Reads feature flags with their override counts, reads the overrides that touch a user, and adds
 * missing flags, each with one statement on the caller's connection. Nothing here weighs an
 * override against its flag; callers get the raw rows.
 */
#include "store/flags_store.hpp"

namespace orvella::store::flags {

std::vector<FlagRow> list(Connection& c) {
  auto rows = c.query(
      "SELECT f.id, f.flag_key, f.description, f.enabled, f.rollout_percentage, "
      "(SELECT COUNT(*) FROM feature_flag_overrides o WHERE o.flag_id = f.id) FROM feature_flags f ORDER BY f.flag_key");
  std::vector<FlagRow> out;
  for (const auto& r : rows)
    out.push_back({r.text(0), r.text(1), r.optText(2), r.boolean(3), static_cast<int>(r.integer(4)), r.integer(5)});
  return out;
}

void ensure(Connection& c, const std::string& id, const std::string& key, const std::string& description,
            std::int64_t now) {
  // A new flag starts disabled with rollout 100. On a key conflict nothing is written, not even
  // description or updated_at, so repeating the call changes nothing.
  c.execute(
      "INSERT INTO feature_flags (id, flag_key, description, enabled, rollout_percentage, updated_at) "
      "VALUES (?, ?, ?, 0, 100, ?) ON CONFLICT (flag_key) DO NOTHING",
      {id, key, description, now});
}

std::vector<OverrideRow> overridesFor(Connection& c, const std::string& userId,
                                      const std::optional<std::string>& workspaceId) {
  // A missing workspace binds as NULL, which equals nothing in SQL, so only the user's own
  // overrides match.
  auto rows = c.query(
      "SELECT id, flag_id, user_id, workspace_id, enabled FROM feature_flag_overrides "
      "WHERE user_id = ? OR (workspace_id IS NOT NULL AND workspace_id = ?)",
      {userId, nullable(workspaceId)});
  std::vector<OverrideRow> out;
  for (const auto& r : rows) out.push_back({r.text(0), r.text(1), r.optText(2), r.optText(3), r.boolean(4)});
  return out;
}

}  // namespace orvella::store::flags
