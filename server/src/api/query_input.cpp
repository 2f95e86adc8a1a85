#include "api/query_input.hpp"

#include <charconv>

#include "api/input_values.hpp"

namespace orvella::api {

namespace {
constexpr std::string_view kWhere = "Query parameter ";
}  // namespace

std::optional<std::string> QueryInput::optionalText(std::string_view key) const {
  auto v = req_.queryParam(key);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> QueryInput::optionalInt(std::string_view key) const {
  auto v = optionalText(key);
  if (!v) return std::nullopt;
  std::int64_t n = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc{} || p != v->data() + v->size()) wrongInput(kWhere, key, "a whole number");
  return n;
}

std::int64_t QueryInput::requiredInt(std::string_view key) const {
  auto n = optionalInt(key);
  if (!n) missingInput(kWhere, key);
  return *n;
}

std::optional<std::int64_t> QueryInput::optionalInstant(std::string_view key) const {
  auto v = optionalText(key);
  if (!v) return std::nullopt;
  return instantInput(*v, kWhere, key);
}

}  // namespace orvella::api
