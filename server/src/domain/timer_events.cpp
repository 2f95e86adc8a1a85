/*
 * Keeps listeners per user and calls them when that user's timer changes. publish calls the local
 * ones first, then sends a text payload over the database channel. onRemote parses such payloads,
 * drops those this instance sent and hands the rest to the same deliver. The mutex guards the
 * listener map, the id counter and the count.
 */
#include "domain/timer_events.hpp"

#include <utility>

#include "util/crypto.hpp"
#include "util/log.hpp"

namespace orvella::domain {

namespace {
constexpr const char* kChannel = "orvella_timer_events";
}

TimerEvents::TimerEvents(store::Database& db) : db_(db), instanceId_(crypto::randomToken(9)) {
  // Listening starts last because onRemote needs instanceId_ to recognise this instance's own
  // messages.
  remote_ = db_.listen(kChannel, [this](const std::string& payload) { onRemote(payload); });
}

// The subscription goes first, since its callback captures this and uses the mutex and the map.
TimerEvents::~TimerEvents() { remote_.reset(); }

std::uint64_t TimerEvents::subscribe(const std::string& userId, Listener listener) {
  std::lock_guard lock(mu_);
  auto id = nextId_++;
  byUser_[userId].emplace_back(id, std::move(listener));
  ++count_;
  return id;
}

void TimerEvents::unsubscribe(const std::string& userId, std::uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = byUser_.find(userId);
  if (it == byUser_.end()) return;
  auto& list = it->second;
  for (auto l = list.begin(); l != list.end(); ++l)
    if (l->first == id) {
      list.erase(l);
      --count_;
      break;
    }
  // Users without listeners leave the map, so it does not grow with everyone who ever connected.
  if (list.empty()) byUser_.erase(it);
}

std::size_t TimerEvents::subscriberCount() const {
  std::lock_guard lock(mu_);
  return count_;
}

namespace {

constexpr std::pair<TimerEvent, std::string_view> kNames[] = {
    {TimerEvent::started, "started"},     {TimerEvent::stopped, "stopped"}, {TimerEvent::discarded, "discarded"},
    {TimerEvent::updated, "updated"},     {TimerEvent::synced, "synced"},   {TimerEvent::created, "created"},
};

}  // namespace

std::string_view wireName(TimerEvent e) {
  for (const auto& [kind, name] : kNames)
    if (kind == e) return name;
  // Reached only for a value outside the table, which holds all six kinds; a new kind needs a row
  // there.
  return "synced";
}

std::optional<TimerEvent> timerEventNamed(std::string_view name) {
  for (const auto& [kind, text] : kNames)
    if (text == name) return kind;
  return std::nullopt;
}

void TimerEvents::deliver(const std::string& userId, TimerEvent event) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mu_);
    auto it = byUser_.find(userId);
    if (it == byUser_.end()) return;
    // Listeners are copied under the lock and called after it is released, so one may subscribe or
    // unsubscribe without deadlocking on mu_. A copied listener can therefore still be called just
    // after its unsubscribe returns.
    for (auto& [id, l] : it->second) targets.push_back(l);
  }
  for (auto& l : targets) l(event);
}

void TimerEvents::publish(const std::string& userId, TimerEvent event) {
  deliver(userId, event);
  // Ids and kinds never contain spaces, so the payload splits back unambiguously.
  try {
    db_.notify(kChannel, instanceId_ + " " + userId + " " + std::string(wireName(event)));
  } catch (const std::exception& e) {
    log::warn(std::string("could not share a timer event with other instances: ") + e.what());
  }
}

void TimerEvents::onRemote(const std::string& payload) {
  auto a = payload.find(' ');
  // A missing first space makes b npos too, so the next check covers both. For "abc u1 stopped", a
  // is 3 and b is 6, giving user "u1" and kind "stopped".
  auto b = a == std::string::npos ? a : payload.find(' ', a + 1);
  if (b == std::string::npos) return;
  if (payload.compare(0, a, instanceId_) == 0) return;  // our own, delivered already
  // A kind this instance does not know (a newer one sharing the database) is not passed on.
  if (auto event = timerEventNamed(std::string_view(payload).substr(b + 1)))
    deliver(payload.substr(a + 1, b - a - 1), *event);
}

}  // namespace orvella::domain
