#pragma once
// What Redmine's answers mean: statuses and transport failures as TrackerErrors with texts for the user,
// JSON bodies as the port's types.
#include <boost/json/value.hpp>
#include <string>
#include <vector>

#include "domain/issue_tracker.hpp"
#include "trackers/redmine/http_transport.hpp"
#include "trackers/redmine/site.hpp"

namespace orvella::trackers::redmine {

// Redmine answers 403 and 404 with empty bodies: the call says what they mean for it.
struct Refusals {
  std::string forbidden;
  std::string notFound;
};

// The one text for an address the policy refuses, whatever the address and whether anything listens there.
inline constexpr const char* kRefusedAddress =
    "This service does not call addresses on local or private networks: enter Redmine's public address, or "
    "ask the administrator to allow its network";

// For an answer that is not a success.
domain::TrackerError refusal(const HttpResponse& response, const Site& site, const Refusals& refusals);
domain::TrackerError transportFailure(const HttpFailure& failure, const Site& site, const HttpLimits& limits);
// An answer that is not what the called Redmine would send, for whatever reason.
domain::TrackerError notRedmine(const Site& site);

// The JSON of a successful answer; notRedmine when it is none.
boost::json::value parseAnswer(const HttpResponse& response, const Site& site);

std::vector<domain::TrackerIssue> issuesFrom(const boost::json::value& answer, const Site& site);
struct ProjectsPage {
  std::vector<domain::TrackerProject> projects;
  std::int64_t total = 0;
};
ProjectsPage projectsFrom(const boost::json::value& answer, const Site& site);
// From /enumerations/time_entry_activities.json (inactive ones dropped) or a project's
// time_entry_activities (Redmine lists only the active ones there).
std::vector<domain::TrackerActivity> activitiesFrom(const boost::json::value& list);
std::vector<domain::TrackerCustomField> timeEntryFieldsFrom(const boost::json::value& answer, const Site& site);
std::string createdTimeEntryId(const boost::json::value& answer, const Site& site);

}  // namespace orvella::trackers::redmine
