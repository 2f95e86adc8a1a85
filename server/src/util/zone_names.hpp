#pragma once
// The zone names the system's time-zone database defines, exactly as spelled there. Zone names reach the
// service from every client; only these are ever handed to the zone loader, whose cache is keyed by the
// text it is given and which also reads any path or "file:" name it is handed.
#include <string_view>

namespace orvella {

bool isKnownZoneName(std::string_view name);

}  // namespace orvella
