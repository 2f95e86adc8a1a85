#pragma once
#include <chrono>
// A small blocking HTTP client for the API tests.
#include <boost/json/value.hpp>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvella::test {

struct HttpResult {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(const std::string& name) const;
  std::vector<std::string> headersNamed(const std::string& name) const;
  boost::json::value json() const;  // throws when the body is not JSON
  std::string message() const;      // statusMessage of an error body
};

// Reads a server-sent event stream incrementally.
class EventStreamReader {
 public:
  EventStreamReader(unsigned short port, const std::string& target, const std::map<std::string, std::string>& headers);
  ~EventStreamReader();
  int status() const { return status_; }
  // Waits until the received text contains `needle` (counting from where the last wait ended); false on timeout.
  bool waitFor(const std::string& needle, int timeoutMs);
  // Reads on until the server closes the connection; false when it is still open after `timeoutMs`.
  bool waitForClose(int timeoutMs);
  const std::string& received() const { return received_; }

 private:
  enum class Read { data, closed, timedOut };
  // Appends what arrives before `deadline`, at most one read's worth.
  Read readSome(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  int status_ = 0;
  std::string received_;
  std::size_t consumed_ = 0;
};

class HttpClient {
 public:
  explicit HttpClient(unsigned short port) : port_(port) {}

  HttpResult request(const std::string& method, const std::string& target, const std::string& body = {},
                     const std::map<std::string, std::string>& headers = {}) const;
  HttpResult get(const std::string& target, const std::map<std::string, std::string>& headers = {}) const {
    return request("GET", target, {}, headers);
  }
  HttpResult send(const std::string& method, const std::string& target, const boost::json::value& body,
                  const std::map<std::string, std::string>& headers = {}) const;

  // Writes raw bytes and reads until the server closes or 5 s pass.
  std::string raw(const std::string& bytes) const;
  unsigned short port() const { return port_; }

 private:
  unsigned short port_;
};

}  // namespace orvella::test
