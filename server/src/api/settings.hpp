#pragma once
// The part of the service's settings that the routes read; app/ fills it from its configuration.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace orvella::api {

struct Settings {
  std::string publicUrl;
  std::vector<std::string> corsOrigins;
  int trustedProxies = 0;  // see clientAddress
  std::size_t importBodyLimit = 0;
  std::size_t streamsPerUser = 0;     // open event streams
  std::size_t streamsPerAddress = 0;
  // How long a request may take from arrival to answer; work that waits its turn (PDF renders) gives up
  // rather than answer later.
  std::chrono::seconds requestTimeout{30};
  std::size_t entryPageCacheBytes = 0;  // 0 keeps no entry pages
  bool metrics = false;
  std::vector<std::string> metricsAddresses;  // besides loopback

  bool secureCookies() const { return publicUrl.rfind("https://", 0) == 0; }
};

}  // namespace orvella::api
