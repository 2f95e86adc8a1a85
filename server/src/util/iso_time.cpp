/*
 * Converts between UTC milliseconds and ISO 8601 text by Gregorian calendar arithmetic, without
 * the system's time zone. Formatting splits an instant into day and time of day and turns the day
 * into a date; parsing checks each field, counts the days back and subtracts the offset. The
 * parsers report bad text through their return value.
 */
#include "util/iso_time.hpp"

#include <cstdio>

#include "util/days.hpp"

namespace orvella {

// Counts years from March, so the leap day comes last, in eras of 400 years or 146097 days.
// 1970-01-01 becomes year 1969, day 306: era 4 and day 135080 of it make 719468, and subtracting
// 719468 gives 0.
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 falls in era -1 as year
  // 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

static void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool isValidCivilDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::string formatIsoUtc(std::int64_t ms) {
  // Rounds down, so rest is never negative: -1 ms is day -1 with 86399999 ms left, printed as
  // 1969-12-31T23:59:59.999Z.
  std::int64_t days = dayOfMs(ms);
  std::int64_t rest = ms - days * kMsPerDay;
  int y;
  unsigned mo, d;
  civilFromDays(days, y, mo, d);
  // Such years do not fit the four digits of the fixed template below.
  if (y < 0 || y > 9999) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, mo, d, static_cast<int>(rest / 3600000),
                  static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    return buf;
  }
  // Every entry on a page carries two instants; formatting by hand costs a fraction of a printf.
  std::string out = "0000-00-00T00:00:00.000Z";
  auto put = [&](std::size_t at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, static_cast<unsigned>(y), 4);
  put(5, mo, 2);
  put(8, d, 2);
  put(11, static_cast<unsigned>(rest / 3600000), 2);
  put(14, static_cast<unsigned>(rest / 60000 % 60), 2);
  put(17, static_cast<unsigned>(rest / 1000 % 60), 2);
  put(20, static_cast<unsigned>(rest % 1000), 3);
  return out;
}

bool readDigits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Digits past the third are consumed but dropped, and short fractions are scaled up: "5" gives
// 500, "1239" gives 123. False means there was no digit at all.
bool readFraction(std::string_view s, std::size_t& i, int& ms) {
  ms = 0;
  int n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (n < 3) ms = ms * 10 + (s[i] - '0');
    ++n;
    ++i;
  }
  for (int k = n; k < 3; ++k) ms *= 10;
  return n > 0;
}

bool isIsoDate(std::string_view s) {
  int y, m, d;
  return s.size() == 10 && readDigits(s, 0, 4, y) && s[4] == '-' && readDigits(s, 5, 2, m) && s[7] == '-' &&
         readDigits(s, 8, 2, d) && isValidCivilDate(y, m, d);
}

std::optional<std::int64_t> parseIsoInstant(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // Twenty characters are the shortest form, 19 up to the seconds plus a 'Z'. The date passes
  // isIsoDate here, so the three reads below cannot fail.
  if (s.size() < 20 || !isIsoDate(s.substr(0, 10)) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  readDigits(s, 0, 4, y);
  readDigits(s, 5, 2, mo);
  readDigits(s, 8, 2, d);
  if (!readDigits(s, 11, 2, h) || s[13] != ':' || !readDigits(s, 14, 2, mi) || s[16] != ':' || !readDigits(s, 17, 2, sec))
    return std::nullopt;
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  std::size_t i = 19;
  int ms = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!readFraction(s, i, ms)) return std::nullopt;
  }
  std::int64_t offsetMin = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    int sign = s[i] == '-' ? -1 : 1;
    if (!readDigits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !readDigits(s, i + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offsetMin = sign * (oh * 60 + om);
    i += 6;
  } else {
    return std::nullopt;
  }
  // Text left over after the zone makes the whole value invalid.
  if (i != s.size()) return std::nullopt;
  std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // The offset is subtracted because local time runs ahead of UTC by it: 1970-01-01T02:00:00+02:00
  // is 120 - 120 minutes, so 0.
  return ((days * 24 + h) * 60 + mi - offsetMin) * 60000 + static_cast<std::int64_t>(sec) * 1000 + ms;
}

}  // namespace orvella
