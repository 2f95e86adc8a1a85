/*
 * Converts between UTC milliseconds and calendar dates with cctz, on a zone from utc() or named(),
 * which fill the impl_ that dateOf and startOfDay read.
 */
#include "domain/time_zone.hpp"

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include <chrono>
#include <cstdio>

namespace orvella::domain {

struct TimeZone::Impl {
  cctz::time_zone tz;
};

std::string CivilDate::text() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

TimeZone TimeZone::utc() {
  TimeZone z;
  z.impl_ = std::make_shared<Impl>(Impl{cctz::utc_time_zone()});
  z.name_ = "UTC";
  return z;
}

TimeZone TimeZone::named(std::string_view name) {
  // An empty, overlong or absolute name, or one containing "..", never reaches the loader, which
  // can open a name as a file path. It yields UTC, as does a name the loader does not know.
  if (name.empty() || name.size() > 64 || name.find("..") != std::string_view::npos || name.front() == '/') return utc();
  cctz::time_zone tz;
  if (!cctz::load_time_zone(std::string(name), &tz)) return utc();
  TimeZone z;
  z.impl_ = std::make_shared<Impl>(Impl{tz});
  z.name_ = std::string(name);
  return z;
}

CivilDate TimeZone::dateOf(std::int64_t utcMs) const {
  auto tp = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>(std::chrono::milliseconds(utcMs));
  auto cs = cctz::convert(std::chrono::time_point_cast<cctz::seconds>(tp), impl_->tz);
  return CivilDate{static_cast<int>(cs.year()), cs.month(), cs.day()};
}

std::int64_t TimeZone::startOfDay(const CivilDate& d) const {
  auto lookup = impl_->tz.lookup(cctz::civil_second(d.year, d.month, d.day, 0, 0, 0));
  // Where clocks jump from 00:00 to 01:00, midnight is SKIPPED and the day begins at the
  // transition itself. Where midnight occurs twice, pre is the earlier of the two.
  auto tp = lookup.kind == cctz::time_zone::civil_lookup::SKIPPED ? lookup.trans : lookup.pre;
  return std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
}

}  // namespace orvella::domain
