#include "store/links_store.hpp"

#include <unordered_map>

namespace orvella::store::links {

void attach(Connection& c, std::vector<domain::TimeEntry>& entries) {
  if (entries.empty()) return;
  std::vector<Value> ids;
  std::unordered_map<std::string, domain::TimeEntry*> byId;
  std::string marks;
  for (auto& e : entries) {
    if (!byId.emplace(e.id, &e).second) continue;
    ids.emplace_back(e.id);
    marks += marks.empty() ? "?" : ", ?";
  }
  auto rows = c.query(
      "SELECT entry_id, id, instance_id, integration_id, link_type, external_issue_id, external_issue_key, "
      "external_issue_title, external_issue_url, external_project_name, activity_id, pushed_at, push_error, "
      "external_entry_id "
      "FROM time_entry_links WHERE entry_id IN (" + marks + ") ORDER BY created_at, id",
      ids);
  for (const auto& r : rows) {
    auto it = byId.find(r.text(0));
    if (it == byId.end()) continue;
    domain::EntryLink l;
    l.entryId = r.text(0);
    l.id = r.text(1);
    l.instanceId = r.optText(2);
    l.integrationId = r.text(3);
    l.linkType = r.text(4);
    l.externalIssueId = r.text(5);
    l.externalIssueKey = r.text(6);
    l.externalIssueTitle = r.optText(7);
    l.externalIssueUrl = r.text(8);
    l.externalProjectName = r.optText(9);
    l.activityId = r.optInteger(10);
    l.pushedAtMs = r.optInteger(11);
    l.pushError = r.optText(12);
    l.externalEntryId = r.optText(13);
    it->second->links.push_back(std::move(l));
  }
}

}  // namespace orvella::store::links
