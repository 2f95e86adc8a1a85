#pragma once
// Fan-out of "your timer or entries changed" to every open stream of a user: on this instance directly,
// and on the other instances sharing the database through its notification channel.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/database.hpp"

namespace orvella::domain {

// What changed for a user: the running entry "started", "stopped", was "discarded" or "updated"; finished
// entries changed ("synced"); an import "created" entries.
enum class TimerEvent { started, stopped, discarded, updated, synced, created };

// The text each kind goes by on the event stream and between instances.
std::string_view wireName(TimerEvent e);
std::optional<TimerEvent> timerEventNamed(std::string_view name);

class TimerEvents {
 public:
  using Listener = std::function<void(TimerEvent)>;

  explicit TimerEvents(store::Database& db);
  ~TimerEvents();

  std::uint64_t subscribe(const std::string& userId, Listener listener);
  void unsubscribe(const std::string& userId, std::uint64_t id);
  void publish(const std::string& userId, TimerEvent event);
  std::size_t subscriberCount() const;

 private:
  void deliver(const std::string& userId, TimerEvent event);
  void onRemote(const std::string& payload);

  store::Database& db_;
  std::string instanceId_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, Listener>>> byUser_;
  std::uint64_t nextId_ = 1;
  std::size_t count_ = 0;
  std::unique_ptr<store::Subscription> remote_;
};

}  // namespace orvella::domain
