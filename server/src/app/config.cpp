/*
 * Turns named text settings into a filled Config by walking one table. For each row loadConfig
 * picks the environment's text, else the config file's, else the row's default, and hands a
 * non-empty result to the row's reader, which checks it and stores it in its field. Readers do not
 * look at each other's fields, so row order shows only in the help text and in which bad value is
 * reported first. What depends on several settings, the public URL, is worked out after the loop.
 * A reader refuses a text by throwing std::invalid_argument, which ends loading.
 */
#include "app/config.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "trackers/redmine/address_policy.hpp"

namespace orvella::app {

namespace {

// One setting's text as found, with its name for the error texts.
struct Value {
  const char* name;
  // Refers to the caller's string and is good only during the reader's call; a reader that keeps
  // the text has to copy it.
  const std::string& text;
};

// The bounds must fit T, because the final cast narrows without a check: 0 to 65535 suits the
// unsigned short port. The field is written only after the whole text has passed.
template <class T>
void setNumber(T& field, const Value& v, long long lo, long long hi) {
  try {
    std::size_t used = 0;
    long long n = std::stoll(v.text, &used);
    // stoll stops quietly at the first character it cannot use, so "80x" gives 80 with 2 of 3
    // characters used and is refused here. Leading blanks count as used and pass, trailing ones do
    // not. The throw lands in the catch below, which gives malformed, too long and out-of-range
    // numbers the same message.
    if (used != v.text.size() || n < lo || n > hi) throw std::out_of_range("");
    field = static_cast<T>(n);
  } catch (const std::exception&) {
    throw std::invalid_argument(std::string(v.name) + ": expected a whole number from " + std::to_string(lo) +
                                " to " + std::to_string(hi) + ", got '" + v.text + "'");
  }
}

// The text is a secret: errors never repeat it.
void setHexKey(std::string& field, const Value& v) {
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  // The count is of digits, not bytes: 64 digits stand for 32 bytes. Upper and lower case both
  // pass, and the text is stored as typed, still in hexadecimal.
  if (v.text.size() != 64 || !std::all_of(v.text.begin(), v.text.end(), isHex))
    throw std::invalid_argument(std::string(v.name) + ": expected 64 hexadecimal digits");
  field = v.text;
}

// The match is exact and case-sensitive: other texts, "on" and "TRUE" included, read as false
// without an error.
void setFlag(bool& field, const Value& v) { field = v.text == "1" || v.text == "true" || v.text == "yes"; }

// A count, or a yes/no as the setting once was: "yes" meant the one proxy most set-ups have.
void setProxyCount(int& field, const Value& v) {
  // The words are tested first because setNumber would refuse them. "0" and "1" need no case of
  // their own: as numbers they mean the same as no and yes, while "2" gives two proxies and "17"
  // is an error.
  if (v.text == "true" || v.text == "yes") field = 1;
  else if (v.text == "false" || v.text == "no") field = 0;
  else setNumber(field, v, 0, 16);
}

// Appends to what the list already holds and drops empty items: "a, b,,c" adds a, b and c. Only
// spaces are trimmed, not tabs.
void addList(std::vector<std::string>& items, const Value& v) {
  std::size_t i = 0;
  // For the last item j becomes the text's length, so i ends one past it and the loop stops. After
  // a trailing comma i equals the length, where substr is still valid and gives an empty item that
  // is dropped.
  while (i <= v.text.size()) {
    auto j = v.text.find(',', i);
    if (j == std::string::npos) j = v.text.size();
    std::string item = v.text.substr(i, j - i);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) items.push_back(item);
    i = j + 1;
  }
}

// A browser's Origin header ends without a slash, so trailing slashes are cut from each entry; one
// made of slashes alone disappears. The entries go through a list of their own, so that those
// already in origins, such as the desktop app's, stay untouched.
void addOrigins(std::vector<std::string>& origins, const Value& v) {
  std::vector<std::string> listed;
  addList(listed, v);
  for (auto& o : listed) {
    while (!o.empty() && o.back() == '/') o.pop_back();
    if (!o.empty()) origins.push_back(o);
  }
}

// One row of the table. The reader is a plain function pointer, so its lambda cannot capture
// anything and reaches the settings only through its arguments. A new setting needs a field in
// Config and a row here; loading and help then pick it up.
struct Setting {
  const char* name;
  // Written as it would be in the environment and read like any value; "" leaves the field as it is.
  const char* byDefault;
  // For a default worked out later (the field stays empty): what it is, for --help.
  const char* derivedDefault;
  const char* help;
  // Called only with a non-empty text; null for ORVELLA_CONFIG, which names the file itself.
  void (*read)(Config&, const Value&);
};

// Defaults go through the same readers as a user's text, so a default outside its own range would
// make every start without that setting fail. Where the default is "" a number stays 0:
// ORVELLA_MAX_CONNECTIONS accepts 1 and up, so a 0 in that field can only mean that it was not
// set.
const Setting kSettings[] = {
    {"ORVELLA_ADDRESS", "127.0.0.1", nullptr, "listen address",
     [](Config& c, const Value& v) { c.address = v.text; }},
    {"ORVELLA_PORT", "8787", nullptr, "listen port",
     [](Config& c, const Value& v) { setNumber(c.port, v, 0, 65535); }},
    {"ORVELLA_IO_THREADS", "2", nullptr, "network threads",
     [](Config& c, const Value& v) { setNumber(c.ioThreads, v, 1, 64); }},
    {"ORVELLA_WORKER_THREADS", "8", nullptr, "threads for storage work",
     [](Config& c, const Value& v) { setNumber(c.workerThreads, v, 1, 256); }},
    {"ORVELLA_OUTBOUND_THREADS", "16", nullptr,
     "threads for requests that wait on an issue tracker (a stalled one holds only these)",
     [](Config& c, const Value& v) { setNumber(c.outboundThreads, v, 1, 256); }},
    {"ORVELLA_TRACKER_CALLS_PER_USER", "4", nullptr,
     "issue tracker calls one user may have under way at once; more are refused (429)",
     [](Config& c, const Value& v) { setNumber(c.trackerCallsPerUser, v, 1, 256); }},
    {"ORVELLA_TRACKER_ALLOWED_NETWORKS", "", "public addresses only",
     "hosts, IP addresses or CIDR networks (10.0.0.0/8, fd00::/8) besides public ones that issue tracker "
     "calls may go to, comma separated",
     [](Config& c, const Value& v) {
       std::vector<std::string> entries;
       addList(entries, v);
       // The policy is built only to test the entries and then dropped. A malformed one thus stops
       // loading, with the setting's name put before the reason, instead of surfacing at a later
       // tracker call.
       try {
         (void)trackers::redmine::AddressPolicy::allowing(entries);
       } catch (const std::invalid_argument& e) {
         throw std::invalid_argument(std::string(v.name) + ": " + e.what());
       }
       // Reached only when every entry has passed; the field keeps the texts, not the parsed
       // policy.
       c.trackerAllowedNetworks = std::move(entries);
     }},
    {"ORVELLA_DATA_DIR", "./data", nullptr, "folder for the SQLite database and the mail outbox",
     [](Config& c, const Value& v) { c.dataDir = v.text; }},
    {"ORVELLA_DATABASE_URL", "", nullptr,
     "postgresql://... to use PostgreSQL; sqlite:<path> or empty for SQLite in the data folder",
     [](Config& c, const Value& v) { c.databaseUrl = v.text; }},
    {"ORVELLA_DB_POOL_SIZE", "8", nullptr, "database connections (PostgreSQL) or readers (SQLite)",
     [](Config& c, const Value& v) { setNumber(c.dbPoolSize, v, 1, 256); }},
    {"ORVELLA_PUBLIC_URL", "", "http://<address>:<port>", "address users reach the service at, used in mailed links",
     [](Config& c, const Value& v) { c.publicUrl = v.text; }},
    {"ORVELLA_UI_DIR", "", "none", "folder of the built web UI to serve",
     [](Config& c, const Value& v) { c.uiDir = v.text; }},
    {"ORVELLA_CORS_ORIGINS", "", nullptr, "extra allowed origins, comma separated (app://localhost is always allowed)",
     [](Config& c, const Value& v) { addOrigins(c.corsOrigins, v); }},
    {"ORVELLA_SMTP_URL", "", nullptr, "smtp://host:port or smtps://host:port; empty writes mail to <data>/outbox",
     [](Config& c, const Value& v) { c.smtpUrl = v.text; }},
    {"ORVELLA_SMTP_USER", "", nullptr, "SMTP user name", [](Config& c, const Value& v) { c.smtpUser = v.text; }},
    {"ORVELLA_SMTP_PASSWORD", "", nullptr, "SMTP password",
     [](Config& c, const Value& v) { c.smtpPassword = v.text; }},
    {"ORVELLA_MAIL_FROM", "Orvella <no-reply@localhost>", nullptr, "sender of mail",
     [](Config& c, const Value& v) { c.mailFrom = v.text; }},
    {"ORVELLA_BODY_LIMIT", "1048576", nullptr, "largest request body in bytes",
     [](Config& c, const Value& v) { setNumber(c.bodyLimit, v, 1024, 1LL << 30); }},
    // The web app accepts files of up to 10 MiB and sends their entries as JSON, which is larger than the file:
    // a tracker's CSV export grows about 1.7 times, the 200 000 shortest rows an import takes (a 6.7 MiB file)
    // about 4 times, to 28 MiB. The limit leaves room for every file the app accepts.
    {"ORVELLA_IMPORT_BODY_LIMIT", "41943040", nullptr, "largest import body in bytes",
     [](Config& c, const Value& v) { setNumber(c.importBodyLimit, v, 1024, 1LL << 30); }},
    // An import's body takes about five times its size while it is parsed and read into entries: the default
    // lets three of the largest in at once, about 600 MiB at the peak.
    {"ORVELLA_LARGE_BODY_BUDGET", "134217728", nullptr,
     "bytes of bodies larger than ORVELLA_BODY_LIMIT (imports) taken in at once; beyond it they are refused with 503 "
     "and Retry-After (one alone is always let in)",
     [](Config& c, const Value& v) { setNumber(c.largeBodyBudget, v, 1024, 1LL << 34); }},
    // An import commits in transactions of at most this many rows, each ended early once it has held the write
    // lock for the given time, so other writers wait for one such transaction at most.
    {"ORVELLA_IMPORT_BATCH_ROWS", "2000", nullptr, "most rows an import writes in one transaction",
     [](Config& c, const Value& v) { setNumber(c.importBatchRows, v, 1, 200000); }},
    {"ORVELLA_IMPORT_BATCH_MS", "50", nullptr,
     "milliseconds after which an import ends its transaction and lets other writers in",
     [](Config& c, const Value& v) { setNumber(c.importBatchMs, v, 1, 3600000); }},
    {"ORVELLA_ENTRY_PAGE_CACHE", "33554432", nullptr,
     "bytes of entry pages kept in memory until their workspace's entries change (0 keeps none)",
     [](Config& c, const Value& v) { setNumber(c.entryPageCacheBytes, v, 0, 1LL << 34); }},
    {"ORVELLA_REQUEST_TIMEOUT", "30", nullptr, "seconds to receive a request and send its answer",
     [](Config& c, const Value& v) { setNumber(c.requestTimeoutSeconds, v, 1, 3600); }},
    {"ORVELLA_IDLE_TIMEOUT", "60", nullptr, "seconds an idle keep-alive connection stays open",
     [](Config& c, const Value& v) { setNumber(c.idleTimeoutSeconds, v, 1, 3600); }},
    {"ORVELLA_MAX_CONNECTIONS", "", "the open-file limit less max(64, 10 %)",
     "open connections, event streams included; at the cap the longest-idle ones close",
     [](Config& c, const Value& v) { setNumber(c.maxConnections, v, 1, 1LL << 24); }},
    {"ORVELLA_STREAMS_PER_USER", "16", nullptr, "open event streams per user; a newer one closes the oldest",
     [](Config& c, const Value& v) { setNumber(c.streamsPerUser, v, 1, 10000); }},
    // Behind a proxy that is not trusted every stream comes from the proxy's address: this then caps them all.
    {"ORVELLA_STREAMS_PER_ADDRESS", "512", nullptr, "open event streams per client address; more are refused (429)",
     [](Config& c, const Value& v) { setNumber(c.streamsPerAddress, v, 1, 1000000); }},
    {"ORVELLA_TRUST_PROXY", "0", nullptr,
     "N reverse proxies in front, each appending to X-Forwarded-For: the client address is its N-th entry from the end; "
     "0 ignores X-Forwarded-For",
     [](Config& c, const Value& v) { setProxyCount(c.trustedProxies, v); }},
    {"ORVELLA_LOGIN_MAX_FAILURES_PER_ACCOUNT", "10", nullptr, "failed sign-ins per account within the window",
     [](Config& c, const Value& v) { setNumber(c.loginMaxFailuresPerAccount, v, 1, 1000000); }},
    {"ORVELLA_LOGIN_MAX_FAILURES_PER_ADDRESS", "50", nullptr, "failed sign-ins per client address within the window",
     [](Config& c, const Value& v) { setNumber(c.loginMaxFailuresPerAddress, v, 1, 1000000); }},
    {"ORVELLA_LOGIN_WINDOW", "900", nullptr, "seconds of the sign-in failure window",
     [](Config& c, const Value& v) { setNumber(c.loginWindowSeconds, v, 1, 86400); }},
    {"ORVELLA_REGISTRATIONS_PER_ADDRESS", "20", nullptr,
     "registrations per client address within the account window",
     [](Config& c, const Value& v) { setNumber(c.registrationsPerAddress, v, 1, 1000000); }},
    {"ORVELLA_RESET_REQUESTS_PER_ADDRESS", "20", nullptr,
     "password reset requests, and as many confirmation resends, per client address within the account window",
     [](Config& c, const Value& v) { setNumber(c.resetRequestsPerAddress, v, 1, 1000000); }},
    {"ORVELLA_MAILS_PER_EMAIL", "5", nullptr,
     "reset and confirmation mails, and registrations, per e-mail address within the window",
     [](Config& c, const Value& v) { setNumber(c.mailsPerEmail, v, 1, 1000000); }},
    {"ORVELLA_ACCOUNT_LIMIT_WINDOW", "3600", nullptr, "seconds of the account window of the three limits above",
     [](Config& c, const Value& v) { setNumber(c.accountLimitWindowSeconds, v, 1, 7 * 86400); }},
    {"ORVELLA_PASSWORD_HASHES_AT_ONCE", "2", nullptr,
     "password hashes computed at once, 64 MiB each; as many more callers may wait",
     [](Config& c, const Value& v) { setNumber(c.passwordHashesAtOnce, v, 1, 64); }},
    {"ORVELLA_ACCESS_LOG", "0", nullptr, "1: log every request (tokens in query strings and invitation links are masked)",
     [](Config& c, const Value& v) { setFlag(c.accessLog, v); }},
    {"ORVELLA_LOG_FORMAT", "text", nullptr,
     "text, or json for one JSON object a line (time, level, message, request_id; route, status, duration_ms)",
     [](Config& c, const Value& v) {
       // Unlike the yes/no flags, an unknown word is an error here, and so is "JSON" in capitals.
       if (v.text != "text" && v.text != "json")
         throw std::invalid_argument(std::string(v.name) + ": expected text or json, got '" + v.text + "'");
       c.jsonLog = v.text == "json";
     }},
    {"ORVELLA_METRICS", "0", nullptr, "1: serve Prometheus metrics at /metrics",
     [](Config& c, const Value& v) { setFlag(c.metrics, v); }},
    {"ORVELLA_METRICS_ADDRESSES", "", "loopback only",
     "client addresses besides loopback that may read /metrics, comma separated",
     [](Config& c, const Value& v) { addList(c.metricsAddresses, v); }},
    {"ORVELLA_RELEASES_DIR", "", "none", "folder of published release manifests (*.json) for desktop updates",
     [](Config& c, const Value& v) { c.releasesDir = v.text; }},
    {"ORVELLA_CHROMIUM", "", "/usr/lib/chromium/chromium, else /usr/bin/chromium", "Chromium binary for PDF reports",
     [](Config& c, const Value& v) { c.chromium = v.text; }},
    {"ORVELLA_PDF_TIMEOUT", "20", nullptr, "seconds one PDF report may take to render",
     [](Config& c, const Value& v) { setNumber(c.pdfTimeoutSeconds, v, 1, 600); }},
    // Each render keeps a Chromium page busy and a core with it; the rest wait their turn (up to 4), each only
    // for as long as its answer could still come within ORVELLA_REQUEST_TIMEOUT.
    {"ORVELLA_PDF_RENDERS", "2", nullptr, "PDF reports rendered at once; up to 4 more wait their turn",
     [](Config& c, const Value& v) { setNumber(c.pdfRenders, v, 1, 16); }},
    {"ORVELLA_SECRET_KEY_FILE", "", "<data dir>/secret.key",
     "file of the key that seals tracker API keys at rest; created (mode 0600) when missing",
     [](Config& c, const Value& v) { c.secretKeyFile = v.text; }},
    {"ORVELLA_SECRET_KEY", "", "none",
     "that key as 64 hexadecimal digits; wins over the file",
     [](Config& c, const Value& v) { setHexKey(c.secretKey, v); }},
    {"ORVELLA_CONFIG", "", nullptr, "a file of KEY=VALUE lines read before the environment", nullptr},
};

// Values are taken as they stand: no quotes are removed and no spaces trimmed, so "KEY = x" yields
// the key "KEY " with its space, which matches no setting. Names without a row in the table are
// ignored later without an error. The transparent comparator lets loadConfig look up a row's C
// string without building a std::string.
std::map<std::string, std::string, std::less<>> readFile(const std::string& path) {
  std::map<std::string, std::string, std::less<>> out;
  std::ifstream f(path);
  if (!f) throw std::invalid_argument("ORVELLA_CONFIG: cannot read " + path);
  std::string line;
  while (std::getline(f, line)) {
    // A '#' opens a comment only as the first character of a line; further on it belongs to the
    // value.
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=', so "A=b=c" gives A the value "b=c", as connection strings
    // need. When a name is repeated, the last line wins.
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

}  // namespace

Config loadConfig(const Environment& env) {
  std::map<std::string, std::string, std::less<>> file;
  // The file's path can come only from the environment. A path that is given but cannot be read is
  // an error; an empty one counts as no file.
  if (auto p = env("ORVELLA_CONFIG"); p && !p->empty()) file = readFile(*p);
  Config c;
  for (const auto& s : kSettings) {
    // Skips ORVELLA_CONFIG, whose row is there for the help text alone; a line of that name inside
    // the file therefore has no effect.
    if (!s.read) continue;
    std::string text;
    // Set but empty counts as unset: the default applies, even over the file.
    if (auto v = env(s.name)) text = *v;
    else if (auto it = file.find(s.name); it != file.end()) text = it->second;
    // With ORVELLA_PORT set to "" in the environment and to 9000 in the file, the file is not
    // consulted and the port becomes 8787. An empty value in the file leads to the default as
    // well.
    if (text.empty()) text = s.byDefault;
    // Still empty means that the row's default is "" too. The reader is then not called and the
    // field keeps its initial value, which is how corsOrigins holds on to the desktop app's
    // origin.
    if (!text.empty()) s.read(c, Value{s.name, text});
  }
  // Has to follow the loop, since it needs the final address and port. The derived URL is plain
  // http, so secureCookies() stays false until an https public URL is set. Trailing slashes go, so
  // that a path starting with a slash can be appended.
  if (c.publicUrl.empty()) c.publicUrl = "http://" + c.address + ":" + std::to_string(c.port);
  while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
  return c;
}

Config loadConfig() {
  return loadConfig([](const char* name) -> std::optional<std::string> {
    // Copied at once, because a later change to the environment may invalidate getenv's pointer. A
    // variable that is set but empty comes back as an empty string, not nullopt, and loadConfig
    // treats the two differently: only nullopt lets the file's value through.
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
  });
}

std::string configHelp() {
  std::string out;
  for (const auto& s : kSettings) {
    out += "  ";
    out += s.name;
    // Pads the name to 40 columns: ORVELLA_PORT has 12 characters and gets 28 spaces. The length
    // is made signed before the subtraction, so a name longer than 40 gives a negative number,
    // which max turns into one space, rather than a huge unsigned count.
    out.append(static_cast<std::size_t>(std::max(1, 40 - static_cast<int>(std::string_view(s.name).size()))), ' ');
    out += s.help;
    // Tests for a non-empty literal default, which goes before a described one. A row with
    // neither, such as ORVELLA_SMTP_USER, prints its help text alone.
    if (*s.byDefault) out += std::string(" (default ") + s.byDefault + ")";
    else if (s.derivedDefault) out += std::string(" (default: ") + s.derivedDefault + ")";
    out += '\n';
  }
  return out;
}

}  // namespace orvella::app
