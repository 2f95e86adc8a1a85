/*
 * Assembles the server from its configuration and answers its requests. The constructor opens the
 * store, builds the services on it and registers the API's routes. A request enters through
 * handle, which gives it an id; route then picks the preflight answer, the router or the UI,
 * answer turns exceptions into error responses, and finished adds the id and records the request.
 * Work that a route defers comes back as a continuation, which finished wraps so that its result
 * takes the same way through answer and finished.
 */
#include "app/application.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "api/routes.hpp"
#include "app/data_dir.hpp"
#include "app/domain_services.hpp"
#include "domain/errors.hpp"
#include "http/error.hpp"
#include "http/origins.hpp"
#include "mail/mailer.hpp"
#include "pdf/chromium_pdf_renderer.hpp"
#include "trackers/redmine/redmine_tracker.hpp"
#include "util/crypto.hpp"
#include "util/log.hpp"
#include "util/metrics.hpp"

namespace orvella::app {

namespace {

// The data folder is made private even when a database URL is set, because the key file that
// secretBox reads later may lie in it. An empty URL selects SQLite.
std::unique_ptr<store::Database> openStore(const Config& c) {
  securePrivateFolder(c.dataDir);
  store::DatabaseOptions o;
  o.url = c.databaseUrl.empty() ? "sqlite:" + c.sqlitePath() : c.databaseUrl;
  o.poolSize = c.dbPoolSize;
  return store::openDatabase(o);
}

// A proxy's id is kept so one request can be followed through both logs; anything else gets a fresh one.
std::string requestIdOf(const http::Request& req) {
  // The id goes into the logs and back out in a response header, so its length and characters are
  // limited: "a-1:b" is kept, while "a b" or an empty value is replaced.
  if (auto given = req.header("X-Request-Id"); given && !given->empty() && given->size() <= 128 &&
                                               std::all_of(given->begin(), given->end(), [](char c) {
                                                 // The cast is needed because isalnum is undefined
                                                 // for a negative value other than EOF, which a plain
                                                 // char can hold for a byte above 127.
                                                 return std::isalnum(static_cast<unsigned char>(c)) || c == '-' ||
                                                        c == '_' || c == '.' || c == ':';
                                               }))
    return std::string(*given);
  // A random process prefix and a counter: unique across instances and restarts, and cheap.
  static const std::string prefix = crypto::randomToken(6);
  // Relaxed order is enough: each fetch_add still returns a different number, and no other data is
  // published through the counter.
  static std::atomic<std::uint64_t> next{0};
  return prefix + "-" + std::to_string(next.fetch_add(1, std::memory_order_relaxed));
}

int statusOf(domain::DomainError::Kind k) {
  using K = domain::DomainError::Kind;
  switch (k) {
    case K::invalid: return 400;
    case K::unauthorized: return 401;
    case K::forbidden: return 403;
    case K::notFound: return 404;
    case K::conflict: return 409;
    case K::gone: return 410;
    case K::tooManyRequests: return 429;
    case K::unavailable: return 503;
  }
  // Reached only by a value that is none of the kinds above. The switch has no default, so
  // compilers that warn about unhandled enumerators can point here when a kind is added.
  return 500;
}

// A tracker's refusal answers the request that asked it for data. Never 401: that would read as our own
// session having ended.
int statusOf(domain::TrackerError::Kind k) {
  using K = domain::TrackerError::Kind;
  switch (k) {
    case K::settings: return 400;
    case K::refusedKey: return 400;
    case K::forbidden: return 403;
    case K::notFound: return 404;
    case K::rejected: return 422;
    case K::unreachable: return 502;
    case K::badAnswer: return 502;
    case K::busy: return 503;
  }
  return 502;
}

domain::AuthOptions authOptions(const Config& c) {
  domain::AuthOptions o;
  o.publicUrl = c.publicUrl;
  o.limits.registrationsPerAddress = c.registrationsPerAddress;
  o.limits.resetRequestsPerAddress = c.resetRequestsPerAddress;
  o.limits.mailsPerEmail = c.mailsPerEmail;
  // The configuration counts in seconds and the limits in milliseconds. The LL factor makes the
  // product at least 64 bits wide, so 3000000 seconds gives 3000000000 and does not overflow a
  // 32-bit int.
  o.limits.windowMs = c.accountLimitWindowSeconds * 1000LL;
  return o;
}

// Called after the store has made the data folder private, where the key file lives by default.
crypto::SecretBox secretBox(const Config& c) {
  // A configured key wins, and the key file is then not consulted.
  if (!c.secretKey.empty()) return crypto::SecretBox::fromHex(c.secretKey);
  return crypto::SecretBox::fromKeyFile(c.secretKeyPath());
}

trackers::redmine::RedmineOptions redmineOptions(const Config& c) {
  trackers::redmine::RedmineOptions o;
  o.addresses = trackers::redmine::AddressPolicy::allowing(c.trackerAllowedNetworks);
  return o;
}

api::Settings apiSettings(const Config& c) {
  api::Settings s;
  s.publicUrl = c.publicUrl;
  s.corsOrigins = c.corsOrigins;
  s.trustedProxies = c.trustedProxies;
  s.importBodyLimit = c.importBodyLimit;
  s.streamsPerUser = c.streamsPerUser;
  s.streamsPerAddress = c.streamsPerAddress;
  s.requestTimeout = std::chrono::seconds(c.requestTimeoutSeconds);
  s.entryPageCacheBytes = c.entryPageCacheBytes;
  s.metrics = c.metrics;
  s.metricsAddresses = c.metricsAddresses;
  return s;
}

}  // namespace

// Later members use earlier ones: the store comes first, domain_ takes the events, mailer, tracker
// and secrets, and services_ takes its parts from domain_. The order of declaration in the class
// decides the order of construction, not this list, so moving a member there can make another use
// an object that is not yet built. secrets_ also has to follow db_, since opening the store is
// what makes the data folder private.
Application::Application(Config config)
    : config_(std::move(config)),
      db_(openStore(config_)),
      mailer_(mail::makeMailer({config_.outboxDir(), config_.smtpUrl, config_.smtpUser, config_.smtpPassword,
                                config_.mailFrom})),
      pdfRenderer_(std::make_unique<pdf::ChromiumPdfRenderer>(pdf::PdfRendererOptions{
          .chromium = config_.chromium,
          .timeout = std::chrono::seconds(config_.pdfTimeoutSeconds),
          .concurrent = config_.pdfRenders})),
      // Instances that share a PostgreSQL database count failed sign-ins together.
      limiter_(domain::LoginLimits{config_.loginMaxFailuresPerAccount, config_.loginMaxFailuresPerAddress,
                                   config_.loginWindowSeconds * 1000LL},
               db_->engine() == store::Engine::postgres ? db_.get() : nullptr),
      hasher_(domain::HashLimits{config_.passwordHashesAtOnce}),
      auth_(*db_, *mailer_, limiter_, hasher_, authOptions(config_)),
      workspaces_(*db_),
      flags_(*db_),
      timerEvents_(*db_),
      secrets_(secretBox(config_)),
      redmine_(std::make_unique<trackers::redmine::RedmineTracker>(redmineOptions(config_))),
      domain_(std::make_unique<DomainServices>(config_, *db_, timerEvents_, *mailer_,
                                               std::vector<domain::IssueTracker*>{redmine_.get()}, secrets_)),
      readiness_(*db_),
      apiSettings_(apiSettings(config_)),
      services_{.settings = apiSettings_,
                .auth = auth_,
                .workspaces = workspaces_,
                .flags = flags_,
                .timerEvents = timerEvents_,
                .pdfRenderer = *pdfRenderer_,
                .entries = domain_->entries,
                .entryLinks = domain_->entryLinks,
                .projects = domain_->projects,
                .clients = domain_->clients,
                .tags = domain_->tags,
                .organisationStats = domain_->organisationStats,
                .scheduledEntries = domain_->scheduledEntries,
                .rates = domain_->rates,
                .goals = domain_->goals,
                .streaks = domain_->streaks,
                .imports = domain_->imports,
                .reports = domain_->reports,
                .calendar = domain_->calendar,
                .teamDashboard = domain_->teamDashboard,
                .pdfExports = domain_->pdfExports,
                .members = domain_->members,
                .invitations = domain_->invitations,
                .flagAdministration = domain_->flagAdministration,
                .bugReports = domain_->bugReports,
                .releases = domain_->releases,
                .integrations = domain_->integrations,
                .readiness = readiness_,
                .metricsText =
                    [this] {
                      // The closure holds this, so the Application must stay where it is for as
                      // long as services_ can be used.
                      std::string out;
                      router_.writeMetrics(out);
                      metrics::writeInstruments(out);
                      return out;
                    }} {
  log::setFormat(config_.jsonLog ? log::Format::json : log::Format::text);
  flags_.registerDefinitions();
  // Registered last of all the wiring, when services_ and everything it refers to is complete.
  api::addApiRoutes(router_, services_);
  // An empty uiDir leaves ui_ unset, and route then answers paths outside the API with 404.
  if (!config_.uiDir.empty()) ui_.emplace(config_.uiDir);
}

// Deleting through a unique_ptr needs the complete type, which this file has for DomainServices
// and the others.
Application::~Application() = default;

void Application::discardUnfinishedImports() {
  if (auto n = domain_->imports.discardUnfinished(true))
    log::info(std::to_string(n) + " unfinished import(s) found at start; what they wrote was taken away");
}

// A limit of zero from the router means that the route sets none of its own, so the general limit
// applies.
std::size_t Application::bodyLimit(std::string_view method, std::string_view path) const {
  std::size_t limit = router_.bodyLimitFor(method, path);
  return limit ? limit : config_.bodyLimit;
}

bool Application::runsInline(std::string_view method, std::string_view path) const {
  return path == "/healthz" || path == "/metrics" || method == "OPTIONS";
}

bool Application::runsOutbound(std::string_view method, std::string_view path) const {
  return router_.outboundFor(method, path);
}

void Application::addCors(const http::Request& req, http::Response& res) const {
  // answer calls this for error responses too, so that a page on a listed origin can read why its
  // request failed.
  auto origin = req.header("Origin");
  // Only listed origins get credentialed CORS; the UI's own origin needs none.
  if (!origin || !http::originListed(*origin, config_.corsOrigins)) return;
  // The origin is echoed because browsers reject a "*" here when credentials are allowed.
  res.set("Access-Control-Allow-Origin", std::string(*origin));
  res.set("Access-Control-Allow-Credentials", "true");
  res.set("Vary", "Origin");
}

http::Response Application::route(http::Request& req) {
  // The trailing slash matters: /api/tags belongs to the API, while /apiary goes on to the UI.
  bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0 || req.path == "/healthz" ||
             req.path == "/readyz" || req.path == "/metrics";
  // Browsers send a preflight without credentials, so it is answered before any route can ask for
  // a session. An origin that is not listed gets the same empty response without the permissions,
  // which the browser takes as a refusal. The allowed origin itself is added later, by addCors.
  if (req.method == "OPTIONS") {
    http::Response res = http::Response::noContent();
    auto origin = req.header("Origin");
    if (origin && http::originListed(*origin, config_.corsOrigins) && req.header("Access-Control-Request-Method")) {
      res.set("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      // A browser client on another origin can send a custom header only if it is listed here; a
      // route that reads a new one needs it added.
      res.set("Access-Control-Allow-Headers", "Authorization, X-Workspace-Id, X-Timezone, Content-Type, Accept");
      res.set("Access-Control-Max-Age", "600");
    }
    return res;
  }
  if (api) return router_.dispatch(req);
  // When the UI has nothing for the request, it falls through to the 404 below.
  if (ui_)
    if (auto res = ui_->serve(req)) return *res;
  return http::errorResponse(404, "Not found: " + req.path);
}

// An exception that leaves a noexcept function ends the process. What a route throws is mostly
// dealt with in answer; the catch here takes the rest, such as a failure while the id is made or
// the request is recorded, or a thrown type that does not derive from std::exception.
http::Response Application::handle(http::Request& req) noexcept {
  http::Response res;
  try {
    req.requestId = requestIdOf(req);
    log::RequestScope scope(req.requestId);
    res = finished(req, answer(req, [&] { return route(req); }));
  } catch (...) {
    res = http::Response::json(500, R"({"statusCode":500,"statusMessage":"Internal server error"})");
  }
  return res;
}

// Only a response without a continuation is final and gets recorded, so a deferred request counts
// once, with the time it waited included. Stopping a timer whose entry has time to send passes
// here twice: first with the continuation, which is wrapped and returned, then with the saved
// entry, which is recorded.
http::Response Application::finished(http::Request& req, http::Response res) {
  if (!res.continuation) {
    res.set("X-Request-Id", req.requestId);
    record(req, res);
    return res;
  }
  // The transport keeps req alive until the answer is written, so the rest of the work may refer to it.
  res.continuation = [this, &req, then = std::move(res.continuation)]() noexcept {
    http::Response out;
    try {
      // The scope opened in handle has ended by the time this runs, so the deferred work opens its
      // own to log under the same id.
      log::RequestScope scope(req.requestId);
      // Going through answer again turns a tracker or storage error in the deferred work into a
      // proper response; finished again wraps a further continuation, should the work return one.
      out = finished(req, answer(req, then));
    } catch (...) {
      out = http::Response::json(500, R"({"statusCode":500,"statusMessage":"Internal server error"})");
    }
    return out;
  };
  return res;
}

// Messages of HTTP, domain and tracker errors reach the client as they are, while storage and
// unexpected errors get fixed texts. The first matching handler wins, so the one for
// std::exception has to stay last or it would take the types derived from it.
http::Response Application::answer(http::Request& req, const std::function<http::Response()>& produce) {
  http::Response res;
  try {
    res = produce();
  } catch (const http::HttpError& e) {
    res = http::errorResponse(e.status(), e.what());
  } catch (const domain::DomainError& e) {
    res = http::errorResponse(statusOf(e.kind()), e.what());
    if (e.retryAfterSeconds() > 0) res.set("Retry-After", std::to_string(e.retryAfterSeconds()));
  } catch (const domain::TrackerError& e) {
    res = http::errorResponse(statusOf(e.kind()), e.what());
  } catch (const store::DbError& e) {
    if (e.kind() == store::DbError::Kind::unavailable) {
      log::error(std::string("storage unavailable: ") + e.what());
      res = http::errorResponse(503, "The database is not available right now. Please try again.");
    } else if (e.kind() == store::DbError::Kind::uniqueViolation) {
      // A broken unique constraint is a conflict with existing data rather than a server fault, so
      // it is not logged as an error.
      res = http::errorResponse(409, "This conflicts with an existing record");
    } else {
      log::error("storage error on " + req.method + " " + req.path + ": " + e.what());
      res = http::errorResponse(500, "Internal server error");
    }
  } catch (const std::exception& e) {
    log::error("unhandled error on " + req.method + " " + req.path + ": " + e.what());
    res = http::errorResponse(500, "Internal server error");
  }
  addCors(req, res);
  return res;
}

void Application::record(const http::Request& req, const http::Response& res) const {
  if (!config_.metrics && !config_.accessLog) return;
  // A request that did not come through the transport (none in the service itself) has no start.
  auto took = req.receivedAt == std::chrono::steady_clock::time_point{}
                  ? std::chrono::steady_clock::duration::zero()
                  : std::chrono::steady_clock::now() - req.receivedAt;
  // A request that reached no route has no metrics of its own and counts under the router's
  // unrouted entry.
  if (config_.metrics) (req.routeMetrics ? *req.routeMetrics : router_.unrouted()).record(res.status, took);
  // The timer stream accepts its session in the query, so the target is redacted before it is
  // written to the log.
  if (config_.accessLog)
    log::request({req.method, log::redactTarget(req.target), req.route, res.status,
                  std::chrono::duration<double, std::milli>(took).count(), req.remoteAddress});
}

}  // namespace orvella::app
