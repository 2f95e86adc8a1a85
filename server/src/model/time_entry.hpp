#pragma once
// A recorded span of work, as the domain and the store pass it around.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvella::domain {

struct TagRef {
  std::string id;
  std::string name;
  std::string color;
};

struct ProjectRef {
  std::string id;
  std::string name;
  std::string color;
  std::optional<std::string> clientId;
};

// A link from an entry to an issue or project of an external tracker.
struct EntryLink {
  std::string id;
  std::string entryId;
  std::optional<std::string> instanceId;
  std::string integrationId;
  std::string linkType = "issue";  // "issue" or "project"
  std::string externalIssueId;
  std::string externalIssueKey;
  std::optional<std::string> externalIssueTitle;
  std::string externalIssueUrl;
  std::optional<std::string> externalProjectName;
  std::optional<std::int64_t> activityId;
  std::optional<std::int64_t> pushedAtMs;
  std::optional<std::string> pushError;
  // The tracker's own id of the time entry that pushes keep up to date; never sent to clients.
  std::optional<std::string> externalEntryId;
};

struct TimeEntry {
  std::string id;
  std::string workspaceId;
  std::string userId;
  std::optional<std::string> description;
  std::optional<std::string> projectId;
  std::optional<ProjectRef> project;
  bool billable = true;
  std::int64_t startMs = 0;
  std::optional<std::int64_t> endMs;  // none while running
  std::vector<TagRef> tags;
  std::vector<EntryLink> links;

  bool running() const { return !endMs; }
  std::int64_t durationSeconds() const { return endMs ? (*endMs - startMs) / 1000 : 0; }
};

struct EntryFilter {
  std::string workspaceId;
  std::optional<std::string> userId;  // none: every member's entries
  std::optional<std::int64_t> fromMs;
  std::optional<std::int64_t> toMs;
  std::optional<std::string> projectId;
  std::optional<std::string> tagId;
  std::int64_t limit = 50;
  std::int64_t offset = 0;
};

// One page of the entries a filter matches, newest first, and how many it matches in all.
struct EntryPage {
  std::vector<TimeEntry> entries;
  std::int64_t total = 0;
};

struct EntrySuggestion {
  std::string description;
  std::optional<std::string> projectId;
  std::vector<std::string> tagIds;
};

}  // namespace orvella::domain
