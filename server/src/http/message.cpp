/*
 * Implements the lookups on requests and the ways to build responses. Header names go through
 * iequals, so they match in any case, while query, cookie and route parameter names must match
 * exactly. Lookups that find nothing return nullopt, except param, which returns an empty string.
 */
#include "http/message.hpp"

#include <algorithm>
#include <cctype>

namespace orvella::http {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

static std::optional<std::string_view> findHeader(const HeaderList& list, std::string_view name) {
  for (const auto& [k, v] : list)
    if (iequals(k, name)) return std::string_view(v);
  return std::nullopt;
}

std::optional<std::string_view> Request::header(std::string_view name) const { return findHeader(headers, name); }

std::optional<std::string> Request::queryParam(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return v;
  return std::nullopt;
}

std::optional<std::string> Request::cookie(std::string_view name) const {
  // Goes on to further Cookie headers when one lacks the name, since a client may send several.
  for (const auto& [k, v] : headers) {
    if (!iequals(k, "cookie")) continue;
    std::string_view rest = v;
    while (!rest.empty()) {
      auto semi = rest.find(';');
      std::string_view pair = rest.substr(0, semi);
      // Moves past this piece before looking at it, so the continue below cannot loop forever.
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      auto eq = pair.find('=');
      if (eq == std::string_view::npos) continue;
      // Splits at the first "=" only: in "a=1; sid=x=y", the cookie sid is "x=y".
      if (pair.substr(0, eq) == name) {
        std::string_view value = pair.substr(eq + 1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        return std::string(value);
      }
    }
  }
  return std::nullopt;
}

const std::string& Request::param(std::string_view name) const {
  // Static, so the reference returned for a missing parameter stays valid. Callers cannot tell a
  // missing one from an empty one.
  static const std::string empty;
  auto it = params.find(name);
  return it == params.end() ? empty : it->second;
}

void Response::set(std::string name, std::string value) {
  for (auto& [k, v] : headers)
    if (iequals(k, name)) {
      // Replaces the value but keeps the name as first spelled, so set never adds a second header
      // of that name.
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Response::header(std::string_view name) const { return findHeader(headers, name); }

Response Response::json(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

Response Response::continueOutbound(std::function<Response()> then) {
  Response r;
  // The status and body keep their defaults here; the real answer is what then returns.
  r.continuation = std::move(then);
  return r;
}

Response Response::noContent() {
  Response r;
  r.status = 204;
  return r;
}

}  // namespace orvella::http
