#include "domain/import.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "domain/errors.hpp"
#include "domain/import_times.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/projects.hpp"
#include "domain/resource_names.hpp"
#include "domain/tags.hpp"
#include "domain/validation.hpp"
#include "store/import_store.hpp"
#include "store/projects_store.hpp"
#include "store/tags_store.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {

constexpr std::size_t kMaxDescription = 2000;  // as for entries written one by one
constexpr std::size_t kMaxEntries = 200000;

std::string rowPrefix(std::size_t index) { return "Row " + std::to_string(index + 1) + ": "; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

std::optional<std::string> blankAsNone(const std::optional<std::string>& v) {
  if (!v || trim(*v).empty()) return std::nullopt;
  return v;
}

void checkLinkText(const std::string& value, const char* field, std::size_t max, bool required, const std::string& row) {
  if (required && trim(value).empty()) throw invalid(row + "link field '" + field + "' is required");
  if (utf8Length(value) > max)
    throw invalid(row + "link field '" + field + "' must be at most " + std::to_string(max) + " characters");
}

// The links of one row, checked; an address is opened from the entry list, so only web addresses pass.
std::vector<EntryLink> checkedLinks(const std::vector<EntryLink>& links, const std::string& row) {
  std::vector<EntryLink> out;
  std::unordered_set<std::string> instances;
  for (auto l : links) {
    checkLinkText(l.integrationId, "integrationId", 100, true, row);
    checkLinkText(l.externalIssueId, "externalIssueId", 255, true, row);
    checkLinkText(l.externalIssueKey, "externalIssueKey", 255, true, row);
    checkLinkText(l.externalIssueUrl, "externalIssueUrl", 2048, false, row);
    if (l.externalIssueTitle) checkLinkText(*l.externalIssueTitle, "externalIssueTitle", 1000, false, row);
    if (l.externalProjectName) checkLinkText(*l.externalProjectName, "externalProjectName", 255, false, row);
    if (l.instanceId) checkLinkText(*l.instanceId, "instanceId", 100, false, row);
    if (!l.externalIssueUrl.empty() && !startsWithNoCase(l.externalIssueUrl, "http://") &&
        !startsWithNoCase(l.externalIssueUrl, "https://"))
      throw invalid(row + "link field 'externalIssueUrl' must be an http or https address");
    if (l.linkType != "issue" && l.linkType != "project")
      throw invalid(row + "link field 'linkType' must be \"issue\" or \"project\"");
    l.instanceId = blankAsNone(l.instanceId);
    l.externalIssueTitle = blankAsNone(l.externalIssueTitle);
    l.externalProjectName = blankAsNone(l.externalProjectName);
    if (l.instanceId && !instances.insert(*l.instanceId).second)
      throw invalid(row + "an entry can have one link per integration instance; \"" + *l.instanceId + "\" appears twice");
    l.pushedAtMs.reset();
    l.pushError.reset();
    out.push_back(std::move(l));
  }
  return out;
}

// An entry checked and read, waiting for its project and tags to be resolved.
struct PendingEntry {
  TimeEntry entry;
  const std::string* projectName = nullptr;  // none when the row has no project
  std::vector<const std::string*> tagNames;
};

using MappingIndex = std::unordered_map<std::string_view, const ImportMapping*>;

MappingIndex indexOf(const ImportMappings& mappings, const char* what) {
  MappingIndex index;
  for (const auto& [name, m] : mappings) {
    if (!index.emplace(name, &m).second) throw invalid(std::string(what) + " mapping \"" + name + "\" appears twice");
    if (m.action == ImportAction::match && (!m.matchedId || m.matchedId->empty()))
      throw invalid(std::string(what) + " mapping \"" + name + "\": \"match\" needs a matchedId");
  }
  return index;
}

struct Existing {
  std::unordered_map<std::string, std::string> idByKey;
  std::unordered_set<std::string> ids;
};

Existing existingOf(const std::vector<store::imports::NamedId>& rows) {
  Existing e;
  for (const auto& r : rows) {
    e.idByKey.emplace(r.nameKey, r.id);
    e.ids.insert(r.id);
  }
  return e;
}

// What each name of the file becomes: an id of the workspace, or none. Creates what "create" asks for,
// unless the workspace already has that name; only roles that may edit resources create anything.
template <class Create>
std::unordered_map<std::string, std::optional<std::string>> resolve(const ImportMappings& mappings, Existing& existing,
                                                                    const WorkspaceAccess& access, const char* what,
                                                                    const char* lowerWhat,
                                                                    std::vector<std::string>& created, Create&& create) {
  std::unordered_map<std::string, std::optional<std::string>> out;
  for (const auto& [name, m] : mappings) {
    std::string prefix = std::string(what) + " mapping \"" + name + "\": ";
    switch (m.action) {
      case ImportAction::skip:
        out[name] = std::nullopt;
        break;
      case ImportAction::match:
        if (!existing.ids.count(*m.matchedId))
          throw invalid(prefix + "the " + lowerWhat + " does not exist in this workspace");
        out[name] = *m.matchedId;
        break;
      case ImportAction::create: {
        std::string clean;
        try {
          clean = checkedResourceName(name, what);
        } catch (const DomainError& e) {
          throw DomainError(e.kind(), prefix + e.what());
        }
        auto key = nameKey(clean);
        auto it = existing.idByKey.find(key);
        if (it == existing.idByKey.end()) {
          if (!access.can(Action::editResources))
            throw forbidden(prefix + "your role does not allow creating " + lowerWhat + "s; map it to an existing " +
                            lowerWhat + " or skip it");
          auto id = create(clean, key);
          it = existing.idByKey.emplace(key, id).first;
          existing.ids.insert(id);
          created.push_back(clean);
        }
        out[name] = it->second;
        break;
      }
    }
  }
  return out;
}

}  // namespace

ImportResult ImportService::run(const WorkspaceAccess& access, const ImportRequest& request, const TimeZone& zone) {
  if (!access.can(Action::trackTime)) throw forbidden("Your role does not allow importing time entries");
  if (request.entries.empty()) throw invalid("There are no entries to import");
  if (request.entries.size() > kMaxEntries)
    throw invalid("At most " + std::to_string(kMaxEntries) + " entries can be imported at once");
  auto projectIndex = indexOf(request.projectMappings, "Project");
  auto tagIndex = indexOf(request.tagMappings, "Tag");

  // Every row is checked before anything is written, so a bad row costs no transaction.
  ImportTimeReader times(zone);
  std::vector<PendingEntry> pending(request.entries.size());
  for (std::size_t i = 0; i < request.entries.size(); ++i) {
    const auto& in = request.entries[i];
    auto& p = pending[i];
    auto row = rowPrefix(i);
    if (trim(in.startTime).empty()) throw invalid(row + "Missing startTime");
    auto start = times.read(in.startTime);
    if (!start) throw invalid(row + "Invalid startTime");
    if (!in.endTime || trim(*in.endTime).empty())
      throw invalid(row + "Missing endTime; a running timer cannot be imported");
    auto end = times.read(*in.endTime);
    if (!end) throw invalid(row + "Invalid endTime");
    requireInstantInRange(*start, row + "startTime");
    requireInstantInRange(*end, row + "endTime");
    if (*end <= *start) throw invalid(row + "endTime must be after startTime");
    auto description = blankAsNone(in.description);
    if (description && utf8Length(*description) > kMaxDescription)
      throw invalid(row + "Description must be at most 2000 characters");
    if (in.projectName && !in.projectName->empty()) {
      auto it = projectIndex.find(*in.projectName);
      if (it == projectIndex.end()) throw invalid(row + "project \"" + *in.projectName + "\" has no mapping");
      p.projectName = &*in.projectName;
    }
    for (const auto& t : in.tagNames) {
      if (t.empty()) continue;
      if (!tagIndex.count(t)) throw invalid(row + "tag \"" + t + "\" has no mapping");
      p.tagNames.push_back(&t);
    }
    auto& e = p.entry;
    e.id = crypto::newId();
    e.workspaceId = access.workspaceId;
    e.userId = access.userId;
    e.description = std::move(description);
    e.billable = in.billable;
    e.startMs = *start;
    e.endMs = *end;
    e.links = checkedLinks(in.links, row);
    for (auto& l : e.links) {
      l.id = crypto::newId();
      l.entryId = e.id;
    }
  }

  ImportResult result;
  const char* kRace = "A project or tag of the same name was created meanwhile; please import again";
  uniqueNameGuard(kRace, [&] {
    db_.write([&](store::Connection& c) {
      auto now = nowMs();
      result = ImportResult{};
      auto existingProjects = existingOf(store::imports::projectKeys(c, access.workspaceId));
      auto existingTags = existingOf(store::imports::tagKeys(c, access.workspaceId));
      std::string currency;
      auto projects = resolve(request.projectMappings, existingProjects, access, "Project", "project", result.newProjects,
                              [&](const std::string& name, const std::string& key) {
                                if (currency.empty()) {
                                  auto ws = store::workspaces::forUser(c, access.workspaceId, access.userId);
                                  currency = ws ? ws->currency : "CZK";
                                }
                                Project p;
                                p.id = crypto::newId();
                                p.workspaceId = access.workspaceId;
                                p.name = name;
                                p.color = kDefaultProjectColor;
                                p.currency = currency;
                                store::projects::insert(c, p, key, now);
                                return p.id;
                              });
      auto tags = resolve(request.tagMappings, existingTags, access, "Tag", "tag", result.newTags,
                          [&](const std::string& name, const std::string& key) {
                            Tag t;
                            t.id = crypto::newId();
                            t.workspaceId = access.workspaceId;
                            t.name = name;
                            t.color = kDefaultTagColor;
                            t.createdAt = now;
                            store::tags::insert(c, t, key);
                            return t.id;
                          });

      std::vector<TimeEntry> entries;
      entries.reserve(pending.size());
      for (auto& p : pending) {
        auto& e = p.entry;
        if (p.projectName) e.projectId = projects.at(*p.projectName);
        for (const auto* name : p.tagNames) {
          const auto& id = tags.at(*name);
          if (!id) continue;
          // Two names of the file may land on one tag ("Design" matched, "design" created → reused).
          bool seen = std::any_of(e.tags.begin(), e.tags.end(), [&](const TagRef& t) { return t.id == *id; });
          if (!seen) e.tags.push_back({*id, {}, {}});
        }
        result.linksCreated += static_cast<std::int64_t>(e.links.size());
        entries.push_back(std::move(e));
      }
      store::imports::insertEntries(c, entries, now);
      result.created = static_cast<std::int64_t>(entries.size());
    });
  });
  // Links wait for their first push: pushing hours to trackers runs apart from saving entries.
  result.linksPushed = 0;
  if (result.created > 0) events_.publish(access.userId, "created");
  return result;
}

}  // namespace orvella::domain
