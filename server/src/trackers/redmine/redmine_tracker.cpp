/*
 * Serves the operations that reach Redmine by building one Call apiece, which reads the site from
 * the connection settings, fixes a deadline and sends the HTTP requests. Call::get suits reads
 * where 200 is the one good status and returns parsed JSON; operations that accept other statuses
 * use Call::send and judge the status themselves. Unwelcome statuses become errors through
 * refusal, with texts the operation supplies. Ids that go into a path pass isPathId first. Calls
 * share the tracker's options_ and limiter_; everything else belongs to a single Call.
 */
#include "trackers/redmine/redmine_tracker.hpp"

#include <algorithm>
#include <cctype>

#include "trackers/redmine/answers.hpp"
#include "trackers/redmine/site.hpp"
#include "trackers/redmine/time_entry_body.hpp"
#include "util/log.hpp"

namespace orvella::trackers::redmine {

namespace json = boost::json;
using domain::TrackerError;
using Clock = std::chrono::steady_clock;
using Query = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr std::size_t kIssuePage = 25;
// Both the ceiling for a caller's limit and the stride of the name search. Redmine returns at most
// 100 rows per request, so a larger stride would skip projects between pages.
constexpr std::int64_t kProjectPage = 100;

// The early return is needed because substr throws when its start is npos. Once one non-blank
// character is known to exist, the second search cannot fail: "  ab " has first 2 and last 3, so
// two characters are kept.
std::string trimmed(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Works byte by byte, so in the default C locale only ASCII letters change and accented letters in
// UTF-8 still have to match in case. The cast to unsigned char keeps tolower defined for bytes
// above 0x7f.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "#123" or "123": the number, else empty.
std::string issueNumber(const std::string& q) {
  std::string digits = q.starts_with('#') ? q.substr(1) : q;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Nine digits stop at 999999999, which fits a signed 32-bit integer; a longer run of digits is
  // treated as plain text. Just one '#' is removed, so "##5" is not a number.
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), isDigit)) return {};
  return digits;
}

TrackerError noProject(const std::string& id) {
  return {TrackerError::Kind::notFound, "Redmine has no project " + id + " that the API key can see"};
}

}  // namespace

// One call of the port: the site it talks to, and the deadline all of its requests share.
class RedmineTracker::Call {
 public:
  Call(RedmineTracker& owner, const domain::TrackerConnection& connection)
      : Call(owner, connection, owner.options_.http.totalTimeout) {}
  // Site::from throws for bad settings here, before a slot is taken or a request sent.
  Call(RedmineTracker& owner, const domain::TrackerConnection& connection, std::chrono::milliseconds timeout)
      : owner_(owner), site_(Site::from(connection)), limits_(owner.options_.http) {
    // A timeout can shorten the configured total but not extend it: 10 s against a total of 30 s
    // gives 10 s, against a total of 5 s it stays 5 s.
    limits_.totalTimeout = std::min(limits_.totalTimeout, timeout);
    // Set once per Call, so later requests get only the time that earlier ones left.
    deadline_ = Clock::now() + limits_.totalTimeout;
  }

  const Site& site() const { return site_; }

  // Returns whatever HTTP status Redmine gave, errors included; it throws when no slot is free,
  // the deadline has passed or the transport fails. Callers must check the status before they use
  // the body.
  HttpResponse send(const std::string& method, const std::string& url, const std::string& body = {}) {
    // Taken per request and held in a local until send returns or throws. The wait comes before
    // the remaining time is worked out, so queueing counts against the deadline.
    auto slot = owner_.limiter_.tryAcquire(site_.origin(), owner_.options_.queueWait);
    if (!slot)
      throw TrackerError(TrackerError::Kind::busy, "Too many calls to this Redmine are under way; try again in a moment");
    auto limits = limits_;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    // The cast drops fractions of a millisecond, so a remainder below 1 ms also fails here and
    // perform is never handed a zero or negative total. With a 30 s total of which 12 s are spent,
    // the next request gets 18 s.
    if (left.count() <= 0) throw transportFailure({HttpFailure::Kind::answerTimeout, {}}, site_, limits_);
    limits.totalTimeout = std::min(limits.totalTimeout, left);
    HttpRequest request{method, url, {"X-Redmine-API-Key: " + site_.apiKey(), "Accept: application/json"}, body};
    // Without the type Redmine ignores the body and refuses the request.
    if (!body.empty()) request.headers.push_back("Content-Type: application/json");
    HttpResponse response;
    try {
      response = perform(request, limits, owner_.options_.addresses);
    } catch (const HttpFailure& failure) {
      // The transport's detail goes to the log, cut to 300 bytes; the error for the user is built
      // separately by transportFailure.
      log::warn("A call to Redmine at " + site_.origin() + " failed: " +
                (failure.kind == HttpFailure::Kind::refusedAddress ? "its address is not allowed"
                                                                   : failure.detail.substr(0, 300)));
      throw transportFailure(failure, site_, limits_);
    }
    // The redirect is logged and the response returned like any other, so the operations here turn
    // it into a refusal. The logged target shows the administrator which address the settings
    // should name.
    if (response.status >= 300 && response.status < 400)
      log::warn("Redmine at " + site_.origin() + " redirected to " + response.redirectUrl.substr(0, 300));
    return response;
  }

  // The refusals are used only when the status is not 200; a body is parsed only after that check.
  json::value get(std::string_view path, const Query& query, const Refusals& refusals) {
    auto response = send("GET", site_.url(path, query));
    if (response.status != 200) throw refusal(response, site_, refusals);
    return parseAnswer(response, site_);
  }

 private:
  RedmineTracker& owner_;
  Site site_;
  HttpLimits limits_;
  // On the steady clock, so a change of the system time neither stretches nor cuts a call.
  Clock::time_point deadline_;
};

// limiter_ is built from options_, not from the moved-from parameter, so options_ must stay
// declared before limiter_ in the class.
RedmineTracker::RedmineTracker(RedmineOptions options)
    : options_(std::move(options)), limiter_(options_.callsPerHost, options_.maxHosts) {}

const domain::TrackerKind& RedmineTracker::kind() const {
  // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so the
  // returned reference stays valid.
  static const domain::TrackerKind redmine{
      "redmine",
      "Redmine",
      {.canLinkIssues = true,
       .canPushTime = true,
       .canLinkProjects = true,
       .canImportProjects = true,
       .canMultipleInstances = true},
      {
          {kUrlSetting, "Redmine URL", "url", true, "https://redmine.example.com", "The address you open Redmine at"},
          {kApiKeySetting, "API key", "password", true, "",
           "In Redmine under My account → API access key; the REST API must be enabled"},
      }};
  return redmine;
}

void RedmineTracker::testConnection(const domain::TrackerConnection& connection) {
  Call call(*this, connection, options_.testTimeout);
  auto answer = call.get("/users/current.json", {},
                         {"Redmine refused access for this API key",
                          "No Redmine answers at " + call.site().base() + ": check the Redmine URL"});
  // A 200 with JSON could come from some other web service; the user object is what marks the
  // answer as Redmine's.
  auto* user = answer.as_object().if_contains("user");
  if (!user || !user->is_object()) throw notRedmine(call.site());
}

// Sends up to two requests under one deadline: by issue number when the text is one, then by
// subject. The number's hit comes first in the result.
std::vector<domain::TrackerIssue> RedmineTracker::searchIssues(const domain::TrackerConnection& connection,
                                                               const std::string& query,
                                                               const std::optional<std::string>& projectId) {
  Call call(*this, connection);
  // Redmine reads '|' in a filter value as "or"; a subject never holds more than 255 characters.
  auto q = shortenUtf8(trimmed(query), 255);
  std::replace(q.begin(), q.end(), '|', ' ');
  // Checked again after the replacement: a query of "||" has become blanks by now and returns
  // nothing without a request.
  if (trimmed(q).empty()) return {};
  if (projectId && !isPathId(*projectId)) throw noProject(*projectId);

  // Without status_id "*" Redmine lists open issues only. Sorting by last update means the limit
  // cuts off the issues untouched for longest.
  Query common{{"status_id", "*"}, {"sort", "updated_on:desc"}, {"limit", std::to_string(kIssuePage)}};
  if (projectId) common.emplace_back("project_id", *projectId);
  Refusals refusals{"Redmine does not let this API key's user see these issues",
                    projectId ? noProject(*projectId).what()
                              : "No Redmine answers at " + call.site().base() + ": check the Redmine URL"};

  std::vector<domain::TrackerIssue> found;
  auto number = issueNumber(q);
  if (!number.empty()) {
    // A copy, so that the issue_id filter does not narrow the subject search below.
    auto byNumber = common;
    byNumber.emplace_back("issue_id", number);
    found = issuesFrom(call.get("/issues.json", byNumber, refusals), call.site());
    // "#123" asks for that issue alone, even if the result is empty. A bare "123" goes on, since
    // the digits may also stand in a subject.
    if (q.starts_with('#')) return found;
  }
  auto bySubject = common;
  // '~' is Redmine's "contains" operator.
  bySubject.emplace_back("subject", "~" + q);
  for (auto& issue : issuesFrom(call.get("/issues.json", bySubject, refusals), call.site())) {
    // The cap covers both searches together: one hit by number leaves room for 24 by subject. An
    // issue whose subject contains its own number would come up twice, hence the check on id.
    if (found.size() >= kIssuePage) break;
    bool seen = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.id == issue.id; });
    if (!seen) found.push_back(std::move(issue));
  }
  return found;
}

// Without a search text Redmine does the paging and total is its own count. With one, offset,
// limit and total refer to the matches found here, and every page the caller asks for repeats the
// scan.
domain::TrackerProjectPage RedmineTracker::listProjects(const domain::TrackerConnection& connection,
                                                        const std::string& search, std::int64_t offset,
                                                        std::int64_t limit) {
  Call call(*this, connection);
  limit = std::clamp<std::int64_t>(limit, 1, kProjectPage);
  offset = std::max<std::int64_t>(offset, 0);
  Refusals refusals{"Redmine does not let this API key's user list projects",
                    "No Redmine answers at " + call.site().base() + ": check the Redmine URL"};
  auto needle = lower(trimmed(search));
  if (needle.empty()) {
    auto page = projectsFrom(
        call.get("/projects.json", {{"offset", std::to_string(offset)}, {"limit", std::to_string(limit)}}, refusals),
        call.site());
    return {std::move(page.projects), page.total};
  }
  // Redmine cannot search projects: read them page by page (up to a bound) and keep the matches.
  std::vector<domain::TrackerProject> matches;
  // Bounds the scan by pages: the default of 50 reads up to 5000 projects, and matches beyond them
  // are neither returned nor counted.
  for (std::int64_t from = 0, page = 0; page < options_.maxProjectPages; ++page, from += kProjectPage) {
    auto answer =
        projectsFrom(call.get("/projects.json",
                              {{"offset", std::to_string(from)}, {"limit", std::to_string(kProjectPage)}}, refusals),
                     call.site());
    for (auto& p : answer.projects)
      if (lower(p.name).find(needle) != std::string::npos) matches.push_back(std::move(p));
    // With a total of 250 the scan reads from 0, 100 and 200, then stops because 200 + 100 reaches
    // the total. The empty-page test ends it even if the reported total is too high.
    if (answer.projects.empty() || from + kProjectPage >= answer.total) break;
  }
  domain::TrackerProjectPage out;
  out.total = static_cast<std::int64_t>(matches.size());
  // Comparing with out.total first means offset + limit is added only when offset is below the
  // match count, so a huge offset cannot overflow. Seven matches with offset 5 and limit 5 yield
  // the last two.
  for (auto i = offset; i < out.total && i < offset + limit; ++i) out.projects.push_back(std::move(matches[i]));
  return out;
}

// Without a project this reads the system-wide list, with one the activities of that project.
std::vector<domain::TrackerActivity> RedmineTracker::activities(const domain::TrackerConnection& connection,
                                                                const std::optional<std::string>& projectId) {
  Call call(*this, connection);
  if (!projectId) {
    auto answer = call.get("/enumerations/time_entry_activities.json", {},
                           {"Redmine does not let this API key's user read the activities",
                            "No Redmine answers at " + call.site().base() + ": check the Redmine URL"});
    auto* list = answer.as_object().if_contains("time_entry_activities");
    if (!list || !list->is_array()) throw notRedmine(call.site());
    return activitiesFrom(*list);
  }
  if (!isPathId(*projectId)) throw noProject(*projectId);
  auto answer =
      call.get("/projects/" + *projectId + ".json", {{"include", "time_entry_activities"}},
               {"Redmine does not let this API key's user see project " + *projectId, noProject(*projectId).what()});
  auto* project = answer.as_object().if_contains("project");
  // A missing project or list ends as nullptr and is reported as not being Redmine, rather than
  // passed off as an empty list of activities.
  auto* list = project && project->is_object() ? project->as_object().if_contains("time_entry_activities") : nullptr;
  if (!list || !list->is_array()) throw notRedmine(call.site());
  return activitiesFrom(*list);
}

domain::TrackerCustomFields RedmineTracker::customFields(const domain::TrackerConnection& connection) {
  Call call(*this, connection);
  auto response = call.send("GET", call.site().url("/custom_fields.json"));
  // Redmine shows the list to administrators only; anyone else enters field ids by hand.
  if (response.status == 403) return {{}, false};
  if (response.status != 200)
    throw refusal(response, call.site(),
                  {"", "No Redmine answers at " + call.site().base() + ": check the Redmine URL"});
  return {timeEntryFieldsFrom(parseAnswer(response, call.site()), call.site()), true};
}

// Returns the new entry's id, which updateTimeEntry and deleteTimeEntry take. Nothing is sent
// twice: after a timeout Redmine may already have stored the entry, and another POST would add a
// second one.
std::string RedmineTracker::createTimeEntry(const domain::TrackerConnection& connection,
                                            const domain::TrackerTimeEntry& entry) {
  Call call(*this, connection);
  auto response = call.send("POST", call.site().url("/time_entries.json"), timeEntryBody(entry));
  if (response.status != 201 && response.status != 200)
    throw refusal(response, call.site(),
                  {"Redmine does not let this API key's user log time there",
                   "Redmine has no such issue or project that the API key can see"});
  return createdTimeEntryId(parseAnswer(response, call.site()), call.site());
}

void RedmineTracker::updateTimeEntry(const domain::TrackerConnection& connection, const std::string& id,
                                     const domain::TrackerTimeEntry& entry) {
  Call call(*this, connection);
  // Prepared up front because a malformed id, which is never sent, and the refusal below share its
  // text.
  TrackerError gone{TrackerError::Kind::notFound, "Redmine no longer has time entry " + id};
  if (!isPathId(id)) throw gone;
  auto response = call.send("PUT", call.site().url("/time_entries/" + id + ".json"), timeEntryBody(entry));
  if (response.status == 204 || response.status == 200) return;
  throw refusal(response, call.site(),
                {"Redmine does not let this API key's user change that time entry", gone.what()});
}

void RedmineTracker::deleteTimeEntry(const domain::TrackerConnection& connection, const std::string& id) {
  Call call(*this, connection);
  if (!isPathId(id)) return;  // no entry Redmine could have made
  auto response = call.send("DELETE", call.site().url("/time_entries/" + id + ".json"));
  // A 404 counts as done, so deleting again after a lost answer succeeds.
  if (response.status == 204 || response.status == 200 || response.status == 404) return;
  throw refusal(response, call.site(), {"Redmine does not let this API key's user delete that time entry", ""});
}

}  // namespace orvella::trackers::redmine
