#pragma once
#include <memory>
#include <string>

#include "api/stream_slots.hpp"
#include "domain/timer_events.hpp"
#include "http/message.hpp"

namespace orvella::api {

// The event source behind GET /api/time-entries/stream: one subscription to the user's timer events,
// each delivered as an unnamed message {"type": ...}. It holds its slot for as long as it is open.
std::shared_ptr<http::EventSource> makeTimerStream(domain::TimerEvents& events, const std::string& userId,
                                                   std::unique_ptr<StreamSlots::Slot> slot);

}  // namespace orvella::api
