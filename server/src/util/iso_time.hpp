#pragma once
// Instants on the wire: ISO 8601 text in UTC ("2026-12-15T09:30:00.000Z"); stored as UTC milliseconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvella {

std::string formatIsoUtc(std::int64_t utcMs);
// Accepts a date-time with seconds (fractions optional) and a "Z" or ±HH:MM offset; nullopt otherwise.
std::optional<std::int64_t> parseIsoInstant(std::string_view text);
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int year, unsigned month, unsigned day);
bool isValidCivilDate(int year, int month, int day);
// "YYYY-MM-DD" with a real calendar date.
bool isIsoDate(std::string_view text);

// Pieces for readers of ISO 8601-like texts. Exactly n ASCII digits at `at`, as a number:
bool readDigits(std::string_view s, std::size_t at, std::size_t n, int& out);
// The digits of a fraction of a second from i on (the separator already passed) as milliseconds, digits
// past the third dropped; moves i past them. False when there is no digit.
bool readFraction(std::string_view s, std::size_t& i, int& ms);

}  // namespace orvella
