#include "app/open_files.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>

namespace orvella::app {

std::size_t raiseOpenFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;
  rlim_t want = lim.rlim_max;
  // An unlimited hard limit still stops at the kernel's per-process ceiling.
  if (want == RLIM_INFINITY) {
    want = 1 << 20;
    if (std::ifstream f("/proc/sys/fs/nr_open"); f) {
      unsigned long long n = 0;
      if (f >> n && n > 0) want = static_cast<rlim_t>(n);
    }
  }
  if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= want) {
    return lim.rlim_cur == RLIM_INFINITY ? static_cast<std::size_t>(want) : static_cast<std::size_t>(lim.rlim_cur);
  }
  rlimit raised{want, lim.rlim_max};
  if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return static_cast<std::size_t>(want);
  return static_cast<std::size_t>(lim.rlim_cur);
}

std::size_t connectionCapFor(std::size_t openFileLimit) {
  std::size_t reserve = std::max<std::size_t>(64, openFileLimit / 10);
  // Below the reserve the service can barely run at all; a handful of connections still lets it answer.
  return openFileLimit > reserve + 16 ? openFileLimit - reserve : 16;
}

}  // namespace orvella::app
