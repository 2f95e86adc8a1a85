#include "domain/import.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "domain/batched_writes.hpp"
#include "domain/colors.hpp"
#include "domain/errors.hpp"
#include "domain/import_times.hpp"
#include "domain/instant_bounds.hpp"
#include "domain/link_rules.hpp"
#include "domain/projects.hpp"
#include "domain/resource_names.hpp"
#include "domain/tags.hpp"
#include "domain/validation.hpp"
#include "store/import_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"
#include "util/log.hpp"

namespace orvella::domain {

namespace {

constexpr std::size_t kMaxDescription = 2000;  // as for entries written one by one
constexpr std::size_t kMaxEntries = 200000;
// The first transaction of an import looks every name up, and a failed import takes every new one away
// again; a tracker's export has a few hundred at most.
constexpr std::size_t kMaxNewNames = 5000;  // per kind: projects, tags
constexpr std::size_t kMaxTagsPerEntry = 100;

// The kinds of ids derived from a run's id.
constexpr char kEntryIds = 'e', kProjectIds = 'p', kTagIds = 't';
// A run touches its record in every transaction, a few times a second; one silent this long has no server
// behind it any more.
constexpr std::int64_t kSilentMs = 2 * 60 * 1000;
// As "silent since": every run, even one still writing.
constexpr std::int64_t kStillGoing = std::numeric_limits<std::int64_t>::max();

std::string rowPrefix(std::size_t index) { return "Row " + std::to_string(index + 1) + ": "; }

std::optional<std::string> blankAsNone(const std::optional<std::string>& v) {
  if (!v || trim(*v).empty()) return std::nullopt;
  return v;
}

// The links of one row, checked, at most one per instance.
std::vector<EntryLink> checkedLinks(const std::vector<EntryLink>& links, const std::string& row) {
  std::vector<EntryLink> out;
  std::unordered_set<std::string> instances;
  for (auto l : links) {
    checkLink(l, row + "link field ");
    if (l.instanceId && !instances.insert(*l.instanceId).second)
      throw invalid(row + "an entry can have one link per integration instance; \"" + *l.instanceId + "\" appears twice");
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
  e.idByKey.reserve(rows.size());
  e.ids.reserve(rows.size());
  for (const auto& r : rows) {
    e.idByKey.emplace(r.nameKey, r.id);
    e.ids.insert(r.id);
  }
  return e;
}

// New projects or tags take the palette's colours least used by those of the workspace, in the order the
// request maps them.
void paint(std::vector<store::imports::NewName>& created, const std::vector<store::imports::NamedId>& existing) {
  if (created.empty()) return;
  std::vector<std::string> used;
  used.reserve(existing.size());
  for (const auto& r : existing) used.push_back(r.color);
  auto colors = nextColors(used, created.size());
  for (std::size_t i = 0; i < created.size(); ++i) created[i].color = std::move(colors[i]);
}

// A mapping as read before the transaction: a name to create is already cleaned and keyed.
struct PreparedMapping {
  std::string_view name;
  const ImportMapping* mapping = nullptr;
  std::string clean;  // create only
  std::string key;    // create only
};

std::vector<PreparedMapping> prepare(const ImportMappings& mappings, const char* what, const char* lowerWhat) {
  auto creates = static_cast<std::size_t>(std::count_if(
      mappings.begin(), mappings.end(), [](const auto& m) { return m.second.action == ImportAction::create; }));
  if (creates > kMaxNewNames)
    throw invalid("An import can create at most " + std::to_string(kMaxNewNames) + " " + lowerWhat + "s; this one asks for " +
                  std::to_string(creates));
  std::vector<PreparedMapping> out;
  out.reserve(mappings.size());
  for (const auto& [name, m] : mappings) {
    PreparedMapping p{name, &m, {}, {}};
    if (m.action == ImportAction::create) {
      try {
        p.clean = checkedResourceName(name, what);
      } catch (const DomainError& e) {
        throw DomainError(e.kind(), std::string(what) + " mapping \"" + name + "\": " + e.what());
      }
      p.key = nameKey(p.clean);
    }
    out.push_back(std::move(p));
  }
  return out;
}

using Resolved = std::unordered_map<std::string_view, std::optional<std::string>>;

// What each name of the file becomes: an id of the workspace, or none. Names that "create" asks for and the
// workspace lacks get a new id and land in `toCreate`; only roles that may edit resources create anything.
// New ids come from the run (newId(k) for the k-th), so that the run's record finds them again.
Resolved resolve(const std::vector<PreparedMapping>& mappings, Existing& existing, const WorkspaceAccess& access,
                 const char* what, const char* lowerWhat, std::vector<std::string>& created,
                 std::vector<store::imports::NewName>& toCreate, const std::function<std::string(std::size_t)>& newId) {
  Resolved out;
  out.reserve(mappings.size());
  for (const auto& p : mappings) {
    switch (p.mapping->action) {
      case ImportAction::skip:
        out[p.name] = std::nullopt;
        break;
      case ImportAction::match:
        if (!existing.ids.count(*p.mapping->matchedId))
          throw invalid(std::string(what) + " mapping \"" + std::string(p.name) + "\": the " + lowerWhat +
                        " does not exist in this workspace");
        out[p.name] = *p.mapping->matchedId;
        break;
      case ImportAction::create: {
        auto it = existing.idByKey.find(p.key);
        if (it == existing.idByKey.end()) {
          if (!access.can(Action::editResources))
            throw forbidden(std::string(what) + " mapping \"" + std::string(p.name) + "\": your role does not allow creating " +
                            lowerWhat + "s; map it to an existing " + lowerWhat + " or skip it");
          auto id = newId(toCreate.size());
          it = existing.idByKey.emplace(p.key, id).first;
          existing.ids.insert(id);
          created.push_back(p.clean);
          toCreate.push_back({std::move(id), p.clean, p.key, {}});
        }
        out[p.name] = it->second;
        break;
      }
    }
  }
  return out;
}

}  // namespace

ImportResult ImportService::run(const WorkspaceAccess& access, const ImportRequest& request, const TimeZone& zone) {
  if (!access.can(Action::trackTime)) throw forbidden("Your role does not allow importing time entries");
  discardUnfinished(false);
  if (request.entries.empty()) throw invalid("There are no entries to import");
  if (request.entries.size() > kMaxEntries)
    throw invalid("At most " + std::to_string(kMaxEntries) + " entries can be imported at once");
  auto projectIndex = indexOf(request.projectMappings, "Project");
  auto tagIndex = indexOf(request.tagMappings, "Tag");
  auto projectMappings = prepare(request.projectMappings, "Project", "project");
  auto tagMappings = prepare(request.tagMappings, "Tag", "tag");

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
    auto named = static_cast<std::size_t>(
        std::count_if(in.tagNames.begin(), in.tagNames.end(), [](const std::string& t) { return !t.empty(); }));
    if (named > kMaxTagsPerEntry)
      throw invalid(row + "an entry can have at most " + std::to_string(kMaxTagsPerEntry) + " tags; this one names " +
                    std::to_string(named));
    p.tagNames.reserve(named);
    for (const auto& t : in.tagNames) {
      if (t.empty()) continue;
      if (!tagIndex.count(t)) throw invalid(row + "tag \"" + t + "\" has no mapping");
      p.tagNames.push_back(&t);
    }
    auto& e = p.entry;
    e.workspaceId = access.workspaceId;
    e.userId = access.userId;
    e.description = std::move(description);
    e.billable = in.billable;
    e.startMs = *start;
    e.endMs = *end;
    e.links = checkedLinks(in.links, row);
    for (auto& l : e.links) l.id = crypto::newId();
  }

  // What the names become, and the run's record, in one transaction: a refusal here leaves nothing.
  ImportResult result;
  store::imports::Run run{crypto::newId(), access.workspaceId, access.userId,
                          static_cast<std::int64_t>(pending.size()), 0, 0};
  Resolved projects, tags;
  std::vector<store::imports::NewName> newProjects, newTags;
  std::string currency;
  db_.write([&](store::Connection& c) {
    result = ImportResult{};
    newProjects.clear();
    newTags.clear();
    auto projectRows = store::imports::projectKeys(c, access.workspaceId);
    auto tagRows = store::imports::tagKeys(c, access.workspaceId);
    auto existingProjects = existingOf(projectRows);
    auto existingTags = existingOf(tagRows);
    projects = resolve(projectMappings, existingProjects, access, "Project", "project", result.newProjects, newProjects,
                       [&](std::size_t k) { return crypto::derivedId(run.id, kProjectIds, k); });
    tags = resolve(tagMappings, existingTags, access, "Tag", "tag", result.newTags, newTags,
                   [&](std::size_t k) { return crypto::derivedId(run.id, kTagIds, k); });
    paint(newProjects, projectRows);
    paint(newTags, tagRows);
    run.projects = static_cast<std::int64_t>(newProjects.size());
    run.tags = static_cast<std::int64_t>(newTags.size());
    if (!newProjects.empty()) currency = workspaceCurrency(c, access);
    store::imports::startRun(c, run, nowMs());
  });

  std::vector<TimeEntry> entries;
  std::vector<TimeEntry> linked;  // as stored, for the pushes after
  entries.reserve(pending.size());
  std::unordered_set<std::string_view> seenTags;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    auto& p = pending[i];
    auto& e = p.entry;
    e.id = crypto::derivedId(run.id, kEntryIds, i);
    for (auto& l : e.links) l.entryId = e.id;
    if (p.projectName) e.projectId = projects.at(*p.projectName);
    // Two names of the file may land on one tag ("Design" matched, "design" created → reused).
    seenTags.clear();
    for (const auto* name : p.tagNames) {
      const auto& id = tags.at(*name);
      if (id && seenTags.insert(*id).second) e.tags.push_back({*id, {}, {}});
    }
    result.linksCreated += static_cast<std::int64_t>(e.links.size());
    if (!e.links.empty()) linked.push_back(e);
    entries.push_back(std::move(e));
  }

  // Then the new names and the entries, a bounded transaction at a time; the last one also ends the run.
  // Until then a failure here, or a crash, leaves the run's record, and what it names is taken away again.
  try {
    auto now = nowMs();
    auto touch = [&](store::Connection& c) {
      if (!store::imports::touchRun(c, run.id, nowMs()))
        throw conflict("The import was stopped before it finished; nothing was imported");
    };
    // A name created by someone else since it was looked up above makes the unique index speak.
    const char* kRace = "A project or tag of the same name was created meanwhile; nothing was imported, please import again";
    uniqueNameGuard(kRace, [&] {
      if (!newProjects.empty())
        writeInBatches(
            db_, newProjects.size(), limits_,
            [&](store::Connection& c, std::size_t from, std::size_t to) {
              store::imports::insertProjects(c, access.workspaceId, std::span(newProjects).subspan(from, to - from),
                                             currency, now);
            },
            {.begin = touch, .end = {}});
      if (!newTags.empty())
        writeInBatches(
            db_, newTags.size(), limits_,
            [&](store::Connection& c, std::size_t from, std::size_t to) {
              store::imports::insertTags(c, access.workspaceId, std::span(newTags).subspan(from, to - from), now);
            },
            {.begin = touch, .end = {}});
    });
    writeInBatches(
        db_, entries.size(), limits_,
        [&](store::Connection& c, std::size_t from, std::size_t to) {
          store::imports::insertEntries(c, std::span(entries).subspan(from, to - from), now);
        },
        {.begin = touch, .end = [&](store::Connection& c) { store::imports::endRun(c, run.id); }});
  } catch (const std::exception& e) {
    log::warn("import " + run.id + " failed after its first transaction (" + e.what() +
              "); taking them away");
    try {
      discard(run.id, kStillGoing);
    } catch (const std::exception& again) {
      // The run's record stays; the next start of the server, or a later import, takes them away.
      log::error("import " + run.id + " could not be taken away now (" + again.what() + ")");
    }
    if (auto* db = dynamic_cast<const store::DbError*>(&e); db && db->kind() == store::DbError::Kind::foreignKeyViolation)
      throw conflict("A project or tag this import uses was deleted meanwhile; nothing was imported, please import again");
    throw;
  }
  result.created = static_cast<std::int64_t>(entries.size());
  events_.publish(access.userId, TimerEvent::created);
  result.linksPushed = pushes_.pushImported(linked, {access.userId, zone}, kMaxPushes);
  return result;
}

void ImportService::discard(const std::string& runId, std::int64_t silentSince) {
  auto run = db_.write([&](store::Connection& c) { return store::imports::claimRun(c, runId, silentSince, nowMs()); });
  if (!run) return;  // going on after all, or another server took it
  auto ids = [&](char kind, std::size_t from, std::size_t to) {
    std::vector<std::string> out;
    out.reserve(to - from);
    for (auto k = from; k < to; ++k) out.push_back(crypto::derivedId(run->id, kind, k));
    return out;
  };
  // Entries before names: a new project or tag counts as used while the run's own entries still carry it.
  writeInBatches(db_, static_cast<std::size_t>(run->entries), limits_,
                 [&](store::Connection& c, std::size_t from, std::size_t to) {
                   store::imports::deleteEntries(c, ids(kEntryIds, from, to));
                 });
  writeInBatches(db_, static_cast<std::size_t>(run->projects), limits_,
                 [&](store::Connection& c, std::size_t from, std::size_t to) {
                   store::imports::deleteUnusedProjects(c, run->workspaceId, ids(kProjectIds, from, to));
                 });
  writeInBatches(
      db_, static_cast<std::size_t>(run->tags), limits_,
      [&](store::Connection& c, std::size_t from, std::size_t to) {
        store::imports::deleteUnusedTags(c, run->workspaceId, ids(kTagIds, from, to));
      },
      {.begin = {}, .end = [&](store::Connection& c) { store::imports::endRun(c, run->id); }});
  log::info("import " + run->id + " taken away: " + std::to_string(run->entries) + " entries");
}

std::size_t ImportService::discardUnfinished(bool atStart) {
  // A server on SQLite is the only one on its file, so at its start every run is a crashed one. Servers that
  // share PostgreSQL cannot tell another's import from a crashed one but by its silence.
  auto silentSince = atStart && db_.engine() == store::Engine::sqlite ? kStillGoing : nowMs() - kSilentMs;
  auto runs = db_.read([&](store::Connection& c) { return store::imports::silentRuns(c, silentSince); });
  for (const auto& id : runs) discard(id, silentSince);
  return runs.size();
}

}  // namespace orvella::domain
