#include "http_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace orvella::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

static bool iequal(const std::string& a, const std::string& b) {
  return beast::iequals(a, b);
}

std::optional<std::string> HttpResult::header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (iequal(k, name)) return v;
  return std::nullopt;
}

std::vector<std::string> HttpResult::headersNamed(const std::string& name) const {
  std::vector<std::string> out;
  for (auto& [k, v] : headers)
    if (iequal(k, name)) out.push_back(v);
  return out;
}

boost::json::value HttpResult::json() const { return boost::json::parse(body); }

std::string HttpResult::message() const {
  try {
    auto v = json();
    if (auto m = v.as_object().if_contains("statusMessage")) return std::string(m->as_string());
  } catch (...) {
  }
  return {};
}

HttpResult HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                               const std::map<std::string, std::string>& headers) const {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(method), target, 11};
  req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port_));
  bool hasType = false;
  for (auto& [k, v] : headers) {
    req.set(k, v);
    hasType = hasType || iequal(k, "Content-Type");
  }
  if (!body.empty() && !hasType) req.set(bhttp::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  req.keep_alive(false);
  bhttp::write(sock, req);
  beast::flat_buffer buf;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (method == "HEAD") parser.skip(true);
  bhttp::read(sock, buf, parser);
  auto& res = parser.get();
  HttpResult out;
  out.status = res.result_int();
  for (const auto& f : res) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  out.body = res.body();
  beast::error_code ec;
  sock.shutdown(tcp::socket::shutdown_both, ec);
  return out;
}

HttpResult HttpClient::send(const std::string& method, const std::string& target, const boost::json::value& body,
                            const std::map<std::string, std::string>& headers) const {
  return request(method, target, boost::json::serialize(body), headers);
}

std::string HttpClient::raw(const std::string& bytes) const {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  timeval tv{5, 0};
  setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  asio::write(sock, asio::buffer(bytes));
  std::string out;
  char buf[4096];
  for (;;) {
    beast::error_code ec;
    std::size_t n = sock.read_some(asio::buffer(buf), ec);
    out.append(buf, n);
    if (ec) break;
  }
  return out;
}

}  // namespace orvella::test
