#pragma once
// A stand-in for a Redmine on loopback that knows one API key: it answers the connection test
// (GET /users/current.json) with 200 for that key and 401 for any other, and remembers the keys it was
// sent. Enough for the service's own rules around connections; the real Redmine suite covers the rest.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::test {

class StubRedmine {
 public:
  explicit StubRedmine(std::string acceptedKey);
  ~StubRedmine();
  StubRedmine(const StubRedmine&) = delete;
  StubRedmine& operator=(const StubRedmine&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Every X-Redmine-API-Key received so far, oldest first.
  std::vector<std::string> keysSeen() const;

 private:
  void serve();
  void answer(int fd);

  std::string acceptedKey_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<std::string> keys_;
  std::thread thread_;
};

}  // namespace orvella::test
