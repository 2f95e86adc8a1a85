/*
 * Builds the JSON error reply, with the status both in the body and on the response itself.
 */
#include "http/error.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

namespace orvella::http {

Response errorResponse(int status, std::string_view message) {
  boost::json::object o;
  o["statusCode"] = status;
  o["statusMessage"] = message;
  return Response::json(status, boost::json::serialize(o));
}

}  // namespace orvella::http
