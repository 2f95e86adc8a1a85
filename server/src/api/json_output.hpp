#pragma once
// Writing JSON answers.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace orvella::api {

http::Response jsonResponse(const boost::json::value& v, int status = 200);
// {"ok": true}: the answer of a call that has nothing else to say.
http::Response okResponse();

// The value, or null when there is none.
template <class T>
boost::json::value orNull(const std::optional<T>& v) {
  return v ? boost::json::value(*v) : boost::json::value(nullptr);
}

// Pieces of JSON text appended in place, for answers too hot to build as documents first. Strings are
// escaped exactly as boost::json::serialize escapes them, so such an answer reads byte for byte the same.
void appendJsonString(std::string& out, std::string_view s);
void appendJsonStringOrNull(std::string& out, const std::optional<std::string>& s);
void appendJsonInt(std::string& out, std::int64_t n);
void appendJsonIntOrNull(std::string& out, const std::optional<std::int64_t>& n);

// A JSON array written straight into the response text, one element at a time, so that a long list is
// serialised once instead of being built as a document first.
class JsonArrayWriter {
 public:
  explicit JsonArrayWriter(std::string& out) : out_(out) { out_ += '['; }
  void add(const boost::json::value& v);
  void close() { out_ += ']'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The text of `head` with one more member, `key`: a long array whose elements `fill` adds one by one.
std::string jsonWithArray(const boost::json::object& head, std::string_view key,
                          const std::function<void(JsonArrayWriter&)>& fill);

}  // namespace orvella::api
