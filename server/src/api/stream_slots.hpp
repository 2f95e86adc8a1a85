#pragma once
// How many event streams one user and one client address may hold open. Each stream takes a connection
// that the transport never closes to make room, so without a bound one user could hold them all and lock
// everyone else out. A user's newest stream wins (a forgotten tab should not keep the current one out): it
// closes their oldest. An address at its cap is refused instead, so one account cannot push the streams of
// others who share the address off the line.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "http/message.hpp"

namespace orvella::api {

struct StreamCaps {
  std::size_t perUser = 0;
  std::size_t perAddress = 0;
};

class StreamSlots {
 public:
  class Slot;

  explicit StreamSlots(StreamCaps caps) : caps_(caps) {}

  // A place for a new stream, held until the Slot is destroyed. A DomainError (429) when the address holds
  // its cap; when the user holds theirs, their oldest stream is closed to make room.
  std::unique_ptr<Slot> take(const std::string& userId, const std::string& address);

 private:
  void release(Slot& slot);
  void attach(Slot& slot, const std::shared_ptr<http::EventSink>& sink);

  StreamCaps caps_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::list<Slot*>> byUser_;  // oldest first
  std::unordered_map<std::string, std::size_t> byAddress_;
};

class StreamSlots::Slot {
 public:
  ~Slot() { owner_.release(*this); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  // The stream's sink once the answer's header is out; a slot closed before that closes it at once.
  void attach(const std::shared_ptr<http::EventSink>& sink) { owner_.attach(*this, sink); }

 private:
  friend class StreamSlots;
  Slot(StreamSlots& owner, std::string userId, std::string address)
      : owner_(owner), userId_(std::move(userId)), address_(std::move(address)) {}
  void close();  // under the owner's lock

  StreamSlots& owner_;
  std::string userId_;
  std::string address_;
  std::list<Slot*>::iterator place_;
  std::weak_ptr<http::EventSink> sink_;
  bool closed_ = false;
};

}  // namespace orvella::api
