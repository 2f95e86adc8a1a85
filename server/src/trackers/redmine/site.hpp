#pragma once
// A Redmine instance as the connection settings name it: its base address (which may carry a path, for a
// Redmine served under /redmine) and the API key its calls are made with.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/issue_tracker.hpp"

namespace orvella::trackers::redmine {

// The keys of the connection settings.
inline constexpr const char* kUrlSetting = "url";
inline constexpr const char* kApiKeySetting = "apiKey";

class Site {
 public:
  // Throws TrackerError (settings) for a missing or unusable address or key.
  static Site from(const domain::TrackerConnection& connection);

  // The base address as the user knows it, for messages: "https://redmine.example.com".
  const std::string& base() const { return base_; }
  const std::string& apiKey() const { return apiKey_; }
  // scheme://host:port with the host in its normal spelling (normalHost) and the port always written: one
  // server, whichever instance or user names it and however they spell it.
  const std::string& origin() const { return origin_; }

  // base + path (which starts with '/'), with the query parameters encoded.
  std::string url(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query = {}) const;

 private:
  std::string base_;
  std::string origin_;
  std::string apiKey_;
};

// Redmine's ids and project identifiers, the only kind of id that goes into a path: digits, lower-case
// letters, '-' and '_'.
bool isPathId(std::string_view id);

}  // namespace orvella::trackers::redmine
