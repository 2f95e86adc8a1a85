#include "app/widget_input.hpp"

#include "platform/desktop.hpp"

namespace orvella::host {

WidgetInput::WidgetInput(GtkWindow* window, std::chrono::milliseconds dwell, std::chrono::milliseconds poll)
    : window_(window), policy_(dwell), poll_(poll) {
  g_signal_connect(window_, "map", G_CALLBACK(onMap), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(onUnmap), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
}

WidgetInput::~WidgetInput() {
  watch(false);
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void WidgetInput::setInteractive(bool interactive) {
  policy_.setInteractive(interactive);
  update();
  watch(!interactive && window_ && gtk_widget_get_mapped(GTK_WIDGET(window_)));
}

bool WidgetInput::cursorOver() const { return window_ && platform::cursorOverWindow(window_); }

void WidgetInput::update() { apply(policy_.observe(cursorOver(), HoverInput::Clock::now())); }

void WidgetInput::apply(bool takeInput) {
  if (!window_ || takeInput == takesInput_) return;
  platform::setPointerPassThrough(window_, !takeInput);
  takesInput_ = takeInput;
}

void WidgetInput::watch(bool on) {
  if (on && !timer_) {
    timer_ = g_timeout_add(static_cast<guint>(poll_.count()), &WidgetInput::onTick, this);
  } else if (!on && timer_) {
    g_source_remove(timer_);
    timer_ = 0;
  }
}

gboolean WidgetInput::onTick(gpointer p) {
  static_cast<WidgetInput*>(p)->update();
  return G_SOURCE_CONTINUE;
}

void WidgetInput::onMap(GtkWidget*, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  self->update();
  self->watch(!self->policy_.interactive());
}

// Hidden, the window needs no watching; a pointer resting on it when it comes back counts from then on.
void WidgetInput::onUnmap(GtkWidget*, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  self->watch(false);
  self->policy_.forgetPointer();
}

void WidgetInput::onDestroy(GtkWidget*, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  self->watch(false);
  self->window_ = nullptr;
}

}  // namespace orvella::host
