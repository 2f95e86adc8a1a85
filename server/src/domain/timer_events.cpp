#include "domain/timer_events.hpp"

#include "util/crypto.hpp"
#include "util/log.hpp"

namespace orvella::domain {

namespace {
constexpr const char* kChannel = "orvella_timer_events";
}

TimerEvents::TimerEvents(store::Database& db) : db_(db), instanceId_(crypto::randomToken(9)) {
  remote_ = db_.listen(kChannel, [this](const std::string& payload) { onRemote(payload); });
}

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
  if (list.empty()) byUser_.erase(it);
}

std::size_t TimerEvents::subscriberCount() const {
  std::lock_guard lock(mu_);
  return count_;
}

void TimerEvents::deliver(const std::string& userId, const std::string& type) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mu_);
    auto it = byUser_.find(userId);
    if (it == byUser_.end()) return;
    for (auto& [id, l] : it->second) targets.push_back(l);
  }
  for (auto& l : targets) l(type);
}

void TimerEvents::publish(const std::string& userId, std::string_view type) {
  std::string t(type);
  deliver(userId, t);
  // Ids and types never contain spaces, so the payload splits back unambiguously.
  try {
    db_.notify(kChannel, instanceId_ + " " + userId + " " + t);
  } catch (const std::exception& e) {
    log::warn(std::string("could not share a timer event with other instances: ") + e.what());
  }
}

void TimerEvents::onRemote(const std::string& payload) {
  auto a = payload.find(' ');
  auto b = a == std::string::npos ? a : payload.find(' ', a + 1);
  if (b == std::string::npos) return;
  if (payload.compare(0, a, instanceId_) == 0) return;  // our own, delivered already
  deliver(payload.substr(a + 1, b - a - 1), payload.substr(b + 1));
}

}  // namespace orvella::domain
