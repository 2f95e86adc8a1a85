/*
 * Hands out tokens for printing a chosen set of entries and turns such a token into the figures of
 * the report. issue checks the request and stores a grant under the token's hash; printData
 * consumes that grant, looks up the caller's present role and runs the detailed report for the
 * stored period. It keeps the selected entries and builds totals, shares, days and earnings from
 * them in one pass, then sorts the results. fetched tells whether a token has been used.
 */
#include "domain/pdf_export.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <unordered_set>

#include "domain/errors.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/report_breakdowns.hpp"
#include "domain/reports.hpp"
#include "store/pdf_export_store.hpp"
#include "store/rates_store.hpp"
#include "store/reports_store.hpp"
#include "store/workspaces_store.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {

constexpr const char* kNoProjectColor = "#94a3b8";

std::string utcDate(std::int64_t ms) { return TimeZone::utc().dateOf(ms).text(); }

// Does not check the text: it is only given dates from a grant, which issue wrote with utcDate.
CivilDate parseDate(const std::string& text) {
  CivilDate d;
  std::sscanf(text.c_str(), "%4d-%2d-%2d", &d.year, &d.month, &d.day);
  return d;
}

// The index holds positions rather than pointers, because the list may move its elements as it
// grows. A new key starts at 0 seconds and then gets its share like a known one: 600 s and 300 s
// under one key become a single row of 900 s, with the name and colour of the first.
template <class Key>
void addShare(std::map<Key, std::size_t>& index, std::vector<PrintShare>& list, const Key& key,
              const PrintShare& fresh) {
  auto [it, added] = index.emplace(key, list.size());
  if (added) list.push_back({fresh.name, fresh.color, 0});
  list[it->second].seconds += fresh.seconds;
}

}  // namespace

std::string PdfExportService::issue(const WorkspaceAccess& access, const PdfExportRequest& request,
                                    const TimeZone& zone, std::int64_t nowMs) {
  if (!access.can(Action::readWorkspace)) throw forbidden("You may not see this workspace");
  if (request.entryIds.empty()) throw invalid("Select at least one entry");
  if (request.entryIds.size() > kMaxEntries)
    throw invalid("A PDF report may hold at most " + std::to_string(kMaxEntries) + " entries; this one asks for " +
                  std::to_string(request.entryIds.size()));
  if (request.toMs < request.fromMs) throw invalid("'to' must not be before 'from'");
  // Runs after the order check, so the length passed in is not negative.
  requirePeriodInLimit(request.toMs - request.fromMs);
  auto token = crypto::randomToken();
  store::pdf_export::Grant g{access.workspaceId, access.userId, request.entryIds, utcDate(request.fromMs),
                             utcDate(request.toMs), zone.name(), nowMs + kTokenLifetimeMs};
  db_.write([&](store::Connection& c) {
    store::pdf_export::removeExpired(c, nowMs);
    // Only the hash is stored, so the token cannot be read back from the database; the return
    // value is the one copy in clear.
    store::pdf_export::insert(c, crypto::sha256Hex(token), g, nowMs);
  });
  return token;
}

bool PdfExportService::fetched(const std::string& token) {
  return db_.read([&](store::Connection& c) { return store::pdf_export::used(c, crypto::sha256Hex(token)); });
}

PrintData PdfExportService::printData(const std::string& token, std::int64_t nowMs) {
  if (token.empty()) throw invalid("Query 'token' is required");
  // This write is finished before any data is gathered, so a failure further down does not make
  // the token usable again.
  auto grant = db_.write([&](store::Connection& c) { return store::pdf_export::consume(c, crypto::sha256Hex(token), nowMs); });
  if (!grant) throw notFound("This report link is unknown, used or expired");
  auto zone = TimeZone::named(grant->timeZone);

  PrintData d;
  d.dateFrom = grant->dateFrom;
  d.dateTo = grant->dateTo;
  auto firstDay = dayNumber(parseDate(d.dateFrom)), lastDay = dayNumber(parseDate(d.dateTo));
  RateBook book;
  auto role = db_.read([&](store::Connection& c) {
    d.workspaceName = store::reports::workspaceName(c, grant->workspaceId);
    book = store::rates::rateBook(c, grant->workspaceId);
    return store::workspaces::roleOf(c, grant->workspaceId, grant->userId);
  });
  // Someone who has left the workspace since asking sees nothing of it.
  if (!role) throw notFound("This report link is unknown, used or expired");

  // The selection is taken from what the detailed report shows this caller for the period (the same query,
  // the same rights as of now), so the PDF can neither lose entries the report listed nor show more.
  ReportService reports(db_);
  // The end is inclusive, hence the start of the day after the last one less 1 ms. For a single
  // day without a clock change that is 00:00:00.000 to 23:59:59.999 in the grant's zone.
  auto query = reports.query({grant->workspaceId, grant->userId, *role}, startOfDayNumber(zone, firstDay),
                             startOfDayNumber(zone, lastDay + 1) - 1, std::nullopt);
  // As a set, an id that was sent twice still yields one entry, and ids the report does not show
  // are passed over without an error.
  std::unordered_set<std::string> selected(grant->entryIds.begin(), grant->entryIds.end());
  std::vector<TimeEntry> entries;
  reports.forEachEntries(query, [&](const std::vector<TimeEntry>& slice) {
    for (const auto& e : slice)
      if (selected.contains(e.id)) entries.push_back(e);
  });
  std::reverse(entries.begin(), entries.end());  // the report lists the newest first

  std::vector<BillableWork> work;
  std::map<std::string, std::size_t> dayIndex;
  // Keyed by the day's position in byDay and the project id; entries without a project share the
  // empty id, and so one segment per day.
  std::map<std::pair<std::size_t, std::string>, std::size_t> segmentIndex;
  std::map<std::optional<std::string>, std::size_t> projectIndex;
  std::map<std::string, std::size_t> tagIndex;
  for (const auto& e : entries) {
    auto seconds = e.durationSeconds();
    auto date = zone.dateOf(e.startMs).text();
    d.entryCount += 1;
    d.totalSeconds += seconds;
    if (e.billable) d.billableSeconds += seconds;
    std::vector<std::string> tagIds, tagNames;
    for (const auto& t : e.tags) {
      tagIds.push_back(t.id);
      tagNames.push_back(t.name);
      // Every tag gets the entry's full time: 600 s with two tags adds 600 s to each, so byTag can
      // add up to more than totalSeconds.
      if (seconds > 0) addShare(tagIndex, d.byTag, t.id, {t.name, t.color, seconds});
    }
    work.push_back({e.projectId, tagIds, date, seconds, e.billable});
    std::string color = e.project ? e.project->color : kNoProjectColor;
    // An entry without any length still counts and is listed, but makes no project, day or segment
    // of 0 seconds.
    if (seconds > 0) {
      addShare(projectIndex, d.byProject, e.projectId,
               {e.project ? e.project->name : "No project", color, seconds});
      auto [di, added] = dayIndex.emplace(date, d.byDay.size());
      if (added) d.byDay.push_back({date, 0, {}});
      // Taken only after the push_back above, which may move the days and leave an earlier
      // reference dangling.
      auto& day = d.byDay[di->second];
      day.total += seconds;
      auto [si, segAdded] = segmentIndex.emplace(std::make_pair(di->second, e.projectId.value_or("")), day.segments.size());
      if (segAdded) day.segments.push_back({0, color});
      day.segments[si->second].seconds += seconds;
    }
    d.entries.push_back({date, e.description.value_or(""), e.project ? std::optional(e.project->name) : std::nullopt,
                         e.project ? std::optional(e.project->color) : std::nullopt, std::move(tagNames), seconds,
                         e.billable});
  }
  d.earnings = earnings(book, work);
  // Sorting has to wait until the loop is done, since dayIndex and segmentIndex refer to days by
  // their position.
  std::sort(d.byDay.begin(), d.byDay.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
  auto mostFirst = [](const PrintShare& a, const PrintShare& b) { return a.seconds > b.seconds; };
  // Stable, so projects or tags with equal time stay in the order in which the entries first named
  // them.
  std::stable_sort(d.byProject.begin(), d.byProject.end(), mostFirst);
  std::stable_sort(d.byTag.begin(), d.byTag.end(), mostFirst);

  auto days = lastDay - firstDay + 1;
  // Divides by every calendar day of the period, including those without entries: 10000 s over 3
  // days gives 3333 s.
  d.avgPerDay = days > 0 ? static_cast<std::int64_t>(std::llround(static_cast<double>(d.totalSeconds) / days)) : 0;
  return d;
}

}  // namespace orvella::domain
