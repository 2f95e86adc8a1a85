#pragma once
// The timer and recorded entries: at most one running entry per user, across all devices and workspaces.
#include <optional>
#include <string>
#include <vector>

#include "domain/time_push.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// Fields a request may set; absent ones stay as they are (or take their defaults on creation).
struct EntryFields {
  std::optional<std::optional<std::string>> description;
  std::optional<std::optional<std::string>> projectId;
  std::optional<std::vector<std::string>> tagIds;
  std::optional<bool> billable;
  std::optional<std::int64_t> startMs;
  std::optional<std::int64_t> endMs;
};

struct DailyTotal {
  std::string date;  // YYYY-MM-DD, local
  std::int64_t seconds = 0;
};

// An entry as a stop or an update saved it, and what its links' trackers answered to the time sent after.
struct SavedEntry {
  TimeEntry entry;
  std::vector<PushResult> pushResults;
};

class TimeEntryService {
 public:
  TimeEntryService(store::Database& db, TimerEvents& events, TimePushService& pushes)
      : db_(db), events_(events), pushes_(pushes) {}

  // Stop, update and remove save here and leave the trackers to the caller (sendTime, takeBackTime), which
  // runs those only when there is something to send (TimePushService::sendsTime / bookedTime) and where
  // waiting on a tracker holds nobody else up.
  TimeEntry start(const WorkspaceAccess& access, const EntryFields& fields);
  // The caller's running entry, wherever it runs; notFound when none.
  TimeEntry stop(const std::string& userId);
  std::optional<TimeEntry> current(const std::string& userId);
  TimeEntry create(const WorkspaceAccess& access, const EntryFields& fields);
  TimeEntry update(const WorkspaceAccess& access, const std::string& id, const EntryFields& fields);
  // The entry as it was.
  TimeEntry remove(const WorkspaceAccess& access, const std::string& id);

  // Sends the time of a stopped or updated entry's links (by: who acted, and the zone its day is read in),
  // and answers with the entry as its links stand after.
  SavedEntry sendTime(const TimeEntry& saved, const Pusher& by);
  // Removes what a removed entry's links had booked in their trackers; failures are logged.
  void takeBackTime(const TimeEntry& removed, const std::string& actorId);

  // A page of entries in two steps, so that a caller can keep pages: first the checked filter, which the page
  // is exactly the answer to (whoever may ask for the same filter may see the same page), then the page.
  // memberId: whose entries; none means the caller's own for members and viewers, everyone's for owners/admins.
  EntryFilter pageFilter(const WorkspaceAccess& access, EntryFilter filter, const std::optional<std::string>& memberId);
  EntryPage page(const EntryFilter& checked);
  std::vector<DailyTotal> dailyTotals(const WorkspaceAccess& access, std::optional<std::int64_t> fromMs,
                                      std::optional<std::int64_t> toMs, const std::optional<std::string>& memberId,
                                      const TimeZone& zone);
  std::vector<EntrySuggestion> suggestions(const WorkspaceAccess& access, const std::string& query);

 private:
  // e as stored now: a push has just written its links' state.
  TimeEntry withLinksNow(TimeEntry e);
  std::optional<std::string> whoseEntries(const WorkspaceAccess& access, const std::optional<std::string>& memberId);
  void checkReferences(store::Connection& c, const std::string& workspaceId, const TimeEntry& e,
                       const std::optional<std::vector<std::string>>& tagIds);
  store::Database& db_;
  TimerEvents& events_;
  TimePushService& pushes_;
};

}  // namespace orvella::domain
