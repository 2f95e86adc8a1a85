#include "api/json_output.hpp"

#include <boost/json/serialize.hpp>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace orvella::api {

http::Response jsonResponse(const boost::json::value& v, int status) {
  return http::Response::json(status, boost::json::serialize(v));
}

http::Response okResponse() { return http::Response::json(200, R"({"ok":true})"); }

namespace {

// Whether any of eight bytes is a control character, a quote or a backslash (the bit tricks of "Bit
// Twiddling Hacks": a byte below n, a byte equal to zero). A false alarm only sends the caller to look at
// the bytes one by one.
bool needsEscape(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  return (((x - ones * 0x20) & ~x & highs) | zeroByte(x ^ (ones * '"')) | zeroByte(x ^ (ones * '\\'))) != 0;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Names and ids seldom hold anything to escape: skip them eight bytes at a time.
    while (i + 8 <= s.size()) {
      std::uint64_t chunk;
      std::memcpy(&chunk, s.data() + i, 8);
      if (needsEscape(chunk)) break;
      i += 8;
    }
    if (i == s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      default:
        out += "u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

void appendJsonStringOrNull(std::string& out, const std::optional<std::string>& s) {
  if (s) appendJsonString(out, std::string_view(*s));
  else out += "null";
}

void appendJsonInt(std::string& out, std::int64_t n) {
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

void appendJsonIntOrNull(std::string& out, const std::optional<std::int64_t>& n) {
  if (n) appendJsonInt(out, *n);
  else out += "null";
}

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
