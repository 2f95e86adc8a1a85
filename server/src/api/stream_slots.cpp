#include "api/stream_slots.hpp"

#include "domain/errors.hpp"

namespace orvella::api {

namespace {
// A closed stream's reader would reconnect at once and push the next oldest off the line, round and round;
// the web app polls meanwhile, so a minute's pause costs a forgotten tab nothing.
constexpr const char* kGoodbye = "retry: 60000\nevent: closed\ndata: {\"reason\":\"newer streams\"}\n\n";
}  // namespace

std::unique_ptr<StreamSlots::Slot> StreamSlots::take(const std::string& userId, const std::string& address) {
  std::lock_guard lock(mu_);
  auto& fromAddress = byAddress_[address];
  if (fromAddress >= caps_.perAddress) {
    if (fromAddress == 0) byAddress_.erase(address);
    throw domain::tooManyRequests("Too many open event streams from this address; close some and try again", 60);
  }
  ++fromAddress;
  std::unique_ptr<Slot> slot(new Slot(*this, userId, address));
  auto& mine = byUser_[userId];
  slot->place_ = mine.insert(mine.end(), slot.get());
  // Closed ones stay listed until their connection ends; only open ones count against the cap.
  std::size_t open = 0;
  for (auto* s : mine) open += s->closed_ ? 0 : 1;
  for (auto it = mine.begin(); open > caps_.perUser && it != mine.end(); ++it)
    if (!(*it)->closed_) {
      (*it)->close();
      --open;
    }
  return slot;
}

void StreamSlots::Slot::close() {
  closed_ = true;
  if (auto sink = sink_.lock()) {
    sink->push(kGoodbye);
    sink->close();
  }
}

void StreamSlots::attach(Slot& slot, const std::shared_ptr<http::EventSink>& sink) {
  std::lock_guard lock(mu_);
  slot.sink_ = sink;
  if (slot.closed_) {
    sink->push(kGoodbye);
    sink->close();
  }
}

void StreamSlots::release(Slot& slot) {
  std::lock_guard lock(mu_);
  auto user = byUser_.find(slot.userId_);
  user->second.erase(slot.place_);
  if (user->second.empty()) byUser_.erase(user);
  auto address = byAddress_.find(slot.address_);
  if (--address->second == 0) byAddress_.erase(address);
}

}  // namespace orvella::api
