#pragma once
// Time grouped by local day for the report views, in SQL: a period may hold hundreds of thousands of
// entries, and every figure the reports show is a sum over these groups.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/time_entry.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::store::reports {

// Entries (or planned blocks) of one workspace that start within the spans' [first.fromMs, last.toMs).
struct Scope {
  std::string workspaceId;
  std::optional<std::string> userId;  // none: every member's
  std::vector<domain::TimeZone::OffsetSpan> spans;
};

// One group per local start day, project and billability, and per author when asked for (the team page's
// member rows and member counts need it; every other view would only get more groups to add up again). A
// running entry counts with 0 seconds.
struct ProjectDay {
  std::int64_t day = 0;  // local day number (days since 1970-01-01)
  std::string userId;    // empty unless grouped per member
  std::optional<std::string> projectId;
  std::optional<std::string> projectName, projectColor;
  bool billable = true;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
};
enum class PerMember { no, yes };
std::vector<ProjectDay> projectDays(Connection& c, const Scope& scope, PerMember perMember = PerMember::no);

// How many members have entries on each project (none: '') that start within [fromMs, toMs).
std::map<std::string, std::int64_t> projectMemberCounts(Connection& c, const std::string& workspaceId,
                                                        std::int64_t fromMs, std::int64_t toMs);

// Time per author within the scope, running entries counted with 0 seconds.
struct MemberTime {
  std::string userId, name;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
};
std::vector<MemberTime> memberTimes(Connection& c, const Scope& scope);

// Per local start day and tag: every tagged entry adds its full duration to each of its tags.
struct TagDay {
  std::int64_t day = 0;
  std::string tagId, tagName, tagColor;
  bool billable = true;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
};
std::vector<TagDay> tagDays(Connection& c, const Scope& scope);

// Planned blocks per local start day and project.
struct PlannedDay {
  std::int64_t day = 0;
  std::optional<std::string> projectId, projectName, projectColor;
  std::int64_t seconds = 0;
  std::int64_t count = 0;
};
std::vector<PlannedDay> plannedDays(Connection& c, const Scope& scope);

// Running entries of the workspace's members in that workspace, oldest first.
struct RunningTimer {
  std::string userId, userName;
  std::optional<std::string> projectName, projectColor, description;
  std::int64_t startMs = 0;
};
std::vector<RunningTimer> runningTimers(Connection& c, const std::string& workspaceId,
                                        const std::optional<std::string>& userId);

// The entries that start within the scope's [first.fromMs, last.toMs), newest first (ties by id), with their
// projects, tags and links, handed over in slices of `slice`. One pass over the period for the entries and
// one for their tags: paging with OFFSET would read the period's head again for every slice.
void forEachEntrySlice(Connection& c, const Scope& scope, std::size_t slice,
                       const std::function<void(std::vector<domain::TimeEntry>&)>& fn);

struct Member {
  std::string userId, name, email;
};
std::vector<Member> members(Connection& c, const std::string& workspaceId);
std::string workspaceName(Connection& c, const std::string& workspaceId);

}  // namespace orvella::store::reports
