/*
 * Starts a child process with a pipe in each direction and exchanges NUL-terminated messages with
 * it until it ends or is killed. The constructor spawns it as leader of its own process group;
 * send() and receive() then use non-blocking descriptors and wait in poll() when a pipe is full or
 * empty. receive() keeps the bytes beyond the current message in buffer_ for its next call.
 * exited() and finish() collect the exit status and note it in reaped_, which tells the destructor
 * whether it still has to wait after the kill.
 */
#include "pdf/chromium_pipe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace orvella::pdf {

namespace {

// The child's protocol descriptors: it reads commands on 3 and writes on 4.
constexpr int kChildReads = 3;
constexpr int kChildWrites = 4;

// Leaves -1 behind, so the destructor's close after finish() does nothing to a descriptor number
// that may have been reused.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Our pipe ends must not sit on 0-4, or the child's dup2 onto 3 and 4 could overwrite one with the other.
int aboveChildFds(int fd) {
  if (fd > kChildWrites) return fd;
  // Takes the lowest free number from 5 up, so a pipe end that arrived as 3 becomes 5 or higher.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kChildWrites + 1);
  ::close(fd);
  return moved;
}

// A deadline already past gives 0, because poll() would take a negative number as waiting forever.
int msUntil(ChromiumPipe::Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChromiumPipe::Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until fd is ready for `events` or the deadline passes.
bool ready(int fd, short events, ChromiumPipe::Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, msUntil(deadline));
    // Also true on a hang-up or error, which poll() reports unasked; the caller's next read or
    // write finds out which.
    if (n > 0) return true;
    if (n == 0) {
      // A zero need not mean the deadline: with 90 s left the first wait ends at the 60 s cap, and
      // the loop goes on for the other 30 s.
      if (ChromiumPipe::Clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

}  // namespace

ChromiumPipe::ChromiumPipe(const std::vector<std::string>& args, const std::string& tempDir) {
  if (args.empty()) throw std::runtime_error("no program");
  int commands[2] = {-1, -1}, replies[2] = {-1, -1};
  if (::pipe2(commands, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(replies, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    throw std::runtime_error("pipe failed");
  }
  for (int* fd : {&commands[0], &commands[1], &replies[0], &replies[1]}) *fd = aboveChildFds(*fd);

  std::vector<std::string> full = args;
  // Has to come before argv is filled: argv points into these strings, and growing the vector
  // later could move them.
  full.emplace_back("--remote-debugging-pipe");
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // dup2 clears close-on-exec on the copies; every other descriptor of ours stays behind.
  posix_spawn_file_actions_adddup2(&files, commands[0], kChildReads);
  posix_spawn_file_actions_adddup2(&files, replies[1], kChildWrites);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 means a new group whose id is the child's own pid, which is what lets kill(-pid_)
  // reach its helpers too.
  posix_spawnattr_setpgroup(&attr, 0);
  // Blocked and ignored signals pass through exec, so the child gets an empty mask and the default
  // action for the three below, whatever the server has set.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env{"TMPDIR=" + tempDir};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int rc = posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  ::close(commands[0]);
  ::close(replies[1]);
  // This process now holds only its own two ends; a copy of replies[1] left open here would keep
  // read() from ever seeing end of file.
  toChild_ = commands[1];
  fromChild_ = replies[0];
  // posix_spawn returns its error as the result. The destructor does not run when a constructor
  // throws, so the pipe ends are closed here.
  if (rc != 0) {
    pid_ = -1;
    closeFd(toChild_);
    closeFd(fromChild_);
    throw std::runtime_error("spawn failed");
  }
  ::fcntl(toChild_, F_SETFL, ::fcntl(toChild_, F_GETFL) | O_NONBLOCK);
  ::fcntl(fromChild_, F_SETFL, ::fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
}

ChromiumPipe::~ChromiumPipe() {
  closeFd(toChild_);
  closeFd(fromChild_);
  if (pid_ <= 0) return;
  // Chromium leaves helpers behind now and then, and a hung one must not outlive the render: the whole
  // group goes.
  ::kill(-pid_, SIGKILL);
  // Unless the status was collected before, this wait keeps the killed child from staying a
  // zombie.
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool ChromiumPipe::send(const std::string& message, Clock::time_point deadline) {
  std::string data = message;
  data.push_back('\0');
  // A child that died closes its end: writing then raises SIGPIPE, which would end the whole server. The
  // signal is blocked on this thread around the write and a pending one is taken back.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    ssize_t n = ::write(toChild_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && ready(toChild_, POLLOUT, deadline)) continue;
    if (n < 0 && errno == EPIPE) {
      // The signal is already pending on this thread, so a zero timeout is enough to take it. That
      // must happen before the old mask returns, or it would be delivered then.
      timespec zero{};
      ::sigtimedwait(&pipeSignal, nullptr, &zero);
      closed_ = true;
    }
    ok = false;
    break;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

// Looks in buffer_ before closed_, so whole messages that arrived ahead of end of file are still
// handed out. If one read brings "a\0b\0c", this call returns a, the next one b, and c stays until
// its NUL arrives.
std::optional<std::string> ChromiumPipe::receive(Clock::time_point deadline) {
  for (;;) {
    if (auto end = buffer_.find('\0'); end != std::string::npos) {
      std::string message = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return message;
    }
    if (closed_) return std::nullopt;
    char chunk[65536];
    ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {
      closed_ = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN && ready(fromChild_, POLLIN, deadline)) continue;
    if (errno != EAGAIN) closed_ = true;
    return std::nullopt;
  }
}

bool ChromiumPipe::exited() {
  // A child can be waited for only once, so one already collected is answered from reaped_.
  if (pid_ <= 0 || reaped_) return true;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) reaped_ = true;
  return reaped_;
}

void ChromiumPipe::kill() {
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

// Closes the command pipe, then asks for the exit status every 20 ms, since waitpid() has no
// timeout of its own. If the deadline passes first, the destructor still kills and collects the
// child.
void ChromiumPipe::finish(Clock::time_point deadline) {
  closeFd(toChild_);
  if (pid_ <= 0) return;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      reaped_ = done == pid_;
      return;
    }
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace orvella::pdf
