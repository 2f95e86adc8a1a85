#pragma once
// Settings from the environment (ORVELLA_*), optionally from a KEY=VALUE file named by ORVELLA_CONFIG;
// the environment wins over the file.
#include <cstddef>
#include <string>
#include <vector>

namespace orvella::app {

struct Config {
  std::string address = "127.0.0.1";
  unsigned short port = 8787;
  int ioThreads = 2;
  int workerThreads = 8;
  std::string dataDir = "data";
  std::string databaseUrl;  // empty: SQLite at <dataDir>/orvella.db
  int dbPoolSize = 8;
  std::string publicUrl;  // empty: http://<address>:<port>
  std::string uiDir;      // empty: no UI served
  std::vector<std::string> corsOrigins{"app://localhost"};
  std::string smtpUrl, smtpUser, smtpPassword, mailFrom = "Orvella <no-reply@localhost>";
  std::size_t bodyLimit = 1024 * 1024;
  // The web app accepts files of up to 10 MiB and sends their entries as JSON, which is larger than the file:
  // a tracker's CSV export grows about 1.7 times, the 200 000 shortest rows an import takes (a 6.7 MiB file)
  // about 4 times, to 28 MiB. The limit leaves room for every file the app accepts.
  std::size_t importBodyLimit = 40 * 1024 * 1024;
  int requestTimeoutSeconds = 30;
  int idleTimeoutSeconds = 60;
  std::size_t maxConnections = 0;  // 0: derived from the open-file limit
  bool trustProxy = false;
  int loginMaxFailuresPerAccount = 10;
  int loginMaxFailuresPerAddress = 50;
  int loginWindowSeconds = 900;
  int registrationsPerAddress = 20;
  int resetRequestsPerAddress = 20;
  int mailsPerEmail = 5;
  int accountLimitWindowSeconds = 3600;
  int passwordHashesAtOnce = 2;
  bool accessLog = false;
  std::string chromium;  // empty: the Debian package's binary
  int pdfTimeoutSeconds = 20;
  std::string releasesDir;  // empty: no update manifest is served

  std::string sqlitePath() const { return dataDir + "/orvella.db"; }
  std::string outboxDir() const { return dataDir + "/outbox"; }
  bool secureCookies() const { return publicUrl.rfind("https://", 0) == 0; }
};

// Throws std::invalid_argument naming the setting when a value cannot be read.
Config loadConfig();

// One line per setting with its meaning, for --help and the README.
std::string configHelp();

}  // namespace orvella::app
