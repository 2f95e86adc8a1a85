#pragma once
// The PDF report: a short-lived single-use token names what the print view may show (the entries the caller
// picked from the detailed report of one workspace and period); the print view trades it once for the print
// data, which holds those of the picked entries that the detailed report shows the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/earnings.hpp"
#include "domain/workspaces.hpp"
#include "model/time_zone.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct PrintSegment {
  std::int64_t seconds = 0;
  std::string color;
};
struct PrintDay {
  std::string date;
  std::int64_t total = 0;
  std::vector<PrintSegment> segments;  // per project
};
struct PrintShare {
  std::string name, color;
  std::int64_t seconds = 0;
};
struct PrintEntry {
  std::string date;  // local start day
  std::string description;
  std::optional<std::string> projectName, projectColor;
  std::vector<std::string> tags;
  std::int64_t seconds = 0;
  bool billable = true;
};
struct PrintData {
  std::string workspaceName, dateFrom, dateTo;
  std::int64_t totalSeconds = 0, billableSeconds = 0, avgPerDay = 0, entryCount = 0;
  std::vector<CurrencyTotal> earnings;
  std::vector<PrintDay> byDay;
  std::vector<PrintShare> byProject, byTag;  // most time first
  std::vector<PrintEntry> entries;           // oldest first
};

struct PdfExportRequest {
  std::vector<std::string> entryIds;
  std::int64_t fromMs = 0;  // midnight UTC of the first day
  std::int64_t toMs = 0;    // midnight UTC of the last day
};

class PdfExportService {
 public:
  static constexpr std::int64_t kTokenLifetimeMs = 5 * 60 * 1000;
  // What a PDF costs to render grows with its pages, some 30 entries each: 10,000 entries (over 300 pages)
  // did not print within the render time limit, and 5,000 only just on a quiet machine; 2,500 leave room.
  static constexpr std::size_t kMaxEntries = 2500;

  explicit PdfExportService(store::Database& db) : db_(db) {}
  // The token in clear; only its hash is kept.
  std::string issue(const WorkspaceAccess& access, const PdfExportRequest& request, const TimeZone& zone,
                    std::int64_t nowMs);
  // Once per token, before it expires; 404 otherwise.
  PrintData printData(const std::string& token, std::int64_t nowMs);
  // Whether the print view has fetched its data with this token.
  bool fetched(const std::string& token);

 private:
  store::Database& db_;
};

}  // namespace orvella::domain
