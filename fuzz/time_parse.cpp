// Zone names and instant texts as clients send them: the X-Timezone name through TimeZone::named, an instant
// through parseIsoInstant, and an imported start or end through ImportTimeReader. Input: the zone name, a
// newline, then the text. Besides not crashing, the readers must agree with each other and with cctz.
#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "domain/import_times.hpp"
#include "model/time_zone.hpp"
#include "util/iso_time.hpp"

using namespace orvella;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

using Millis = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// The local day of an instant starts at or before it, and that start lies on the same day.
void checkDay(const domain::TimeZone& zone, std::int64_t ms) {
  auto day = zone.dateOf(ms);
  auto start = zone.startOfDay(day);
  check(start <= ms, "a day starts before its instants");
  check(zone.dateOf(start) == day, "a day's start lies on that day");
}

// What a text without an offset means: that wall time in the zone, the earlier one when the clock repeats
// it, and read with the offset before a change when the clock skips it.
std::int64_t wallTime(const domain::TimeZone& zone, std::int64_t wallAsUtcMs) {
  cctz::time_zone tz;
  check(cctz::load_time_zone(zone.name(), &tz), "the zone's name loads");
  auto at = Millis(std::chrono::milliseconds(wallAsUtcMs));
  auto sec = std::chrono::floor<std::chrono::seconds>(at);
  auto civil = cctz::convert(sec, cctz::utc_time_zone());
  auto pre = tz.lookup(civil).pre;
  return std::chrono::duration_cast<std::chrono::milliseconds>(pre.time_since_epoch()).count() +
         (at - sec).count();
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nl = input.find('\n');
  if (nl == std::string_view::npos) return 0;
  std::string_view name = input.substr(0, nl), text = input.substr(nl + 1);

  auto zone = domain::TimeZone::named(name);
  check(zone.name() == name || zone.name() == "UTC", "a zone keeps its name or is UTC");
  if (text.size() >= 8) {
    // Any instant the API can take in (years 1 to 9999, with a day's offset either way).
    constexpr std::int64_t kFirst = -62135596800000 - 86400000, kEnd = 253402300800000 + 86400000;
    std::uint64_t raw;
    std::memcpy(&raw, text.data(), sizeof raw);
    checkDay(zone, kFirst + static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(kEnd - kFirst)));
  }

  (void)isIsoDate(text);
  if (auto ms = parseIsoInstant(text)) {
    auto again = parseIsoInstant(formatIsoUtc(*ms));
    auto year = zone.utc().dateOf(*ms).year;
    check(again ? *again == *ms : (year == 0 || year == 10000), "an instant reads back as written out");
    checkDay(zone, *ms);
    domain::ImportTimeReader reader(zone);
    check(reader.read(text) == ms, "the import reads an instant with offset as the API does");
  }

  domain::ImportTimeReader reader(zone), wall(domain::TimeZone::utc());
  auto read = reader.read(text);
  auto asUtc = wall.read(text);
  check(read.has_value() == asUtc.has_value(), "whether a text reads does not depend on the zone");
  if (!read) return 0;
  checkDay(zone, *read);
  auto t = trimmed(text);
  bool hasOffset = t.size() > 16 && t.find_first_of("Zz+-", 16) != std::string_view::npos;
  // cctz finds no transitions after 2437 (its rules reach 400 years past the zone data), so the offset
  // stretches the import cuts days by stop changing there: known, and checked only before that year.
  constexpr std::int64_t kTransitionsEnd = 14737161600000;  // 2437-01-01
  if (hasOffset) check(*read == *asUtc, "an explicit offset wins over the zone");
  else if (*asUtc < kTransitionsEnd) check(*read == wallTime(zone, *asUtc), "an import time means its wall time");
  return 0;
}
