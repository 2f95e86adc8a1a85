#pragma once
// The port through which integrations reach an outside issue tracker: find issues and projects, read the
// activities and custom fields time is booked under, and keep one tracker time entry per linked entry.
// app/ plugs in the adapters from trackers/.
//
// Every call blocks on the network for up to the adapter's timeouts: run it on the outbound pool, never on
// a network thread.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvella::domain {

// Why a tracker call failed. The text of the error is written for the user as it stands ("Redmine refused
// the API key"); the kind lets the domain tell a bad configuration from an outage or a refused entry.
class TrackerError : public std::runtime_error {
 public:
  enum class Kind {
    settings,     // the connection settings are unusable (no URL, a malformed key, an address not allowed)
    refusedKey,   // the tracker does not accept the key
    forbidden,    // the key's user may not do this
    notFound,     // no such issue, project or time entry
    rejected,     // the tracker refused the data; the text is its own reasons
    unreachable,  // no connection, or no answer within the timeout
    badAnswer,    // an answer that is not the tracker's (a redirect, not JSON, a server error)
    busy,         // too many calls to this tracker server in flight
  };
  TrackerError(Kind kind, std::string message) : std::runtime_error(std::move(message)), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct TrackerCapabilities {
  bool canLinkIssues = false;
  bool canPushTime = false;
  bool canLinkProjects = false;
  bool canImportProjects = false;
  bool canMultipleInstances = false;
};

// One input of the connection form; type is "password" for a secret the domain keeps sealed.
struct TrackerSettingsField {
  std::string key;
  std::string label;
  std::string type;
  bool required = false;
  std::string placeholder;
  std::string hint;
};

struct TrackerKind {
  std::string id;  // sent by clients as integrationId
  std::string name;
  TrackerCapabilities capabilities;
  std::vector<TrackerSettingsField> settingsFields;
};

// What a call needs to reach one configured instance, or one not saved yet: its settings by field key,
// secrets in clear. Adapters bound the calls in flight per tracker server, whichever instances name it.
struct TrackerConnection {
  std::map<std::string, std::string> settings;
};

struct TrackerIssue {
  std::string id;   // "123"
  std::string key;  // "#123"
  std::string title;
  std::string url;  // the issue's page for a browser
  std::string projectId;
  std::string projectName;
};

struct TrackerProject {
  std::string id;
  std::string name;
  std::string parentName;  // empty for a top-level project
  std::string url;
};

struct TrackerProjectPage {
  std::vector<TrackerProject> projects;
  std::int64_t total = 0;  // projects matching the search, over all pages
};

struct TrackerActivity {
  std::int64_t id = 0;
  std::string name;
};

struct TrackerCustomField {
  std::int64_t id = 0;
  std::string name;
  std::string format;  // "bool" for a yes/no field, else the tracker's own format name
  std::vector<std::string> possibleValues;
};

struct TrackerCustomFields {
  std::vector<TrackerCustomField> fields;
  bool available = true;  // false: the tracker keeps the list from this connection's key
};

// The time one linked entry books on the tracker.
struct TrackerTimeEntry {
  enum class Target { issue, project };
  Target target = Target::issue;
  std::string targetId;  // the issue's or the project's tracker id
  std::int64_t seconds = 0;
  std::string spentOn;  // "YYYY-MM-DD", the entry's day in the user's zone
  std::optional<std::int64_t> activityId;
  std::string comments;  // shortened to what the tracker keeps
  // Custom field id → value.
  std::vector<std::pair<std::int64_t, std::string>> customFields;
};

// Implementations are safe to call from several threads at once.
class IssueTracker {
 public:
  virtual ~IssueTracker() = default;

  virtual const TrackerKind& kind() const = 0;

  // Throws TrackerError unless the settings reach the tracker and it accepts the key.
  virtual void testConnection(const TrackerConnection& connection) = 0;

  // Issues whose title holds every word of query, or the issue numbered "#123" / "123"; within the
  // tracker project projectId (and its subprojects) when given. At most a page of the best matches.
  virtual std::vector<TrackerIssue> searchIssues(const TrackerConnection& connection, const std::string& query,
                                                 const std::optional<std::string>& projectId) = 0;

  // The projects the key can see whose name holds search (all when empty), from offset, at most limit.
  virtual TrackerProjectPage listProjects(const TrackerConnection& connection, const std::string& search,
                                          std::int64_t offset, std::int64_t limit) = 0;

  // Active activities; those the tracker project allows when projectId is given.
  virtual std::vector<TrackerActivity> activities(const TrackerConnection& connection,
                                                  const std::optional<std::string>& projectId) = 0;

  // The custom fields of time entries; available is false (not an error) when the key may not read them.
  virtual TrackerCustomFields customFields(const TrackerConnection& connection) = 0;

  // Books the entry and returns the tracker's id for it.
  virtual std::string createTimeEntry(const TrackerConnection& connection, const TrackerTimeEntry& entry) = 0;
  // Rewrites the tracker's entry id; notFound when the tracker no longer has it.
  virtual void updateTimeEntry(const TrackerConnection& connection, const std::string& id,
                               const TrackerTimeEntry& entry) = 0;
  // Removes the tracker's entry id; one the tracker no longer has counts as removed.
  virtual void deleteTimeEntry(const TrackerConnection& connection, const std::string& id) = 0;
};

}  // namespace orvella::domain
