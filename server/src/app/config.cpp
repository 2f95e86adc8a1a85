#include "app/config.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <algorithm>

namespace orvella::app {

namespace {

struct Setting {
  const char* name;
  const char* help;
};

const Setting kSettings[] = {
    {"ORVELLA_ADDRESS", "listen address (default 127.0.0.1)"},
    {"ORVELLA_PORT", "listen port (default 8787)"},
    {"ORVELLA_IO_THREADS", "network threads (default 2)"},
    {"ORVELLA_WORKER_THREADS", "threads for storage work (default 8)"},
    {"ORVELLA_DATA_DIR", "folder for the SQLite database and the mail outbox (default ./data)"},
    {"ORVELLA_DATABASE_URL", "postgresql://... to use PostgreSQL; sqlite:<path> or empty for SQLite in the data folder"},
    {"ORVELLA_DB_POOL_SIZE", "database connections (PostgreSQL) or readers (SQLite) (default 8)"},
    {"ORVELLA_PUBLIC_URL", "address users reach the service at, used in mailed links (default http://<address>:<port>)"},
    {"ORVELLA_UI_DIR", "folder of the built web UI to serve (default: none)"},
    {"ORVELLA_CORS_ORIGINS", "extra allowed origins, comma separated (app://localhost is always allowed)"},
    {"ORVELLA_SMTP_URL", "smtp://host:port or smtps://host:port; empty writes mail to <data>/outbox"},
    {"ORVELLA_SMTP_USER", "SMTP user name"},
    {"ORVELLA_SMTP_PASSWORD", "SMTP password"},
    {"ORVELLA_MAIL_FROM", "sender of mail (default Orvella <no-reply@localhost>)"},
    {"ORVELLA_BODY_LIMIT", "largest request body in bytes (default 1048576)"},
    {"ORVELLA_IMPORT_BODY_LIMIT", "largest import body in bytes (default 41943040)"},
    {"ORVELLA_REQUEST_TIMEOUT", "seconds to receive a request and send its answer (default 30)"},
    {"ORVELLA_IDLE_TIMEOUT", "seconds an idle keep-alive connection stays open (default 60)"},
    {"ORVELLA_MAX_CONNECTIONS", "open connections, event streams included; at the cap the longest-idle ones close (default: the open-file limit less max(64, 10 %))"},
    {"ORVELLA_TRUST_PROXY", "1: take the client address from X-Forwarded-For (default 0)"},
    {"ORVELLA_LOGIN_MAX_FAILURES_PER_ACCOUNT", "failed sign-ins per account within the window (default 10)"},
    {"ORVELLA_LOGIN_MAX_FAILURES_PER_ADDRESS", "failed sign-ins per client address within the window (default 50)"},
    {"ORVELLA_LOGIN_WINDOW", "seconds of the sign-in failure window (default 900)"},
    {"ORVELLA_REGISTRATIONS_PER_ADDRESS", "registrations per client address within the account window (default 20)"},
    {"ORVELLA_RESET_REQUESTS_PER_ADDRESS", "password reset requests per client address within the account window (default 20)"},
    {"ORVELLA_MAILS_PER_EMAIL", "reset and confirmation mails, and registrations, per e-mail address within the window (default 5)"},
    {"ORVELLA_ACCOUNT_LIMIT_WINDOW", "seconds of the account window of the three limits above (default 3600)"},
    {"ORVELLA_PASSWORD_HASHES_AT_ONCE", "password hashes computed at once, 64 MiB each; as many more callers may wait (default 2)"},
    {"ORVELLA_ACCESS_LOG", "1: log every request (tokens in query strings are masked) (default 0)"},
    {"ORVELLA_RELEASES_DIR", "folder of published release manifests (*.json) for desktop updates (default: none)"},
    {"ORVELLA_CHROMIUM", "Chromium binary for PDF reports (default /usr/lib/chromium/chromium, else /usr/bin/chromium)"},
    {"ORVELLA_PDF_TIMEOUT", "seconds one PDF report may take to render (default 20)"},
    {"ORVELLA_CONFIG", "a file of KEY=VALUE lines read before the environment"},
};

std::map<std::string, std::string> readFile(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream f(path);
  if (!f) throw std::invalid_argument("ORVELLA_CONFIG: cannot read " + path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace

Config loadConfig() {
  std::map<std::string, std::string> file;
  if (const char* p = std::getenv("ORVELLA_CONFIG"); p && *p) file = readFile(p);
  auto get = [&](const char* name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name)) return std::string(v);
    if (auto it = file.find(name); it != file.end()) return it->second;
    return std::nullopt;
  };
  auto number = [&](const char* name, long long lo, long long hi, auto& out) {
    auto v = get(name);
    if (!v || v->empty()) return;
    try {
      std::size_t used = 0;
      long long n = std::stoll(*v, &used);
      if (used != v->size() || n < lo || n > hi) throw std::out_of_range("");
      out = static_cast<std::remove_reference_t<decltype(out)>>(n);
    } catch (const std::exception&) {
      throw std::invalid_argument(std::string(name) + ": expected a whole number from " + std::to_string(lo) + " to " +
                                  std::to_string(hi) + ", got '" + *v + "'");
    }
  };
  auto text = [&](const char* name, std::string& out) {
    if (auto v = get(name); v && !v->empty()) out = *v;
  };
  auto flag = [&](const char* name, bool& out) {
    if (auto v = get(name); v && !v->empty()) out = (*v == "1" || *v == "true" || *v == "yes");
  };

  Config c;
  text("ORVELLA_ADDRESS", c.address);
  number("ORVELLA_PORT", 0, 65535, c.port);
  number("ORVELLA_IO_THREADS", 1, 64, c.ioThreads);
  number("ORVELLA_WORKER_THREADS", 1, 256, c.workerThreads);
  text("ORVELLA_DATA_DIR", c.dataDir);
  text("ORVELLA_DATABASE_URL", c.databaseUrl);
  number("ORVELLA_DB_POOL_SIZE", 1, 256, c.dbPoolSize);
  text("ORVELLA_PUBLIC_URL", c.publicUrl);
  text("ORVELLA_UI_DIR", c.uiDir);
  if (auto v = get("ORVELLA_CORS_ORIGINS")) {
    std::size_t i = 0;
    while (i <= v->size()) {
      auto j = v->find(',', i);
      if (j == std::string::npos) j = v->size();
      std::string o = v->substr(i, j - i);
      while (!o.empty() && o.front() == ' ') o.erase(o.begin());
      while (!o.empty() && (o.back() == ' ' || o.back() == '/')) o.pop_back();
      if (!o.empty()) c.corsOrigins.push_back(o);
      i = j + 1;
    }
  }
  text("ORVELLA_SMTP_URL", c.smtpUrl);
  text("ORVELLA_SMTP_USER", c.smtpUser);
  text("ORVELLA_SMTP_PASSWORD", c.smtpPassword);
  text("ORVELLA_MAIL_FROM", c.mailFrom);
  number("ORVELLA_BODY_LIMIT", 1024, 1LL << 30, c.bodyLimit);
  number("ORVELLA_IMPORT_BODY_LIMIT", 1024, 1LL << 30, c.importBodyLimit);
  number("ORVELLA_REQUEST_TIMEOUT", 1, 3600, c.requestTimeoutSeconds);
  number("ORVELLA_IDLE_TIMEOUT", 1, 3600, c.idleTimeoutSeconds);
  number("ORVELLA_MAX_CONNECTIONS", 1, 1LL << 24, c.maxConnections);
  flag("ORVELLA_TRUST_PROXY", c.trustProxy);
  number("ORVELLA_LOGIN_MAX_FAILURES_PER_ACCOUNT", 1, 1000000, c.loginMaxFailuresPerAccount);
  number("ORVELLA_LOGIN_MAX_FAILURES_PER_ADDRESS", 1, 1000000, c.loginMaxFailuresPerAddress);
  number("ORVELLA_LOGIN_WINDOW", 1, 86400, c.loginWindowSeconds);
  number("ORVELLA_REGISTRATIONS_PER_ADDRESS", 1, 1000000, c.registrationsPerAddress);
  number("ORVELLA_RESET_REQUESTS_PER_ADDRESS", 1, 1000000, c.resetRequestsPerAddress);
  number("ORVELLA_MAILS_PER_EMAIL", 1, 1000000, c.mailsPerEmail);
  number("ORVELLA_ACCOUNT_LIMIT_WINDOW", 1, 7 * 86400, c.accountLimitWindowSeconds);
  number("ORVELLA_PASSWORD_HASHES_AT_ONCE", 1, 64, c.passwordHashesAtOnce);
  flag("ORVELLA_ACCESS_LOG", c.accessLog);
  text("ORVELLA_RELEASES_DIR", c.releasesDir);
  text("ORVELLA_CHROMIUM", c.chromium);
  number("ORVELLA_PDF_TIMEOUT", 1, 600, c.pdfTimeoutSeconds);
  if (c.publicUrl.empty()) c.publicUrl = "http://" + c.address + ":" + std::to_string(c.port);
  while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
  return c;
}

std::string configHelp() {
  std::string out;
  for (const auto& s : kSettings) {
    out += "  ";
    out += s.name;
    out.append(static_cast<std::size_t>(std::max(1, 40 - static_cast<int>(std::string_view(s.name).size()))), ' ');
    out += s.help;
    out += '\n';
  }
  return out;
}

}  // namespace orvella::app
