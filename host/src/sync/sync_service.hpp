#pragma once
// Follows the running timer on the service: one sync loop per configuration, each identified by the
// generation it was started with, ending as soon as the generation moves on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "store/store_file.hpp"
#include "sync/sync_config.hpp"
#include "sync/sync_transport.hpp"

namespace orvella::host {

// What the loop changes outside itself: the icons and the `timer:remote-change` event. Called on a loop
// thread after each successful current-entry check.
using RemoteStateSink = std::function<void(bool running)>;

struct SyncTimings {
  std::chrono::milliseconds requestLimit{15000};
  std::chrono::milliseconds readLimit{60000};
  // Replaces the real wait between connections (tests record the delays instead of waiting).
  std::function<void(std::chrono::milliseconds)> sleepHook;
};

// The managed state: the current configuration and the generation counter. The mutex is held only to
// compare and replace; never across a request, a store write or an emission.
struct SyncState {
  std::mutex mutex;
  std::optional<SyncConfig> config;
  std::uint64_t generation = 0;
};

enum class CheckResult { Ok, Unauthorised, Failed };

class SyncService {
 public:
  SyncService(std::shared_ptr<StoreFile> syncFile, SyncTransportFactory transports, RemoteStateSink sink,
              SyncTimings timings = {});
  ~SyncService();  // retires every loop and waits for them
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Reads the saved configuration and applies it.
  void restoreSavedConfig();
  // Validates, normalises, saves and (re)starts or stops the loop. Never waits on the network.
  void setConfig(std::optional<SyncConfig> config);

  std::optional<SyncConfig> config();
  std::uint64_t generation();
  std::size_t liveLoops();  // loops whose threads have not ended yet

 private:
  enum class StreamOutcome { Clean, Failure, Unauthorised, Retired };
  void run(SyncConfig config, std::uint64_t generation);
  CheckResult check(SyncTransport& t, const SyncConfig& c);
  StreamOutcome followStream(SyncTransport& t, const SyncConfig& c, std::uint64_t generation);
  bool isCurrent(std::uint64_t generation);
  void clearConfig(std::uint64_t generation);
  void persist(const std::optional<SyncConfig>& config);
  void sleep(std::chrono::milliseconds delay, std::uint64_t generation);
  void reapFinished();
  void interruptStreams();

  std::shared_ptr<StoreFile> file_;
  SyncTransportFactory transports_;
  RemoteStateSink sink_;
  SyncTimings timings_;
  SyncState state_;
  std::mutex persistMutex_;  // keeps saves of concurrent changes in order
  std::condition_variable wake_;
  std::atomic<bool> shutdown_{false};
  std::mutex threadsMutex_;
  struct Loop {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Loop> loops_;
  // The transports of live loops: a change of generation wakes their waiting streams, which sleep otherwise.
  std::mutex transportsMutex_;
  std::vector<SyncTransport*> liveTransports_;
};

// The delay after the n-th consecutive failed connection: 2, 4, 8, 15, 15, … seconds.
std::chrono::seconds failureDelay(std::uint32_t failures);

}  // namespace orvella::host
