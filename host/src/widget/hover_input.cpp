/*
 * Times the pointer's rest from the first look that sees it: with a 300 ms dwell, looks at 0, 200
 * and 300 ms answer no, no, yes.
 */
#include "widget/hover_input.hpp"

namespace orvella::host {

bool HoverInput::observe(bool pointerOver, Clock::time_point now) {
  if (interactive_) return true;
  if (!pointerOver) {
    overSince_.reset();
    return false;
  }
  if (!overSince_) overSince_ = now;
  return now - *overSince_ >= dwell_;
}

}  // namespace orvella::host
