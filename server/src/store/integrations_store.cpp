/*
 * Stores users' integration instances, with settings, secrets and mappings kept as JSON text in
 * columns of one table. Reading goes from row to objectIn to a typed mapper, and writing goes back
 * through the matching text functions, so a key name changed on one side must change on the other.
 * Reading is lenient: missing or mistyped parts become empty values, and saving the instance
 * afterwards stores that reduced form. The sealed secrets pass through as plain string maps;
 * nothing here seals or opens them.
 */
#include "store/integrations_store.hpp"

#include <boost/json.hpp>

namespace orvella::store::integrations {

namespace json = boost::json;

namespace {

// fromRow reads these columns by index, so both must change together. There is no WHERE clause;
// each caller adds its own.
constexpr const char* kSelect =
    "SELECT id, user_id, integration_id, name, enabled, settings, sealed_secrets, tag_mappings, project_mappings, "
    "activity_mappings, custom_field_mappings, created_at, updated_at FROM integration_instances ";

// The columns hold what this file wrote; anything else in them reads as empty rather than failing a listing.
json::object objectIn(const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  boost::system::error_code ec;
  // With an error code, malformed text is reported through ec instead of an exception. Valid JSON
  // of another kind, such as an array, is turned into an empty object as well.
  auto v = json::parse(*text, ec);
  if (ec || !v.is_object()) return {};
  return v.as_object();
}

std::optional<std::string> optText(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

// Gives 0 for a missing key and for anything not parsed as a signed 64-bit integer, so 5 reads as
// 5 while 5.0 and "5" read as 0.
std::int64_t integerIn(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_int64() ? v->as_int64() : 0;
}

// Entries whose value is not a string are dropped one by one; the rest of the map survives.
std::map<std::string, std::string> textMap(const json::object& o) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : o)
    if (v.is_string()) out.emplace(std::string(k), std::string(v.as_string()));
  return out;
}

json::object textObject(const std::map<std::string, std::string>& m) {
  json::object o;
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

std::map<std::string, std::string> textMapAt(const json::object& o, std::string_view key) {
  auto* v = o.if_contains(key);
  return v && v->is_object() ? textMap(v->as_object()) : std::map<std::string, std::string>{};
}

domain::ActivityMappings activityMappingsFrom(const json::object& o) {
  domain::ActivityMappings m;
  m.fallback = optText(o, "default");
  m.workspaces = textMapAt(o, "workspaces");
  m.projects = textMapAt(o, "projects");
  return m;
}

std::string activityMappingsText(const domain::ActivityMappings& m) {
  json::object o{{"workspaces", textObject(m.workspaces)}, {"projects", textObject(m.projects)}};
  // The key is left out when there is no fallback, and optText reads its absence back as nullopt.
  // The optional fields of the custom field mappings follow the same rule.
  if (m.fallback) o["default"] = *m.fallback;
  return json::serialize(o);
}

domain::CustomFieldMappings customFieldMappingsFrom(const json::object& o) {
  domain::CustomFieldMappings m;
  if (auto* tags = o.if_contains("tags"); tags && tags->is_array())
    for (const auto& t : tags->as_array()) {
      // Elements that are not objects are skipped, while an object lacking fields still yields a
      // mapping, with empty texts and field id 0.
      if (!t.is_object()) continue;
      const auto& e = t.as_object();
      m.tags.push_back({optText(e, "tagId").value_or(""), integerIn(e, "fieldId"), optText(e, "value").value_or(""),
                        optText(e, "format")});
    }
  // The presence of an object decides whether a billable mapping exists, even if it has no fields;
  // otherwise m.billable stays unset.
  if (auto* b = o.if_contains("billable"); b && b->is_object()) {
    const auto& e = b->as_object();
    m.billable = domain::BillableFieldMapping{integerIn(e, "fieldId"), optText(e, "trueValue"),
                                              optText(e, "falseValue"), optText(e, "format")};
  }
  return m;
}

std::string customFieldMappingsText(const domain::CustomFieldMappings& m) {
  json::array tags;
  for (const auto& t : m.tags) {
    json::object e{{"tagId", t.tagId}, {"fieldId", t.fieldId}, {"value", t.value}};
    if (t.format) e["format"] = *t.format;
    // Moved into the array, so the optional format has to be added before this point.
    tags.push_back(std::move(e));
  }
  json::object o{{"tags", std::move(tags)}};
  if (m.billable) {
    json::object b{{"fieldId", m.billable->fieldId}};
    if (m.billable->trueValue) b["trueValue"] = *m.billable->trueValue;
    if (m.billable->falseValue) b["falseValue"] = *m.billable->falseValue;
    if (m.billable->format) b["format"] = *m.billable->format;
    o["billable"] = std::move(b);
  }
  return json::serialize(o);
}

domain::IntegrationInstance fromRow(const Row& r) {
  domain::IntegrationInstance i;
  i.id = r.text(0);
  i.userId = r.text(1);
  i.integrationId = r.text(2);
  i.name = r.text(3);
  i.enabled = r.boolean(4);
  i.settings = textMap(objectIn(r.optText(5)));
  i.sealedSecrets = textMap(objectIn(r.optText(6)));
  i.tagMappings = textMap(objectIn(r.optText(7)));
  i.projectMappings = textMap(objectIn(r.optText(8)));
  i.activityMappings = activityMappingsFrom(objectIn(r.optText(9)));
  i.customFieldMappings = customFieldMappingsFrom(objectIn(r.optText(10)));
  i.createdAtMs = r.integer(11);
  i.updatedAtMs = r.integer(12);
  return i;
}

// Counterpart of textMap(objectIn(...)). An empty map is stored as "{}", not as NULL.
std::string text(const std::map<std::string, std::string>& m) { return json::serialize(textObject(m)); }

}  // namespace

std::vector<domain::IntegrationInstance> listForUser(Connection& c, const std::string& userId) {
  auto rows = c.query(std::string(kSelect) + "WHERE user_id = ? ORDER BY created_at, id", {userId});
  std::vector<domain::IntegrationInstance> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(fromRow(r));
  return out;
}

std::int64_t countForUser(Connection& c, const std::string& userId) {
  // COUNT without GROUP BY gives one row even when nothing matches, so the result can be
  // dereferenced without a test.
  return c.queryOne("SELECT COUNT(*) FROM integration_instances WHERE user_id = ?", {userId})->integer(0);
}

// Searches by id alone, whoever owns the instance; the owner is in the result's userId.
std::optional<domain::IntegrationInstance> find(Connection& c, const std::string& id) {
  auto r = c.queryOne(std::string(kSelect) + "WHERE id = ?", {id});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

void insert(Connection& c, const domain::IntegrationInstance& i) {
  c.execute(
      "INSERT INTO integration_instances (id, user_id, integration_id, name, enabled, settings, sealed_secrets, "
      "tag_mappings, project_mappings, activity_mappings, custom_field_mappings, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {i.id, i.userId, i.integrationId, i.name, boolean(i.enabled), text(i.settings), text(i.sealedSecrets),
       text(i.tagMappings), text(i.projectMappings), activityMappingsText(i.activityMappings),
       customFieldMappingsText(i.customFieldMappings), i.createdAtMs, i.updatedAtMs});
}

// Replaces all settings, secrets and mappings as a whole, so pass a complete instance, such as one
// from find with the changes applied. Owner, integration and creation time are not written, and an
// unknown id changes nothing without an error.
void update(Connection& c, const domain::IntegrationInstance& i) {
  c.execute(
      "UPDATE integration_instances SET name = ?, enabled = ?, settings = ?, sealed_secrets = ?, tag_mappings = ?, "
      "project_mappings = ?, activity_mappings = ?, custom_field_mappings = ?, updated_at = ? WHERE id = ?",
      {i.name, boolean(i.enabled), text(i.settings), text(i.sealedSecrets), text(i.tagMappings),
       text(i.projectMappings), activityMappingsText(i.activityMappings),
       customFieldMappingsText(i.customFieldMappings), i.updatedAtMs, i.id});
}

// Both user and id must match, so false means either that the instance does not exist or that it
// belongs to another user.
bool remove(Connection& c, const std::string& userId, const std::string& id) {
  return c.execute("DELETE FROM integration_instances WHERE user_id = ? AND id = ?", {userId, id}) > 0;
}

}  // namespace orvella::store::integrations
