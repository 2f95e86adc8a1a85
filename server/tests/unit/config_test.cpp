/*
 * Runs the configuration loader against in-memory variables and checks the defaults, the merge
 * with a settings file, the refusals and the parsing of values. The loader takes a lookup
 * callback, so the tests answer from a map and leave the process environment untouched. Where a
 * settings file is needed, a temporary one is written and its path passed in as ORVELLA_CONFIG.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "app/config.hpp"

using orvella::app::Config;
using orvella::app::loadConfig;

namespace {

using Vars = std::map<std::string, std::string>;

// A name missing from the map gives nullopt, while a name mapped to "" gives an empty string, so a
// test can tell unset from set but empty.
Config load(const Vars& vars) {
  return loadConfig([&](const char* name) -> std::optional<std::string> {
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
  });
}

// Catches std::invalid_argument alone; another exception type escapes and fails the test. An
// accepted value gives "(loaded)", which matches no expected message.
std::string loadError(const Vars& vars) {
  try {
    load(vars);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "(loaded)";
}

// The file lives as long as the object, so keep it in scope until loading is done.
struct ConfigFile {
  std::filesystem::path path;
  explicit ConfigFile(const std::string& text) {
    static int made = 0;
    // The process id keeps parallel test runs apart, and the counter keeps files within one run
    // apart.
    path = std::filesystem::temp_directory_path() /
           ("orvella-config-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // anyone reads it.
    std::ofstream(path) << text;
  }
  ~ConfigFile() { std::filesystem::remove(path); }
};

}  // namespace

TEST(Config, UnsetSettingsTakeTheDefaultsHelpShows) {
  Config c = load({});
  EXPECT_EQ(c.address, "127.0.0.1");
  EXPECT_EQ(c.port, 8787);
  EXPECT_EQ(c.workerThreads, 8);
  EXPECT_EQ(c.dataDir, "./data");
  EXPECT_EQ(c.mailFrom, "Orvella <no-reply@localhost>");
  EXPECT_EQ(c.importBodyLimit, 40u * 1024 * 1024);
  // Zero stands for "not set" here: the setting itself accepts 1 and up.
  EXPECT_EQ(c.maxConnections, 0u);
  EXPECT_EQ(c.trustedProxies, 0);
  EXPECT_EQ(c.publicUrl, "http://127.0.0.1:8787");
  EXPECT_EQ(c.corsOrigins, std::vector<std::string>{"app://localhost"});

  std::string help = orvella::app::configHelp();
  // These texts repeat the defaults checked above, so a changed default has to change in the help
  // too.
  for (const char* shown : {"listen port (default 8787)", "threads for storage work (default 8)",
                            "mail outbox (default ./data)", "sender of mail (default Orvella <no-reply@localhost>)",
                            "largest import body in bytes (default 41943040)", "X-Forwarded-For (default 0)",
                            "used in mailed links (default: http://<address>:<port>)"})
    EXPECT_NE(help.find(shown), std::string::npos) << shown;
}

TEST(Config, EveryNameReadIsListedOnceInHelp) {
  std::set<std::string> asked;
  loadConfig([&](const char* name) -> std::optional<std::string> {
    asked.insert(name);
    return std::nullopt;
  });
  std::set<std::string> listed;
  std::istringstream lines(orvella::app::configHelp());
  for (std::string line; std::getline(lines, line);) {
    // A help line is two characters of indent, the name, then a space: for ORVELLA_PORT the space
    // is at 14, giving length 12. An empty line would make substr throw.
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
  }
  // Equality catches both a name read but not listed and one listed but never asked for.
  EXPECT_EQ(asked, listed);
}

TEST(Config, EnvironmentWinsOverTheFile) {
  ConfigFile file(
      "# comment\n"
      "ORVELLA_PORT=9000\n"
      "not a setting\n"
      "ORVELLA_ADDRESS=10.0.0.1\n"
      "ORVELLA_MAIL_FROM=From File <f@example.test>\n"
      "ORVELLA_SMTP_PASSWORD=a=b\n");
  Config c = load({{"ORVELLA_CONFIG", file.path.string()}, {"ORVELLA_PORT", "9001"}, {"ORVELLA_MAIL_FROM", ""}});
  EXPECT_EQ(c.port, 9001);
  EXPECT_EQ(c.address, "10.0.0.1");
  // Set but empty counts as unset: the default, not the file's value.
  EXPECT_EQ(c.mailFrom, "Orvella <no-reply@localhost>");
  // Only the first '=' separates name from value.
  EXPECT_EQ(c.smtpPassword, "a=b");
  // Built after merging: the address comes from the file, the port from the environment.
  EXPECT_EQ(c.publicUrl, "http://10.0.0.1:9001");
}

TEST(Config, RefusesBadValuesNamingTheSetting) {
  // A bad value from the file is reported under its setting's name, just like one from the
  // environment.
  ConfigFile file("ORVELLA_IDLE_TIMEOUT=soon\n");
  // Several values sit one step outside their range, such as 65536 and 1023. The twenty-digit one
  // exceeds 64 bits and must be refused, not wrapped.
  struct Case {
    Vars vars;
    std::string error;
  } cases[] = {
      {{{"ORVELLA_PORT", "65536"}}, "ORVELLA_PORT: expected a whole number from 0 to 65535, got '65536'"},
      {{{"ORVELLA_PORT", "80x"}}, "ORVELLA_PORT: expected a whole number from 0 to 65535, got '80x'"},
      {{{"ORVELLA_WORKER_THREADS", "0"}}, "ORVELLA_WORKER_THREADS: expected a whole number from 1 to 256, got '0'"},
      {{{"ORVELLA_BODY_LIMIT", "1023"}},
       "ORVELLA_BODY_LIMIT: expected a whole number from 1024 to 1073741824, got '1023'"},
      {{{"ORVELLA_MAX_CONNECTIONS", "0"}},
       "ORVELLA_MAX_CONNECTIONS: expected a whole number from 1 to 16777216, got '0'"},
      {{{"ORVELLA_ACCOUNT_LIMIT_WINDOW", "99999999999999999999"}},
       "ORVELLA_ACCOUNT_LIMIT_WINDOW: expected a whole number from 1 to 604800, got '99999999999999999999'"},
      {{{"ORVELLA_CONFIG", file.path.string()}},
       "ORVELLA_IDLE_TIMEOUT: expected a whole number from 1 to 3600, got 'soon'"},
      {{{"ORVELLA_CONFIG", "/nonexistent/orvella.conf"}}, "ORVELLA_CONFIG: cannot read /nonexistent/orvella.conf"},
      {{{"ORVELLA_TRACKER_ALLOWED_NETWORKS", "10.0.0.0/8, 10.0.0.0/33"}},
       "ORVELLA_TRACKER_ALLOWED_NETWORKS: '10.0.0.0/33' has a prefix length that is not a number from 0 to 32"},
      {{{"ORVELLA_TRACKER_ALLOWED_NETWORKS", "redmine.lan, 10.0.0/8"}},
       "ORVELLA_TRACKER_ALLOWED_NETWORKS: '10.0.0/8' is neither a host name, an IP address nor a network such as "
       "10.0.0.0/8 or fd00::/8"},
      {{{"ORVELLA_TRACKER_ALLOWED_NETWORKS", "https://redmine.lan"}},
       "ORVELLA_TRACKER_ALLOWED_NETWORKS: 'https://redmine.lan' is neither a host name, an IP address nor a network "
       "such as 10.0.0.0/8 or fd00::/8"},
      {{{"ORVELLA_TRUST_PROXY", "on"}}, "ORVELLA_TRUST_PROXY: expected a whole number from 0 to 16, got 'on'"},
  };
  for (const auto& c : cases) EXPECT_EQ(loadError(c.vars), c.error);
}

TEST(Config, ReadsEachKindOfValue) {
  Config c = load({{"ORVELLA_PORT", "0"},
                   {"ORVELLA_BODY_LIMIT", "1073741824"},
                   {"ORVELLA_TRUST_PROXY", "yes"},
                   {"ORVELLA_ACCESS_LOG", "no"},
                   {"ORVELLA_CORS_ORIGINS", " https://a.example/ ,, https://b.example:8443"},
                   {"ORVELLA_PUBLIC_URL", "https://time.example//"}});
  EXPECT_EQ(c.port, 0);
  // 1u << 30 is 1073741824, the upper limit itself, which is accepted.
  EXPECT_EQ(c.bodyLimit, 1u << 30);
  EXPECT_EQ(c.trustedProxies, 1);
  EXPECT_FALSE(c.accessLog);
  // Items are split at commas and trimmed, the empty one is dropped and a trailing slash removed;
  // the built-in origin stays first.
  EXPECT_EQ(c.corsOrigins, (std::vector<std::string>{"app://localhost", "https://a.example", "https://b.example:8443"}));
  EXPECT_EQ(c.publicUrl, "https://time.example");
  EXPECT_TRUE(c.secureCookies());
}
