#pragma once
// Shared by the API tests: one server per test binary run, and helpers to make signed-in users.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "http_client.hpp"
#include "test_server.hpp"

namespace orvella::test {

TestServer& server();
HttpClient& client();

struct Account {
  std::string id;
  std::string email;
  std::string password;
  std::string token;
  std::string personalWorkspaceId;
};

// A unique address per call, so tests never depend on each other's users.
std::string uniqueEmail(const std::string& prefix = "user");
Account registerAccount(const std::string& name = "Test User", const std::string& prefix = "user");
std::map<std::string, std::string> bearer(const std::string& token,
                                          std::map<std::string, std::string> more = {});
boost::json::object obj(const HttpResult& r);
boost::json::array arr(const HttpResult& r);
std::string str(const boost::json::value& v, const char* key);
// The newest mail in the outbox of the shared server addressed to `email`, or empty.
std::string outboxMailTo(const std::string& email);
// Every mail in the outbox of `server` addressed to `email`, oldest first.
std::vector<std::string> outboxMailsTo(const TestServer& server, const std::string& email);
// The token of the newest address confirmation link (/verify-email?token=) among `mails`, or empty.
std::string confirmationTokenIn(const std::vector<std::string>& mails);
// Follows the newest confirmation link mailed to the account's address on the shared server, as the
// mailbox's owner does: invitations need a confirmed address.
void confirmAddress(const Account& a);
// registerAccount, then confirmAddress.
Account registerConfirmedAccount(const std::string& name = "Test User", const std::string& prefix = "user");

}  // namespace orvella::test
