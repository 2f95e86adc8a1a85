/*
 * Copies method, headers, query and target out of the wire request and moves the body, so a large
 * one is not duplicated.
 */
#include "http/wire_request.hpp"

#include <boost/url/parse.hpp>

namespace orvella::http {

std::optional<Request> toPlain(boost::beast::http::request<boost::beast::http::string_body>&& in, std::string remote) {
  auto target = in.target();
  auto parsed = boost::urls::parse_origin_form(std::string_view(target.data(), target.size()));
  if (!parsed) return std::nullopt;
  Request req;
  req.method = std::string(in.method_string());
  req.target = std::string(target);
  // The path is percent-decoded, "/a%20b" giving "/a b", while req.target keeps the bytes as sent.
  req.path = parsed->path();
  if (req.path.empty()) req.path = "/";
  for (auto p : parsed->params()) req.query.emplace_back(p.key, p.value);
  for (const auto& f : in) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  req.body = std::move(in.body());
  req.remoteAddress = std::move(remote);
  return req;
}

}  // namespace orvella::http
