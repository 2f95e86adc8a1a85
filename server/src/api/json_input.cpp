/*
 * Turns a request body into a JSON object whose fields are read by key and checked for type. parse
 * builds the document once and holds it by shared pointer; nested makes readers for objects inside
 * it that share that pointer. The field readers look a key up through raw, and the optional ones
 * treat null like an absent key. A bad field ends in missingInput or wrongInput, and the code
 * after those calls relies on them not returning.
 */
#include "api/json_input.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <cmath>

#include "api/input_values.hpp"
#include "http/error.hpp"

namespace orvella::api {

using http::HttpError;

namespace {

std::optional<std::int64_t> asInt(const boost::json::value& v) {
  if (v.is_int64()) return v.as_int64();
  // Without the bound, a number such as 9223372036854775808, one above INT64_MAX, would turn
  // negative in the cast.
  if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.as_uint64());
  if (v.is_double()) {
    double d = v.as_double();
    // The bound stays below 2^53, about 9.007e15, up to which a double holds whole numbers
    // exactly. It also keeps the cast in range, as a double too large for int64 would be undefined
    // behaviour. So 1e16 is refused, though the same number written out in digits is accepted as
    // an int64.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

JsonInput JsonInput::parse(std::string_view body) {
  std::shared_ptr<boost::json::value> doc;
  // A body of nothing but white space counts as empty too, so a route with only optional fields
  // can be called without one.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    doc = std::make_shared<boost::json::value>(boost::json::object{});
  } else {
    boost::system::error_code ec;
    boost::json::parse_options opt;
    // Deeper nesting fails the parse and is answered like any other invalid JSON.
    opt.max_depth = 64;
    // The tree is only read, never changed: an arena holds it in a few growing blocks instead of millions of
    // small allocations (an import's rows), and frees it in one go. Moved, not assigned, into place: an
    // assignment would copy it into the default allocator.
    doc = std::make_shared<boost::json::value>(
        boost::json::parse(body, ec, boost::json::make_shared_resource<boost::json::monotonic_resource>(), opt));
    // Has to come before the object check: a failed parse leaves a null value, which would
    // otherwise be reported as "must be a JSON object".
    if (ec) throw HttpError(400, "Request body is not valid JSON");
    if (!doc->is_object()) throw HttpError(400, "Request body must be a JSON object");
  }
  // The reference points into the value on the heap, so it stays good when the shared pointer is
  // moved on the next line.
  const auto& obj = doc->as_object();
  return JsonInput(std::move(doc), obj, "Field ");
}

JsonInput JsonInput::nested(const boost::json::value& v, std::string where) const {
  if (!v.is_object()) throw HttpError(400, where + "must be an object");
  // Passing doc_ on keeps the whole document alive, so the nested input may outlive the one it
  // came from.
  return JsonInput(doc_, v.as_object(), std::move(where));
}

const boost::json::value* JsonInput::raw(std::string_view key) const { return obj_->if_contains(key); }
bool JsonInput::has(std::string_view key) const { return raw(key) != nullptr; }
bool JsonInput::isNull(std::string_view key) const {
  auto v = raw(key);
  return v && v->is_null();
}

std::string JsonInput::requiredString(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) missingInput(where_, key);
  if (!v->is_string()) wrongInput(where_, key, "a string");
  return std::string(v->as_string());
}

std::optional<std::string> JsonInput::optionalString(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrongInput(where_, key, "a string");
  return std::string(v->as_string());
}

std::optional<std::optional<std::string>> JsonInput::nullableString(std::string_view key) const {
  auto v = raw(key);
  if (!v) return std::nullopt;
  // Wraps an empty inner optional in a filled outer one. A bare nullopt would empty the outer one,
  // and "set to null" would read as "not sent".
  if (v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) wrongInput(where_, key, "a string or null");
  return std::optional<std::string>{std::string(v->as_string())};
}

bool JsonInput::requiredBool(std::string_view key) const {
  auto b = optionalBool(key);
  // Tests whether there is a value, not what it is: a field sent as false passes and is returned
  // as false.
  if (!b) missingInput(where_, key);
  return *b;
}

std::optional<bool> JsonInput::optionalBool(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_bool()) wrongInput(where_, key, "true or false");
  return v->as_bool();
}

std::int64_t JsonInput::requiredInt(std::string_view key) const {
  auto n = optionalInt(key);
  if (!n) missingInput(where_, key);
  return *n;
}

std::optional<std::int64_t> JsonInput::optionalInt(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  auto n = asInt(*v);
  if (!n) wrongInput(where_, key, "a whole number");
  return n;
}

std::optional<std::vector<std::string>> JsonInput::optionalStringList(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_array()) wrongInput(where_, key, "a list of strings");
  std::vector<std::string> out;
  out.reserve(v->as_array().size());
  for (const auto& e : v->as_array()) {
    // One element of another type, null included, refuses the whole list. An empty list is fine
    // and comes back empty, not as nullopt.
    if (!e.is_string()) wrongInput(where_, key, "a list of strings");
    out.emplace_back(e.as_string());
  }
  return out;
}

std::int64_t JsonInput::requiredInstant(std::string_view key) const {
  return instantInput(requiredString(key), where_, key);
}

std::optional<std::int64_t> JsonInput::optionalInstant(std::string_view key) const {
  auto text = optionalString(key);
  if (!text) return std::nullopt;
  return instantInput(*text, where_, key);
}

const boost::json::array& JsonInput::requiredList(std::string_view key) const {
  auto v = raw(key);
  if (!v || !v->is_array()) wrongInput(where_, key, "a list");
  return v->as_array();
}

const boost::json::array* JsonInput::optionalList(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_array()) wrongInput(where_, key, "a list");
  // Points into the parsed document, so it may be used only while this input or another that
  // shares the document exists.
  return &v->as_array();
}

const boost::json::object* JsonInput::optionalObject(std::string_view key) const {
  auto v = raw(key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_object()) wrongInput(where_, key, "an object");
  return &v->as_object();
}

}  // namespace orvella::api
