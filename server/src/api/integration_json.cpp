/*
 * Converts tracker integrations between their domain types and JSON. The toJson overloads build on
 * one another, from single fields and mappings up to a whole integration kind with its instances.
 * In the other direction, the readers at the end take text maps, activity mappings and custom
 * field mappings out of a request body and answer malformed input with a 400 that names the place.
 */
#include "api/integration_json.hpp"

#include <boost/json/array.hpp>

#include "http/error.hpp"

namespace orvella::api {

namespace json = boost::json;
using http::HttpError;

namespace {

// The map is ordered, so keys are written in sorted order.
json::object textObject(const std::map<std::string, std::string>& m) {
  json::object o;
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

// `fallback` travels under the name "default", which activityMappingsFrom reads back. It is left
// out when unset.
json::object toJson(const domain::ActivityMappings& m) {
  json::object o{{"workspaces", textObject(m.workspaces)}, {"projects", textObject(m.projects)}};
  if (m.fallback) o["default"] = *m.fallback;
  return o;
}

// Optional parts are omitted rather than sent as null: a tag without a format has no "format" key,
// and without a billable mapping there is no "billable" key. `tags` is present even when empty.
json::object toJson(const domain::CustomFieldMappings& m) {
  json::array tags;
  for (const auto& t : m.tags) {
    json::object e{{"tagId", t.tagId}, {"fieldId", t.fieldId}, {"value", t.value}};
    if (t.format) e["format"] = *t.format;
    tags.push_back(std::move(e));
  }
  json::object o{{"tags", std::move(tags)}};
  if (const auto& b = m.billable) {
    json::object e{{"fieldId", b->fieldId}};
    if (b->trueValue) e["trueValue"] = *b->trueValue;
    if (b->falseValue) e["falseValue"] = *b->falseValue;
    if (b->format) e["format"] = *b->format;
    o["billable"] = std::move(e);
  }
  return o;
}

json::object toJson(const domain::TrackerSettingsField& f) {
  return {{"key", f.key},       {"label", f.label},       {"type", f.type},
          {"required", f.required}, {"placeholder", f.placeholder}, {"hint", f.hint}};
}

json::object toJson(const domain::TrackerCapabilities& c) {
  return {{"canLinkIssues", c.canLinkIssues},
          {"canPushTime", c.canPushTime},
          {"canLinkProjects", c.canLinkProjects},
          {"canImportProjects", c.canImportProjects},
          {"canMultipleInstances", c.canMultipleInstances}};
}

// Never returns, so callers can go on to use the value they have just tested.
[[noreturn]] void wrong(std::string_view where, std::string_view what) {
  throw HttpError(400, std::string(where) + " must be " + std::string(what));
}

// Takes only a flat object of strings and throws at the first other value. {"a": 1} read as
// "projects" gives "projects.a must be a text". An empty object gives an empty map.
std::map<std::string, std::string> textMapOf(const json::value& v, std::string_view where) {
  if (!v.is_object()) wrong(where, "an object of texts");
  std::map<std::string, std::string> out;
  for (const auto& [k, e] : v.as_object()) {
    // The key comes from the client, so only its first 64 characters are repeated in the message.
    if (!e.is_string()) wrong(std::string(where) + "." + std::string(k).substr(0, 64), "a text");
    out.emplace(std::string(k), std::string(e.as_string()));
  }
  return out;
}

// "bool" or nothing; an empty text is the client's "no type".
std::optional<std::string> formatOf(const JsonInput& in) {
  auto f = in.optionalString("format");
  if (f && f->empty()) return std::nullopt;
  return f;
}

}  // namespace

json::object toJson(const domain::IntegrationInstance& i) {
  return {{"instanceId", i.id},
          {"name", i.name},
          {"enabled", i.enabled},
          {"settings", textObject(i.settings)},
          {"tagMappings", textObject(i.tagMappings)},
          {"projectMappings", textObject(i.projectMappings)},
          {"activityMappings", toJson(i.activityMappings)},
          {"customFieldMappings", toJson(i.customFieldMappings)}};
}

// `view.kind` is dereferenced unchecked, so the caller must have set it. Settings fields describe
// the kind as a whole, while each instance carries its own settings and mappings.
json::object toJson(const domain::IntegrationKindView& view) {
  const auto& k = *view.kind;
  json::array fields, instances;
  for (const auto& f : k.settingsFields) fields.push_back(toJson(f));
  for (const auto& i : view.instances) instances.push_back(toJson(i));
  return {{"id", k.id},
          {"name", k.name},
          {"capabilities", toJson(k.capabilities)},
          {"settingsFields", std::move(fields)},
          {"instances", std::move(instances)}};
}

// The error appears only on failure, and the instance id only when there is one, whatever the
// outcome.
json::object toJson(const domain::ConnectionOutcome& o) {
  json::object out{{"ok", o.ok}};
  if (!o.ok) out["error"] = o.error;
  if (!o.instanceId.empty()) out["instanceId"] = o.instanceId;
  return out;
}

// An empty project id or name means the key is left out, so clients must not expect either to be
// there.
json::object toJson(const domain::TrackerIssue& i) {
  json::object o{{"id", i.id}, {"key", i.key}, {"title", i.title}, {"url", i.url}};
  if (!i.projectId.empty()) o["projectId"] = i.projectId;
  if (!i.projectName.empty()) o["projectName"] = i.projectName;
  return o;
}

// Each target is an issue's object with a `type` added. The failure flags are sent only when true,
// beside whatever targets were found, so one failed half of a search does not hide the other
// half's results.
json::object toJson(const domain::TargetSearch& s) {
  json::array targets;
  for (const auto& t : s.targets) {
    auto o = toJson(t.item);
    o["type"] = t.type;
    targets.push_back(std::move(o));
  }
  json::object out{{"targets", std::move(targets)}};
  if (s.issuesFailed) out["issuesFailed"] = true;
  if (s.projectsFailed) out["projectsFailed"] = true;
  return out;
}

json::object toJson(const domain::TrackerProjectPage& page) {
  json::array projects;
  for (const auto& p : page.projects) {
    json::object o{{"id", p.id}, {"name", p.name}};
    if (!p.parentName.empty()) o["parentName"] = p.parentName;
    projects.push_back(std::move(o));
  }
  // `total` is the page's own figure, not the length of the list written here.
  return {{"projects", std::move(projects)}, {"total", page.total}};
}

json::object toJson(const domain::TrackerActivity& a) { return {{"id", a.id}, {"name", a.name}}; }

json::object toJson(const domain::TrackerCustomFields& f) {
  json::array fields;
  for (const auto& field : f.fields) {
    json::object o{{"id", field.id}, {"name", field.name}};
    if (!field.format.empty()) o["format"] = field.format;
    // No list of values is sent when the field has none, instead of an empty one.
    if (!field.possibleValues.empty()) {
      json::array values;
      for (const auto& v : field.possibleValues) values.emplace_back(v);
      o["possibleValues"] = std::move(values);
    }
    fields.push_back(std::move(o));
  }
  return {{"fields", std::move(fields)}, {"available", f.available}};
}

// An absent key and an explicit null both give nullopt, while {} gives an empty map, so a caller
// can tell "not given" from "given but empty".
std::optional<std::map<std::string, std::string>> optionalTextMap(const JsonInput& in, std::string_view key) {
  auto* v = in.raw(key);
  if (!v || v->is_null()) return std::nullopt;
  return textMapOf(*v, key);
}

// Null counts as missing here, but {} passes, which lets a client send a map with nothing in it.
std::map<std::string, std::string> requiredTextMap(const JsonInput& in, std::string_view key) {
  auto m = optionalTextMap(in, key);
  if (!m) throw HttpError(400, std::string(key) + " is required");
  return *m;
}

// The activityMappings object itself must be there, but each of its parts may be left out: no
// default leaves `fallback` unset, and no map means an empty one.
domain::ActivityMappings activityMappingsFrom(const JsonInput& body) {
  auto* raw = body.raw("activityMappings");
  if (!raw) throw HttpError(400, "activityMappings is required");
  auto in = body.nested(*raw, "activityMappings: ");
  // Unknown names are refused, because a misspelt "project" would otherwise be ignored and leave
  // the projects map empty.
  for (const auto& [k, v] : in.object())
    if (k != "default" && k != "workspaces" && k != "projects")
      throw HttpError(400, "activityMappings: unknown field " + std::string(k).substr(0, 64));
  domain::ActivityMappings m;
  m.fallback = in.optionalString("default");
  // An empty default means none, the same as leaving it out.
  if (m.fallback && m.fallback->empty()) m.fallback.reset();
  m.workspaces = optionalTextMap(in, "workspaces").value_or(std::map<std::string, std::string>{});
  m.projects = optionalTextMap(in, "projects").value_or(std::map<std::string, std::string>{});
  return m;
}

// Reads the shape that the matching toJson writes. Without `tags` the list stays empty, and
// without `billable`, or with it null, that mapping stays unset.
domain::CustomFieldMappings customFieldMappingsFrom(const JsonInput& body) {
  auto* raw = body.raw("customFieldMappings");
  if (!raw) throw HttpError(400, "customFieldMappings is required");
  auto in = body.nested(*raw, "customFieldMappings: ");
  domain::CustomFieldMappings m;
  if (const auto* tags = in.optionalList("tags")) {
    for (std::size_t n = 0; n < tags->size(); ++n) {
      // The position counts from 0, so an error in the second tag is reported under
      // "customFieldMappings.tags[1]: ".
      auto t = in.nested((*tags)[n], "customFieldMappings.tags[" + std::to_string(n) + "]: ");
      // The values are given by position and must follow the member order of the tag mapping;
      // braces also fix their evaluation from left to right, so a missing tagId is reported before
      // a missing fieldId.
      m.tags.push_back({t.requiredString("tagId"), t.requiredInt("fieldId"), t.requiredString("value"), formatOf(t)});
    }
  }
  if (const auto* billable = in.raw("billable"); billable && !billable->is_null()) {
    auto b = in.nested(*billable, "customFieldMappings.billable: ");
    // Only the field id is required; the texts for true and false may each be left unset.
    m.billable = domain::BillableFieldMapping{b.requiredInt("fieldId"), b.optionalString("trueValue"),
                                              b.optionalString("falseValue"), formatOf(b)};
  }
  return m;
}

}  // namespace orvella::api
