#pragma once
// Reading the query string: every wrong value becomes a 400 that names the parameter. An empty value reads
// as an absent one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace orvella::api {

class QueryInput {
 public:
  explicit QueryInput(const http::Request& req) : req_(req) {}

  std::optional<std::string> optionalText(std::string_view key) const;
  std::int64_t requiredInt(std::string_view key) const;
  std::optional<std::int64_t> optionalInt(std::string_view key) const;
  std::optional<std::int64_t> optionalInstant(std::string_view key) const;  // ISO 8601, in the accepted span

 private:
  const http::Request& req_;
};

}  // namespace orvella::api
