/*
 * Stores throttle events as rows and answers how many lie after a given time and when the nth of
 * them happened. To decide on a count and then record, call lockKey first and do all three in one
 * transaction.
 */
#include "store/throttle_store.hpp"

namespace orvella::store::throttle {

void lockKey(Connection& c, const std::string& scope, const std::string& key) {
  // PostgreSQL frees this lock at commit or rollback, hence no unlock. The newline keeps scope "a"
  // with key "bc" apart from "ab" with "c".
  if (c.engine() == Engine::postgres)
    c.query("SELECT 1 FROM (SELECT pg_advisory_xact_lock(hashtext(?))) AS held", {scope + "\n" + key});
}

std::int64_t countSince(Connection& c, const std::string& scope, const std::string& key, std::int64_t since) {
  auto row = c.queryOne("SELECT COUNT(*) FROM throttle_events WHERE scope = ? AND key = ? AND at > ?",
                        {scope, key, since});
  return row ? row->integer(0) : 0;
}

std::optional<std::int64_t> nthSince(Connection& c, const std::string& scope, const std::string& key,
                                     std::int64_t since, std::int64_t skip) {
  // With events at 10, 20 and 30, skip 1 gives 20 and skip 3 gives nothing.
  auto row = c.queryOne(
      "SELECT at FROM throttle_events WHERE scope = ? AND key = ? AND at > ? ORDER BY at LIMIT 1 OFFSET ?",
      {scope, key, since, skip});
  if (!row) return std::nullopt;
  return row->integer(0);
}

void record(Connection& c, const std::string& scope, const std::string& key, std::int64_t at) {
  c.execute("INSERT INTO throttle_events (scope, key, at) VALUES (?, ?, ?)", {scope, key, at});
}

void clear(Connection& c, const std::string& scope, const std::string& key) {
  c.execute("DELETE FROM throttle_events WHERE scope = ? AND key = ?", {scope, key});
}

void prune(Connection& c, std::int64_t before, std::int64_t keep) {
  c.execute("DELETE FROM throttle_events WHERE at <= ?", {before});
  // With `keep` or fewer rows the subquery is NULL, the comparison is not true and nothing is
  // deleted.
  c.execute("DELETE FROM throttle_events WHERE at < (SELECT at FROM throttle_events ORDER BY at DESC LIMIT 1 OFFSET ?)",
            {keep});
}

}  // namespace orvella::store::throttle
