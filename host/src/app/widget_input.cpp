#include "app/widget_input.hpp"

#include "platform/desktop.hpp"

namespace orvella::host {

WidgetInput::WidgetInput(GtkWindow* window, std::chrono::milliseconds dwell, std::chrono::milliseconds poll)
    : window_(window), policy_(dwell), poll_(poll) {
  g_signal_connect(window_, "map", G_CALLBACK(onMap), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(onUnmap), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(onCrossing), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(onCrossing), this);
}

WidgetInput::~WidgetInput() {
  watch(false);
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void WidgetInput::setInteractive(bool interactive) {
  policy_.setInteractive(interactive);
  look();
  update();
  watch(!interactive && window_ && gtk_widget_get_mapped(GTK_WIDGET(window_)));
}

// The one place that asks the X server.
void WidgetInput::look() { pointerOver_ = window_ && platform::cursorOverWindow(window_); }

void WidgetInput::update() { apply(policy_.observe(pointerOver_, HoverInput::Clock::now())); }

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
  auto* self = static_cast<WidgetInput*>(p);
  self->look();
  self->update();
  return G_SOURCE_CONTINUE;
}

// Crossings into or out of the web view's own windows (inferior) keep the pointer on the widget. While
// watching, the polls decide: the input shape comes and goes under a resting pointer, with crossings of its own.
gboolean WidgetInput::onCrossing(GtkWidget*, GdkEventCrossing* event, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  if (self->watching() || event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  self->pointerOver_ = event->type == GDK_ENTER_NOTIFY;
  return FALSE;
}

void WidgetInput::onMap(GtkWidget*, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  self->look();
  self->update();
  self->watch(!self->policy_.interactive());
}

// Hidden, the window needs no watching; a pointer resting on it when it comes back counts from then on.
void WidgetInput::onUnmap(GtkWidget*, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  self->watch(false);
  self->policy_.forgetPointer();
  self->pointerOver_ = false;
}

void WidgetInput::onDestroy(GtkWidget*, gpointer p) {
  auto* self = static_cast<WidgetInput*>(p);
  self->watch(false);
  self->window_ = nullptr;
  self->pointerOver_ = false;
}

}  // namespace orvella::host
