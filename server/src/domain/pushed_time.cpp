/*
 * Works out what a tracker is to be told about one linked entry, without I/O or shared state.
 * pushedTime() fills in target, duration, day and comment, asks pushActivity() for the activity,
 * then gathers custom field values, those from tags before the billable one.
 */
#include "domain/pushed_time.hpp"

#include <charconv>

namespace orvella::domain {

namespace {

// An activity id as the mappings keep it: a whole number above 0, else none.
std::optional<std::int64_t> activityNumber(const std::string& text) {
  // The whole text must be the number: "12" gives 12, while "12a", " 12", "0", "-3" and a value
  // too large for 64 bits give none.
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n <= 0) return std::nullopt;
  return n;
}

// An empty mapped value counts as no mapping. The pointer leads into m and holds only while m is
// unchanged.
const std::string* mapped(const std::map<std::string, std::string>& m, const std::optional<std::string>& key) {
  if (!key) return nullptr;
  auto it = m.find(*key);
  return it == m.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::int64_t> pushActivity(const TimeEntry& e, const EntryLink& l, const IntegrationInstance& instance) {
  if (l.activityId) return l.activityId;
  // Only here does an unusable id let the search go on: tags mapped to "x" and "9" give 9, but a
  // project mapped to "x" gives none without asking the workspace.
  for (const auto& t : e.tags)
    if (const auto* a = mapped(instance.tagMappings, t.id))
      if (auto n = activityNumber(*a)) return n;
  const auto& m = instance.activityMappings;
  if (const auto* a = mapped(m.projects, e.projectId)) return activityNumber(*a);
  if (const auto* a = mapped(m.workspaces, e.workspaceId)) return activityNumber(*a);
  if (m.fallback && !m.fallback->empty()) return activityNumber(*m.fallback);
  return std::nullopt;
}

TrackerTimeEntry pushedTime(const TimeEntry& e, const EntryLink& l, const IntegrationInstance& instance,
                            const TimeZone& zone) {
  TrackerTimeEntry t;
  t.target = l.linkType == "project" ? TrackerTimeEntry::Target::project : TrackerTimeEntry::Target::issue;
  t.targetId = l.externalIssueId;
  t.seconds = e.durationSeconds();
  // An entry that runs past midnight is booked whole on the day it started.
  t.spentOn = zone.dateOf(e.startMs).text();
  t.activityId = pushActivity(e, l, instance);
  // The adapter cuts it to what its tracker keeps.
  t.comments = e.description.value_or("");
  // One value per field: the first mapping that applies sets it.
  auto set = [&t](std::int64_t field, const std::string& value) {
    for (const auto& [id, _] : t.customFields)
      if (id == field) return;
    t.customFields.emplace_back(field, value);
  };
  const auto& fields = instance.customFieldMappings;
  // The order of the mappings decides, not that of the entry's tags: if tag A and then tag B map
  // to one field, an entry tagged B, A gets A's value.
  for (const auto& tm : fields.tags)
    for (const auto& tag : e.tags)
      if (tag.id == tm.tagId) set(tm.fieldId, tm.value);
  // Coming last, the billable value fills its field only when no tag has set it.
  if (fields.billable) {
    const auto& value = e.billable ? fields.billable->trueValue : fields.billable->falseValue;
    if (value) set(fields.billable->fieldId, *value);
  }
  return t;
}

}  // namespace orvella::domain
