#include "api/entry_json.hpp"

#include <boost/json/array.hpp>

#include "api/json_output.hpp"
#include "domain/time_push.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::EntryLink& l) {
  boost::json::object o{{"id", l.id},
                        {"instanceId", orNull(l.instanceId)},
                        {"integrationId", l.integrationId},
                        {"linkType", l.linkType},
                        {"externalIssueId", l.externalIssueId},
                        {"externalIssueKey", l.externalIssueKey},
                        {"externalIssueTitle", orNull(l.externalIssueTitle)},
                        {"externalIssueUrl", l.externalIssueUrl},
                        {"externalProjectName", orNull(l.externalProjectName)}};
  o["activityId"] = orNull(l.activityId);
  o["pushedAt"] = l.pushedAtMs ? boost::json::value(formatIsoUtc(*l.pushedAtMs)) : boost::json::value(nullptr);
  o["pushError"] = orNull(l.pushError);
  return o;
}

boost::json::object toJson(const domain::TimeEntry& e) {
  boost::json::object o;
  o.reserve(13);  // pages hold many entries: no rehash while the keys go in
  o["id"] = e.id;
  o["workspaceId"] = e.workspaceId;
  o["userId"] = e.userId;
  o["description"] = orNull(e.description);
  o["projectId"] = orNull(e.projectId);
  if (e.project)
    o["project"] = {{"id", e.project->id},
                    {"name", e.project->name},
                    {"color", e.project->color},
                    {"clientId", orNull(e.project->clientId)}};
  else
    o["project"] = nullptr;
  o["billable"] = e.billable;
  o["startTime"] = formatIsoUtc(e.startMs);
  if (e.endMs) {
    o["endTime"] = formatIsoUtc(*e.endMs);
    o["duration"] = e.durationSeconds();
  } else {
    o["endTime"] = nullptr;
    o["duration"] = nullptr;
  }
  boost::json::array tags;
  for (const auto& t : e.tags) {
    boost::json::object tag{{"id", t.id}, {"name", t.name}, {"color", t.color}};
    tags.push_back(boost::json::object{{"tag", std::move(tag)}});
  }
  o["timeEntryTags"] = std::move(tags);
  boost::json::array links;
  for (const auto& l : e.links) links.push_back(toJson(l));
  o["links"] = std::move(links);
  return o;
}

boost::json::object toJson(const domain::EntrySuggestion& s) {
  boost::json::array tagIds;
  for (const auto& t : s.tagIds) tagIds.push_back(boost::json::value(t));
  return {{"description", s.description},
          {"projectId", orNull(s.projectId)},
          {"tagIds", std::move(tagIds)},
          {"links", boost::json::array{}}};
}

boost::json::object toJson(const domain::PushResult& r) {
  boost::json::object o{{"integrationId", r.integrationId}, {"instanceId", r.instanceId}, {"ok", r.ok}};
  if (!r.ok) o["error"] = r.error.value_or("The time could not be sent");
  return o;
}

boost::json::array toJson(const std::vector<domain::PushResult>& results) {
  boost::json::array out;
  for (const auto& r : results) out.push_back(toJson(r));
  return out;
}

}  // namespace orvella::api
