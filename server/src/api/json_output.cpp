#include "api/json_output.hpp"

#include <boost/json/serialize.hpp>

namespace orvella::api {

http::Response jsonResponse(const boost::json::value& v, int status) {
  return http::Response::json(status, boost::json::serialize(v));
}

http::Response okResponse() { return http::Response::json(200, R"({"ok":true})"); }

void JsonArrayWriter::add(const boost::json::value& v) {
  if (!first_) out_ += ',';
  first_ = false;
  out_ += boost::json::serialize(v);
}

std::string jsonWithArray(const boost::json::object& head, std::string_view key,
                          const std::function<void(JsonArrayWriter&)>& fill) {
  auto body = boost::json::serialize(head);
  body.pop_back();  // the closing brace
  if (!head.empty()) body += ',';
  body += boost::json::serialize(boost::json::value(key));
  body += ':';
  JsonArrayWriter list(body);
  fill(list);
  list.close();
  body += '}';
  return body;
}

}  // namespace orvella::api
