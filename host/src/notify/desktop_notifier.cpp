/*
 * Sends each notification as one D-Bus call and does not wait for the answer. The constructor
 * turns the icon into a D-Bus value once, and `show` attaches that value to each message. Without
 * a bus connection `show` does nothing; without a usable icon the message goes out with no picture
 * data.
 */
#include "notify/desktop_notifier.hpp"

#include "app/identity.hpp"

namespace orvella::host {

namespace {

// The notification service's image-data hint, (iiibiiay): width, height, row stride, alpha, bits per sample, channels, pixels.
GVariant* imageData(GdkPixbuf* icon) {
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, 64, 64, GDK_INTERP_BILINEAR);
  if (!scaled) return nullptr;
  int w = gdk_pixbuf_get_width(scaled), h = gdk_pixbuf_get_height(scaled), stride = gdk_pixbuf_get_rowstride(scaled);
  int channels = gdk_pixbuf_get_n_channels(scaled);
  // The last row may lack its padding, so only h - 1 rows count with the full stride. For 64 × 64
  // RGBA with stride 256 that gives 256 * 63 + 64 * 4 = 16384 bytes.
  gsize len = static_cast<gsize>(stride) * static_cast<gsize>(h - 1) +
              static_cast<gsize>(w) * static_cast<gsize>(channels * gdk_pixbuf_get_bits_per_sample(scaled) / 8);
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(scaled), len, 1);
  GVariant* v = g_variant_new("(iiibii@ay)", w, h, stride, gdk_pixbuf_get_has_alpha(scaled),
                              gdk_pixbuf_get_bits_per_sample(scaled), channels, pixels);
  g_object_unref(scaled);
  // Sinking the floating reference makes it ours; otherwise the first message would consume the
  // value and leave `image_` dangling.
  return g_variant_ref_sink(v);
}

}  // namespace

DesktopNotifier::DesktopNotifier(GDBusConnection* bus, GdkPixbuf* icon)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr), image_(icon ? imageData(icon) : nullptr) {}

DesktopNotifier::~DesktopNotifier() {
  if (image_) g_variant_unref(image_);
  if (bus_) g_object_unref(bus_);
}

void DesktopNotifier::show(const std::string& title, const std::string& body) {
  if (!bus_) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kAppId));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  if (image_) g_variant_builder_add(&hints, "{sv}", "image-data", image_);
  // The icon goes by name too (app_icon), for services that show the installed theme icon.
  const gchar* noActions[] = {nullptr};
  // Id 0 asks for a new notification instead of replacing one, and -1 leaves the display time to
  // the service.
  g_dbus_connection_call(bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susss^asa{sv}i)", kProductName, 0u, kAppId, title.c_str(), body.c_str(), noActions,
                                       &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
}

}  // namespace orvella::host
