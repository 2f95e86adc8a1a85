/*
 * Runs the real server binary as a child process and manages its life. The constructor prepares a
 * data folder, a database and the environment, then start() forks, executes the binary and learns
 * the port from the child's standard output. stop() and kill() end the child and reap it, after
 * which restart() may launch it again with the same settings. Other commands of the binary run
 * through a shell with the same environment.
 */
#include "test_server.hpp"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "util/crypto.hpp"

namespace orvella::test {

namespace fs = std::filesystem;

std::string testEngine() {
  const char* e = std::getenv("ORVELLA_TEST_ENGINE");
  return e && *e ? e : "sqlite";
}

std::string freshDatabaseUrl() {
  if (testEngine() != "postgres") return {};
  const char* admin = std::getenv("ORVELLA_TEST_PG");
  if (!admin || !*admin)
    throw std::runtime_error("ORVELLA_TEST_PG is not set: run the PostgreSQL suite through `make test`");
  static int counter = 0;
  // The process id keeps parallel test runs apart, the counter the databases within one run.
  std::string name = "orvella_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  PGconn* c = PQconnectdb(admin);
  if (PQstatus(c) != CONNECTION_OK) {
    // Copied before PQfinish, which frees the connection that owns the message.
    std::string msg = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("cannot reach the test PostgreSQL: " + msg);
  }
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string msg = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + msg);
  // Appending works for the keyword=value form of ORVELLA_TEST_PG; libpq lets this later dbname
  // win over an earlier one.
  return std::string(admin) + " dbname=" + name;
}

TestServer::TestServer(std::map<std::string, std::string> extraEnv, std::string databaseUrl, ProcessOptions process) {
  crypto::init();
  dataDir_ = (fs::temp_directory_path() / ("orvella-test-" + crypto::randomToken(6))).string();
  fs::create_directories(dataDir_);
  databaseUrl_ = databaseUrl.empty() ? freshDatabaseUrl() : databaseUrl;
  env_ = {{"ORVELLA_PORT", "0"},
          {"ORVELLA_DATA_DIR", dataDir_},
          {"ORVELLA_WORKER_THREADS", "4"},
          {"ORVELLA_DB_POOL_SIZE", "4"},
          // The suite signs up hundreds of accounts from one address; tests of the limits set their own.
          {"ORVELLA_REGISTRATIONS_PER_ADDRESS", "1000000"},
          {"ORVELLA_RESET_REQUESTS_PER_ADDRESS", "1000000"},
          {"ORVELLA_MAILS_PER_EMAIL", "1000000"},
          // The stand-in Redmine and the test Redmine listen on loopback, which trackers may not be by default;
          // the tests of that default start a server of their own without this.
          {"ORVELLA_TRACKER_ALLOWED_NETWORKS", "127.0.0.0/8,::1"}};
  if (!databaseUrl_.empty()) env_["ORVELLA_DATABASE_URL"] = databaseUrl_;
  // Applied last, so a test's own setting replaces a default above.
  for (auto& [k, v] : extraEnv) env_[k] = v;
  process_ = process;
  start();
}

void TestServer::start() {
  port_ = 0;
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  // The child's standard output becomes the pipe. Failures below leave through _exit, so the
  // parent's exit handlers do not run a second time in the child.
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (process_.captureLog) {
      int log = open(logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (log < 0) _exit(126);
      // The copy made by dup2 does not carry O_CLOEXEC, so standard error stays open in the server
      // while the original descriptor closes.
      dup2(log, STDERR_FILENO);
    }
    if (process_.openFileLimit > 0) {
      rlimit lim{static_cast<rlim_t>(process_.openFileLimit), static_cast<rlim_t>(process_.openFileLimit)};
      if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(126);
    }
    for (auto& [k, v] : env_) setenv(k.c_str(), v.c_str(), 1);
    execl(ORVELLA_SERVER_BINARY, ORVELLA_SERVER_BINARY, static_cast<char*>(nullptr));
    // Reached only when execl failed. The exit closes the pipe, so the parent sees its end and
    // need not wait out the deadline.
    _exit(127);
  }
  // With this end still open in the parent, read would never report the end of the pipe when the
  // child dies.
  close(out[1]);
  // The server prints its address once it listens; anything else within 60 s is a failed start.
  std::string line;
  char ch;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Without O_NONBLOCK a silent server would block read and the deadline would not be checked.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = read(out[0], &ch, 1);
    if (n == 1) {
      if (ch == '\n') {
        auto pos = line.find("http://");
        if (pos != std::string::npos) {
          auto colon = line.find(':', pos + 7);
          port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
          break;
        }
        line.clear();
      } else {
        line += ch;
      }
    } else if (n == 0) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  close(out[0]);
  if (port_ == 0) {
    // Reaps the child that started badly; the destructor does not run when the constructor throws.
    stop();
    throw std::runtime_error("orvella-server did not start (see its output above)");
  }
}

int TestServer::stop() {
  if (pid_ <= 0) return 0;
  ::kill(pid_, SIGTERM);
  // This is the raw status from waitpid, to be read with WIFEXITED and the like; 0 means a normal
  // exit with code 0, or that nothing was running.
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

void TestServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void TestServer::restart() {
  if (pid_ > 0) throw std::logic_error("restart() needs the server stopped or killed first");
  start();
}

std::string TestServer::commandLine(const std::string& args) const {
  std::string cmd;
  // Values are wrapped in single quotes for the shell, so they must contain none. The arguments
  // are not quoted and the shell splits them into words.
  for (auto& [k, v] : env_) cmd += k + "='" + v + "' ";
  return cmd + std::string(ORVELLA_SERVER_BINARY) + " " + args;
}

int TestServer::runCommand(const std::string& args) const {
  int rc = std::system((commandLine(args) + " >/dev/null 2>&1").c_str());
  // A command ended by a signal has no exit code and gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TestServer::CommandResult TestServer::runCommandWithOutput(const std::string& args) const {
  CommandResult result;
  FILE* pipe = popen(commandLine(args).c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
  int rc = pclose(pipe);
  result.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return result;
}

TestServer::~TestServer() {
  // The server must be gone before its data folder is removed. The error_code form keeps a failed
  // removal from throwing out of the destructor.
  stop();
  std::error_code ec;
  fs::remove_all(dataDir_, ec);
}

}  // namespace orvella::test
