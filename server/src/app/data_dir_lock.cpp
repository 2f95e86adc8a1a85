/*
 * Keeps a data folder to one process at a time through an exclusive flock on a file inside it; the
 * lock, not the file's existence, marks the folder as taken.
 */
#include "app/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvella::app {

std::optional<DataDirLock> DataDirLock::tryTake(const std::string& dataDir) {
  std::string path = dataDir + "/orvella.lock";
  // O_CLOEXEC keeps programs started later from inheriting the descriptor and with it the lock.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  // flock is released by the kernel when the process ends, however it ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::nullopt;
    throw std::runtime_error("cannot lock " + path + ": " + std::strerror(err));
  }
  return DataDirLock(fd);
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvella::app
