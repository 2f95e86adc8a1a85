#pragma once
// A user's connections to outside issue trackers: the kinds the service supports, the user's instances
// of them with their mappings, and the tracker calls made on an instance's behalf.
//
// Secret settings (fields of type "password") are sealed with the server key, for the instance's id,
// before they are stored; they are opened only to call the tracker and never leave the service in full.
// Every call that reaches the tracker blocks on the network: run it on the outbound pool.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/issue_tracker.hpp"
#include "domain/tracker_call_quota.hpp"
#include "model/integration.hpp"
#include "store/database.hpp"
#include "util/secret_box.hpp"

namespace orvella::domain {

// What a client sends to connect or change an instance. Absent fields of a change keep their value.
struct InstanceInput {
  std::optional<std::string> name;
  std::optional<bool> enabled;
  std::optional<std::map<std::string, std::string>> settings;
};

// The answer of a test, a create or a save: a refusal by the tracker is an outcome, not an error.
struct ConnectionOutcome {
  bool ok = false;
  std::string error;
  std::string instanceId;  // a successful create's new instance
};

// A kind with the caller's instances of it, oldest first.
struct IntegrationKindView {
  const TrackerKind* kind = nullptr;
  std::vector<IntegrationInstance> instances;
};

// An instance ready to call: its kind's tracker and the connection with secrets opened.
struct OpenInstance {
  IntegrationInstance instance;
  IssueTracker* tracker = nullptr;
  TrackerConnection connection;
};

// The combined search of issues and projects; a half that failed is flagged, and left out.
struct LinkTarget {
  std::string type;  // "issue" or "project"
  TrackerIssue item;
};
struct TargetSearch {
  std::vector<LinkTarget> targets;
  bool issuesFailed = false;
  bool projectsFailed = false;
};

struct IntegrationLimits {
  std::size_t instancesPerUser = 20;
  std::size_t entriesPerMapping = 1000;
  std::size_t textLength = 255;
  std::int64_t projectPageLimit = 100;
};

class IntegrationService {
 public:
  // The trackers and the quota outlive the service; the trackers' kinds' ids must differ. Calls that reach a
  // tracker count against the caller's quota: beyond it they fail with a DomainError (429).
  IntegrationService(store::Database& db, std::vector<IssueTracker*> trackers, const crypto::SecretBox& secrets,
                     TrackerCallQuota& calls, IntegrationLimits limits = {});

  // What the service shows for a secret setting: never the value, only a hint of its end. It holds
  // characters no tracker key has, so it cannot be taken for one; sent back as it stands, it keeps the key.
  static std::string maskedSecret(const std::string& plain);

  // Every kind, with the user's instances; secrets in their settings are masked.
  std::vector<IntegrationKindView> list(const std::string& userId);

  ConnectionOutcome create(const std::string& userId, const std::string& integrationId, const InstanceInput& input);
  ConnectionOutcome save(const std::string& userId, const std::string& instanceId, const InstanceInput& input);
  void remove(const std::string& userId, const std::string& instanceId);
  // id: the user's instance, or a kind when nothing is saved yet. Settings as the form holds them.
  ConnectionOutcome test(const std::string& userId, const std::string& id,
                         const std::map<std::string, std::string>& settings);

  // Requests for data: tracker failures are thrown as TrackerError.
  std::vector<TrackerIssue> searchIssues(const std::string& userId, const std::string& instanceId,
                                         const std::string& query, const std::optional<std::string>& projectId);
  TargetSearch searchTargets(const std::string& userId, const std::string& instanceId, const std::string& query);
  TrackerProjectPage projects(const std::string& userId, const std::string& instanceId, const std::string& search,
                              std::int64_t offset, std::optional<std::int64_t> limit);
  std::vector<TrackerActivity> activities(const std::string& userId, const std::string& instanceId);
  TrackerCustomFields customFields(const std::string& userId, const std::string& instanceId);

  // Each replaces one mapping as a whole and returns the instance, masked.
  IntegrationInstance setTagMappings(const std::string& userId, const std::string& instanceId,
                                     const std::map<std::string, std::string>& mappings);
  IntegrationInstance setProjectMappings(const std::string& userId, const std::string& instanceId,
                                         const std::map<std::string, std::string>& mappings);
  IntegrationInstance setActivityMappings(const std::string& userId, const std::string& instanceId,
                                          const ActivityMappings& mappings);
  IntegrationInstance setCustomFieldMappings(const std::string& userId, const std::string& instanceId,
                                             const CustomFieldMappings& mappings);

  // For pushing time: the instance whatever its owner (nullopt when gone), enabled or not: check
  // instance.enabled. A secret that no longer opens (the server key changed) is left out of the
  // connection, so the tracker call fails asking for it.
  std::optional<OpenInstance> open(const std::string& instanceId);
  // The same, only when the user owns it.
  std::optional<OpenInstance> openOwned(const std::string& userId, const std::string& instanceId);

 private:
  IssueTracker* trackerFor(const std::string& integrationId) const;
  IntegrationInstance owned(const std::string& userId, const std::string& instanceId);
  OpenInstance opened(IntegrationInstance instance);
  // The owned instance, opened for a request for data; 409 when it is disabled and refuseDisabled.
  OpenInstance forData(const std::string& userId, const std::string& instanceId, bool refuseDisabled);
  IntegrationInstance masked(IntegrationInstance instance) const;
  template <class F>
  IntegrationInstance changeMappings(const std::string& userId, const std::string& instanceId, F&& change);

  store::Database& db_;
  std::vector<IssueTracker*> trackers_;
  const crypto::SecretBox& secrets_;
  TrackerCallQuota& calls_;
  IntegrationLimits limits_;
};

}  // namespace orvella::domain
