#pragma once
// One blocking HTTP exchange over libcurl, as the tracker adapter needs it: no redirects followed, TLS
// verified, no proxy, connections only to addresses the policy allows, a connect timeout and a deadline for
// the whole exchange, and a cap on the answer's size.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "trackers/redmine/address_policy.hpp"

namespace orvella::trackers::redmine {

struct HttpRequest {
  std::string method;  // GET, POST, PUT, DELETE
  std::string url;
  std::vector<std::string> headers;  // "Name: value", free of line breaks
  std::string body;                  // sent when not empty
};

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string redirectUrl;  // where a 3xx would have led
};

struct HttpLimits {
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds totalTimeout{20000};
  std::size_t maxBodyBytes = 8 << 20;
};

// Why no HTTP answer arrived.
struct HttpFailure {
  enum class Kind {
    unreachable,
    connectTimeout,
    answerTimeout,
    tls,
    tooLarge,
    refusedAddress,  // the policy refused an address of the host, and no other one connected
    notHttp,         // what came back is no HTTP answer
    other,
  };
  Kind kind;
  std::string detail;  // libcurl's own words: for the log, never for the user
};

// Throws HttpFailure when no complete answer arrived; any HTTP status is an answer.
HttpResponse perform(const HttpRequest& request, const HttpLimits& limits, const AddressPolicy& addresses);

}  // namespace orvella::trackers::redmine
