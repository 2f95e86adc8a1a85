/*
 * Builds the JSON objects for projects, clients, tags and planned blocks from their domain types.
 * Optional fields are written as null instead of being left out, so a client finds the same keys
 * in every answer.
 */
#include "api/organisation_json.hpp"

#include "api/json_output.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::Project& p) {
  return {{"id", p.id},
          {"name", p.name},
          {"color", p.color},
          {"description", orNull(p.description)},
          {"currency", p.currency},
          {"clientId", orNull(p.clientId)},
          {"archived", p.archived}};
}

boost::json::object toJson(const domain::Client& c) {
  return {{"id", c.id},
          {"name", c.name},
          {"color", c.color},
          {"description", orNull(c.description)},
          {"currency", c.currency}};
}

boost::json::object toJson(const domain::Tag& t) {
  return {{"id", t.id}, {"name", t.name}, {"color", t.color}, {"createdAt", formatIsoUtc(t.createdAt)}};
}

boost::json::object toJson(const domain::ScheduledEntry& e) {
  boost::json::value project = nullptr;
  // Both the id and the name must be there, or project is null; projectId below is still written
  // on its own. A project without a color gets an empty text, not null.
  if (e.projectId && e.projectName)
    project = boost::json::object{{"name", *e.projectName}, {"color", e.projectColor.value_or("")}};
  return {{"id", e.id},
          {"description", orNull(e.description)},
          {"projectId", orNull(e.projectId)},
          {"project", project},
          {"startTime", formatIsoUtc(e.startMs)},
          {"endTime", formatIsoUtc(e.endMs)},
          {"duration", e.durationSeconds()}};
}

}  // namespace orvella::api
