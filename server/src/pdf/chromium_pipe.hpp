#pragma once
// A Chromium child that speaks the DevTools protocol over a pipe (--remote-debugging-pipe): it reads
// NUL-terminated JSON messages on its fd 3 and writes its own on fd 4. The child runs in its own process
// group, without a shell, and the whole group is killed when this object goes away, so no helper process
// outlives a render.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvella::pdf {

class ChromiumPipe {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts args[0] with the remaining arguments and --remote-debugging-pipe, with our environment but
  // TMPDIR=tempDir (what Chromium leaves in the temporary folder when it is killed then stays in a folder
  // the caller removes); stdin, stdout and stderr go to /dev/null. Throws std::runtime_error when it cannot
  // be started.
  ChromiumPipe(const std::vector<std::string>& args, const std::string& tempDir);
  ~ChromiumPipe();
  ChromiumPipe(const ChromiumPipe&) = delete;
  ChromiumPipe& operator=(const ChromiumPipe&) = delete;

  // One message, NUL appended. False when the deadline passed or the child has gone. One thread may send
  // while another receives; sends must not overlap each other.
  bool send(const std::string& message, Clock::time_point deadline);
  // The next whole message; none when the deadline passed or the child closed its end (see closed()).
  std::optional<std::string> receive(Clock::time_point deadline);
  bool closed() const { return closed_; }

  pid_t pid() const { return pid_; }
  // Whether the child has ended (it is then reaped). Not to be called while finish() may run.
  bool exited();
  // Kills the whole group now; the descriptors stay open, so a thread blocked in receive() sees the end.
  void kill();

  // Waits until the child has ended by itself (after Browser.close), at most until the deadline; the group
  // is killed in any case afterwards.
  void finish(Clock::time_point deadline);

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::atomic<bool> closed_ = false;
  bool reaped_ = false;
  std::string buffer_;
};

}  // namespace orvella::pdf
