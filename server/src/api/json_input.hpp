#pragma once
// Reading request bodies: every wrong shape becomes a 400 that names the field.
#include <boost/json/object.hpp>
#include <cstdint>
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
  std::optional<std::string> optionalString(std::string_view key) const;   // absent or null → nullopt
  // absent → nullopt; null → optional(nullopt); text → optional(text)
  std::optional<std::optional<std::string>> nullableString(std::string_view key) const;
  bool requiredBool(std::string_view key) const;
  std::optional<bool> optionalBool(std::string_view key) const;
  std::int64_t requiredInt(std::string_view key) const;
  std::optional<std::int64_t> optionalInt(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalStringList(std::string_view key) const;
  const boost::json::value* raw(std::string_view key) const;
  const boost::json::object& object() const { return obj_; }

 private:
  explicit JsonInput(boost::json::object o) : obj_(std::move(o)) {}
  boost::json::object obj_;
};

}  // namespace orvella::api
