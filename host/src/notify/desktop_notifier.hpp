#pragma once
// Shows notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), with the application's name and icon. Main thread; failures are ignored, as every host
// failure after start-up is.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <string>

namespace orvella::host {

class DesktopNotifier {
 public:
  // `bus`: the session bus connection (kept); `icon`: the application icon (kept), or nullptr.
  DesktopNotifier(GDBusConnection* bus, GdkPixbuf* icon);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  void show(const std::string& title, const std::string& body);

 private:
  GDBusConnection* bus_;
  GVariant* image_ = nullptr;  // the icon as the service's "image-data" hint, made once
};

}  // namespace orvella::host
