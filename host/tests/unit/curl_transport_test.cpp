/*
 * Drives the curl transport against small local servers, for single requests and for event
 * streams. Each test gives the server a handler that plays one behaviour, such as answering,
 * staying silent or refusing, and then checks the returned values, the recorded request head or
 * the time taken. Server delays are longer than the upper time bounds, so a call that merely
 * waited for the server to close would fail the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mini_http_server.hpp"
#include "sync/sync_transport.hpp"

namespace orvella::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::MiniHttpServer;

// The callable tells the transport whether its work was cancelled; by default it says no.
std::unique_ptr<SyncTransport> transport(std::function<bool()> cancelled = [] { return false; }) {
  return curlTransportFactory()(std::move(cancelled));
}

TEST(CurlTransport, GetSendsTheBearerTokenAndReturnsStatusAndBody) {
  MiniHttpServer srv([](int fd, const std::string& head) {
    if (head.find("GET /api/time-entries/current") == 0)
      MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nnull");
    else
      MiniHttpServer::send(fd, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  auto t = transport();
  auto ok = t->get(srv.url("/api/time-entries/current"), "tok", 2000ms);
  EXPECT_TRUE(ok.answered);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "null");
  // The server stores a request head before it runs the handler, so the entry is present once the
  // answer has arrived.
  EXPECT_NE(srv.heads()[0].find("Authorization: Bearer tok\r\n"), std::string::npos);
  auto denied = t->get(srv.url("/other"), "tok", 2000ms);
  // "Answered" means that a response came back, not that it was a success: a 401 counts, a timeout
  // or a refused connection does not.
  EXPECT_TRUE(denied.answered);
  EXPECT_EQ(denied.status, 401);
}

TEST(CurlTransport, NoAnswerAndTimeLimitAreNotAnswers) {
  MiniHttpServer silent([](int, const std::string&) { std::this_thread::sleep_for(1500ms); });
  auto t = transport();
  auto start = Clock::now();
  EXPECT_FALSE(t->get(silent.url("/x"), "tok", 300ms).answered);
  // The handler would hold the connection for 1500 ms, so finishing below 1200 ms shows that the
  // 300 ms limit ended the request.
  EXPECT_LT(Clock::now() - start, 1200ms);
  EXPECT_FALSE(t->get("http://127.0.0.1:1/x", "tok", 1000ms).answered);
}

TEST(CurlTransport, StreamDeliversPiecesAsTheyArrive) {
  MiniHttpServer srv([](int fd, const std::string&) {
    // No Content-Length is sent, so the body lasts until the server closes the connection, which
    // happens when the handler returns.
    MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
    MiniHttpServer::send(fd, "event: ping\n\n");
    std::this_thread::sleep_for(100ms);
    MiniHttpServer::send(fd, "data: 1\n\n");
  });
  auto t = transport();
  long status = 0;
  std::string got;
  // Both callbacks return true to go on. Pieces are joined before the comparison, so the test does
  // not depend on how the network splits them.
  StreamCallbacks cb{[&](long s) { status = s; return true; }, [&](std::string_view p) { got += p; return true; }};
  EXPECT_TRUE(t->stream(srv.url("/api/time-entries/stream"), "tok", 5000ms, cb));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(got, "event: ping\n\ndata: 1\n\n");
  EXPECT_NE(srv.heads()[0].find("Accept: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(srv.heads()[0].find("Authorization: Bearer tok\r\n"), std::string::npos);
}

TEST(CurlTransport, StreamGivesUpAfterTheReadLimitWithoutAPiece) {
  MiniHttpServer srv([](int fd, const std::string&) {
    MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n");
    MiniHttpServer::send(fd, "event: ping\n\n");
    std::this_thread::sleep_for(2000ms);
  });
  auto t = transport();
  std::size_t pieces = 0;
  StreamCallbacks cb{[](long) { return true; }, [&](std::string_view) { ++pieces; return true; }};
  auto start = Clock::now();
  // Still true although the read limit ended the stream, because the server had answered. Only a
  // stream that got no response returns false.
  EXPECT_TRUE(t->stream(srv.url("/s"), "tok", 400ms, cb));
  auto took = Clock::now() - start;
  EXPECT_EQ(pieces, 1u);
  EXPECT_GE(took, 400ms);
  // The server stays silent for 2000 ms after its single piece, so a time between 400 and 1500 ms
  // can only come from the read limit.
  EXPECT_LT(took, 1500ms);
}

TEST(CurlTransport, StreamReportsErrorStatusesAndLetsTheCallerDrop) {
  MiniHttpServer srv([](int fd, const std::string&) {
    MiniHttpServer::send(fd, "HTTP/1.1 401 Unauthorized\r\nContent-Length: 5\r\n\r\nnope!");
  });
  auto t = transport();
  long status = 0;
  bool piece = false;
  // Returning false from the status callback drops the stream, so the five body bytes must not
  // reach the piece callback.
  StreamCallbacks cb{[&](long s) { status = s; return false; }, [&](std::string_view) { piece = true; return true; }};
  EXPECT_TRUE(t->stream(srv.url("/s"), "tok", 2000ms, cb));
  EXPECT_EQ(status, 401);
  EXPECT_FALSE(piece);
  EXPECT_FALSE(t->stream("http://127.0.0.1:1/s", "tok", 2000ms, cb));
}

// A waiting stream sleeps until data, the read limit or an interrupt: cancelling alone is seen only at the
// next wake-up, an interrupt without cancelling changes nothing, and one sent just before the wait counts.
TEST(CurlTransport, AnInterruptEndsACancelledWaitingStreamAtOnce) {
  struct Case {
    const char* name;
    std::chrono::milliseconds cancelAt;  // negative: cancelled before the stream starts
    bool cancel;
    std::chrono::milliseconds atLeast, below;
  } cases[] = {
      {"cancel then interrupt while waiting", 300ms, true, 300ms, 800ms},
      {"cancel and interrupt before the wait", -1ms, true, 0ms, 500ms},
      {"interrupt alone", 300ms, false, 1500ms, 4000ms},  // runs on to the 1.5 s read limit
  };
  for (const auto& c : cases) {
    MiniHttpServer srv([](int fd, const std::string&) {
      MiniHttpServer::send(fd, "HTTP/1.1 200 OK\r\n\r\n");
      std::this_thread::sleep_for(3000ms);
    });
    std::atomic<bool> cancelled{false};
    auto t = transport([&] { return cancelled.load(); });
    StreamCallbacks cb{[](long) { return true; }, [](std::string_view) { return true; }};
    auto start = Clock::now();
    std::thread other;
    if (c.cancelAt < 0ms) {
      // The flag is set before the interrupt: a stream woken first could still find itself
      // uncancelled and go back to sleep.
      cancelled = c.cancel;
      t->interrupt();
    } else {
      other = std::thread([&] {
        std::this_thread::sleep_for(c.cancelAt);
        if (c.cancel) cancelled = true;
        t->interrupt();
      });
    }
    t->stream(srv.url("/s"), "tok", 1500ms, cb);
    // Taken before the server goes out of scope, since its destructor waits for the handler's 3000
    // ms sleep.
    auto took = Clock::now() - start;
    // The thread uses the flag and the transport by reference, so it has to end before this
    // round's locals do.
    if (other.joinable()) other.join();
    EXPECT_GE(took, c.atLeast) << c.name;
    EXPECT_LT(took, c.below) << c.name;
  }
}

}  // namespace
}  // namespace orvella::host
