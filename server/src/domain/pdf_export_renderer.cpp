/*
 * Prints a web page to PDF bytes by running headless Chromium as a child process. render() finds
 * the binary, takes a slot, makes a temporary folder, runs the browser under a time limit and
 * reads the written file back; the failures it checks for become "unavailable" DomainErrors.
 * Renders through one PdfRenderer share its mutex, condition variable and two counters, which
 * bound how many browsers run and how many callers wait. The slot is taken before the folder is
 * made, so on the way out the folder is gone before the next render is let in.
 */
#include "domain/pdf_export_renderer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "domain/errors.hpp"

extern char** environ;

namespace orvella::domain {

namespace {

namespace fs = std::filesystem;

DomainError unavailable503(std::string message) { return {DomainError::Kind::unavailable, std::move(message)}; }

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

// A fresh private folder, removed with everything in it when the render ends.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X in this buffer, so it must be a mutable
    // string. When it fails the constructor throws, the destructor does not run, and nothing is
    // left to remove.
    std::string pattern = (fs::temp_directory_path() / "orvella-pdf-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw unavailable503("PDF rendering is unavailable: no temporary folder");
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Holds one of the render slots for its lifetime.
class Slot {
 public:
  Slot(std::mutex& m, std::condition_variable& cv, int& running, int& queued, int concurrent, int waiting)
      : m_(m), cv_(cv), running_(running) {
    std::unique_lock lock(m_);
    // With 2 concurrent and 4 waiting, a seventh caller is refused while two render and four
    // queue.
    if (running_ >= concurrent && queued >= waiting)
      throw unavailable503("PDF rendering is busy, please try again in a moment");
    // Even a caller that finds a slot free counts as queued for a moment. The lock is held
    // throughout and the wait returns at once, so no other thread sees it.
    ++queued;
    cv_.wait(lock, [&] { return running_ < concurrent; });
    --queued;
    ++running_;
  }
  ~Slot() {
    {
      std::lock_guard lock(m_);
      --running_;
    }
    // One slot came free, so one waiter is woken, after the lock is released so that it need not
    // block on it.
    cv_.notify_one();
  }

 private:
  std::mutex& m_;
  std::condition_variable& cv_;
  int& running_;
};

// Runs the argument vector in its own process group (no shell), output discarded; the exit status, or -1
// after killing the group when the time is up.
int runBounded(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  // The pointers borrow from args, which must stay unchanged until the spawn; the closing null
  // ends the vector.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 makes the child the leader of a new group whose id is its pid. kill(-pid) below relies
  // on that to reach the browser's helpers without touching the server.
  posix_spawnattr_setpgroup(&attr, 0);
  // A child inherits blocked and ignored signals from the server, so it starts with none blocked
  // and with these three back at their default action.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The group, mask and default signals set above take effect only through these flags.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // Exit statuses run from 0 to 255, so the negative results cannot be mistaken for one.
  if (rc != 0) return -2;

  // The time starts here, after any wait for a slot, and on a clock that setting the system time
  // does not move.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Polls without blocking so that the deadline can be checked; an exit is noticed about 50 ms
    // late at worst.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // Chromium leaves helpers behind now and then; the group goes with it.
      ::kill(-pid, SIGKILL);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      // The killed child must still be reaped or it stays a zombie; a signal may interrupt the
      // wait, hence the retry.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

std::string PdfRenderer::chromiumPath() const {
  // A configured path that cannot be executed gives an empty result and does not fall back to the
  // usual places.
  if (!options_.chromium.empty()) return executable(options_.chromium) ? options_.chromium : std::string();
  for (const char* p : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
    if (executable(p)) return p;
  return {};
}

std::string PdfRenderer::render(const std::string& url, const std::function<bool()>& pageLoaded) {
  auto binary = chromiumPath();
  if (binary.empty()) throw unavailable503("PDF rendering is unavailable: Chromium was not found on the server");
  Slot slot(mutex_, turn_, running_, queued_, options_.concurrent, options_.waiting);
  TempDir dir;
  auto out = dir.path() / "report.pdf";
  // Virtual time runs ahead while the page is idle; network waits pause it, so the data fetch completes.
  auto budget = std::clamp<std::int64_t>(options_.timeout.count() / 2, 1000, 5000);
  // The budget is half the timeout count, kept within 1000 to 5000: a count of 8000 gives 4000,
  // one of 30000 gives 5000. The profile lies in the temporary folder, so concurrent browsers do
  // not share one.
  std::vector<std::string> args{binary,
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--disable-background-networking",
                                "--disable-dev-shm-usage",
                                "--no-first-run",
                                "--user-data-dir=" + (dir.path() / "profile").string(),
                                "--print-to-pdf=" + out.string(),
                                "--no-pdf-header-footer",
                                "--virtual-time-budget=" + std::to_string(budget),
                                url};
  int status = runBounded(args, options_.timeout);
  if (status == -2) throw unavailable503("PDF rendering is unavailable: Chromium could not be started");
  if (status == -1) throw unavailable503("PDF rendering failed: Chromium did not finish in time");
  if (status != 0) throw unavailable503("PDF rendering failed: Chromium ended with status " + std::to_string(status));
  // Chromium prints whatever the page shows and can end with status 0 on an error page, so the
  // exit status alone does not prove that the report is in the PDF.
  if (!pageLoaded()) throw unavailable503("PDF rendering failed: the report page did not load its data");
  std::ifstream in(out, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto pdf = bytes.str();
  // A file that is missing or empty reads as an empty string and is refused here too.
  if (pdf.rfind("%PDF", 0) != 0) throw unavailable503("PDF rendering failed: Chromium wrote no PDF");
  return pdf;
}

}  // namespace orvella::domain
