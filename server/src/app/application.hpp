#pragma once
// The service put together: storage, the mail and PDF adapters, domain services and routes behind the HTTP
// transport. The only place that knows the adapters' concrete classes.
#include <functional>
#include <memory>
#include <optional>

#include "api/context.hpp"
#include "app/config.hpp"
#include "domain/auth.hpp"
#include "domain/feature_flags.hpp"
#include "domain/issue_tracker.hpp"
#include "domain/login_limiter.hpp"
#include "domain/mailer.hpp"
#include "domain/password_hasher.hpp"
#include "domain/pdf_renderer.hpp"
#include "domain/readiness.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "http/static_files.hpp"
#include "store/database.hpp"
#include "util/secret_box.hpp"

namespace orvella::app {

struct DomainServices;

class Application final : public http::Application {
 public:
  explicit Application(Config config);
  ~Application() override;

  std::size_t bodyLimit(std::string_view method, std::string_view path) const override;
  bool runsInline(std::string_view method, std::string_view path) const override;
  bool runsOutbound(std::string_view method, std::string_view path) const override;
  http::Response handle(http::Request& req) noexcept override;

  const Config& config() const { return config_; }
  domain::AuthService& auth() { return auth_; }
  store::Database& database() { return *db_; }
  const http::Router& router() const { return router_; }
  // Before serving: what imports cut short by the last stop wrote goes again (domain/import.hpp).
  void discardUnfinishedImports();

 private:
  http::Response route(http::Request& req);
  // What produce answers, every failure made a response; a continuation it leaves is wrapped the same way.
  http::Response answer(http::Request& req, const std::function<http::Response()>& produce);
  // The answer as it leaves: its request id and figures, once it is final.
  http::Response finished(http::Request& req, http::Response res);
  void addCors(const http::Request& req, http::Response& res) const;
  void record(const http::Request& req, const http::Response& res) const;

  Config config_;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<domain::Mailer> mailer_;
  std::unique_ptr<domain::PdfRenderer> pdfRenderer_;
  domain::LoginLimiter limiter_;
  domain::PasswordHasher hasher_;
  domain::AuthService auth_;
  domain::WorkspaceService workspaces_;
  domain::FeatureFlags flags_;
  domain::TimerEvents timerEvents_;
  crypto::SecretBox secrets_;
  std::unique_ptr<domain::IssueTracker> redmine_;
  std::unique_ptr<DomainServices> domain_;
  domain::Readiness readiness_;
  api::Settings apiSettings_;
  api::Services services_;
  http::Router router_;
  std::optional<http::StaticFiles> ui_;
};

}  // namespace orvella::app
