/*
 * Turns time entries, their links, suggestions and push results into JSON. Entries and links can
 * be written in two ways: toJson builds a Boost.JSON object, while appendJson writes the same keys
 * in the same order straight into a string, without the objects in between. A field added to one
 * form has to be added to the other, or the two would give clients different answers.
 */
#include "api/entry_json.hpp"

#include <boost/json/array.hpp>

#include "api/json_output.hpp"
#include "domain/time_push.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

// Absent values are sent as null rather than left out, so a link has the same twelve keys in each
// reply.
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
  // Both branches are spelled out as json values because the two sides of ?: need a common type.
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
  // An entry without an end has no duration either, so the two are null together.
  if (e.endMs) {
    o["endTime"] = formatIsoUtc(*e.endMs);
    o["duration"] = e.durationSeconds();
  } else {
    o["endTime"] = nullptr;
    o["duration"] = nullptr;
  }
  boost::json::array tags;
  // Each tag sits in an object of its own under "tag", so a list reads
  // [{"tag":{...}},{"tag":{...}}]. The text form below repeats this nesting.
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

namespace {

// The text twin of toJson for a link. Strings go through the helpers, which write the value after
// the key; only the fixed keys and punctuation are added by hand.
void appendJson(std::string& out, const domain::EntryLink& l) {
  out += "{\"id\":";
  appendJsonString(out, l.id);
  out += ",\"instanceId\":";
  appendJsonStringOrNull(out, l.instanceId);
  out += ",\"integrationId\":";
  appendJsonString(out, l.integrationId);
  out += ",\"linkType\":";
  appendJsonString(out, l.linkType);
  out += ",\"externalIssueId\":";
  appendJsonString(out, l.externalIssueId);
  out += ",\"externalIssueKey\":";
  appendJsonString(out, l.externalIssueKey);
  out += ",\"externalIssueTitle\":";
  appendJsonStringOrNull(out, l.externalIssueTitle);
  out += ",\"externalIssueUrl\":";
  appendJsonString(out, l.externalIssueUrl);
  out += ",\"externalProjectName\":";
  appendJsonStringOrNull(out, l.externalProjectName);
  out += ",\"activityId\":";
  appendJsonIntOrNull(out, l.activityId);
  out += ",\"pushedAt\":";
  if (l.pushedAtMs) appendJsonString(out, formatIsoUtc(*l.pushedAtMs));
  else out += "null";
  out += ",\"pushError\":";
  appendJsonStringOrNull(out, l.pushError);
  out += '}';
}

}  // namespace

// Adds to the end of out without clearing it, so a caller can write several entries into one
// buffer and has to put the separators between them itself. Inside the object each key after the
// first brings its own leading comma, which a new field must do as well.
void appendJson(std::string& out, const domain::TimeEntry& e) {
  out += "{\"id\":";
  appendJsonString(out, e.id);
  out += ",\"workspaceId\":";
  appendJsonString(out, e.workspaceId);
  out += ",\"userId\":";
  appendJsonString(out, e.userId);
  out += ",\"description\":";
  appendJsonStringOrNull(out, e.description);
  out += ",\"projectId\":";
  appendJsonStringOrNull(out, e.projectId);
  out += ",\"project\":";
  if (e.project) {
    out += "{\"id\":";
    appendJsonString(out, e.project->id);
    out += ",\"name\":";
    appendJsonString(out, e.project->name);
    out += ",\"color\":";
    appendJsonString(out, e.project->color);
    out += ",\"clientId\":";
    appendJsonStringOrNull(out, e.project->clientId);
    out += '}';
  } else {
    out += "null";
  }
  // Comma, key and value are one literal here, so nothing has to follow before the next key.
  out += e.billable ? ",\"billable\":true" : ",\"billable\":false";
  out += ",\"startTime\":";
  appendJsonString(out, formatIsoUtc(e.startMs));
  if (e.endMs) {
    out += ",\"endTime\":";
    appendJsonString(out, formatIsoUtc(*e.endMs));
    out += ",\"duration\":";
    appendJsonInt(out, e.durationSeconds());
  } else {
    out += ",\"endTime\":null,\"duration\":null";
  }
  out += ",\"timeEntryTags\":[";
  for (std::size_t i = 0; i < e.tags.size(); ++i) {
    const auto& t = e.tags[i];
    // From the second tag on, the literal starts with the comma that separates it from the one
    // before. The "}}" at the end closes the tag and its wrapper.
    out += i ? ",{\"tag\":{\"id\":" : "{\"tag\":{\"id\":";
    appendJsonString(out, t.id);
    out += ",\"name\":";
    appendJsonString(out, t.name);
    out += ",\"color\":";
    appendJsonString(out, t.color);
    out += "}}";
  }
  out += "],\"links\":[";
  for (std::size_t i = 0; i < e.links.size(); ++i) {
    if (i) out += ',';
    appendJson(out, e.links[i]);
  }
  out += "]}";
}

// Has no links to offer and sends an empty list for them, so a client can read the field as it
// does on an entry.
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
  // The error key is there only when the push failed, with a general text if the result has none.
  // A text on a successful result is not sent.
  if (!r.ok) o["error"] = r.error.value_or("The time could not be sent");
  return o;
}

// Keeps the order of the results; an empty list gives [].
boost::json::array toJson(const std::vector<domain::PushResult>& results) {
  boost::json::array out;
  for (const auto& r : results) out.push_back(toJson(r));
  return out;
}

}  // namespace orvella::api
