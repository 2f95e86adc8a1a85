#include <gtest/gtest.h>

#include "widget/hover_input.hpp"

namespace orvella::host {
namespace {

using namespace std::chrono_literals;

// Each step: ms since the start, whether the pointer is over the widget, whether input is expected.
struct Step {
  int at;
  bool over;
  bool input;
};

void run(HoverInput& h, std::initializer_list<Step> steps) {
  auto t0 = HoverInput::Clock::time_point{};
  for (const auto& s : steps)
    EXPECT_EQ(h.observe(s.over, t0 + std::chrono::milliseconds(s.at)), s.input) << "at " << s.at << " ms";
}

TEST(HoverInput, InteractiveAlwaysTakesInput) {
  HoverInput h(250ms);
  run(h, {{0, false, true}, {10, true, true}, {1000, true, true}, {1010, false, true}});
}

TEST(HoverInput, NonInteractiveTakesInputOnlyUnderAPointerThatRested) {
  HoverInput h(250ms);
  h.setInteractive(false);
  run(h, {{0, false, false},
          {100, true, false},   // the pointer arrives
          {349, true, false},   // not yet rested
          {350, true, true},    // rested for the dwell
          {900, true, true},
          {950, false, false},  // left: clicks pass again
          {1000, true, false},  // came back: the rest starts over
          {1250, true, true}});
}

TEST(HoverInput, SwitchingOrHidingStartsTheRestOver) {
  HoverInput h(250ms);
  h.setInteractive(false);
  run(h, {{0, true, false}, {200, true, false}});
  h.forgetPointer();
  run(h, {{300, true, false}, {549, true, false}, {550, true, true}});
  h.setInteractive(true);
  h.setInteractive(false);
  run(h, {{600, true, false}, {850, true, true}});
}

}  // namespace
}  // namespace orvella::host
