#pragma once
// The caller's IANA zone, in which days, Monday-first weeks and months are cut. Unknown names mean UTC.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::domain {

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
  bool operator==(const CivilDate&) const = default;
  std::string text() const;  // YYYY-MM-DD
};

CivilDate addDays(const CivilDate& d, int days);
CivilDate mondayOf(const CivilDate& d);  // weeks start on Monday
CivilDate civilFromDayNumber(std::int64_t daysSinceEpoch);
std::int64_t dayNumber(const CivilDate& d);  // days since 1970-01-01

class TimeZone {
 public:
  static TimeZone utc();
  // The named zone, or UTC when the name is empty or not a known zone.
  static TimeZone named(std::string_view name);

  const std::string& name() const { return name_; }
  CivilDate dateOf(std::int64_t utcMs) const;
  // First instant of that local day (the start of a day that begins in a DST gap is the gap's end).
  std::int64_t startOfDay(const CivilDate& d) const;

  // The stretches of [fromMs, toMs) over which the zone's UTC offset stays the same, so that storage can
  // cut local days with plain integer arithmetic: day = floor((utcMs + offsetMs) / kMsPerDay) within a stretch.
  struct OffsetSpan {
    std::int64_t fromMs;
    std::int64_t toMs;
    std::int64_t offsetMs;
  };
  std::vector<OffsetSpan> offsetSpans(std::int64_t fromMs, std::int64_t toMs) const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
  std::string name_;
};

}  // namespace orvella::domain
