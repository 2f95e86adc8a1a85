/*
 * Stores bug reports and lists them joined with the users who sent them.
 */
#include "store/bug_reports_store.hpp"

namespace orvella::store::bug_reports {

// userName and userEmail of the row are ignored here; list() fills them from the users table.
void insert(Connection& c, const BugReportRow& r) {
  c.execute(
      "INSERT INTO bug_reports (id, user_id, description, page_url, clarity_session_url, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {r.id, r.userId, r.description, nullable(r.pageUrl), nullable(r.claritySessionUrl), r.createdAt});
}

std::vector<BugReportRow> list(Connection& c, std::int64_t limit) {
  // The inner join leaves out a report whose user row is gone. The id orders reports of the same
  // time, so the cut at the limit is stable.
  auto rows = c.query(
      "SELECT b.id, b.user_id, u.name, u.email, b.description, b.page_url, b.clarity_session_url, b.created_at "
      "FROM bug_reports b JOIN users u ON u.id = b.user_id ORDER BY b.created_at DESC, b.id LIMIT ?",
      {limit});
  std::vector<BugReportRow> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    out.push_back({r.text(0), r.text(1), r.text(2), r.text(3), r.text(4), r.optText(5), r.optText(6), r.integer(7)});
  return out;
}

}  // namespace orvella::store::bug_reports
