#pragma once
// Requests counted per route pattern (not per path: ids would make the series grow with the data) and
// status, with a latency histogram per route. One instance per route, made when the route is added and
// never moved, so the transport records into it with atomics only.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/metrics.hpp"

namespace orvella::http {

class RouteMetrics {
 public:
  RouteMetrics(std::string method, std::string pattern);
  void record(int status, std::chrono::steady_clock::duration took);
  // Appends this route's samples (no headers) to the two families.
  void writeCounts(std::string& out) const;
  void writeLatency(std::string& out) const;

 private:
  static constexpr int kFirstStatus = 100, kLastStatus = 599;
  std::string labels_;  // method="GET",route="/api/x"
  std::array<std::atomic<std::uint64_t>, kLastStatus - kFirstStatus + 1> byStatus_{};
  metrics::Histogram latency_;
};

inline constexpr std::string_view kRequestsFamily = "orvella_http_requests_total";
inline constexpr std::string_view kLatencyFamily = "orvella_http_request_duration_seconds";

}  // namespace orvella::http
