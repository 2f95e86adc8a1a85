/*
 * Reads typed values from the query string. The readers all start from optionalText, so an empty
 * value counts as absent everywhere, and they rely on wrongInput and missingInput to throw and
 * never return.
 */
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
  // from_chars skips no spaces and takes no plus sign. "12abc" stops before the end and an
  // overflow sets ec, so both are refused.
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

std::optional<bool> QueryInput::optionalBool(std::string_view key) const {
  auto v = optionalText(key);
  if (!v) return std::nullopt;
  if (*v == "true") return true;
  if (*v == "false") return false;
  wrongInput(kWhere, key, "true or false");
}

std::vector<std::string> QueryInput::idList(std::string_view key) const {
  std::vector<std::string> out;
  auto v = optionalText(key);
  if (!v) return out;
  std::string_view rest = *v;
  while (true) {
    auto comma = rest.find(',');
    // Without a comma, substr takes the whole rest. "a,b" gives a, then b; "a," leaves an empty
    // last id, which is refused.
    auto id = rest.substr(0, comma);
    if (id.empty() || id.size() > 64) wrongInput(kWhere, key, "a comma-separated list of ids");
    // Checked before adding, so the 500th id passes and the 501st fails. The message repeats
    // kMaxIds by hand.
    if (out.size() == kMaxIds) wrongInput(kWhere, key, "a list of at most 500 ids");
    out.emplace_back(id);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace orvella::api
