#pragma once
// Settings from the environment (ORVELLA_*), optionally from a KEY=VALUE file named by ORVELLA_CONFIG;
// the environment wins over the file. Every setting's name, default, meaning and parsing is one row of
// the table in config.cpp; --help and the README's list are printed from it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvella::app {

// Filled only by loadConfig, which applies the table's defaults: the fields carry none of their own.
struct Config {
  std::string address;
  unsigned short port = 0;
  int ioThreads = 0;
  int workerThreads = 0;
  int outboundThreads = 0;
  int trackerCallsPerUser = 0;
  // Besides public addresses; checked when read (trackers/redmine/address_policy.hpp).
  std::vector<std::string> trackerAllowedNetworks;
  std::string dataDir;
  std::string databaseUrl;  // empty: SQLite at <dataDir>/orvella.db
  int dbPoolSize = 0;
  std::string publicUrl;
  std::string uiDir;  // empty: no UI served
  // The desktop app's origin is always allowed; the setting adds to it.
  std::vector<std::string> corsOrigins{"app://localhost"};
  std::string smtpUrl, smtpUser, smtpPassword, mailFrom;
  std::size_t bodyLimit = 0;
  std::size_t importBodyLimit = 0;
  std::size_t largeBodyBudget = 0;
  std::size_t importBatchRows = 0;
  int importBatchMs = 0;
  std::size_t entryPageCacheBytes = 0;
  int requestTimeoutSeconds = 0;
  int idleTimeoutSeconds = 0;
  std::size_t maxConnections = 0;  // 0: derived from the open-file limit
  std::size_t streamsPerUser = 0;
  std::size_t streamsPerAddress = 0;
  // Reverse proxies in front of the service, each appending to X-Forwarded-For; 0 trusts no header.
  int trustedProxies = 0;
  int loginMaxFailuresPerAccount = 0;
  int loginMaxFailuresPerAddress = 0;
  int loginWindowSeconds = 0;
  int registrationsPerAddress = 0;
  int resetRequestsPerAddress = 0;
  int mailsPerEmail = 0;
  int accountLimitWindowSeconds = 0;
  int passwordHashesAtOnce = 0;
  bool accessLog = false;
  bool jsonLog = false;
  bool metrics = false;
  // Client addresses besides loopback that may read /metrics.
  std::vector<std::string> metricsAddresses;
  std::string chromium;  // empty: the Debian package's binary
  int pdfTimeoutSeconds = 0;
  int pdfRenders = 0;
  std::string releasesDir;  // empty: no update manifest is served
  std::string secretKeyFile;  // empty: <dataDir>/secret.key
  std::string secretKey;      // 64 hex digits; when set, the file is not used

  std::string secretKeyPath() const { return secretKeyFile.empty() ? dataDir + "/secret.key" : secretKeyFile; }

  std::string sqlitePath() const { return dataDir + "/orvella.db"; }
  std::string outboxDir() const { return dataDir + "/outbox"; }
  bool secureCookies() const { return publicUrl.rfind("https://", 0) == 0; }
};

// A setting's value by name, or nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// Throws std::invalid_argument naming the setting when a value cannot be read.
Config loadConfig(const Environment& env);
// From the process environment.
Config loadConfig();

// One line per setting with its meaning and default, for --help and the README.
std::string configHelp();

}  // namespace orvella::app
