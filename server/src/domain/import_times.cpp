/*
 * Turns the start and end texts of imported rows into UTC milliseconds. The text is taken apart
 * from left to right into date, time and offset, and an unreadable or leftover part gives nullopt.
 * With a Z or an offset the result is plain arithmetic; without one, localToUtc looks the time up
 * in the zone's offset spans, which it keeps per local day for later rows.
 */
#include "domain/import_times.hpp"

#include "util/days.hpp"
#include "util/iso_time.hpp"

namespace orvella::domain {

std::optional<std::int64_t> ImportTimeReader::read(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  int y, mo, d;
  // isIsoDate has to pass first: the three reads below ignore their results and would otherwise
  // leave y, mo or d unset.
  if (s.size() < 10 || !isIsoDate(s.substr(0, 10))) return std::nullopt;
  readDigits(s, 0, 4, y);
  readDigits(s, 5, 2, mo);
  readDigits(s, 8, 2, d);
  std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  if (s.size() == 10) return localToUtc(days * kMsPerDay);

  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  int h, mi, sec = 0, ms = 0;
  if (!readDigits(s, 11, 2, h) || s.size() < 16 || s[13] != ':' || !readDigits(s, 14, 2, mi)) return std::nullopt;
  std::size_t i = 16;
  if (i < s.size() && s[i] == ':') {
    if (!readDigits(s, i + 1, 2, sec)) return std::nullopt;
    i += 3;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      if (!readFraction(s, i, ms)) return std::nullopt;
    }
  }
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  std::int64_t local = days * kMsPerDay + ((h * 60LL + mi) * 60 + sec) * 1000 + ms;
  if (i == s.size()) return localToUtc(local);

  std::int64_t offsetMin = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int sign = s[i] == '-' ? -1 : 1;
    int oh, om = 0;
    if (!readDigits(s, i + 1, 2, oh)) return std::nullopt;
    i += 3;
    if (i < s.size() && s[i] == ':') {
      if (!readDigits(s, i + 1, 2, om)) return std::nullopt;
      i += 3;
    } else if (i < s.size()) {
      if (!readDigits(s, i, 2, om)) return std::nullopt;
      i += 2;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    offsetMin = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // 12:00+02:00 has an offset of 120 minutes and so becomes 10:00 UTC.
  return local - offsetMin * 60000;
}

std::int64_t ImportTimeReader::localToUtc(std::int64_t localMs) {
  std::int64_t day = dayOfMs(localMs);
  auto it = spansByDay_.find(day);
  if (it == spansByDay_.end()) {
    // No zone is more than a day away from UTC, so two days either side hold every candidate offset.
    it = spansByDay_.emplace(day, zone_.offsetSpans((day - 2) * kMsPerDay, (day + 3) * kMsPerDay)).first;
  }
  const auto& spans = it->second;
  // When the clock goes back, a local time can fit two spans; the first in the list wins.
  for (const auto& sp : spans) {
    std::int64_t t = localMs - sp.offsetMs;
    if (t >= sp.fromMs && t < sp.toMs) return t;
  }
  // A time the clock skips: read it with the offset in force before the change, which lands after it.
  for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
    // Example: the offset goes from +1 h to +2 h at 01:00 UTC. Local 02:30 is 01:30 UTC by the old
    // offset, past the end of that span, and 00:30 by the new one, before its start. So 01:30 UTC
    // is returned, which the clock shows as 03:30.
    std::int64_t before = localMs - spans[k].offsetMs;
    std::int64_t after = localMs - spans[k + 1].offsetMs;
    if (before >= spans[k].toMs && after < spans[k + 1].fromMs) return before;
  }
  return localMs - (spans.empty() ? 0 : spans.front().offsetMs);
}

}  // namespace orvella::domain
