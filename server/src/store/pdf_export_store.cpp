/*
 * Keeps each PDF export grant in a row under its token's hash and hands it out at most once.
 * insert writes the row, consume marks and reads it, and used tells a spent token from one that
 * was not redeemed, as long as removeExpired has not deleted the row.
 */
#include "store/pdf_export_store.hpp"

namespace orvella::store::pdf_export {

namespace {

// The ids share one text column, one per line, so an id must not contain a line break.
std::string joinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : "\n") + id;
  return out;
}

std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Empty pieces are dropped, so empty text gives an empty list.
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

void insert(Connection& c, const std::string& tokenHash, const Grant& g, std::int64_t now) {
  c.execute(
      "INSERT INTO pdf_export_tokens (token_hash, workspace_id, user_id, entry_ids, date_from, date_to, time_zone, "
      "expires_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {tokenHash, g.workspaceId, g.userId, joinIds(g.entryIds), g.dateFrom, g.dateTo, g.timeZone, g.expiresAt, now});
}

std::optional<Grant> consume(Connection& c, const std::string& tokenHash, std::int64_t now) {
  // Check and mark are one statement, so of two simultaneous calls only one changes the row; the
  // other gets a count of 0 and no grant.
  auto taken = c.execute("UPDATE pdf_export_tokens SET used_at = ? WHERE token_hash = ? AND used_at IS NULL AND expires_at > ?",
                         {now, tokenHash, now});
  if (taken == 0) return std::nullopt;
  auto r = c.queryOne("SELECT workspace_id, user_id, entry_ids, date_from, date_to, time_zone, expires_at "
                      "FROM pdf_export_tokens WHERE token_hash = ?",
                      {tokenHash});
  if (!r) return std::nullopt;
  return Grant{r->text(0), r->text(1), splitIds(r->text(2)), r->text(3), r->text(4), r->text(5), r->integer(6)};
}

bool used(Connection& c, const std::string& tokenHash) {
  return c.queryOne("SELECT 1 FROM pdf_export_tokens WHERE token_hash = ? AND used_at IS NOT NULL", {tokenHash})
      .has_value();
}

void removeExpired(Connection& c, std::int64_t now) {
  // Uses the same boundary as consume: at expires_at itself a grant is already expired.
  c.execute("DELETE FROM pdf_export_tokens WHERE expires_at <= ?", {now});
}

}  // namespace orvella::store::pdf_export
