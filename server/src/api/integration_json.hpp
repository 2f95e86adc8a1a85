#pragma once
// Integration kinds, instances, mappings and tracker answers as JSON, and the mappings and settings read
// from request bodies.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <map>
#include <string>
#include <string_view>

#include "api/json_input.hpp"
#include "domain/integrations.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::IntegrationKindView& kind);
boost::json::object toJson(const domain::IntegrationInstance& instance);
boost::json::object toJson(const domain::ConnectionOutcome& outcome);
boost::json::object toJson(const domain::TrackerIssue& issue);
boost::json::object toJson(const domain::TargetSearch& search);
boost::json::object toJson(const domain::TrackerProjectPage& page);
boost::json::object toJson(const domain::TrackerActivity& activity);
boost::json::object toJson(const domain::TrackerCustomFields& fields);

// An object of texts under `key` (400 naming it when it is anything else); absent or null → nullopt.
std::optional<std::map<std::string, std::string>> optionalTextMap(const JsonInput& in, std::string_view key);
// The same, required.
std::map<std::string, std::string> requiredTextMap(const JsonInput& in, std::string_view key);
domain::ActivityMappings activityMappingsFrom(const JsonInput& in);
domain::CustomFieldMappings customFieldMappingsFrom(const JsonInput& in);

}  // namespace orvella::api
