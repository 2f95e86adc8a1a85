#pragma once
// Reading the query string: every wrong value becomes a 400 that names the parameter. An empty value reads
// as an absent one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace orvella::api {

class QueryInput {
 public:
  explicit QueryInput(const http::Request& req) : req_(req) {}

  std::optional<std::string> optionalText(std::string_view key) const;
  std::int64_t requiredInt(std::string_view key) const;
  std::optional<std::int64_t> optionalInt(std::string_view key) const;
  std::optional<std::int64_t> optionalInstant(std::string_view key) const;  // ISO 8601, in the accepted span
  std::optional<bool> optionalBool(std::string_view key) const;              // "true" or "false"
  // Comma-separated ids, at most kMaxIds of at most 64 characters each; absent or empty: none.
  std::vector<std::string> idList(std::string_view key) const;
  static constexpr std::size_t kMaxIds = 500;

 private:
  const http::Request& req_;
};

}  // namespace orvella::api
