#pragma once
// Importing a file's worth of time entries in one go: the client has parsed and checked the file, the
// service checks every row again and stores all of them or none. The rows are written in bounded
// transactions (domain/batched_writes.hpp) so that other writers get in meanwhile; a record of the run
// (store/import_store.hpp) takes the written ones away again when a later one fails or the server dies.
#include <cstdint>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "domain/batched_writes.hpp"
#include "domain/time_push.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

enum class ImportAction { match, create, skip };

struct ImportMapping {
  ImportAction action = ImportAction::skip;
  std::optional<std::string> matchedId;  // for match
};

// One row as the client sends it: texts as written in the file, read here.
struct ImportEntry {
  std::optional<std::string> description;
  std::optional<std::string> projectName;
  std::vector<std::string> tagNames;
  bool billable = true;
  std::string startTime;
  std::optional<std::string> endTime;
  std::vector<EntryLink> links;  // id, entryId, pushedAt and pushError are the service's own
};

// Name as written in the file → decision, in the order the request lists them.
using ImportMappings = std::vector<std::pair<std::string, ImportMapping>>;

struct ImportRequest {
  std::vector<ImportEntry> entries;
  ImportMappings projectMappings;
  ImportMappings tagMappings;
};

struct ImportResult {
  std::int64_t created = 0;
  std::vector<std::string> newProjects;
  std::vector<std::string> newTags;
  std::int64_t linksCreated = 0;
  std::int64_t linksPushed = 0;
};

class ImportService {
 public:
  // Links to the importer's own instances are pushed after the entries are stored, at most this many per
  // import; the others stay waiting and can be retried one by one.
  static constexpr std::size_t kMaxPushes = 200;

  ImportService(store::Database& db, TimerEvents& events, TimePushService& pushes, BatchLimits limits = {})
      : db_(db), events_(events), pushes_(pushes), limits_(limits) {}

  // The entries become the caller's own in the access's workspace. A row that fails a check is a 400 naming
  // it ("Row 3: ..."), counted from 1 over the entries sent; nothing is stored then.
  ImportResult run(const WorkspaceAccess& access, const ImportRequest& request, const TimeZone& zone);

  // Takes away what unfinished imports wrote: at the server's start (atStart) every one on SQLite, else
  // those whose server has gone silent. Returns how many it found.
  std::size_t discardUnfinished(bool atStart);

 private:
  // Entries, then the new names nothing else uses, then the record; in bounded transactions.
  void discard(const std::string& runId, std::int64_t silentSince);

  store::Database& db_;
  TimerEvents& events_;
  TimePushService& pushes_;
  BatchLimits limits_;
};

}  // namespace orvella::domain
