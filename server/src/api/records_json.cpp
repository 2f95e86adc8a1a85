/*
 * Turns user and workspace records into JSON objects. Each field is copied by hand, so a new
 * record field stays off the wire until it is added here.
 */
#include "api/records_json.hpp"

#include "api/json_output.hpp"

namespace orvella::api {

boost::json::object toJson(const domain::User& u) {
  boost::json::object o;
  o["id"] = u.id;
  o["email"] = u.email;
  o["name"] = u.name;
  o["isAdmin"] = u.isAdmin;
  o["emailVerified"] = u.emailVerified;
  return o;
}

boost::json::object toJson(const domain::Workspace& w) {
  boost::json::object o;
  o["id"] = w.id;
  o["name"] = w.name;
  o["slug"] = w.slug;
  o["description"] = orNull(w.description);
  o["personal"] = w.personal;
  o["role"] = domain::roleName(w.role);
  o["currency"] = w.currency;
  o["memberCount"] = w.memberCount;
  return o;
}

// Kept apart because the user's toJson carries no consent fields.
boost::json::object consentJson(const domain::User& u) {
  return {{"analytics", u.consentAnalytics}, {"ads", u.consentAds}};
}

}  // namespace orvella::api
