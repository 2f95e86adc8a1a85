/*
 * Turns the outcome of a Redmine call into the port's types or a TrackerError. A successful body
 * goes through parseAnswer, and the readers below then pick their members out of the JSON; other
 * statuses go to refusal, and exchanges without an answer to transportFailure. Those two return
 * the error for the caller to throw, while parseAnswer and most readers throw notRedmine
 * themselves. Readers are lenient with single items: a missing or mistyped member reads as empty
 * or 0, and an item without a usable id is skipped.
 */
#include "trackers/redmine/answers.hpp"

#include <boost/json/parse.hpp>

namespace orvella::trackers::redmine {

namespace json = boost::json;
using domain::TrackerError;

namespace {

// Gives nullptr both when v is not an object and when the key is absent, so lookups can be passed
// straight to text, idText and idNumber, which accept null. The pointer refers into v and is valid
// only as long as v is.
const json::value* field(const json::value& v, std::string_view key) {
  auto* o = v.if_object();
  return o ? o->if_contains(key) : nullptr;
}

std::string text(const json::value* v) {
  if (!v) return {};
  if (auto* s = v->if_string()) return std::string(*s);
  return {};
}

// Redmine's ids are integers; some plugins send them as strings.
std::string idText(const json::value* v) {
  if (!v) return {};
  if (auto* i = v->if_int64()) return std::to_string(*i);
  if (auto* u = v->if_uint64()) return std::to_string(*u);
  return text(v);
}

// Unlike idText, a number sent as a string gives 0 here. The parser uses uint64 only for values
// above the int64 maximum, so the cast makes them negative; the callers that read ids drop
// anything not above 0.
std::int64_t idNumber(const json::value* v) {
  if (!v) return 0;
  if (auto* i = v->if_int64()) return *i;
  if (auto* u = v->if_uint64()) return static_cast<std::int64_t>(*u);
  return 0;
}

// Returns a reference into answer, which must outlive it. An empty array is a valid answer; a
// missing or mistyped one is not.
const json::array& listIn(const json::value& answer, std::string_view key, const Site& site) {
  auto* list = field(answer, key);
  if (!list || !list->is_array()) throw notRedmine(site);
  return list->get_array();
}

// Redmine's 422 errors, each a sentence of its own ("Hours cannot be blank"); kept to a readable length
// whatever the server sends.
std::string joinedErrors(const std::string& body) {
  // With an error_code the parser reports bad JSON instead of throwing, so a 422 with an HTML body
  // still ends in refusal's general text.
  std::error_code ec;
  auto v = json::parse(body, ec);
  if (ec) return {};
  auto* errors = field(v, "errors");
  if (!errors || !errors->is_array()) return {};
  std::string out;
  int n = 0;
  for (const auto& e : errors->get_array()) {
    auto s = text(&e);
    if (s.empty()) continue;
    // Only sentences with text count towards the 10. The first one that would pass 1000 characters
    // ends the list, so a later, shorter one is not taken in its place.
    if (++n > 10 || out.size() + s.size() > 1000) break;
    if (!out.empty()) out += "; ";
    out += s;
  }
  return out;
}

}  // namespace

TrackerError notRedmine(const Site& site) {
  return {TrackerError::Kind::badAnswer, "The answer from " + site.base() + " is not Redmine's: check the Redmine URL"};
}

// Picks the error by status: the four known codes first, then the redirect and server error
// ranges, then a text naming the number. 403 and 404 take their words from the caller, 422 from
// the body.
TrackerError refusal(const HttpResponse& r, const Site& site, const Refusals& refusals) {
  switch (r.status) {
    case 401:
      return {TrackerError::Kind::refusedKey, "Redmine refused the API key"};
    case 403:
      return {TrackerError::Kind::forbidden, refusals.forbidden};
    case 404:
      return {TrackerError::Kind::notFound, refusals.notFound};
    case 422: {
      auto errors = joinedErrors(r.body);
      return {TrackerError::Kind::rejected, errors.empty() ? "Redmine refused the request without saying why" : errors};
    }
    default:
      break;
  }
  // Where it points stays out of the text: the answer is the other side's words, not the user's.
  if (r.status >= 300 && r.status < 400)
    return {TrackerError::Kind::badAnswer,
            "Redmine at " + site.base() + " answered with a redirect: enter the address Redmine is served at"};
  if (r.status >= 500)
    return {TrackerError::Kind::badAnswer,
            "Redmine failed with an internal error (HTTP " + std::to_string(r.status) + ")"};
  return {TrackerError::Kind::badAnswer, "Redmine answered with an unexpected HTTP status " + std::to_string(r.status)};
}

TrackerError transportFailure(const HttpFailure& f, const Site& site, const HttpLimits& limits) {
  auto seconds = [](std::chrono::milliseconds d) {
    // Rounds up, so that a limit below a second does not read as 0: 1 ms gives "1 second", 1500 ms
    // gives "2 seconds".
    auto s = (d.count() + 999) / 1000;
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
  };
  // Fixed words only: libcurl's details (what the other side sent, its certificate) go to the log.
  switch (f.kind) {
    // Both leave the switch for the general text at the end, which gives no cause.
    case HttpFailure::Kind::unreachable:
    case HttpFailure::Kind::other:
      break;
    case HttpFailure::Kind::connectTimeout:
      return {TrackerError::Kind::unreachable, "Redmine is not reachable at " + site.base() +
                                                   " (no connection within " + seconds(limits.connectTimeout) + ")"};
    case HttpFailure::Kind::answerTimeout:
      return {TrackerError::Kind::unreachable,
              "Redmine at " + site.base() + " did not answer within " + seconds(limits.totalTimeout)};
    case HttpFailure::Kind::tls:
      return {TrackerError::Kind::unreachable,
              "The secure connection to Redmine at " + site.base() +
                  " failed: check that its certificate is valid for that address"};
    case HttpFailure::Kind::tooLarge:
      // Shifting by 20 turns bytes into whole MiB, rounded down; the default of 8 << 20 gives 8.
      return {TrackerError::Kind::badAnswer,
              "Redmine's answer was too large (over " + std::to_string(limits.maxBodyBytes >> 20) + " MiB)"};
    case HttpFailure::Kind::refusedAddress:
      return {TrackerError::Kind::settings, kRefusedAddress};
    case HttpFailure::Kind::notHttp:
      return notRedmine(site);
  }
  return {TrackerError::Kind::unreachable, "Redmine is not reachable at " + site.base()};
}

json::value parseAnswer(const HttpResponse& r, const Site& site) {
  std::error_code ec;
  auto v = json::parse(r.body, ec);
  // Valid JSON is not enough: the lists and entries are looked up by key, so an array or a bare
  // value at the top is refused as well.
  if (ec || !v.is_object()) throw notRedmine(site);
  return v;
}

std::vector<domain::TrackerIssue> issuesFrom(const json::value& answer, const Site& site) {
  std::vector<domain::TrackerIssue> out;
  for (const auto& item : listIn(answer, "issues", site)) {
    domain::TrackerIssue issue;
    issue.id = idText(field(item, "id"));
    // The id becomes part of the issue's URL below, so it has to pass isPathId first; one odd item
    // is left out and the rest of the list survives.
    if (!isPathId(issue.id)) continue;
    issue.key = "#" + issue.id;
    issue.title = text(field(item, "subject"));
    issue.url = site.url("/issues/" + issue.id);
    if (auto* project = field(item, "project")) {
      issue.projectId = idText(field(*project, "id"));
      issue.projectName = text(field(*project, "name"));
    }
    out.push_back(std::move(issue));
  }
  return out;
}

ProjectsPage projectsFrom(const json::value& answer, const Site& site) {
  ProjectsPage page;
  for (const auto& item : listIn(answer, "projects", site)) {
    domain::TrackerProject project;
    project.id = idText(field(item, "id"));
    if (!isPathId(project.id)) continue;
    project.name = text(field(item, "name"));
    if (auto* parent = field(item, "parent")) project.parentName = text(field(*parent, "name"));
    auto identifier = text(field(item, "identifier"));
    // Prefers the project's identifier in the link and falls back to the id, which was checked
    // above.
    project.url = site.url("/projects/" + (isPathId(identifier) ? identifier : project.id));
    page.projects.push_back(std::move(project));
  }
  page.total = idNumber(field(answer, "total_count"));
  // Keeps the total from being lower than what the page holds: without total_count it reads as 0,
  // and a page of 25 projects then reports 25.
  if (page.total < static_cast<std::int64_t>(page.projects.size())) page.total = page.projects.size();
  return page;
}

// Takes the list itself, not the answer around it, and gives an empty result instead of an error
// when it is no array.
std::vector<domain::TrackerActivity> activitiesFrom(const json::value& list) {
  std::vector<domain::TrackerActivity> out;
  if (!list.is_array()) return out;
  for (const auto& item : list.get_array()) {
    auto* active = field(item, "active");
    // Only an explicit false drops the activity. A missing member keeps it, as a project's own
    // list has only active ones.
    if (active && active->is_bool() && !active->get_bool()) continue;
    domain::TrackerActivity activity{idNumber(field(item, "id")), text(field(item, "name"))};
    if (activity.id > 0) out.push_back(std::move(activity));
  }
  return out;
}

std::vector<domain::TrackerCustomField> timeEntryFieldsFrom(const json::value& answer, const Site& site) {
  std::vector<domain::TrackerCustomField> out;
  for (const auto& item : listIn(answer, "custom_fields", site)) {
    if (text(field(item, "customized_type")) != "time_entry") continue;
    domain::TrackerCustomField f;
    f.id = idNumber(field(item, "id"));
    if (f.id <= 0) continue;
    f.name = text(field(item, "name"));
    f.format = text(field(item, "field_format"));
    // A yes/no field takes "1" and "0", which the form offers by itself.
    if (auto* values = field(item, "possible_values"); values && values->is_array() && f.format != "bool")
      for (const auto& v : values->get_array()) {
        // Empty or non-string values are left out, so each value offered has text.
        auto value = text(field(v, "value"));
        if (!value.empty()) f.possibleValues.push_back(std::move(value));
      }
    out.push_back(std::move(f));
  }
  return out;
}

// Accepts the id as a number or a string. Without one there is nothing to refer to the new entry
// by, so the answer counts as not Redmine's.
std::string createdTimeEntryId(const json::value& answer, const Site& site) {
  auto* entry = field(answer, "time_entry");
  auto id = entry ? idText(field(*entry, "id")) : std::string{};
  if (id.empty()) throw notRedmine(site);
  return id;
}

}  // namespace orvella::trackers::redmine
