/*
 * Answers the notification interface over GDBus and keeps what Notify was sent. The constructor
 * exports the object and asks for the bus name; the main context then delivers both the name and
 * the calls, so a test must iterate it, first until owned() is true and then until received() has
 * grown. The callbacks run on that one context, so nothing is locked. They hold a raw pointer to
 * the recorder, which must stay at its address while registered.
 */
#pragma once
// A stand-in for the desktop's notification service: owns org.freedesktop.Notifications on the session
// bus and records every Notify call. Runs on the thread-default main context of whoever creates it.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace orvella::host::test {

// The last three fields come from optional hints and keep their defaults when a hint is absent.
struct RecordedNotification {
  std::string appName, appIcon, summary, body, desktopEntry;
  bool hasImage = false;
  int imageWidth = 0;
};

class NotificationRecorder {
 public:
  explicit NotificationRecorder(GDBusConnection* bus) : bus_(G_DBUS_CONNECTION(g_object_ref(bus))) {
    // GDBus checks calls against this description and itself refuses unknown methods or wrong
    // argument types, so onCall can unpack without checking.
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
        "</interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable{&NotificationRecorder::onCall, nullptr, nullptr, {}};
    // Exported before the name is requested, so a client that sees the name also finds the object.
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info_->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    // Only starts the request: `owned_` turns true later, when the main context runs the callback.
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          +[](GDBusConnection*, const char*, gpointer p) {
                                            static_cast<NotificationRecorder*>(p)->owned_ = true;
                                          },
                                          nullptr, this, nullptr);
  }
  // Undoes the constructor in reverse; the connection's reference goes last because the calls
  // before it still use it.
  ~NotificationRecorder() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_node_info_unref(info_);
    g_object_unref(bus_);
  }
  bool owned() const { return owned_; }
  const std::vector<RecordedNotification>& received() const { return received_; }

 private:
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer p) {
    auto* self = static_cast<NotificationRecorder*>(p);
    std::string m = method;
    if (m == "GetCapabilities") {
      const char* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
      return;
    }
    if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "recorder", "test", "1", "1.2"));
      return;
    }
    // Only Notify is left here, the third and last method described in the XML.
    const char *app, *icon, *summary, *body;
    guint32 replaces;
    GVariant *actions, *hints;
    gint32 timeout;
    // The `&` strings are borrowed from `params` and are copied into `n` below; the `@` values are
    // new references and must be released.
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    RecordedNotification n;
    n.appName = app;
    n.appIcon = icon;
    n.summary = summary;
    n.body = body;
    const char* entry = nullptr;
    // `entry` points into `hints`, so it is copied before `hints` is released.
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) n.desktopEntry = entry;
    // A hint of any other type gives null and leaves `hasImage` false. The width is the tuple's
    // first number, hence child 0.
    if (GVariant* image = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
      n.hasImage = true;
      g_variant_get_child(image, 0, "i", &n.imageWidth);
      g_variant_unref(image);
    }
    g_variant_unref(actions);
    g_variant_unref(hints);
    self->received_.push_back(n);
    // The id is the count after adding: 1 for the first call, 2 for the second, so never 0.
    // `replaces` is ignored, and a replacing call adds an entry too.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self->received_.size())));
  }

  GDBusConnection* bus_;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0, owner_ = 0;
  bool owned_ = false;
  std::vector<RecordedNotification> received_;
};

}  // namespace orvella::host::test
