#pragma once
// JSON shapes of the report answers, shared by the report routes and the PDF print data.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <vector>

#include "domain/earnings.hpp"
#include "domain/report_breakdowns.hpp"

namespace orvella::api {

boost::json::array currencyTotalsJson(const std::vector<domain::CurrencyTotal>& list);
boost::json::array projectRowsJson(const std::vector<domain::ProjectRow>& rows);
boost::json::array tagRowsJson(const std::vector<domain::TagRow>& rows);
// dayRowsJson(rows, "totalDuration") or (rows, "total")
boost::json::array dayRowsJson(const std::vector<domain::DayRow>& rows, const char* totalKey);
boost::json::array dayProjectRowsJson(const std::vector<domain::DayProjectRow>& rows);
boost::json::array dayTagRowsJson(const std::vector<domain::DayTagRow>& rows);

}  // namespace orvella::api
