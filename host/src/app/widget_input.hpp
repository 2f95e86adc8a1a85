#pragma once
// The widget window's pointer input: click-through while the UI has it non-interactive (the collapsed
// pill), input again when the UI asks for it (the open panel) or once the pointer rests on the pill
// (HoverInput). The pointer is looked at only while the window is shown and non-interactive, since an
// input-less window gets no enter or motion events of its own; otherwise its crossing events tell where the
// pointer is. The page asks `cursorOver` many times a second, so the answer comes from what was last seen,
// not from a round trip to the X server. Main thread only.
#include <gtk/gtk.h>

#include <chrono>

#include "widget/hover_input.hpp"

namespace orvella::host {

class WidgetInput {
 public:
  explicit WidgetInput(GtkWindow* window, std::chrono::milliseconds dwell = std::chrono::milliseconds(250),
                       std::chrono::milliseconds poll = std::chrono::milliseconds(100));
  ~WidgetInput();
  WidgetInput(const WidgetInput&) = delete;
  WidgetInput& operator=(const WidgetInput&) = delete;

  void setInteractive(bool interactive);
  // Whether the pointer lies inside the shown window (also while clicks pass through it): from the last
  // look while watching (at most one poll old), from crossing events otherwise.
  bool cursorOver() const { return pointerOver_; }
  // Whether the window takes pointer input now.
  bool takesInput() const { return takesInput_; }
  // Whether the pointer is being watched (shown and non-interactive).
  bool watching() const { return timer_ != 0; }

 private:
  void look();
  void update();
  void apply(bool takeInput);
  void watch(bool on);
  static gboolean onTick(gpointer self);
  static void onMap(GtkWidget*, gpointer self);
  static void onUnmap(GtkWidget*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self);

  GtkWindow* window_;
  HoverInput policy_;
  std::chrono::milliseconds poll_;
  guint timer_ = 0;
  bool takesInput_ = true;
  bool pointerOver_ = false;
};

}  // namespace orvella::host
