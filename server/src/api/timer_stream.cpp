/*
 * Forwards a user's timer events to an open event stream. Attaching ties the sink to its slot and
 * then subscribes; detaching ends that subscription, and destroying the source gives the slot
 * back.
 */
#include "api/timer_stream.hpp"

#include <mutex>

namespace orvella::api {

namespace {

class TimerStream final : public http::EventSource {
 public:
  TimerStream(domain::TimerEvents& events, std::string userId, std::unique_ptr<StreamSlots::Slot> slot)
      : events_(events), userId_(std::move(userId)), slot_(std::move(slot)) {}

  void attach(std::shared_ptr<http::EventSink> sink) override {
    // The subscription holds the sink weakly, so it does not keep a finished stream alive; an
    // event that comes once the sink is gone is dropped.
    std::weak_ptr<http::EventSink> weak = sink;
    slot_->attach(sink);
    id_ = events_.subscribe(userId_, [weak](domain::TimerEvent event) {
      if (auto s = weak.lock()) s->push("data: {\"type\":\"" + std::string(domain::wireName(event)) + "\"}\n\n");
    });
  }

  void detach() override { events_.unsubscribe(userId_, id_); }

 private:
  domain::TimerEvents& events_;
  std::string userId_;
  std::uint64_t id_ = 0;
  std::unique_ptr<StreamSlots::Slot> slot_;  // given back when the transport lets go of the stream
};

}  // namespace

std::shared_ptr<http::EventSource> makeTimerStream(domain::TimerEvents& events, const std::string& userId,
                                                   std::unique_ptr<StreamSlots::Slot> slot) {
  return std::make_shared<TimerStream>(events, userId, std::move(slot));
}

}  // namespace orvella::api
