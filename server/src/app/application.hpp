#pragma once
// The service put together: storage, mail, domain services and routes behind the HTTP transport.
#include <memory>
#include <optional>

#include "api/context.hpp"
#include "app/config.hpp"
#include "domain/auth.hpp"
#include "domain/feature_flags.hpp"
#include "domain/login_limiter.hpp"
#include "domain/password_hasher.hpp"
#include "domain/timer_events.hpp"
#include "domain/workspaces.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "http/static_files.hpp"
#include "mail/mailer.hpp"
#include "store/database.hpp"

namespace orvella::app {

class Application final : public http::Application {
 public:
  explicit Application(Config config);

  std::size_t bodyLimit(std::string_view method, std::string_view path) const override;
  bool runsInline(std::string_view method, std::string_view path) const override;
  http::Response handle(http::Request& req) noexcept override;

  const Config& config() const { return config_; }
  domain::AuthService& auth() { return auth_; }
  const http::Router& router() const { return router_; }

 private:
  http::Response route(http::Request& req);
  void addCors(const http::Request& req, http::Response& res) const;

  Config config_;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<mail::Mailer> mailer_;
  domain::LoginLimiter limiter_;
  domain::PasswordHasher hasher_;
  domain::AuthService auth_;
  domain::WorkspaceService workspaces_;
  domain::FeatureFlags flags_;
  domain::TimerEvents timerEvents_;
  api::Services services_;
  http::Router router_;
  std::optional<http::StaticFiles> ui_;
};

}  // namespace orvella::app
