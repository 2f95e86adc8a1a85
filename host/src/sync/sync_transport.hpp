#pragma once
// The HTTP side of one sync loop. One transport per loop, reused for all its requests.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvella::host {

struct HttpAnswer {
  bool answered = false;  // false: network error or time limit
  long status = 0;
  std::string body;
};

struct StreamCallbacks {
  std::function<bool(long status)> onOpen;          // once the response head is in; false drops
  std::function<bool(std::string_view)> onPiece;    // each piece of the body; false drops
};

class SyncTransport {
 public:
  virtual ~SyncTransport() = default;
  // GET with "Authorization: Bearer <token>", the whole request within `limit`.
  virtual HttpAnswer get(const std::string& url, const std::string& token, std::chrono::milliseconds limit) = 0;
  // GET of an event stream; returns once the body ends, a read fails, `readLimit` passes without a piece,
  // or a callback drops the connection. False when no response head arrived at all.
  virtual bool stream(const std::string& url, const std::string& token, std::chrono::milliseconds readLimit,
                      const StreamCallbacks& callbacks) = 0;
  // From any thread: a stream waiting for data looks at `cancelled` at once instead of sleeping on. A waiting
  // stream is not polled, so whoever makes `cancelled` true calls this afterwards.
  virtual void interrupt() {}
};

// Builds the transport of a new loop; nullptr when it cannot be built. `cancelled` is asked while a request
// transfers and whenever a waiting stream wakes (data, the read limit, `interrupt`), so a loop that is no
// longer wanted lets go of its connection promptly.
using SyncTransportFactory = std::function<std::unique_ptr<SyncTransport>(std::function<bool()> cancelled)>;

SyncTransportFactory curlTransportFactory();

}  // namespace orvella::host
