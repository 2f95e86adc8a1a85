#pragma once
// Start and end texts of imported entries: files of other trackers and our own exports carry ISO 8601
// in several shapes, some without an offset, which then means the importing user's local time.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/time_zone.hpp"

namespace orvella::domain {

class ImportTimeReader {
 public:
  explicit ImportTimeReader(TimeZone zone) : zone_(std::move(zone)) {}

  // UTC milliseconds of "YYYY-MM-DD", or "YYYY-MM-DD" + "T" (or a space) + "HH:MM[:SS[.fraction]]", optionally
  // followed by "Z" or an offset "±HH:MM", "±HHMM", "±HH". nullopt when the text is none of these or names no
  // real date or time of day. A local time that a clock change skips is read as after the change.
  std::optional<std::int64_t> read(std::string_view text);

 private:
  std::int64_t localToUtc(std::int64_t localMs);
  TimeZone zone_;
  // Offset stretches around each local day already met; files hold many entries on the same days.
  std::unordered_map<std::int64_t, std::vector<TimeZone::OffsetSpan>> spansByDay_;
};

}  // namespace orvella::domain
