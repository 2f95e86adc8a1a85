#pragma once
// Linking a time entry to an item of one of the caller's tracker instances, unlinking it, and sending its
// time again after a failure. At most one link per entry and instance.
#include <optional>
#include <string>

#include "domain/time_push.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

// The item a link points to, as the client names it; the instance and the kind come from the path.
struct LinkItem {
  std::string linkType = "issue";  // "issue" or "project"
  std::string externalIssueId;
  std::string externalIssueKey;
  std::optional<std::string> externalIssueTitle;
  std::string externalIssueUrl;
  std::optional<std::string> externalProjectName;
  std::optional<std::int64_t> activityId;
};

struct LinkOutcome {
  EntryLink link;
  std::optional<PushResult> push;  // when the time was sent
};

// A local removal always succeeds; ok is false when the tracker kept the time it had been sent. notice:
// the tracker was not asked (the instance is gone or someone else's), so what the link booked stays there.
struct UnlinkOutcome {
  bool ok = true;
  std::optional<std::string> error;
  std::optional<std::string> notice;
};

struct RetryOutcome {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<EntryLink> link;
};

class EntryLinkService {
 public:
  EntryLinkService(store::Database& db, TimerEvents& events, TimePushService& pushes)
      : db_(db), events_(events), pushes_(pushes) {}

  // The caller must be allowed to change the entry, and hold the instance (404 otherwise). A finished
  // entry's time is sent when the link is new, points elsewhere or takes another activity, or its last
  // push did not succeed.
  LinkOutcome link(const WorkspaceAccess& access, const std::string& entryId, const std::string& instanceId,
                   const LinkItem& item, const TimeZone& zone);
  // The caller must be allowed to change the entry; the instance need not be theirs.
  UnlinkOutcome unlink(const WorkspaceAccess& access, const std::string& entryId, const std::string& instanceId);
  RetryOutcome retry(const WorkspaceAccess& access, const std::string& entryId, const std::string& instanceId,
                     const TimeZone& zone);

 private:
  TrackerInstance ownInstance(const WorkspaceAccess& access, const std::string& instanceId);

  store::Database& db_;
  TimerEvents& events_;
  TimePushService& pushes_;
};

}  // namespace orvella::domain
