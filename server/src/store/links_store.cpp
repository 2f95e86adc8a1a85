/*
 * Stores the links between time entries and issues or projects of external trackers, and what
 * became of pushing them. Reads go through one column list and fromRow, which unpacks it by
 * position. Upsert sets what a link points at, while the record, claim and forget functions touch
 * only the push columns, so editing a link and pushing it do not overwrite each other's fields.
 */
#include "store/links_store.hpp"

#include <unordered_map>

namespace orvella::store::links {

namespace {

// fromRow reads by index, so a new column goes at the end or shifts the numbers there. The entry
// id stays first because attach also reads column 0 to find the owner of a row.
constexpr const char* kColumns =
    "entry_id, id, instance_id, integration_id, link_type, external_issue_id, external_issue_key, "
    "external_issue_title, external_issue_url, external_project_name, activity_id, pushed_at, push_error, "
    "external_entry_id";

domain::EntryLink fromRow(const Row& r) {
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
  return l;
}

}  // namespace

void attach(Connection& c, std::vector<domain::TimeEntry>& entries) {
  // With no entries the list of marks would be empty, and PostgreSQL rejects "IN ()".
  if (entries.empty()) return;
  std::vector<Value> ids;
  // Points into the caller's vector, which must not grow or be reordered while the map is in use.
  std::unordered_map<std::string, domain::TimeEntry*> byId;
  std::string marks;
  for (auto& e : entries) {
    // An id that occurs twice is asked for once, and only its first entry in the vector receives
    // the links.
    if (!byId.emplace(e.id, &e).second) continue;
    ids.emplace_back(e.id);
    // Adds one mark for each id bound, so three different entries give "?, ?, ?".
    marks += marks.empty() ? "?" : ", ?";
  }
  auto rows = c.query(std::string("SELECT ") + kColumns + " FROM time_entry_links WHERE entry_id IN (" + marks +
                         ") ORDER BY created_at, id",
                     ids);
  for (const auto& r : rows) {
    auto it = byId.find(r.text(0));
    if (it == byId.end()) continue;
    // Appends in the query's order, oldest link first. Links an entry already carries are not
    // cleared, so attaching twice doubles them.
    it->second->links.push_back(fromRow(r));
  }
}

std::optional<domain::EntryLink> byEntryAndInstance(Connection& c, const std::string& entryId,
                                                    const std::string& instanceId) {
  auto r = c.queryOne(std::string("SELECT ") + kColumns + " FROM time_entry_links WHERE entry_id = ? AND instance_id = ?",
                      {entryId, instanceId});
  if (!r) return std::nullopt;
  return fromRow(*r);
}

domain::EntryLink upsert(Connection& c, const domain::EntryLink& l, std::int64_t nowMs) {
  // A link without an instance has nothing to be matched by and is inserted as a new row each
  // time.
  auto existing = l.instanceId ? byEntryAndInstance(c, l.entryId, *l.instanceId) : std::nullopt;
  if (existing) {
    // The row keeps its own id and created_at here; l.id and nowMs are used only for a new link.
    c.execute(
        "UPDATE time_entry_links SET integration_id = ?, link_type = ?, external_issue_id = ?, external_issue_key = ?, "
        "external_issue_title = ?, external_issue_url = ?, external_project_name = ?, activity_id = ? WHERE id = ?",
        {l.integrationId, l.linkType, l.externalIssueId, l.externalIssueKey, nullable(l.externalIssueTitle),
         l.externalIssueUrl, nullable(l.externalProjectName), nullable(l.activityId), existing->id});
  } else {
    c.execute(
        "INSERT INTO time_entry_links (id, entry_id, instance_id, integration_id, link_type, external_issue_id, "
        "external_issue_key, external_issue_title, external_issue_url, external_project_name, activity_id, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {l.id, l.entryId, nullable(l.instanceId), l.integrationId, l.linkType, l.externalIssueId, l.externalIssueKey,
         nullable(l.externalIssueTitle), l.externalIssueUrl, nullable(l.externalProjectName), nullable(l.activityId),
         nowMs});
  }
  // Reads the row back instead of returning l, so the caller also gets the stored push outcome and
  // tracker entry id, and the surviving id when a row was updated.
  auto r = c.queryOne(std::string("SELECT ") + kColumns + " FROM time_entry_links WHERE id = ?",
                      {existing ? existing->id : l.id});
  return fromRow(*r);
}

void remove(Connection& c, const std::string& linkId) { c.execute("DELETE FROM time_entry_links WHERE id = ?", {linkId}); }

void recordSuccess(Connection& c, const std::string& linkId, std::int64_t pushedAtMs) {
  c.execute("UPDATE time_entry_links SET pushed_at = ?, push_error = NULL WHERE id = ?", {pushedAtMs, linkId});
}

void recordFailure(Connection& c, const std::string& linkId, const std::string& error) {
  c.execute("UPDATE time_entry_links SET push_error = ? WHERE id = ?", {error, linkId});
}

// The IS NULL test lets one of several pushes win: the first updates 1 row, a later one 0 and then
// reads what is stored. `current` is left alone when the claim succeeds or the row is missing.
Claim claimExternalEntry(Connection& c, const std::string& linkId, const std::string& id,
                         std::optional<std::string>& current) {
  if (c.execute("UPDATE time_entry_links SET external_entry_id = ? WHERE id = ? AND external_entry_id IS NULL",
                {id, linkId}) == 1)
    return Claim::stored;
  auto r = c.queryOne("SELECT external_entry_id FROM time_entry_links WHERE id = ?", {linkId});
  if (!r) return Claim::gone;
  current = r->optText(0);
  return current ? Claim::taken : Claim::gone;
}

// If the link holds "b" by now, a call with "a" matches no row and "b" stays.
void forgetExternalEntry(Connection& c, const std::string& linkId, const std::string& id) {
  c.execute("UPDATE time_entry_links SET external_entry_id = NULL WHERE id = ? AND external_entry_id = ?",
            {linkId, id});
}

void forgetExternalEntriesOf(Connection& c, const std::string& instanceId) {
  c.execute("UPDATE time_entry_links SET external_entry_id = NULL WHERE instance_id = ? AND external_entry_id IS NOT NULL",
            {instanceId});
}

}  // namespace orvella::store::links
