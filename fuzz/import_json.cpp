// The import route's reading of its body (rows, their links, the project and tag mappings), as the route
// does it before anything is stored. The route file is compiled here as it is; what its handler calls
// beyond the reading (route registration, storage) is replaced below by stubs that must never be reached.
#include "api/import_routes.cpp"

#include <cstdio>
#include <cstdlib>

namespace orvella {

void api::Registrar::member(std::string, std::string_view, domain::Action, MemberHandler, http::RouteOptions) {
  __builtin_trap();
}
domain::TimeZone api::requestTimeZone(const http::Request&) { __builtin_trap(); }
http::Response api::jsonResponse(const boost::json::value&, int) { __builtin_trap(); }
domain::ImportResult domain::ImportService::run(const WorkspaceAccess&, const ImportRequest&, const TimeZone&) {
  __builtin_trap();
}

}  // namespace orvella

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvella;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::optional<api::JsonInput> in;
  try {
    in.emplace(api::JsonInput::parse(body));
  } catch (const http::HttpError& e) {
    check(e.status() == 400, "an unreadable body is a 400");
    return 0;
  }
  if (auto entries = in->raw("entries"); entries && entries->is_array()) {
    const auto& list = entries->as_array();
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string row = "Row " + std::to_string(i + 1) + ": ";
      try {
        auto e = api::entryFrom(in->nested(list[i], row), row);
        const auto& o = list[i].as_object();
        if (auto t = o.if_contains("startTime"); t && t->is_string()) check(e.startTime == t->as_string(), "start as sent");
        check(e.links.size() == (o.contains("links") && o.at("links").is_array() ? o.at("links").as_array().size() : 0),
              "every link read");
      } catch (const http::HttpError& e) {
        check(e.status() == 400, "a wrong row is a 400");
        check(startsWith(e.what(), row), "the refusal names the row");
      }
    }
  }
  for (auto [key, what] : {std::pair{"projectMappings", "Project"}, std::pair{"tagMappings", "Tag"}}) {
    try {
      auto mappings = api::mappingsFrom(*in, key, what);
      for (const auto& [name, m] : mappings)
        check(m.action != domain::ImportAction::match || (m.matchedId && !m.matchedId->empty()), "a match names its target");
    } catch (const http::HttpError& e) {
      check(e.status() == 400, "a wrong mapping is a 400");
      check(startsWith(e.what(), what) || startsWith(e.what(), "Field '"), "the refusal names the mapping");
    }
  }
  return 0;
}
