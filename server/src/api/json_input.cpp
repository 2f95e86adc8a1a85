#include "api/json_input.hpp"

#include <boost/json/parse.hpp>
#include <cmath>

#include "http/error.hpp"

namespace orvella::api {

using http::HttpError;

namespace {
[[noreturn]] void wrongType(std::string_view key, const char* what) {
  throw HttpError(400, "Field '" + std::string(key) + "' must be " + what);
}
[[noreturn]] void missing(std::string_view key) {
  throw HttpError(400, "Field '" + std::string(key) + "' is required");
}
}  // namespace

JsonInput JsonInput::parse(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return JsonInput(boost::json::object{});
  boost::system::error_code ec;
  boost::json::parse_options opt;
  opt.max_depth = 64;
  auto v = boost::json::parse(body, ec, {}, opt);
  if (ec) throw HttpError(400, "Request body is not valid JSON");
  if (!v.is_object()) throw HttpError(400, "Request body must be a JSON object");
  return JsonInput(std::move(v.as_object()));
}

const boost::json::value* JsonInput::raw(std::string_view key) const { return obj_.if_contains(key); }
bool JsonInput::has(std::string_view key) const { return raw(key) != nullptr; }
bool JsonInput::isNull(std::string_view key) const {
  auto v = raw(key);
  return v && v->is_null();
}

std::string JsonInput::requiredString(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) missing(key);
  if (!v->is_string()) wrongType(key, "a string");
  return std::string(v->as_string());
}

std::optional<std::string> JsonInput::optionalString(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a string");
  return std::string(v->as_string());
}

std::optional<std::optional<std::string>> JsonInput::nullableString(std::string_view key) const {
  auto v = raw(key);
  if (!v) return std::nullopt;
  if (v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) wrongType(key, "a string or null");
  return std::optional<std::string>{std::string(v->as_string())};
}

bool JsonInput::requiredBool(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) missing(key);
  if (!v->is_bool()) wrongType(key, "true or false");
  return v->as_bool();
}

std::optional<bool> JsonInput::optionalBool(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_bool()) wrongType(key, "true or false");
  return v->as_bool();
}

static std::optional<std::int64_t> asInt(const boost::json::value& v) {
  if (v.is_int64()) return v.as_int64();
  if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.as_uint64());
  if (v.is_double()) {
    double d = v.as_double();
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::int64_t JsonInput::requiredInt(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) missing(key);
  auto n = asInt(*v);
  if (!n) wrongType(key, "an integer");
  return *n;
}

std::optional<std::int64_t> JsonInput::optionalInt(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  auto n = asInt(*v);
  if (!n) wrongType(key, "an integer");
  return n;
}

std::optional<std::vector<std::string>> JsonInput::optionalStringList(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_array()) wrongType(key, "a list of strings");
  std::vector<std::string> out;
  for (const auto& e : v->as_array()) {
    if (!e.is_string()) wrongType(key, "a list of strings");
    out.emplace_back(e.as_string());
  }
  return out;
}

}  // namespace orvella::api
