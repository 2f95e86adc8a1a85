#pragma once
// Starts a real orvella-server process on a free port with a fresh database (SQLite in a temp folder, or a
// new PostgreSQL database when ORVELLA_TEST_ENGINE=postgres) and stops it at the end.
#include <map>
#include <string>

namespace orvella::test {

// How the server process is started, beyond its settings.
struct ProcessOptions {
  long openFileLimit = 0;    // > 0: the soft and hard RLIMIT_NOFILE of the process
  bool captureLog = false;   // its stderr (the log) goes to logPath() instead of the test's own
};

class TestServer {
 public:
  // extraEnv: further ORVELLA_* settings for this instance.
  explicit TestServer(std::map<std::string, std::string> extraEnv = {}, std::string databaseUrl = {},
                      ProcessOptions process = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  unsigned short port() const { return port_; }
  const std::string& dataDir() const { return dataDir_; }
  const std::string& databaseUrl() const { return databaseUrl_; }
  int pid() const { return pid_; }
  std::string logPath() const { return dataDir_ + "/server.log"; }
  // Sends SIGTERM and waits; returns the exit status.
  int stop();
  // Sends SIGKILL and waits: the process dies at once, mid-write if it was writing.
  void kill();
  // Starts the server again on the same data folder and database (a new port); the old process must be gone.
  void restart();
  // Runs the server binary with these arguments against the same database; returns its exit code.
  int runCommand(const std::string& args) const;
  // The same, keeping what the command writes to standard output (its errors still go to the test's log).
  struct CommandResult {
    int exitCode = -1;
    std::string output;
  };
  CommandResult runCommandWithOutput(const std::string& args) const;

 private:
  void start();
  int pid_ = -1;
  unsigned short port_ = 0;
  std::string dataDir_;
  std::string databaseUrl_;
  std::map<std::string, std::string> env_;
  ProcessOptions process_;
  std::string commandLine(const std::string& args) const;
};

// The engine under test: "sqlite" or "postgres".
std::string testEngine();
// A fresh, empty database URL for the engine under test (PostgreSQL: CREATE DATABASE on the test cluster;
// SQLite: empty, meaning the data folder's file).
std::string freshDatabaseUrl();

}  // namespace orvella::test
