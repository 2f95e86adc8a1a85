#pragma once
// The tray icon: a StatusNotifierItem with its dbusmenu, exported on the session bus over GDBus and
// registered with the StatusNotifierWatcher (again whenever a watcher appears). Left click (Activate) and
// the menu are handled here; the menu is never opened by a left click (ItemIsMenu is false).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tray/dbus_menu.hpp"

namespace orvella::host {

class StatusNotifier {
 public:
  using MenuHandler = std::function<void(const std::string& itemId)>;
  StatusNotifier(GdkPixbuf* icon, std::vector<MenuItem> items, MenuHandler onMenu, std::function<void()> onActivate);
  ~StatusNotifier();
  // Exports the item and the menu; false when there is no session bus or the export fails.
  bool start(std::string* error);
  // Replaces the image as a whole. Main thread.
  void setIcon(GdkPixbuf* icon);
  const std::string& busName() const { return busName_; }

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                                 gpointer self);
  static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  GVariant* pixmaps() const;
  void registerWithWatcher();

  GdkPixbuf* icon_ = nullptr;
  DbusMenu menu_;
  std::function<void()> onActivate_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0, nameOwner_ = 0, watcherWatch_ = 0;
  std::string busName_, id_;
};

}  // namespace orvella::host
