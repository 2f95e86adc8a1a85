/*
 * Turns the process's counters, gauges and histograms into Prometheus text. writeInstruments reads
 * the one shared set and appends each family to the caller's string, its header first and then its
 * samples. Code that records values reaches the same set through instruments(), and no lock joins
 * the two sides, so a histogram has to reconcile its own figures while it is written.
 */
#include "util/metrics.hpp"

#include <algorithm>
#include <cstdio>

namespace orvella::metrics {

namespace {

// Seventeen significant digits let a finite double be read back exactly, so 0.1 prints as
// 0.10000000000000001. The longest result is 24 characters and fits buf.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void sample(std::string& out, std::string_view name, std::string_view labels, const std::string& value) {
  out.append(name);
  if (!labels.empty()) out.append("{").append(labels).append("}");
  out.append(" ").append(value).append("\n");
}

void counter(std::string& out, std::string_view name, std::string_view help, std::uint64_t v) {
  writeHeader(out, name, "counter", help);
  sample(out, name, "", std::to_string(v));
}

void gauge(std::string& out, std::string_view name, std::string_view help, std::int64_t v) {
  writeHeader(out, name, "gauge", help);
  sample(out, name, "", std::to_string(v));
}

}  // namespace

void Histogram::observeMicros(std::uint64_t micros) {
  double seconds = static_cast<double>(micros) / 1e6;
  // The first bound not below the value takes it, so a bound includes its own value: 3000
  // microseconds are 0.003 s and go to the 0.005 bucket. Anything above 10 s finds no bucket and
  // enters only the count and the sum; the +Inf line, taken from the count, still covers it.
  auto it = std::lower_bound(kBounds.begin(), kBounds.end(), seconds);
  if (it != kBounds.end()) buckets_[static_cast<std::size_t>(it - kBounds.begin())].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  sumMicros_.fetch_add(micros, std::memory_order_relaxed);
}

void Histogram::write(std::string& out, std::string_view name, std::string_view labels) const {
  // The count is read first: buckets observed after it may push a bucket past it, so the +Inf bucket is
  // the larger of the two and the series stays monotonic as the format requires.
  std::uint64_t count = count_.load(std::memory_order_relaxed);
  std::uint64_t cumulative = 0;
  std::string prefix(labels);
  if (!prefix.empty()) prefix += ",";
  std::string bucket = std::string(name) + "_bucket";
  for (std::size_t i = 0; i < kBounds.size(); ++i) {
    // Stored buckets are separate, the written ones cumulative: 2, 0 and 3 observations come out
    // as 2, 2 and 5.
    cumulative += buckets_[i].load(std::memory_order_relaxed);
    sample(out, bucket, prefix + "le=\"" + number(kBounds[i]) + "\"", std::to_string(cumulative));
  }
  count = std::max(count, cumulative);
  sample(out, bucket, prefix + "le=\"+Inf\"", std::to_string(count));
  sample(out, std::string(name) + "_sum", labels, number(static_cast<double>(sumMicros_.load(std::memory_order_relaxed)) / 1e6));
  sample(out, std::string(name) + "_count", labels, std::to_string(count));
}

// Built on the first call; the language makes that initialisation thread-safe, and later calls
// return the same object.
Instruments& instruments() {
  static Instruments the;
  return the;
}

void writeHeader(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

std::string labelValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  // Each input character is looked at once, so a backslash added for a quote is not escaped again:
  // a"b becomes a\"b.
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void writeInstruments(std::string& out) {
  const Instruments& m = instruments();
  gauge(out, "orvella_db_connections", "Database connections (SQLite: readers) the pool holds.", m.dbConnections.value());
  gauge(out, "orvella_db_connections_in_use", "Database connections lent out right now.", m.dbConnectionsInUse.value());
  counter(out, "orvella_db_waits_total", "Times a request found no free database connection and waited.", m.dbWaits.value());
  writeHeader(out, "orvella_db_wait_seconds", "histogram", "How long requests waited for a database connection.");
  m.dbWaitSeconds.write(out, "orvella_db_wait_seconds", "");
  gauge(out, "orvella_event_streams_open", "Timer event streams open right now.", m.openEventStreams.value());
  counter(out, "orvella_mails_sent_total", "Mails handed to the SMTP server or written to the outbox.", m.mailsSent.value());
  counter(out, "orvella_mails_failed_total", "Mails that could not be sent.", m.mailsFailed.value());
  counter(out, "orvella_pdf_renders_total", "PDF reports rendered.", m.pdfRenders.value());
  counter(out, "orvella_pdf_render_failures_total", "PDF reports that failed to render.", m.pdfRenderFailures.value());
  counter(out, "orvella_tracker_pushes_total", "Time entries pushed to issue trackers.", m.trackerPushes.value());
  counter(out, "orvella_tracker_push_failures_total", "Pushes to issue trackers that failed.", m.trackerPushFailures.value());
}

}  // namespace orvella::metrics
