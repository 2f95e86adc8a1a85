#pragma once
// A lock on the data folder held by a running service, so that a restore can tell the service is stopped
// and a second service does not open the same SQLite database.
#include <optional>
#include <string>

namespace orvella::app {

class DataDirLock {
 public:
  // The lock, or nullopt when another process holds it.
  static std::optional<DataDirLock> tryTake(const std::string& dataDir);
  DataDirLock(DataDirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DataDirLock& operator=(DataDirLock&&) = delete;
  ~DataDirLock();

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace orvella::app
