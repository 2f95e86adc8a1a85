#include "stub_redmine.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> StubRedmine::keysSeen() const {
  std::lock_guard lock(mu_);
  return keys_;
}

void StubRedmine::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void StubRedmine::answer(int fd) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    auto n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::string key;
  const std::string header = "\r\nx-redmine-api-key: ";
  std::string lower = request;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto at = lower.find(header); at != std::string::npos) {
    auto from = at + header.size();
    key = request.substr(from, request.find("\r\n", from) - from);
  }
  {
    std::lock_guard lock(mu_);
    keys_.push_back(key);
  }
  bool current = request.rfind("GET /users/current.json", 0) == 0;
  std::string reply;
  if (current && key == acceptedKey_) {
    std::string body = R"({"user":{"id":1,"login":"stub"}})";
    reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
  } else {
    reply = std::string(current ? "HTTP/1.1 401 Unauthorized" : "HTTP/1.1 404 Not Found") +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace orvella::test
