// What the transport does when clients hold more connections than it may: at its cap it closes the
// longest-idle ones so a newcomer is served, and out of descriptors it pauses instead of spinning.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "api_fixture.hpp"
#include "raw_socket.hpp"

using namespace orvella::test;
namespace json = boost::json;

namespace {

const std::string kHealth = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// CPU seconds the process has used so far (user and system).
double cpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name may hold spaces; the fields we need follow its closing parenthesis.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::uintmax_t fileSize(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

TEST(ConnectionCap, AtTheCapTheLongestIdleConnectionsMakeRoom) {
  // Idle connections never time out here, so only the cap's own rule can free a place.
  TestServer s({{"ORVELLA_MAX_CONNECTIONS", "16"}, {"ORVELLA_IDLE_TIMEOUT", "3600"}}, {}, {.captureLog = true});
  HttpClient c(s.port());
  auto r = c.send("POST", "/api/auth/register",
                  json::object{{"email", uniqueEmail("cap")}, {"password", "long enough"}, {"name", "C"}});
  ASSERT_EQ(r.status, 201) << r.body;
  std::string token = str(obj(r), "token");

  // An event stream and a request whose body is half sent: neither is idle, so neither may be picked.
  EventStreamReader stream(s.port(), "/api/time-entries/stream", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(stream.waitFor("event: ping", 5000)) << stream.received();
  std::string body = R"({"email":"nobody@example.test","password":"wrong password"})";
  RawSocket midRequest(s.port());
  midRequest.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  "Expect: 100-continue\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n");
  // Until the service has read the header the connection counts as idle; on a busy machine the flood below
  // could come first. The interim answer says the header is in.
  std::string interim;
  ASSERT_TRUE(midRequest.readUntil("HTTP/1.1 100 ", std::chrono::seconds(10), interim)) << interim;
  midRequest.send(body.substr(0, 10));

  // Three times the cap of connections that never send a byte.
  std::vector<RawSocket> idle;
  for (int i = 0; i < 48; ++i) idle.emplace_back(s.port());

  RawSocket health(s.port());
  health.send(kHealth);
  auto answer = health.readUntilClosed(std::chrono::seconds(10));
  EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 200 ", 0), 0u) << answer.bytes;

  // The first idle connections were closed for it; the newest is still served.
  EXPECT_TRUE(idle.front().readUntilClosed(std::chrono::seconds(5)).closed);
  idle.back().send(kHealth);
  EXPECT_EQ(idle.back().readUntilClosed(std::chrono::seconds(10)).bytes.rfind("HTTP/1.1 200 ", 0), 0u);

  // The half-sent request completes and is answered.
  midRequest.send(body.substr(10));
  std::string got;
  EXPECT_TRUE(midRequest.readUntil("HTTP/1.1 401 ", std::chrono::seconds(10), got)) << got;

  // The stream is still open and still delivers.
  ASSERT_EQ(c.send("POST", "/api/time-entries/start", json::object{}, {{"Authorization", "Bearer " + token}}).status, 201);
  EXPECT_TRUE(stream.waitFor(R"(data: {"type":"started"})", 5000)) << stream.received();
  // Making room is routine, not worth a line each time.
  EXPECT_LT(fileSize(s.logPath()), 4096u);
}

TEST(ConnectionCap, OutOfDescriptorsAcceptingPausesAndResumes) {
  // The cap is set far above the open-file limit, so the descriptors run out first.
  TestServer s({{"ORVELLA_MAX_CONNECTIONS", "100000"}}, {}, {.openFileLimit = 128, .captureLog = true});
  HttpClient c(s.port());
  ASSERT_EQ(c.get("/healthz").status, 200);

  std::vector<RawSocket> idle;
  for (int i = 0; i < 300; ++i) idle.emplace_back(s.port());
  // Let the server run into the limit and stay there for a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double before = cpuSeconds(s.pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double used = cpuSeconds(s.pid()) - before;
  // Retrying the failed accept at once kept a core busy the whole time; pausing costs next to nothing.
  EXPECT_LT(used, 0.5) << "CPU seconds used in 2 s while out of descriptors";
  std::ifstream log(s.logPath());
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("accept failed"), std::string::npos) << text;
  EXPECT_LT(text.size(), 4096u) << text.substr(0, 2000);

  // Once the clients leave, new connections are served again within the longest pause.
  idle.clear();
  RawSocket health(s.port());
  health.send(kHealth);
  auto answer = health.readUntilClosed(std::chrono::seconds(10));
  EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 200 ", 0), 0u) << answer.bytes;
}
