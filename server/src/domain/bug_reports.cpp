/*
 * Checks a user's bug report, counts it against that user's hourly allowance, stores it, and reads
 * stored reports back for administrators. The order in submit matters: every field is checked
 * before the limiter is asked, and the limiter is asked before the database is written, so a
 * refused report leaves no row behind. Sending and listing share one conversion from the stored
 * row, so both answer in the same shape.
 */
#include "domain/bug_reports.hpp"

#include <cctype>

#include "domain/errors.hpp"
#include "domain/validation.hpp"
#include "store/bug_reports_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
constexpr std::size_t kMaxDescription = 2000;
constexpr std::size_t kMaxUrl = 2048;

// Missing input and input that is blank after trimming both become nullopt, so an accepted page is
// never an empty string.
std::optional<std::string> checkedPage(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string page = trim(*raw);
  if (page.empty()) return std::nullopt;
  if (page.size() > kMaxUrl) throw invalid("pageUrl must be at most 2048 characters");
  return page;
}

// Administrators open this link from the report list, so only web addresses get through: a javascript: or
// data: link would run in an administrator's session.
std::optional<std::string> checkedRecordingLink(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string link = trim(*raw);
  if (link.empty()) return std::nullopt;
  if (link.size() > kMaxUrl) throw invalid("claritySessionUrl must be at most 2048 characters");
  std::string lower = link.substr(0, 8);
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0)
    throw invalid("claritySessionUrl must be an http or https address");
  // The loop variable is unsigned because a plain char may be signed: bytes from 0x80 up, as in
  // UTF-8 text, would then be negative and fail the <= 0x20 test.
  for (unsigned char ch : link)
    if (ch <= 0x20 || ch == 0x7f) throw invalid("claritySessionUrl must not contain spaces or control characters");
  return link;
}

// The reporter's user id stays behind in the row; the report carries only the name and email.
BugReport toReport(const store::bug_reports::BugReportRow& r) {
  return {r.id, r.userName, r.userEmail, r.description, r.pageUrl, r.claritySessionUrl, r.createdAt};
}
}  // namespace

BugReportService::BugReportService(store::Database& db)
    : db_(db), perUser_(RateLimit{kPerUserPerHour, 3600LL * 1000}, sharedThrottles(db), "bug-reports-by-user") {}

BugReport BugReportService::submit(const User& reporter, const NewBugReport& in) {
  // Line breaks are kept: the administrators' list shows the text as written.
  std::string description = trim(in.description);
  if (description.empty()) throw invalid("Description is required");
  if (utf8Length(description) > kMaxDescription) throw invalid("Description must be at most 2000 characters");
  // Braced initialisers run left to right, so a bad page is refused before a bad recording link,
  // and both before the limiter counts anything. The time read here is also the one the limiter is
  // given, so the stored time and the counted time agree.
  store::bug_reports::BugReportRow row{crypto::newId(),  reporter.id, reporter.name,
                                       reporter.email,   description, checkedPage(in.pageUrl),
                                       checkedRecordingLink(in.claritySessionUrl), nowMs()};
  // Counted only once the report is known to be valid: a mistyped one costs nothing.
  if (auto wait = perUser_.take(reporter.id, row.createdAt); wait > 0)
    throw tooManyRequests("You have sent " + std::to_string(kPerUserPerHour) +
                              " bug reports within the last hour. " + tryAgainIn(wait),
                          wait);
  db_.write([&](store::Connection& c) { store::bug_reports::insert(c, row); });
  return toReport(row);
}

std::vector<BugReport> BugReportService::list() {
  auto rows = db_.read([](store::Connection& c) { return store::bug_reports::list(c, kListLimit); });
  std::vector<BugReport> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toReport(r));
  return out;
}

}  // namespace orvella::domain
