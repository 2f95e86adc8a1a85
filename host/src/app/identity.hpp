#pragma once
// The application's identity, fixed at build time.

namespace orvella::host {

inline constexpr const char* kProductName = "Orvella";
inline constexpr const char* kVersion = ORVELLA_VERSION;  // from the top-level VERSION file
inline constexpr const char* kAppId = "com.ardentwerk.orvella";
inline constexpr const char* kDescription = "Time tracker app with projects, tags, and reports";

}  // namespace orvella::host
