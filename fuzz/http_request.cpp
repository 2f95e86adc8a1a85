// Bytes as a client sends them, taken the way a connection of the service takes them: Beast's request parser
// with the server's limits (header first, then the route's body limit), the target parsed as origin-form,
// then the router with the service's route table, the request helpers, and the UI folder for the rest.
// The first byte sets how many bytes each read hands to the parser, as a socket splits a request.
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "http/error.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"
#include "http/wire_request.hpp"

namespace bhttp = boost::beast::http;
namespace fs = std::filesystem;
using namespace orvella::http;

namespace {

constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kDefaultBodyLimit = 1024 * 1024;
constexpr std::size_t kImportBodyLimit = 10 * 1024 * 1024 + 64 * 1024;
constexpr std::string_view kSecret = "outside the UI folder";

struct RouteRow {
  const char* method;
  const char* pattern;
};
constexpr RouteRow kRoutes[] = {
#include "route_table.inc"
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

const Router& router() {
  static const Router r = [] {
    Router r;
    for (const auto& row : kRoutes) {
      RouteOptions options;
      if (std::string_view(row.pattern) == "/api/time-entries/import") options.bodyLimit = kImportBodyLimit;
      r.add(row.method, row.pattern, [](Request& req) {
        for (const auto& [name, value] : req.params) check(!value.empty() && value.find('/') == std::string::npos, "capture");
        return Response::noContent();
      }, options);
    }
    return r;
  }();
  return r;
}

// A UI folder with files in it, and files beside it that it must never hand out.
const StaticFiles& ui() {
  static const StaticFiles files = [] {
    fs::path base = fs::temp_directory_path() / ("orvella-fuzz-ui-" + std::to_string(::getpid()));
    fs::create_directories(base / "ui/assets");
    fs::create_directories(base / "ui/reports");
    fs::create_directories(base / "ui-private");
    std::ofstream(base / "ui/index.html") << "<!doctype html>shell";
    std::ofstream(base / "ui/200.html") << "<!doctype html>fallback";
    std::ofstream(base / "ui/reports/index.html") << "<!doctype html>reports";
    std::ofstream(base / "ui/assets/app-1a2b.js") << "export{}";
    std::ofstream(base / "secret.txt") << kSecret;
    std::ofstream(base / "ui-private/secret.txt") << kSecret;
    return StaticFiles(base / "ui");
  }();
  return files;
}


void handle(Request& req) {
  (void)req.header("X-Timezone");
  (void)req.queryParam("token");
  if (auto c = req.cookie("orvella_session")) check(c->find(';') == std::string::npos, "cookie value");
  bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0 || req.path == "/healthz";
  if (api) {
    try {
      Response res = router().dispatch(req);
      check(res.status == 204 || res.status == 405, "router status");
    } catch (const HttpError& e) {
      check(e.status() == 404, "router error");
    }
    return;
  }
  if (auto res = ui().serve(req)) check(res->body.find(kSecret) == std::string::npos, "file outside the UI folder");
}

// One request off the connection, starting at `used`; false when the connection would close.
bool readOne(std::string_view wire, std::size_t step, std::size_t& used) {
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  boost::system::error_code ec;
  std::size_t shown = used;
  // Hands the parser what has arrived so far; false on a malformed request or when the peer sends no more.
  auto feed = [&]() -> bool {
    for (;;) {
      if (used < shown) {
        std::size_t n = parser.put(boost::asio::buffer(wire.data() + used, shown - used), ec);
        used += n;
        if (ec == bhttp::error::need_more) ec = {};
        else if (ec) return false;
        else if (n > 0) return true;
      }
      if (shown == wire.size()) return false;
      shown = std::min(wire.size(), shown + step);
    }
  };

  while (!parser.is_header_done())
    if (!feed()) return false;
  auto& head = parser.get();
  std::string method(head.method_string());
  std::string_view rawTarget(head.target().data(), head.target().size());
  std::size_t limit = router().bodyLimitFor(method, rawTarget.substr(0, rawTarget.find('?')));
  if (limit == 0) limit = kDefaultBodyLimit;
  if (auto len = parser.content_length(); len && *len > limit) return false;
  parser.body_limit(limit);
  while (!parser.is_done())
    if (!feed()) return false;
  check(parser.get().body().size() <= limit, "body limit");
  auto wireReq = parser.release();
  bool keepAlive = wireReq.keep_alive();
  auto req = toPlain(std::move(wireReq));
  if (!req) return false;
  handle(*req);
  return keepAlive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t step = 1 + data[0] * 8u;
  std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t used = 0;
  // Keep-alive: whatever follows a request is the next one on the same connection.
  for (int i = 0; i < 8 && used < wire.size(); ++i)
    if (!readOne(wire, step, used)) break;
  return 0;
}
