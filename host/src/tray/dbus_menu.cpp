/*
 * Serves a fixed list of menu items as a com.canonical.dbusmenu object through GDBus. exportOn
 * registers the object, after which GDBus passes method calls to onCall and property reads to
 * onGetProperty. Layout and property replies are built on demand from the item list, and a click
 * event travels through activate to the handler given at construction. The items are not altered
 * after construction, so the replies that concern updates are constant.
 */
#include "tray/dbus_menu.hpp"

#include <cstdio>

namespace orvella::host {

namespace {

// GDBus checks incoming arguments and outgoing replies against these signatures, so the format
// strings in onCall must change together with them. exportOn uses the first interface in the node.
const char* kIntrospection = R"XML(<node>
 <interface name="com.canonical.dbusmenu">
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
   <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/>
   <arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
   <arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
 </interface>
</node>)XML";

}  // namespace

DbusMenu::DbusMenu(std::vector<MenuItem> items, Handler onChosen)
    : items_(std::move(items)), onChosen_(std::move(onChosen)) {}

DbusMenu::~DbusMenu() {
  // Unregistering stops further calls from reaching this object, whose raw pointer was given as
  // user data. An id of 0 means that nothing was registered.
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  if (node_) g_dbus_node_info_unref(node_);
}

bool DbusMenu::exportOn(GDBusConnection* bus, const char* path) {
  // No reference is taken, so the connection has to outlive this object.
  bus_ = bus;
  node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (!node_) return false;
  static const GDBusInterfaceVTable vtable = {&DbusMenu::onCall, &DbusMenu::onGetProperty, nullptr, {}};
  // Fails with 0 when, for example, the path already carries this interface. Callbacks are
  // delivered in the main context that is the thread default at this moment.
  registration_ = g_dbus_connection_register_object(bus, path, node_->interfaces[0], &vtable, this, nullptr, nullptr);
  return registration_ != 0;
}

// Menu item n (0-based) is dbusmenu id n + 1; id 0 is the root.
GVariant* DbusMenu::itemProperties(int index) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // A negative index selects the root. Other indexes are not checked here, so callers test the
  // range first.
  if (index < 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("standard"));
    // GVariant strings must be valid UTF-8, which therefore holds for the labels too.
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(items_[index].label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// Two items give root 0 with children 1 and 2, each with an empty child list. The "@" formats
// consume the floating variants that itemProperties returns, so nothing is unreferenced here.
GVariant* DbusMenu::layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < items_.size(); ++i) {
    GVariant* child = g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), itemProperties(static_cast<int>(i)),
                                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  return g_variant_new("(i@a{sv}@av)", 0, itemProperties(-1), g_variant_builder_end(&children));
}

void DbusMenu::activate(int dbusId) {
  // The lower bound is tested first, because a negative id cast to size_t would become huge. With
  // two items, id 2 picks items_[1], while 0 and 3 are only logged.
  if (dbusId >= 1 && static_cast<std::size_t>(dbusId) <= items_.size()) {
    onChosen_(items_[dbusId - 1].id);
    return;
  }
  std::printf("menu item %d not handled\n", dbusId);
  std::fflush(stdout);
}

// Each branch must answer the invocation exactly once, since answering gives up the reference this
// method was handed.
void DbusMenu::onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer p) {
  auto* self = static_cast<DbusMenu*>(p);
  std::string m = method;
  if (m == "GetLayout") {
    // The revision stays at 1 because the layout does not change. The reply holds the whole tree,
    // whatever parent, depth or property names were asked for.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1u, self->layout()));
  } else if (m == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    // The iterator is allocated by this call and freed below; the null skips the list of property
    // names.
    g_variant_get(params, "(ai@as)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id;
    while (g_variant_iter_next(ids, "i", &id)) {
      // Unknown ids are left out: with two items, a request for 0, 2 and 9 returns entries for 0
      // and 2.
      if (id == 0) g_variant_builder_add(&out, "(i@a{sv})", id, self->itemProperties(-1));
      else if (id >= 1 && static_cast<std::size_t>(id) <= self->items_.size())
        g_variant_builder_add(&out, "(i@a{sv})", id, self->itemProperties(id - 1));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (m == "GetProperty") {
    gint32 id;
    const gchar* name;
    g_variant_get(params, "(i&s)", &id, &name);
    GVariant* props = id >= 1 && static_cast<std::size_t>(id) <= self->items_.size() ? self->itemProperties(id - 1)
                                                                                      : self->itemProperties(-1);
    // The dictionary is only searched, not passed on to a consumer, so its floating reference is
    // sunk and released here. The value found has its own reference and outlives it.
    g_variant_ref_sink(props);
    GVariant* v = g_variant_lookup_value(props, name, nullptr);
    g_variant_unref(props);
    if (!v) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", v));
    g_variant_unref(v);
  } else if (m == "Event") {
    gint32 id;
    const gchar* event;
    g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_str_equal(event, "clicked")) self->activate(id);
  } else if (m == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    gint32 id;
    const gchar* event;
    // The ids are copied out first, so the reply can be sent before any handler runs and a slow
    // handler does not hold up the caller.
    std::vector<int> clicked;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr))
      if (g_str_equal(event, "clicked")) clicked.push_back(id);
    g_variant_iter_free(events);
    // An empty array has no element to take its type from, so the type is given explicitly.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    for (int c : clicked) self->activate(c);
  } else if (m == "AboutToShow") {
    // FALSE tells the caller that the layout it already has needs no refresh.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (m == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
  }
}

// The names match the properties declared in kIntrospection. GDBus takes over the returned
// floating variant.
GVariant* DbusMenu::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                                  gpointer) {
  std::string n = name;
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  // With a length of 0 the null pointer is not read, and the result is an empty string array.
  if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace orvella::host
