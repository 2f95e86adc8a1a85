// POST /api/time-entries/import: a whole file's entries in one request, so its body may be large.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/import.hpp"
#include "http/error.hpp"

namespace orvella::api {

namespace {

using http::HttpError;
namespace json = boost::json;

// No field is required here: a missing integration id, issue id, key or URL becomes an empty text
// and goes on to the import in that form, while instance, title, project name and activity stay
// unset.
domain::EntryLink linkFrom(const JsonInput& in) {
  domain::EntryLink l;
  l.integrationId = in.optionalString("integrationId").value_or("");
  l.instanceId = in.optionalString("instanceId");
  l.linkType = in.optionalString("linkType").value_or("issue");
  l.externalIssueId = in.optionalString("externalIssueId").value_or("");
  l.externalIssueKey = in.optionalString("externalIssueKey").value_or("");
  l.externalIssueTitle = in.optionalString("externalIssueTitle");
  l.externalIssueUrl = in.optionalString("externalIssueUrl").value_or("");
  l.externalProjectName = in.optionalString("externalProjectName");
  l.activityId = in.optionalInt("activityId");
  return l;
}

// Reads one row. Time is billable unless the row says otherwise, and a missing startTime becomes
// an empty text instead of an error at this point. `row` is the prefix, such as "Row 2: ", for the
// errors raised here about its links.
domain::ImportEntry entryFrom(const JsonInput& in, const std::string& row) {
  domain::ImportEntry e;
  e.description = in.optionalString("description");
  e.projectName = in.optionalString("projectName");
  e.billable = in.optionalBool("billable").value_or(true);
  e.startTime = in.optionalString("startTime").value_or("");
  e.endTime = in.optionalString("endTime");
  if (auto tags = in.optionalStringList("tagNames")) e.tagNames = std::move(*tags);
  if (auto links = in.optionalList("links"))
    for (const auto& l : *links) {
      // Checked here so that the message names the row.
      if (!l.is_object()) throw HttpError(400, row + "every link must be an object");
      // The longer prefix tells a link's field from a field of the row itself, as in "Row 2: link
      // field ".
      e.links.push_back(linkFrom(in.nested(l, row + "link field ")));
    }
  return e;
}

// Turns an object keyed by name into a list of name and mapping pairs, in the order of iteration.
// For example, {"Website": {"action": "skip"}} gives one pair, "Website" with the skip action.
// `key` picks the object in the body and `what` opens the error text, as in: Project mapping
// "Website". Without the object the list is empty.
domain::ImportMappings mappingsFrom(const JsonInput& in, const char* key, const char* what) {
  domain::ImportMappings out;
  auto mappings = in.optionalObject(key);
  if (!mappings) return out;
  for (const auto& [name, value] : *mappings) {
    std::string where = std::string(what) + " mapping \"" + std::string(name) + "\": ";
    auto m = in.nested(value, where);
    domain::ImportMapping mapping;
    auto action = m.requiredString("action");
    if (action == "match") {
      mapping.action = domain::ImportAction::match;
      mapping.matchedId = m.optionalString("matchedId");
      // An empty id is refused just like a missing one. matchedId is looked at only for "match",
      // so "create" and "skip" ignore it.
      if (!mapping.matchedId || mapping.matchedId->empty()) throw HttpError(400, where + "\"match\" needs a matchedId");
    } else if (action == "create") {
      mapping.action = domain::ImportAction::create;
    } else if (action == "skip") {
      mapping.action = domain::ImportAction::skip;
    } else {
      // An unknown action stops the whole import, rather than falling back to one of the three.
      throw HttpError(400, where + "'action' must be \"match\", \"create\" or \"skip\"");
    }
    out.emplace_back(std::string(name), std::move(mapping));
  }
  return out;
}

json::array texts(const std::vector<std::string>& list) {
  json::array a;
  for (const auto& t : list) a.emplace_back(t);
  return a;
}

}  // namespace

void addImportRoutes(Registrar& r, Services& s) {
  auto* imports = &s.imports;

  r.member(
      "POST", "/api/time-entries/import", domain::Action::trackTime,
      [imports](http::Request& req, const Caller&, const WorkspaceAccess& access) {
        // Declared outside the block so that it outlives the parsed body it is filled from.
        domain::ImportRequest request;
        {
          // The parsed body is dropped as soon as it has been read into the request.
          auto in = JsonInput::parse(req.body);
          // The text is not needed once parsed; held on, it would sit beside the tree and the entries.
          std::string().swap(req.body);
          const auto& entries = in.requiredList("entries");
          // The count is known, so the vector is sized once instead of moving its entries as it
          // grows.
          request.entries.reserve(entries.size());
          // Shape errors name where they are, as the user counts rows (from 1).
          for (std::size_t i = 0; i < entries.size(); ++i) {
            // The prefix is passed twice below: to the nested reader and to entryFrom, which words
            // its link errors itself.
            std::string row = "Row " + std::to_string(i + 1) + ": ";
            request.entries.push_back(entryFrom(in.nested(entries[i], row), row));
          }
          // Mappings are read after the rows, so when both are malformed the row's error is the
          // one reported.
          request.projectMappings = mappingsFrom(in, "projectMappings", "Project");
          request.tagMappings = mappingsFrom(in, "tagMappings", "Tag");
        }
        // Runs only once every row and mapping has been read, so a shape error anywhere in them
        // means nothing is imported.
        auto result = imports->run(access, request, requestTimeZone(req));
        return jsonResponse(json::object{{"created", result.created},
                                         {"newProjects", texts(result.newProjects)},
                                         {"newTags", texts(result.newTags)},
                                         {"linksCreated", result.linksCreated},
                                         {"linksPushed", result.linksPushed}});
      },
      // Links to the caller's instances are pushed before the answer.
      http::RouteOptions{.bodyLimit = s.settings.importBodyLimit, .outbound = true});
}

}  // namespace orvella::api
