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

// Names match regardless of case, and the first match wins; headersNamed returns all of them for
// headers that may repeat, such as Set-Cookie.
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

// Gives an empty string when the body is not JSON, is not an object, or has no statusMessage
// string. The exceptions are swallowed so that tests can simply check for empty.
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
    // Comes after the default Host, so a Host given by the caller replaces it.
    req.set(k, v);
    hasType = hasType || iequal(k, "Content-Type");
  }
  if (!body.empty() && !hasType) req.set(bhttp::field::content_type, "application/json");
  req.body() = body;
  // Works out Content-Length from the body, so it must follow the assignment above.
  req.prepare_payload();
  req.keep_alive(false);
  bhttp::write(sock, req);
  beast::flat_buffer buf;
  bhttp::response_parser<bhttp::string_body> parser;
  // Beast's default limit for a response body is lower and would make larger downloads fail.
  parser.body_limit(64 * 1024 * 1024);
  // An answer to HEAD may announce a length but carries no body; without this the parser would
  // wait for bytes that never come.
  if (method == "HEAD") parser.skip(true);
  bhttp::read(sock, buf, parser);
  auto& res = parser.get();
  HttpResult out;
  out.status = res.result_int();
  for (const auto& f : res) out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  out.body = res.body();
  beast::error_code ec;
  // The error code overload keeps a connection the server has already closed from throwing away a
  // good result.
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
    // The final read may report an error with no bytes; appending before the check is harmless
    // then. The server closing the connection arrives as such an error and ends the loop.
    out.append(buf, n);
    if (ec) break;
  }
  return out;
}

}  // namespace orvella::test

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace orvella::test {

EventStreamReader::EventStreamReader(unsigned short port, const std::string& target,
                                     const std::map<std::string, std::string>& headers) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect failed");
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n";
  for (auto& [k, v] : headers) req += k + ": " + v + "\r\n";
  req += "\r\n";
  if (::write(fd_, req.data(), req.size()) != static_cast<ssize_t>(req.size())) throw std::runtime_error("write failed");
  // The status line arrives first; whatever else came with it stays in `received_`.
  waitFor("\r\n\r\n", 5000);
  // In "HTTP/1.1 200 OK" the three characters from index 9 are "200". Status stays 0 when no such
  // line has arrived in time. The wait above has moved `consumed_` past the headers, so later
  // waits search only the body, though received() still includes the headers.
  if (received_.rfind("HTTP/1.1 ", 0) == 0) status_ = std::stoi(received_.substr(9, 3));
}

EventStreamReader::~EventStreamReader() {
  if (fd_ >= 0) ::close(fd_);
}

EventStreamReader::Read EventStreamReader::readSome(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return Read::timedOut;
  pollfd p{fd_, POLLIN, 0};
  // A failed poll counts as a timeout too.
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return Read::timedOut;
  char buf[4096];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  // Zero means the server closed in an orderly way, a negative value an error; both end the stream
  // for the callers.
  if (n <= 0) return Read::closed;
  received_.append(buf, static_cast<std::size_t>(n));
  return Read::data;
}

// Searches before reading, since the text may have come with an earlier read. All unconsumed text
// is searched again each time, so a needle split over two reads is found. It also returns false
// when the server closes.
bool EventStreamReader::waitFor(const std::string& needle, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto at = received_.find(needle, consumed_);
    if (at != std::string::npos) {
      // Everything up to the end of the match is used up, so waits must follow the order of
      // arrival: after matching the second of two events, a wait for the first no longer finds it.
      consumed_ = at + needle.size();
      return true;
    }
    if (readSome(deadline) != Read::data) return false;
  }
}

bool EventStreamReader::waitForClose(int timeoutMs) {
  // The deadline is fixed once, so a server that keeps sending cannot extend the wait. What
  // arrives meanwhile stays in `received_` for a later waitFor.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    switch (readSome(deadline)) {
      case Read::data: break;
      case Read::closed: return true;
      case Read::timedOut: return false;
    }
  }
}

}  // namespace orvella::test
