/*
 * Puts a tray icon on the session bus through GDBus and keeps it known to whichever watcher is
 * running. The constructor only stores the image, the callbacks and the names; start() connects,
 * exports the item object and the menu, takes the bus name and then waits for the watcher, whose
 * appearance triggers the registration. After that, calls from the bus drive the work: property
 * reads are answered on demand, and an Activate call runs onActivate_. bus_ stays null until
 * start(), and the destructor undoes whichever steps succeeded.
 */
#include "tray/status_notifier.hpp"

#include <unistd.h>

#include <atomic>
#include <vector>

namespace orvella::host {

namespace {

// The object is registered at this path and NewIcon is sent from it; the two must agree for a host
// to connect the signal with the item.
const char* kItemPath = "/StatusNotifierItem";

// GDBus checks incoming calls and property reads against this text before the callbacks run. A
// property added here also needs a branch in onGetProperty, and its type must match the GVariant
// built there.
const char* kIntrospection = R"XML(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)XML";

// ARGB32 in network byte order, as the item protocol wants it.
GVariant* argbPixmap(GdkPixbuf* source, int size) {
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR);
  // Adding alpha creates a second pixbuf, so rgba is either scaled itself or a separate object
  // with its own reference. The unrefs below depend on that difference.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(scaled) ? scaled : gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
  int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* px = gdk_pixbuf_read_pixels(rgba);
  std::vector<guchar> argb(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Source rows may be padded, so they are stepped by the rowstride, while the output is
      // packed at size * 4 bytes a row. A pixel stored as R, G, B, A = 10 20 30 ff leaves as ff 10
      // 20 30.
      const guchar* s = px + y * stride + x * 4;
      guchar* d = argb.data() + (static_cast<std::size_t>(y) * size + x) * 4;
      d[0] = s[3];
      d[1] = s[0];
      d[2] = s[1];
      d[3] = s[2];
    }
  if (rgba != scaled) g_object_unref(rgba);
  g_object_unref(scaled);
  // The array is copied into the variant, so argb may go out of scope on return.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", size, size, bytes);
}

}  // namespace

StatusNotifier::StatusNotifier(GdkPixbuf* icon, std::vector<MenuItem> items, MenuHandler onMenu,
                               std::function<void()> onActivate)
    : icon_(icon ? GDK_PIXBUF(g_object_ref(icon)) : nullptr), menu_(std::move(items), std::move(onMenu)),
      onActivate_(std::move(onActivate)) {
  // Numbers the icons within the process, so that two of them never ask for the same bus name. The
  // first one in process 4242 gets orvella-tray-1 and org.kde.StatusNotifierItem-4242-1.
  static std::atomic<int> counter{0};
  int n = ++counter;
  id_ = "orvella-tray-" + std::to_string(n);
  busName_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(n);
}

// Each handle is zero or null when start() was not called or stopped early, hence the checks. The
// connection is released after the object is unregistered, because unregistering needs it.
StatusNotifier::~StatusNotifier() {
  if (watcherWatch_) g_bus_unwatch_name(watcherWatch_);
  if (nameOwner_) g_bus_unown_name(nameOwner_);
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (node_) g_dbus_node_info_unref(node_);
  if (bus_) g_object_unref(bus_);
  if (icon_) g_object_unref(icon_);
}

bool StatusNotifier::start(std::string* error) {
  GError* err = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus_) {
    if (error) *error = err ? err->message : "no session bus";
    if (err) g_error_free(err);
    return false;
  }
  node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // There is no set handler, since kIntrospection declares each property read-only.
  static const GDBusInterfaceVTable vtable = {&StatusNotifier::onCall, &StatusNotifier::onGetProperty, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus_, kItemPath, node_->interfaces[0], &vtable, this, nullptr, &err);
  // The menu is exported only once the item itself is registered. A menu failure leaves err null,
  // and the fixed text is reported instead.
  if (!registration_ || !menu_.exportOn(bus_, DbusMenu::objectPath())) {
    if (error) *error = err ? err->message : "the tray menu could not be exported";
    if (err) g_error_free(err);
    return false;
  }
  // The name is requested after both objects are exported, so a host that follows it finds the
  // properties and the menu already there.
  nameOwner_ = g_bus_own_name_on_connection(bus_, busName_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                            nullptr, nullptr);
  // The callback also fires for a watcher that is already running, so start() needs no
  // registration call of its own, and a restarted watcher learns of the icon again.
  watcherWatch_ = g_bus_watch_name_on_connection(bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 &StatusNotifier::onWatcherAppeared, nullptr, this, nullptr);
  return true;
}

void StatusNotifier::onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  static_cast<StatusNotifier*>(self)->registerWithWatcher();
}

void StatusNotifier::registerWithWatcher() {
  // Sent without waiting for an answer, so a slow watcher cannot block the caller.
  g_dbus_connection_call(bus_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                         g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
}

void StatusNotifier::setIcon(GdkPixbuf* icon) {
  if (!icon) return;
  GdkPixbuf* old = icon_;
  // The new reference is taken before the old one is dropped, so passing the pixbuf already held
  // does not destroy it.
  icon_ = GDK_PIXBUF(g_object_ref(icon));
  if (old) g_object_unref(old);
  // The signal carries no image; a host reads IconPixmap again and gets the new one. Before
  // start() there is no bus to tell, and the stored icon is simply used later.
  if (bus_)
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, "org.kde.StatusNotifierItem", "NewIcon", nullptr, nullptr);
}

// Builds the images anew for each read, in six square sizes from which the host can pick. Without
// an icon the result is an empty array that still has the declared type.
GVariant* StatusNotifier::pixmaps() const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (icon_)
    for (int size : {16, 22, 24, 32, 48, 64}) g_variant_builder_add_value(&b, argbPixmap(icon_, size));
  return g_variant_builder_end(&b);
}

void StatusNotifier::onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                            GDBusMethodInvocation* invocation, gpointer p) {
  auto* self = static_cast<StatusNotifier*>(p);
  // Every method is answered first with an empty result, so the caller does not wait for whatever
  // onActivate_ does. The invocation is used up by this call and must not be touched afterwards.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Left click shows the main window; the menu is the host's to open (right click); nothing else acts.
  if (g_str_equal(method, "Activate") && self->onActivate_) self->onActivate_();
}

GVariant* StatusNotifier::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                        GError**, gpointer p) {
  auto* self = static_cast<StatusNotifier*>(p);
  std::string n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(self->id_.c_str());
  // The icon names stay empty because the image is supplied only as pixels, through IconPixmap.
  if (n == "Title" || n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName") return g_variant_new_string("");
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  if (n == "IconPixmap") return self->pixmaps();
  if (n == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), "", "");
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (n == "Menu") return g_variant_new_object_path(DbusMenu::objectPath());
  // Not reached for the properties in kIntrospection, as each has a branch above.
  return nullptr;
}

}  // namespace orvella::host
