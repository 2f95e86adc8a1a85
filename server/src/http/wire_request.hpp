#pragma once
// The request as it came off the wire, turned into the plain one the router and handlers take.
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <optional>
#include <string>

#include "http/message.hpp"

namespace orvella::http {

// nullopt when the target is not in origin form ("/path?query").
std::optional<Request> toPlain(boost::beast::http::request<boost::beast::http::string_body>&& in, std::string remote = {});

}  // namespace orvella::http
