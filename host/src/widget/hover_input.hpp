#pragma once
// Whether the widget window takes pointer input. The UI makes the collapsed pill click-through
// (`set_widget_interactive false`) so it does not swallow clicks meant for the window beneath it; but the
// pill also grows its controls under a resting pointer and those must be clickable. So a non-interactive
// widget lets clicks through until the pointer has rested on it for `dwell`, and again once it leaves.
#include <chrono>
#include <optional>

namespace orvella::host {

class HoverInput {
 public:
  using Clock = std::chrono::steady_clock;

  explicit HoverInput(std::chrono::milliseconds dwell) : dwell_(dwell) {}

  void setInteractive(bool interactive) {
    interactive_ = interactive;
    overSince_.reset();
  }
  bool interactive() const { return interactive_; }
  // The pointer's rest starts over (the window was hidden).
  void forgetPointer() { overSince_.reset(); }

  // One look at the pointer; answers whether the window should take input now.
  bool observe(bool pointerOver, Clock::time_point now);

 private:
  std::chrono::milliseconds dwell_;
  bool interactive_ = true;
  std::optional<Clock::time_point> overSince_;
};

}  // namespace orvella::host
