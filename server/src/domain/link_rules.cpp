/*
 * Validates a link and then normalises it in place. All the checks run before the first change, so
 * a link that is refused stays as it came, and the first failing check decides the message.
 */
#include "domain/link_rules.hpp"

#include <cctype>

#include "domain/errors.hpp"
#include "domain/validation.hpp"

namespace orvella::domain {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Trims only to judge: "  " becomes none, but " a " is returned with its spaces.
std::optional<std::string> blankAsNone(const std::optional<std::string>& v) {
  if (!v || trim(*v).empty()) return std::nullopt;
  return v;
}

// Surrounding spaces do not satisfy required, yet they count towards max.
void checkText(const std::string& value, const char* name, std::size_t max, bool required, const std::string& field) {
  if (required && trim(value).empty()) throw invalid(field + "'" + name + "' is required");
  if (utf8Length(value) > max)
    throw invalid(field + "'" + name + "' must be at most " + std::to_string(max) + " characters");
}

}  // namespace

void checkLink(EntryLink& l, const std::string& field) {
  checkText(l.integrationId, "integrationId", 100, true, field);
  checkText(l.externalIssueId, "externalIssueId", 255, true, field);
  checkText(l.externalIssueKey, "externalIssueKey", 255, true, field);
  checkText(l.externalIssueUrl, "externalIssueUrl", 2048, false, field);
  if (l.externalIssueTitle) checkText(*l.externalIssueTitle, "externalIssueTitle", 1000, false, field);
  if (l.externalProjectName) checkText(*l.externalProjectName, "externalProjectName", 255, false, field);
  if (l.instanceId) checkText(*l.instanceId, "instanceId", 100, false, field);
  // An empty address passes, since the text check above does not require one.
  if (!l.externalIssueUrl.empty() && !startsWithNoCase(l.externalIssueUrl, "http://") &&
      !startsWithNoCase(l.externalIssueUrl, "https://"))
    throw invalid(field + "'externalIssueUrl' must be an http or https address");
  if (l.linkType != "issue" && l.linkType != "project")
    throw invalid(field + "'linkType' must be \"issue\" or \"project\"");
  l.instanceId = blankAsNone(l.instanceId);
  l.externalIssueTitle = blankAsNone(l.externalIssueTitle);
  l.externalProjectName = blankAsNone(l.externalProjectName);
  l.pushedAtMs.reset();
  l.pushError.reset();
  l.externalEntryId.reset();
}

}  // namespace orvella::domain
