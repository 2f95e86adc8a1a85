/*
 * Counts a route's responses by status and times them, then writes both as metrics text. record
 * uses relaxed atomics for the counts, since each stands alone and orders no other data.
 */
#include "http/request_metrics.hpp"

#include <algorithm>

namespace orvella::http {

RouteMetrics::RouteMetrics(std::string method, std::string pattern)
    : labels_("method=\"" + metrics::labelValue(method) + "\",route=\"" + metrics::labelValue(pattern) + "\"") {}

void RouteMetrics::record(int status, std::chrono::steady_clock::duration took) {
  // Keeps the index inside the array: 404 goes to slot 304, while 0 counts as 100 and 700 as 599.
  status = std::clamp(status, kFirstStatus, kLastStatus);
  byStatus_[static_cast<std::size_t>(status - kFirstStatus)].fetch_add(1, std::memory_order_relaxed);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  // A negative duration becomes 0, as the unsigned cast would turn it into a huge value.
  latency_.observeMicros(static_cast<std::uint64_t>(std::max<std::int64_t>(0, micros)));
}

void RouteMetrics::writeCounts(std::string& out) const {
  for (std::size_t i = 0; i < byStatus_.size(); ++i) {
    auto n = byStatus_[i].load(std::memory_order_relaxed);
    // Statuses never seen get no line, which spares up to 500 zero samples per route.
    if (n == 0) continue;
    out.append(kRequestsFamily)
        .append("{")
        .append(labels_)
        .append(",status=\"")
        .append(std::to_string(kFirstStatus + static_cast<int>(i)))
        .append("\"} ")
        .append(std::to_string(n))
        .append("\n");
  }
}

void RouteMetrics::writeLatency(std::string& out) const {
  if (latency_.count() == 0) return;
  latency_.write(out, kLatencyFamily, labels_);
}

}  // namespace orvella::http
