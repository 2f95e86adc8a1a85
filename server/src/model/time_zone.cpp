/*
 * Converts between UTC instants and the calendar dates of one IANA zone, with cctz supplying the
 * zone rules. Plain date arithmetic goes through a day count from 1970-01-01 and needs no zone,
 * while the TimeZone methods read the zone behind impl_. They dereference that pointer, so a
 * TimeZone must come from utc() or named(), which set it.
 */
#include "model/time_zone.hpp"

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include <chrono>
#include <cstdio>

#include "util/iso_time.hpp"
#include "util/zone_names.hpp"

namespace orvella::domain {

struct TimeZone::Impl {
  cctz::time_zone tz;
};

std::string CivilDate::text() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

std::int64_t dayNumber(const CivilDate& d) {
  return daysFromCivil(d.year, static_cast<unsigned>(d.month), static_cast<unsigned>(d.day));
}

CivilDate civilFromDayNumber(std::int64_t days) {
  cctz::civil_day cd = cctz::civil_day(1970, 1, 1) + days;
  return CivilDate{static_cast<int>(cd.year()), cd.month(), cd.day()};
}

CivilDate addDays(const CivilDate& d, int days) { return civilFromDayNumber(dayNumber(d) + days); }

// Adding 7 and taking % 7 again folds the negative remainder C++ gives for early dates: day -4, a
// Sunday, yields 6 and so day -10, 1969-12-22.
CivilDate mondayOf(const CivilDate& d) {
  auto n = dayNumber(d);
  // 1970-01-01 was a Thursday: (n + 3) mod 7 counts days since Monday.
  auto sinceMonday = ((n + 3) % 7 + 7) % 7;
  return civilFromDayNumber(n - sinceMonday);
}

TimeZone TimeZone::utc() {
  TimeZone z;
  z.impl_ = std::make_shared<Impl>(Impl{cctz::utc_time_zone()});
  z.name_ = "UTC";
  return z;
}

TimeZone TimeZone::named(std::string_view name) {
  // Both fallbacks return utc() whole, so name() then reads UTC and agrees with the rules in use.
  if (!isKnownZoneName(name)) return utc();
  cctz::time_zone tz;
  if (!cctz::load_time_zone(std::string(name), &tz)) return utc();
  TimeZone z;
  z.impl_ = std::make_shared<Impl>(Impl{tz});
  z.name_ = std::string(name);
  return z;
}

CivilDate TimeZone::dateOf(std::int64_t utcMs) const {
  auto tp = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>(std::chrono::milliseconds(utcMs));
  // floor, not a cast: a cast rounds instants before 1970 toward zero, into the next second (and day).
  auto cs = cctz::convert(std::chrono::floor<cctz::seconds>(tp), impl_->tz);
  return CivilDate{static_cast<int>(cs.year()), cs.month(), cs.day()};
}

std::int64_t TimeZone::startOfDay(const CivilDate& d) const {
  auto lookup = impl_->tz.lookup(cctz::civil_second(d.year, d.month, d.day, 0, 0, 0));
  // A midnight the clocks jump over has no instant, so the jump itself starts the day. Of a
  // midnight that occurs twice, pre is the earlier one.
  auto tp = lookup.kind == cctz::time_zone::civil_lookup::SKIPPED ? lookup.trans : lookup.pre;
  return std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
}

}  // namespace orvella::domain

namespace orvella::domain {

std::vector<TimeZone::OffsetSpan> TimeZone::offsetSpans(std::int64_t fromMs, std::int64_t toMs) const {
  using std::chrono::seconds;
  std::vector<OffsetSpan> out;
  const auto& tz = impl_->tz;
  std::int64_t at = fromMs;
  while (at < toMs) {
    // Division truncates toward zero, so negative instants are shifted first to get a floor: -1 ms
    // becomes second -1, not 0.
    auto tp = std::chrono::time_point<std::chrono::system_clock, seconds>(seconds(at >= 0 ? at / 1000 : (at - 999) / 1000));
    std::int64_t offset = static_cast<std::int64_t>(tz.lookup(tp).offset) * 1000;
    std::int64_t end = toMs;
    cctz::time_zone::civil_transition tr;
    if (tz.next_transition(tp, &tr)) {
      auto cl = tz.lookup(tr.to);
      // tr.to is a local time, turned back into the instant of the change. After a backward change
      // it occurs twice, and pre would be the occurrence before the change.
      auto when = cl.kind == cctz::time_zone::civil_lookup::UNIQUE ? cl.pre : cl.trans;
      std::int64_t next = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
      if (next > at && next < toMs) end = next;
    }
    out.push_back({at, end, offset});
    at = end;
  }
  return out;
}

}  // namespace orvella::domain
