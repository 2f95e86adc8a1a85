/*
 * Words and throws the 400 errors for bad or missing input, and reads date-times with the same
 * wording.
 */
#include "api/input_values.hpp"

#include <string>

#include "domain/instant_bounds.hpp"
#include "http/error.hpp"
#include "util/iso_time.hpp"

namespace orvella::api {

namespace {
std::string named(std::string_view where, std::string_view key) {
  return std::string(where) + "'" + std::string(key) + "'";
}
}  // namespace

// With "Row 2: ", "billable" and "a boolean" the message reads "Row 2: 'billable' must be a
// boolean".
void wrongInput(std::string_view where, std::string_view key, std::string_view what) {
  throw http::HttpError(400, named(where, key) + " must be " + std::string(what));
}

void missingInput(std::string_view where, std::string_view key) {
  throw http::HttpError(400, named(where, key) + " is required");
}

std::int64_t instantInput(std::string_view text, std::string_view where, std::string_view key) {
  auto ms = parseIsoInstant(text);
  // wrongInput does not return, so `ms` holds a value from here on.
  if (!ms) wrongInput(where, key, "an ISO 8601 date-time, e.g. 2026-01-31T09:30:00.000Z");
  domain::requireInstantInRange(*ms, named(where, key));
  return *ms;
}

}  // namespace orvella::api
