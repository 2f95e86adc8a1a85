#pragma once
// A flat com.canonical.dbusmenu menu exported on the session bus: the tray's right-click menu.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace orvella::host {

struct MenuItem {
  std::string id;     // "toggle_widget", "quit"
  std::string label;  // shown text
};

class DbusMenu {
 public:
  using Handler = std::function<void(const std::string& itemId)>;
  DbusMenu(std::vector<MenuItem> items, Handler onChosen);
  ~DbusMenu();
  // False when the object could not be exported.
  bool exportOn(GDBusConnection* bus, const char* path);

  static const char* objectPath() { return "/MenuBar"; }

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                                 gpointer self);
  GVariant* itemProperties(int index) const;  // index into items_, -1 for the root
  GVariant* layout() const;
  void activate(int dbusId);

  std::vector<MenuItem> items_;
  Handler onChosen_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  GDBusNodeInfo* node_ = nullptr;
};

}  // namespace orvella::host
