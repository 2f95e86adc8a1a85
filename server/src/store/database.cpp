/*
 * Converts database cells to the type the caller asks for, whichever of text, integer, double or
 * null the cell holds. Row's accessors try the stored alternatives in turn, and the opt variants
 * check for null first, because the plain ones turn null into an empty string or 0. An index
 * beyond the row throws, as cells are read with at().
 */
#include "store/database.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvella::store {

Value nullable(const std::optional<std::string>& v) { return v ? Value{*v} : Value{nullptr}; }
Value nullable(const std::optional<std::int64_t>& v) { return v ? Value{*v} : Value{nullptr}; }

bool Row::isNull(std::size_t i) const { return std::holds_alternative<std::nullptr_t>(cells_.at(i)); }

std::string Row::text(std::size_t i) const {
  const auto& v = cells_.at(i);
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (auto d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

std::optional<std::string> Row::optText(std::size_t i) const {
  if (isNull(i)) return std::nullopt;
  return text(i);
}

namespace {

// A double beyond the 64-bit range has no integer value; converting it as it is would be undefined.
std::int64_t saturated(double d) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(d)) return 0;
  // 2^63 is one more than the largest 64-bit integer, hence >= here; -2^63 itself still fits,
  // hence the strict < below.
  if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

// Text is accepted only when from_chars uses all of it: "42" gives 42 directly, while "123.0"
// stops at the dot and goes through stod to 123. Text that is no number makes stod throw.
std::int64_t Row::integer(std::size_t i) const {
  const auto& v = cells_.at(i);
  if (auto n = std::get_if<std::int64_t>(&v)) return *n;
  if (auto d = std::get_if<double>(&v)) return saturated(*d);
  if (auto s = std::get_if<std::string>(&v)) {
    if (*s == "t" || *s == "true") return 1;
    if (*s == "f" || *s == "false") return 0;
    std::int64_t out = 0;
    auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    if (ec == std::errc{} && p == s->data() + s->size()) return out;
    // numeric aggregates from PostgreSQL may come as "123.0"
    return saturated(std::stod(*s));
  }
  return 0;
}

std::optional<std::int64_t> Row::optInteger(std::size_t i) const {
  if (isNull(i)) return std::nullopt;
  return integer(i);
}

double Row::real(std::size_t i) const {
  const auto& v = cells_.at(i);
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
  if (auto s = std::get_if<std::string>(&v)) return std::stod(*s);
  return 0;
}

// Goes through integer(), so "t", "true" and 1 are true, and null is false.
bool Row::boolean(std::size_t i) const { return integer(i) != 0; }

// Runs the whole query and keeps the first row, so the SQL itself has to narrow the result or set
// the order.
std::optional<Row> Connection::queryOne(std::string_view sql, const std::vector<Value>& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace orvella::store
