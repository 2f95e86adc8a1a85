// POST /api/time-entries/import: a whole file's entries in one request, so its body may be large.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cmath>
#include <cstdint>

#include "api/json_input.hpp"
#include "api/routes.hpp"
#include "domain/import.hpp"
#include "http/error.hpp"

namespace orvella::api {

namespace {

using http::HttpError;
namespace json = boost::json;

// Shape errors name where they are, as the user counts rows (from 1).
class Reader {
 public:
  Reader(const json::object& o, std::string where) : o_(o), where_(std::move(where)) {}

  std::optional<std::string> text(std::string_view key) const {
    auto v = o_.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) fail(key, "text");
    return std::string(v->as_string());
  }
  std::string requiredText(std::string_view key) const {
    auto t = text(key);
    if (!t) fail(key, "text");
    return *t;
  }
  std::optional<bool> flag(std::string_view key) const {
    auto v = o_.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_bool()) fail(key, "true or false");
    return v->as_bool();
  }
  std::optional<std::int64_t> whole(std::string_view key) const {
    auto v = o_.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_int64()) return v->as_int64();
    if (v->is_uint64() && v->as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v->as_uint64());
    if (v->is_double() && std::trunc(v->as_double()) == v->as_double() && std::abs(v->as_double()) < 9e15)
      return static_cast<std::int64_t>(v->as_double());
    fail(key, "a whole number");
  }
  const json::array* list(std::string_view key) const {
    auto v = o_.if_contains(key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_array()) fail(key, "a list");
    return &v->as_array();
  }
  [[noreturn]] void fail(std::string_view key, const char* what) const {
    throw HttpError(400, where_ + "'" + std::string(key) + "' must be " + what);
  }

 private:
  const json::object& o_;
  std::string where_;
};

domain::EntryLink linkFrom(const json::value& v, const std::string& row) {
  if (!v.is_object()) throw HttpError(400, row + "every link must be an object");
  Reader in(v.as_object(), row + "link field ");
  domain::EntryLink l;
  l.integrationId = in.text("integrationId").value_or("");
  l.instanceId = in.text("instanceId");
  l.linkType = in.text("linkType").value_or("issue");
  l.externalIssueId = in.text("externalIssueId").value_or("");
  l.externalIssueKey = in.text("externalIssueKey").value_or("");
  l.externalIssueTitle = in.text("externalIssueTitle");
  l.externalIssueUrl = in.text("externalIssueUrl").value_or("");
  l.externalProjectName = in.text("externalProjectName");
  l.activityId = in.whole("activityId");
  return l;
}

domain::ImportEntry entryFrom(const json::value& v, std::size_t index) {
  std::string row = "Row " + std::to_string(index + 1) + ": ";
  if (!v.is_object()) throw HttpError(400, row + "must be an object");
  Reader in(v.as_object(), row);
  domain::ImportEntry e;
  e.description = in.text("description");
  e.projectName = in.text("projectName");
  e.billable = in.flag("billable").value_or(true);
  e.startTime = in.text("startTime").value_or("");
  e.endTime = in.text("endTime");
  if (auto tags = in.list("tagNames")) {
    e.tagNames.reserve(tags->size());
    for (const auto& t : *tags) {
      if (!t.is_string()) in.fail("tagNames", "a list of texts");
      e.tagNames.emplace_back(t.as_string());
    }
  }
  if (auto links = in.list("links"))
    for (const auto& l : *links) e.links.push_back(linkFrom(l, row));
  return e;
}

domain::ImportMappings mappingsFrom(const JsonInput& in, const char* key, const char* what) {
  domain::ImportMappings out;
  auto v = in.raw(key);
  if (!v || v->is_null()) return out;
  if (!v->is_object()) throw HttpError(400, std::string("Field '") + key + "' must be an object");
  for (const auto& [name, m] : v->as_object()) {
    std::string where = std::string(what) + " mapping \"" + std::string(name) + "\": ";
    if (!m.is_object()) throw HttpError(400, where + "must be an object");
    Reader r(m.as_object(), where);
    domain::ImportMapping mapping;
    auto action = r.requiredText("action");
    if (action == "match") {
      mapping.action = domain::ImportAction::match;
      mapping.matchedId = r.text("matchedId");
      if (!mapping.matchedId || mapping.matchedId->empty()) throw HttpError(400, where + "\"match\" needs a matchedId");
    } else if (action == "create") {
      mapping.action = domain::ImportAction::create;
    } else if (action == "skip") {
      mapping.action = domain::ImportAction::skip;
    } else {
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

void addImportRoutes(http::Router& r, Services& s) {
  auto* imports = &s.imports;

  r.add(
      "POST", "/api/time-entries/import",
      [&s, imports](http::Request& req) {
        auto caller = requireCaller(req, s);
        auto access = requireWorkspace(req, s, caller, domain::Action::trackTime);
        domain::ImportRequest request;
        {
          // The parsed body is dropped as soon as it has been read into the request.
          auto in = JsonInput::parse(req.body);
          auto entries = in.raw("entries");
          if (!entries || !entries->is_array()) throw HttpError(400, "Field 'entries' must be a list");
          const auto& list = entries->as_array();
          request.entries.reserve(list.size());
          for (std::size_t i = 0; i < list.size(); ++i) request.entries.push_back(entryFrom(list[i], i));
          request.projectMappings = mappingsFrom(in, "projectMappings", "Project");
          request.tagMappings = mappingsFrom(in, "tagMappings", "Tag");
        }
        auto result = imports->run(access, request, requestTimeZone(req));
        return jsonResponse(json::object{{"created", result.created},
                                         {"newProjects", texts(result.newProjects)},
                                         {"newTags", texts(result.newTags)},
                                         {"linksCreated", result.linksCreated},
                                         {"linksPushed", result.linksPushed}});
      },
      http::RouteOptions{s.settings.importBodyLimit});
}

}  // namespace orvella::api
