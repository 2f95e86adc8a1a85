#pragma once
// Redmine behind the issue tracker port, over its REST API (JSON, the key in X-Redmine-API-Key).
//
// Every call blocks until Redmine answers or the deadline passes: callers run it on the outbound pool,
// never on a network thread. What each call guarantees:
// - one deadline (totalTimeout; testTimeout for a connection test, which a user can start at will) for the
//   whole call, however many requests it makes, and a separate connect timeout; TLS certificates and host
//   names are verified;
// - connections go only to addresses the policy allows, checked on every connection (address_policy.hpp);
// - redirects are never followed (the key would travel with them), nor proxies used;
// - at most callsPerHost requests in flight per Redmine server (scheme, host and port in their normal
//   spelling, across instances and users; maxHosts servers at once), waiting at most queueWait for a slot
//   before failing as busy: by default not at all, so a hung server costs a thread per call in flight,
//   never a queue of them;
// - answers are capped at maxBodyBytes; a project search reads at most maxProjectPages pages of 100;
// - every failure is a domain::TrackerError whose text can be shown to the user as it stands: fixed words,
//   the address the user entered and Redmine's own validation messages, never other text the server sent.
#include <chrono>
#include <cstddef>
#include <memory>

#include "domain/issue_tracker.hpp"
#include "trackers/redmine/address_policy.hpp"
#include "trackers/redmine/http_transport.hpp"
#include "util/keyed_limiter.hpp"

namespace orvella::trackers::redmine {

struct RedmineOptions {
  HttpLimits http;
  std::chrono::milliseconds testTimeout{10000};
  AddressPolicy addresses;
  // Half the default outbound pool: one hung server leaves the other half to everyone else.
  std::size_t callsPerHost = 8;
  std::size_t maxHosts = 256;
  std::chrono::milliseconds queueWait{0};
  int maxProjectPages = 50;
};

class RedmineTracker final : public domain::IssueTracker {
 public:
  explicit RedmineTracker(RedmineOptions options = {});

  const domain::TrackerKind& kind() const override;
  void testConnection(const domain::TrackerConnection& connection) override;
  std::vector<domain::TrackerIssue> searchIssues(const domain::TrackerConnection& connection, const std::string& query,
                                                 const std::optional<std::string>& projectId) override;
  domain::TrackerProjectPage listProjects(const domain::TrackerConnection& connection, const std::string& search,
                                          std::int64_t offset, std::int64_t limit) override;
  std::vector<domain::TrackerActivity> activities(const domain::TrackerConnection& connection,
                                                  const std::optional<std::string>& projectId) override;
  domain::TrackerCustomFields customFields(const domain::TrackerConnection& connection) override;
  std::string createTimeEntry(const domain::TrackerConnection& connection,
                              const domain::TrackerTimeEntry& entry) override;
  void updateTimeEntry(const domain::TrackerConnection& connection, const std::string& id,
                       const domain::TrackerTimeEntry& entry) override;
  void deleteTimeEntry(const domain::TrackerConnection& connection, const std::string& id) override;

 private:
  class Call;
  RedmineOptions options_;
  util::KeyedLimiter limiter_;
};

}  // namespace orvella::trackers::redmine
