#pragma once
// Routes declare who may call them when they are added; the handler receives the caller, and the workspace
// access, already checked. Nothing else in api/ reads sessions or workspace headers. `orvella-server
// routes` lists each route's declared access.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "api/context.hpp"
#include "domain/workspaces.hpp"
#include "http/router.hpp"

namespace orvella::api {

using domain::WorkspaceAccess;

using OpenHandler = std::function<http::Response(http::Request&)>;
using MaybeCallerHandler = std::function<http::Response(http::Request&, const std::optional<Caller>&)>;
using CallerHandler = std::function<http::Response(http::Request&, const Caller&)>;
using MemberHandler = std::function<http::Response(http::Request&, const Caller&, const WorkspaceAccess&)>;

// Where a session may come from: the Authorization header and the session cookie, and for the event stream
// (a browser's EventSource cannot send headers) also the `token` query parameter.
enum class SessionFrom { headers, headersOrQuery };

class Registrar {
 public:
  Registrar(http::Router& router, Services& services) : router_(router), s_(services) {}

  // Anyone, signed in or not.
  void open(std::string method, std::string_view path, OpenHandler h, http::RouteOptions o = {});
  // Anyone; the handler learns who is signed in, if a valid session came along.
  void maybeSignedIn(std::string method, std::string_view path, MaybeCallerHandler h);
  // A valid session (401 without). Writes riding on the session cookie must come from our own origin or an
  // allowed one (403 otherwise).
  void signedIn(std::string method, std::string_view path, CallerHandler h, SessionFrom from = SessionFrom::headers,
                http::RouteOptions o = {});
  // A service administrator (401 without a session, 403 for anyone else).
  void admin(std::string method, std::string_view path, CallerHandler h);
  // A member of the X-Workspace-Id workspace (the personal one without the header) whose role allows the
  // action (403 otherwise).
  void member(std::string method, std::string_view path, domain::Action action, MemberHandler h,
              http::RouteOptions o = {});
  // The same for the workspace the path names as `:id`.
  void pathMember(std::string method, std::string_view path, domain::Action action, MemberHandler h);

 private:
  http::Router& router_;
  Services& s_;
};

}  // namespace orvella::api
