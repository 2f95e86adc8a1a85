#pragma once
// The app:// scheme: the embedded UI served from memory, registered as secure and CORS-enabled so the
// pages are a secure context and may call the service with CORS.
#include <webkit2/webkit2.h>

#include "assets/asset_map.hpp"

namespace orvella::host {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

void registerAppScheme(WebKitWebContext* context, const AssetMap* assets);

}  // namespace orvella::host
