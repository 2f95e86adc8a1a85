#pragma once
// Reading request bodies: every wrong shape becomes a 400 that names the field.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::api {

class JsonInput {
 public:
  // 400 when the body is not a JSON object. An empty body reads as {}.
  static JsonInput parse(std::string_view body);

  bool has(std::string_view key) const;
  bool isNull(std::string_view key) const;  // present and null

  std::string requiredString(std::string_view key) const;
  std::optional<std::string> optionalString(std::string_view key) const;  // absent or null → nullopt
  // absent → nullopt; null → optional(nullopt); text → optional(text)
  std::optional<std::optional<std::string>> nullableString(std::string_view key) const;
  bool requiredBool(std::string_view key) const;
  std::optional<bool> optionalBool(std::string_view key) const;
  std::int64_t requiredInt(std::string_view key) const;
  std::optional<std::int64_t> optionalInt(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalStringList(std::string_view key) const;
  // ISO 8601 date-times inside the span the service accepts, as UTC milliseconds.
  std::int64_t requiredInstant(std::string_view key) const;
  std::optional<std::int64_t> optionalInstant(std::string_view key) const;  // absent or null → nullopt

  // Bodies that carry rows. A required list that is absent or null is as wrong as any other non-list.
  const boost::json::array& requiredList(std::string_view key) const;
  const boost::json::array* optionalList(std::string_view key) const;     // absent or null → nullptr
  const boost::json::object* optionalObject(std::string_view key) const;  // absent or null → nullptr
  // A value from within this input (a list's element, an object's member) read as an input of its own,
  // whose messages start with `where` ("Row 2: "); 400 `where` + "must be an object" when it is not one.
  JsonInput nested(const boost::json::value& v, std::string where) const;

  const boost::json::value* raw(std::string_view key) const;
  const boost::json::object& object() const { return *obj_; }

 private:
  JsonInput(std::shared_ptr<const boost::json::value> doc, const boost::json::object& obj, std::string where)
      : doc_(std::move(doc)), obj_(&obj), where_(std::move(where)) {}

  std::shared_ptr<const boost::json::value> doc_;  // the parsed body, shared with every nested input
  const boost::json::object* obj_;
  std::string where_;  // "Field " for the body itself
};

}  // namespace orvella::api
