#pragma once
// A user's connection to an outside issue tracker (an instance of one of the kinds the service supports)
// and the four mappings that decide what is sent with pushed time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvella::domain {

// Default activities, most specific first: per project, per workspace, then the fallback. Activity ids are
// kept as the text the client sent.
struct ActivityMappings {
  std::optional<std::string> fallback;             // "default" on the wire
  std::map<std::string, std::string> workspaces;  // workspace id → activity id
  std::map<std::string, std::string> projects;    // project id → activity id
};

// A tag that sets a custom field of the pushed time entry.
struct TagFieldMapping {
  std::string tagId;
  std::int64_t fieldId = 0;
  std::string value;
  std::optional<std::string> format;  // "bool" for a yes/no field
};

// The custom field that carries the entry's billable flag.
struct BillableFieldMapping {
  std::int64_t fieldId = 0;
  std::optional<std::string> trueValue;
  std::optional<std::string> falseValue;
  std::optional<std::string> format;
};

struct CustomFieldMappings {
  std::vector<TagFieldMapping> tags;
  std::optional<BillableFieldMapping> billable;
};

struct IntegrationInstance {
  std::string id;
  std::string userId;
  std::string integrationId;  // the kind's id
  std::string name;           // may be empty
  bool enabled = true;
  // Field key → value for the plain fields; secret fields ("password") are held apart, sealed.
  std::map<std::string, std::string> settings;
  // Secret field key → the value sealed for this instance's id; opened only to call the tracker.
  std::map<std::string, std::string> sealedSecrets;
  std::map<std::string, std::string> tagMappings;      // tag id → activity id
  std::map<std::string, std::string> projectMappings;  // tracker project id → project id
  ActivityMappings activityMappings;
  CustomFieldMappings customFieldMappings;
  std::int64_t createdAtMs = 0;
  std::int64_t updatedAtMs = 0;
};

}  // namespace orvella::domain
