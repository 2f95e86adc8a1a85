#include "trackers/redmine/http_transport.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <boost/url/parse.hpp>

#include <algorithm>
#include <memory>

namespace orvella::trackers::redmine {

namespace {

struct Sink {
  std::string* body;
  std::size_t limit;
  bool overflowed = false;
};

size_t collect(char* data, size_t size, size_t count, void* userp) {
  auto* sink = static_cast<Sink*>(userp);
  std::size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->overflowed = true;
    return 0;  // libcurl stops with a write error
  }
  sink->body->append(data, n);
  return n;
}

// Checks the address of every connection libcurl is about to open, after it resolved the host: the only
// point where the address that will be used is known for sure.
struct Gate {
  const AddressPolicy* policy;
  bool anyAddress;  // the operator allowed the host by name
  bool refused = false;
};

curl_socket_t openSocket(void* clientp, curlsocktype purpose, curl_sockaddr* address) {
  auto* gate = static_cast<Gate*>(clientp);
  if (purpose != CURLSOCKTYPE_IPCXN || (!gate->anyAddress && !gate->policy->allowsAddress(&address->addr))) {
    gate->refused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string hostOf(const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed ? normalHost(parsed->encoded_host()) : std::string();
}

long millis(std::chrono::milliseconds d) { return static_cast<long>(std::max<std::int64_t>(1, d.count())); }

}  // namespace

HttpResponse perform(const HttpRequest& request, const HttpLimits& limits, const AddressPolicy& addresses) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw HttpFailure{HttpFailure::Kind::other, "libcurl could not start a transfer"};
  CURL* c = curl.get();

  curl_slist* raw = nullptr;
  for (const auto& h : request.headers) raw = curl_slist_append(raw, h.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw, &curl_slist_free_all);

  HttpResponse response;
  Sink sink{&response.body, limits.maxBodyBytes};
  char error[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect would carry the key's header to wherever it points; the caller reports it instead.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // A proxy from the environment would make the connection, to wherever it is told: the address check
  // below would see only the proxy's.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  Gate gate{&addresses, addresses.allowsHost(hostOf(request.url))};
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &gate);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, millis(limits.connectTimeout));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, millis(limits.totalTimeout));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvella/" ORVELLA_VERSION);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (!request.body.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  CURLcode rc = curl_easy_perform(c);
  std::string detail = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  switch (rc) {
    case CURLE_OK:
      break;
    case CURLE_WRITE_ERROR:
      if (sink.overflowed) throw HttpFailure{HttpFailure::Kind::tooLarge, detail};
      throw HttpFailure{HttpFailure::Kind::other, detail};
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
      throw HttpFailure{connected > 0 ? HttpFailure::Kind::answerTimeout : HttpFailure::Kind::connectTimeout, detail};
    }
    case CURLE_COULDNT_CONNECT:
      // Refused before any packet went out, whether or not something listens there.
      if (gate.refused) throw HttpFailure{HttpFailure::Kind::refusedAddress, detail};
      throw HttpFailure{HttpFailure::Kind::unreachable, detail};
    case CURLE_UNSUPPORTED_PROTOCOL:  // also "Received HTTP/0.9": no status line
    case CURLE_WEIRD_SERVER_REPLY:
      throw HttpFailure{HttpFailure::Kind::notHttp, detail};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      throw HttpFailure{HttpFailure::Kind::unreachable, detail};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      throw HttpFailure{HttpFailure::Kind::tls, detail};
    default:
      throw HttpFailure{HttpFailure::Kind::other, detail};
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) response.redirectUrl = location;
  return response;
}

}  // namespace orvella::trackers::redmine
