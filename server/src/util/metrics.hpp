#pragma once
// Counters, gauges and histograms for the Prometheus text exposition, and the process-wide instruments the
// layers feed (database pool, event streams, mail, PDF renders, tracker pushes). Every update is one relaxed
// atomic operation: no lock, so recording stays off the hot path's critical sections. A scrape reads each
// value on its own, so the figures of one scrape may be a few updates apart; Prometheus expects that.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvella::metrics {

class Counter {
 public:
  void add(std::uint64_t n = 1) { v_.fetch_add(n, std::memory_order_relaxed); }
  std::uint64_t value() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> v_{0};
};

class Gauge {
 public:
  void add(std::int64_t n) { v_.fetch_add(n, std::memory_order_relaxed); }
  void set(std::int64_t n) { v_.store(n, std::memory_order_relaxed); }
  std::int64_t value() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> v_{0};
};

// Durations in seconds, counted in microseconds so that the sum stays an integer atomic.
class Histogram {
 public:
  static constexpr std::array<double, 12> kBounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                  0.1,   0.25,   0.5,   1,    2.5,   10};
  void observeMicros(std::uint64_t micros);
  // `name` without suffix; `labels` already formatted ("a=\"b\"" or empty).
  void write(std::string& out, std::string_view name, std::string_view labels) const;
  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets_{};  // not cumulative; summed when written
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> sumMicros_{0};
};

struct Instruments {
  Gauge dbConnections;       // connections (or SQLite readers) the pool holds
  Gauge dbConnectionsInUse;  // of those, lent out right now
  Counter dbWaits;           // borrowers that found none free and waited
  Histogram dbWaitSeconds;   // how long those waited
  Gauge openEventStreams;
  Counter mailsSent, mailsFailed;
  Counter pdfRenders, pdfRenderFailures;
  Counter trackerPushes, trackerPushFailures;
};

// The one set of the process.
Instruments& instruments();

// "# HELP" and "# TYPE" lines of a metric family.
void writeHeader(std::string& out, std::string_view name, std::string_view type, std::string_view help);
// A label value escaped as the text format wants it (backslash, quote, newline).
std::string labelValue(std::string_view v);
// The process instruments, every family with its header.
void writeInstruments(std::string& out);

}  // namespace orvella::metrics
