#pragma once
// A stand-in for a Redmine on loopback that knows one API key: it answers the connection test
// (GET /users/current.json) with 200 for that key and 401 for any other, and remembers the keys it was
// sent. For pushes it books time entries (POST /time_entries.json, numbered from 1), takes changes and
// removals of them, and finds one issue and one project; any other path answers 404. It can also hang
// (accept calls and never answer) and fail the project half of a search. Enough for the service's own
// rules around connections and pushes; the real Redmine suites cover Redmine itself.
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
  // Every request line's method and path received so far ("POST /time_entries.json"), oldest first.
  std::vector<std::string> requests() const;

  // From now on every call but the connection test (with connectionTestsToo, every call) is held open and
  // never answered...
  void hang(bool connectionTestsToo = false);
  // ...until this closes the held ones (their callers see the connection drop) and answers again.
  void release();
  // How many calls are held open now.
  std::size_t held() const;
  // GET /projects.json answers 500 while set.
  void failProjects(bool fail) { failProjects_ = fail; }

 private:
  void serve();
  void answer(int fd);

  std::string acceptedKey_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> hanging_{false};
  std::atomic<bool> hangingTests_{false};
  std::atomic<bool> failProjects_{false};
  mutable std::mutex mu_;
  std::vector<std::string> keys_;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  int nextEntryId_ = 1;
  std::thread thread_;
};

}  // namespace orvella::test
