/*
 * Answers HTTP on one background thread, one request per connection and one connection at a time.
 * Each complete request is recorded under mu_, then either parked in held_ or answered and closed.
 * Tests steer it from their own thread through atomic flags and get copies of the records, so they
 * never share a container with the serving thread.
 */
#include "stub_redmine.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace orvella::test {

StubRedmine::StubRedmine(std::string acceptedKey) : acceptedKey_(std::move(acceptedKey)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
    throw std::runtime_error("stub Redmine: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

StubRedmine::~StubRedmine() {
  // The thread is joined before release(), so no call can be added to held_ after the held ones
  // are closed.
  stopping_ = true;
  thread_.join();
  release();
  ::close(listener_);
}

std::vector<std::string> StubRedmine::keysSeen() const {
  std::lock_guard lock(mu_);
  return keys_;
}

std::vector<std::string> StubRedmine::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void StubRedmine::hang(bool connectionTestsToo) {
  // Set before hanging_, so that a call which sees hanging_ on also sees the right choice for
  // connection tests.
  hangingTests_ = connectionTestsToo;
  hanging_ = true;
}

void StubRedmine::release() {
  // answer() checks hanging_ and adds to held_ under this same lock, so a call is either closed
  // here or answered normally, never left behind.
  std::lock_guard lock(mu_);
  hanging_ = false;
  hangingTests_ = false;
  for (int fd : held_) ::close(fd);
  held_.clear();
}

std::size_t StubRedmine::held() const {
  std::lock_guard lock(mu_);
  return held_.size();
}

void StubRedmine::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // Wakes every 50 ms without a connection, which is how the thread notices stopping_.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    answer(fd);
  }
}

namespace {

std::string reply(const char* status, const std::string& body = {}) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

// Takes fd over: closes it, or keeps it among the held calls.
void StubRedmine::answer(int fd) {
  std::string request;
  char buf[4096];
  // Appends one chunk to request; false after 2 seconds of silence, a close or an error.
  auto read = [&] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    request.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
    if (!read()) {
      ::close(fd);
      return;
    }
  // Lower-casing keeps the length, so an offset found in lower is valid in request. Names match in
  // either case while values keep their own.
  std::string lower = request;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto headerValue = [&](const std::string& name) {
    auto at = lower.find("\r\n" + name + ": ");
    if (at == std::string::npos) return std::string();
    // Skips the line break, the name, the colon and the one space: for content-length that is 14 +
    // 4 = 18 characters past at. A header that is absent gives an empty string.
    auto from = at + name.size() + 4;
    return request.substr(from, request.find("\r\n", from) - from);
  };
  // The body too, so that closing never resets a connection whose data is unread.
  auto headEnd = request.find("\r\n\r\n") + 4;
  auto length = headerValue("content-length");
  std::size_t want = length.empty() ? 0 : std::stoul(length);
  while (request.size() - headEnd < want && request.size() < 1 << 20)
    if (!read()) break;

  auto key = headerValue("x-redmine-api-key");
  auto line = request.substr(0, request.find("\r\n"));
  // Cuts in two steps: "GET /issues.json?limit=5 HTTP/1.1" loses the version, then the query,
  // leaving "GET /issues.json".
  auto target = line.substr(0, line.rfind(' '));  // "GET /path?query"
  auto path = target.substr(0, target.find('?'));
  bool current = path == "GET /users/current.json";
  {
    std::lock_guard lock(mu_);
    // Recorded before the hang check, so held calls show up in keysSeen() and requests() too.
    keys_.push_back(key);
    requests_.push_back(path);
    if (hanging_ && (!current || hangingTests_)) {
      held_.push_back(fd);
      return;
    }
  }
  std::string out;
  // A wrong key is judged before the path, so a push with it gets 404 and books nothing.
  if (key != acceptedKey_) {
    out = reply(current ? "401 Unauthorized" : "404 Not Found");
  } else if (current) {
    out = reply("200 OK", R"({"user":{"id":1,"login":"stub"}})");
  } else if (path == "POST /time_entries.json") {
    std::lock_guard lock(mu_);
    out = reply("201 Created", R"({"time_entry":{"id":)" + std::to_string(nextEntryId_++) + "}}");
  } else if (path.rfind("PUT /time_entries/", 0) == 0 || path.rfind("DELETE /time_entries/", 0) == 0) {
    out = reply("204 No Content");
  } else if (path == "GET /issues.json") {
    out = reply("200 OK",
                R"({"issues":[{"id":7,"subject":"Stub issue","project":{"id":1,"name":"Stub"}}],"total_count":1})");
  } else if (path == "GET /projects.json") {
    out = failProjects_ ? reply("500 Internal Server Error")
                        : reply("200 OK", R"({"projects":[{"id":1,"name":"Stub","identifier":"stub"}],"total_count":1})");
  } else {
    out = reply("404 Not Found");
  }
  ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  ::close(fd);
}

}  // namespace orvella::test
