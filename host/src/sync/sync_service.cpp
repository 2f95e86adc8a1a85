/*
 * Keeps a background loop following the timer for the current configuration. A change of
 * configuration raises the generation, wakes sleeping loops and waiting streams, saves, and starts
 * a new thread; older loops see that their number is out of date and end by themselves. A loop
 * alternates between a direct check of the current entry and an event stream whose change notices
 * trigger further checks, then waits before reconnecting. A 401 clears the configuration, provided
 * the loop is still the current one.
 */
#include "sync/sync_service.hpp"

#include <boost/json/parse.hpp>
#include <limits>
#include <pthread.h>

#include "sync/event_blocks.hpp"

namespace orvella::host {

namespace json = boost::json;
using namespace std::chrono_literals;

std::chrono::seconds failureDelay(std::uint32_t failures) {
  // The exponent is capped before the shift, which would be undefined from 32 on. Three failures
  // give 8 s; four give 16, cut to 15.
  std::uint32_t exp = std::min<std::uint32_t>(failures, 5);
  return std::chrono::seconds(std::min<std::uint32_t>(1u << exp, 15));
}

SyncService::SyncService(std::shared_ptr<StoreFile> syncFile, SyncTransportFactory transports,
                         RemoteStateSink sink, SyncTimings timings)
    : file_(std::move(syncFile)), transports_(std::move(transports)), sink_(std::move(sink)),
      timings_(std::move(timings)) {}

// The flag and the generation change under the mutex that sleep() waits with, so a loop cannot
// miss the notification between testing its condition and blocking. Joining happens under
// threadsMutex_, so a loop thread must never take that mutex.
SyncService::~SyncService() {
  {
    std::lock_guard lock(state_.mutex);
    shutdown_ = true;
    ++state_.generation;
  }
  wake_.notify_all();
  interruptStreams();
  std::lock_guard lock(threadsMutex_);
  for (auto& l : loops_)
    if (l.thread.joinable()) l.thread.join();
}

void SyncService::restoreSavedConfig() {
  std::optional<SyncConfig> saved;
  if (file_)
    if (auto v = file_->get("config")) saved = syncConfigFromJson(*v);
  if (saved) setConfig(saved);
}

void SyncService::setConfig(std::optional<SyncConfig> config) {
  // Normalised before the comparison, so adding a trailing "/" to the same address does not
  // restart the loop. An unusable configuration becomes nullopt and stops the current one.
  config = normaliseSyncConfig(std::move(config));
  std::uint64_t generation;
  {
    std::lock_guard lock(state_.mutex);
    if (state_.config == config) return;
    state_.config = config;
    generation = ++state_.generation;
  }
  wake_.notify_all();
  interruptStreams();
  persist(config);
  if (!config) return;
  // Has to come before the lock below, because it takes the same non-recursive mutex.
  reapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(threadsMutex_);
  // The destructor sets shutdown_ before it takes threadsMutex_ to join, so a thread is either
  // added in time to be joined or not started at all.
  if (shutdown_) return;
  loops_.push_back({std::thread([this, c = *config, generation, done] {
                      run(c, generation);
                      *done = true;
                    }),
                    done});
}

std::optional<SyncConfig> SyncService::config() {
  std::lock_guard lock(state_.mutex);
  return state_.config;
}

std::uint64_t SyncService::generation() {
  std::lock_guard lock(state_.mutex);
  return state_.generation;
}

std::size_t SyncService::liveLoops() {
  std::lock_guard lock(threadsMutex_);
  std::size_t n = 0;
  for (auto& l : loops_)
    if (!*l.done) ++n;
  return n;
}

void SyncService::reapFinished() {
  std::lock_guard lock(threadsMutex_);
  for (auto it = loops_.begin(); it != loops_.end();) {
    if (*it->done) {
      // The flag is the last thing a loop thread sets, so this join hardly waits.
      it->thread.join();
      it = loops_.erase(it);
    } else {
      ++it;
    }
  }
}

// Holding the mutex keeps the pointers valid, since a loop removes its transport under it before
// destroying it. Loops that are still current merely wake, find nothing cancelled and wait again.
void SyncService::interruptStreams() {
  std::lock_guard lock(transportsMutex_);
  for (SyncTransport* t : liveTransports_) t->interrupt();
}

bool SyncService::isCurrent(std::uint64_t generation) {
  std::lock_guard lock(state_.mutex);
  return state_.generation == generation;
}

// Only the live loop may forget the configuration: a 401 that reaches a retired loop belongs to a token
// that was already replaced, and must not wipe out its successor.
void SyncService::clearConfig(std::uint64_t generation) {
  {
    std::lock_guard lock(state_.mutex);
    if (state_.generation != generation) return;
    state_.config.reset();
    ++state_.generation;
  }
  wake_.notify_all();
  interruptStreams();
  persist(std::nullopt);
}

void SyncService::persist(const std::optional<SyncConfig>& config) {
  if (!file_) return;
  std::lock_guard lock(persistMutex_);
  if (config) file_->set("config", syncConfigToJson(*config));
  else file_->remove("config");
  file_->save();  // a failed write is ignored; the configuration in memory still applies
}

void SyncService::sleep(std::chrono::milliseconds delay, std::uint64_t generation) {
  if (timings_.sleepHook) {
    timings_.sleepHook(delay);
    return;
  }
  std::unique_lock lock(state_.mutex);
  wake_.wait_for(lock, delay, [&] { return state_.generation != generation || shutdown_; });
}

// The sink hears only of a 2xx answer with valid JSON: null means no timer is running, any other
// value that one is. An empty body does not parse and counts as Failed.
CheckResult SyncService::check(SyncTransport& t, const SyncConfig& c) {
  HttpAnswer a = t.get(c.baseUrl + "/api/time-entries/current", c.token, timings_.requestLimit);
  if (!a.answered) return CheckResult::Failed;
  if (a.status == 401) return CheckResult::Unauthorised;
  if (a.status < 200 || a.status > 299) return CheckResult::Failed;
  std::error_code ec;
  json::value v = json::parse(a.body, ec);  // one value; trailing whitespace is fine, anything else is not
  if (ec) return CheckResult::Failed;
  if (sink_) sink_(!v.is_null());
  return CheckResult::Ok;
}

SyncService::StreamOutcome SyncService::followStream(SyncTransport& t, const SyncConfig& c, std::uint64_t generation) {
  bool unauthorised = false, retired = false, opened = false, dataReceived = false;
  std::string buffer;
  StreamCallbacks cb;
  cb.onOpen = [&](long status) {
    if (status == 401) {
      unauthorised = true;
      return false;
    }
    if (status < 200 || status > 299) return false;
    opened = true;
    // Picks up a change made between the check in run() and the opening of the stream. Only a 401
    // drops the stream here; a failed check leaves it open.
    if (check(t, c) == CheckResult::Unauthorised) {
      unauthorised = true;
      return false;
    }
    return true;
  };
  cb.onPiece = [&](std::string_view piece) {
    if (!isCurrent(generation)) {
      retired = true;
      return false;
    }
    dataReceived = true;
    // Kept as bytes: the separators and "event:" are ASCII, so decoding first would find the same blocks.
    buffer.append(piece);
    if (takeEventBlocks(buffer) && check(t, c) == CheckResult::Unauthorised) {
      unauthorised = true;
      return false;
    }
    return true;
  };
  t.stream(c.baseUrl + "/api/time-entries/stream", c.token, timings_.readLimit, cb);
  if (retired) return StreamOutcome::Retired;
  if (unauthorised) return StreamOutcome::Unauthorised;
  if (!opened) return StreamOutcome::Failure;
  // A stream that opened but closed without a single byte is treated as a failure, so it gets the
  // failure delay instead of the 1 s reconnect.
  return dataReceived ? StreamOutcome::Clean : StreamOutcome::Failure;
}

void SyncService::run(SyncConfig c, std::uint64_t generation) {
  pthread_setname_np(pthread_self(), "orvella-sync");
  auto transport = transports_([this, generation] { return shutdown_.load() || !isCurrent(generation); });
  if (!transport) return;
  {
    std::lock_guard lock(transportsMutex_);
    liveTransports_.push_back(transport.get());
  }
  // Registered before the first generation check below, so a change from here on always reaches its stream.
  struct Unregister {
    SyncService* self;
    SyncTransport* t;
    // Declared after the transport, this guard is destroyed first, so interruptStreams never meets
    // a dangling pointer on any return path.
    ~Unregister() {
      std::lock_guard lock(self->transportsMutex_);
      std::erase(self->liveTransports_, t);
    }
  } unregister{this, transport.get()};
  std::uint32_t failures = 0;
  for (;;) {
    if (!isCurrent(generation)) return;
    switch (check(*transport, c)) {
      case CheckResult::Unauthorised: clearConfig(generation); return;
      // A good check restarts the count, so a stream that fails after it waits 2 s. The delay
      // grows to 4 s and 8 s only while the checks fail too.
      case CheckResult::Ok: failures = 0; break;
      // The stream is tried anyway, and its outcome decides the delay, so a round adds at most one
      // failure.
      case CheckResult::Failed: break;
    }
    StreamOutcome outcome = followStream(*transport, c, generation);
    if (outcome == StreamOutcome::Retired || !isCurrent(generation)) return;
    std::chrono::milliseconds delay;
    switch (outcome) {
      case StreamOutcome::Unauthorised: clearConfig(generation); return;
      case StreamOutcome::Clean:
        failures = 0;
        delay = 1s;
        break;
      default:
        if (failures < std::numeric_limits<std::uint32_t>::max()) ++failures;
        delay = failureDelay(failures);
        break;
    }
    sleep(delay, generation);
  }
}

}  // namespace orvella::host
