#pragma once
// One running headless Chromium that stays up between PDF renders: its own profile in a private temporary
// folder, and one DevTools conversation over its pipe that several renders share at once. A reader thread
// takes every message off the pipe and hands each answer to the call that waits for it (by id); events and
// answers nobody waits for any more are dropped. When the object goes, the whole process group is killed,
// the thread is joined and the folder is removed.
#include <sys/types.h>

#include <atomic>
#include <boost/json/object.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvella::pdf {

class ChromiumPipe;

class ChromiumBrowser {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the binary headless; throws DomainError (unavailable) when it cannot.
  explicit ChromiumBrowser(const std::string& binary);
  ~ChromiumBrowser();
  ChromiumBrowser(const ChromiumBrowser&) = delete;
  ChromiumBrowser& operator=(const ChromiumBrowser&) = delete;

  // The command's result. Throws DomainError (unavailable) when Chromium answers with an error, has gone, or
  // the deadline passes first (then with timeoutMessage).
  boost::json::object call(const std::string& method, boost::json::object params, const std::string& session,
                           Clock::time_point deadline, const std::string& timeoutMessage);
  // The same, but an error answer gives none (a page check during navigation may lose its context).
  std::optional<boost::json::object> ask(const std::string& method, boost::json::object params,
                                         const std::string& session, Clock::time_point deadline,
                                         const std::string& timeoutMessage);

  // False once Chromium has ended or closed its end of the pipe.
  bool alive();
  pid_t pid() const;
  // Resident memory of every process in Chromium's group, in bytes.
  std::uint64_t residentBytes() const;

 private:
  std::optional<boost::json::object> send(const std::string& method, boost::json::object params,
                                          const std::string& session, Clock::time_point deadline,
                                          const std::string& timeoutMessage, bool errorIsNone);
  void readLoop();

  std::filesystem::path folder_;
  std::unique_ptr<ChromiumPipe> pipe_;
  std::thread reader_;
  std::atomic<bool> stopping_ = false;
  std::atomic<std::int64_t> lastId_ = 0;
  std::mutex sending_;  // one writer on the pipe at a time

  std::mutex mutex_;
  std::condition_variable answered_;
  std::map<std::int64_t, std::optional<boost::json::object>> waiting_;  // id → its answer, once in
  bool gone_ = false;
  std::mutex processMutex_;  // guards reaping
};

}  // namespace orvella::pdf
