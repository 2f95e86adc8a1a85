// Desktop notifications on a private session bus with a recording notification service: the host's
// notifier alone, and a real web page's `new Notification(...)` going through WebKit and the host.
// Runs under xvfb-run (ctest does); GTestDBus starts the bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/app_scheme.hpp"
#include "assets/asset_map.hpp"
#include "notification_recorder.hpp"
#include "notify/page_notifications.hpp"

namespace orvella::host {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

GDBusConnection* newConnection() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return c;
}

GdkPixbuf* redIcon() {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 512, 512);
  gdk_pixbuf_fill(p, 0xff0000ff);
  return p;
}

class Notifications : public ::testing::Test {
 protected:
  GDBusConnection* serviceBus = newConnection();
  GDBusConnection* appBus = newConnection();
  test::NotificationRecorder recorder{serviceBus};
  GdkPixbuf* icon = redIcon();
  DesktopNotifier notifier{appBus, icon};

  void SetUp() override { ASSERT_TRUE(waitFor([&] { return recorder.owned(); })) << "the recorder owns no name"; }
  ~Notifications() override {
    g_object_unref(icon);
    g_object_unref(appBus);
    g_object_unref(serviceBus);
  }
};

TEST_F(Notifications, ReachTheDesktopServiceWithTheAppsNameAndIcon) {
  notifier.show("Timer idle", "You haven't tracked time in 30 minutes.");
  ASSERT_TRUE(waitFor([&] { return recorder.received().size() == 1; }));
  const auto& n = recorder.received()[0];
  EXPECT_EQ(n.appName, "Orvella");
  EXPECT_EQ(n.summary, "Timer idle");
  EXPECT_EQ(n.body, "You haven't tracked time in 30 minutes.");
  EXPECT_EQ(n.appIcon, "com.ardentwerk.orvella");
  EXPECT_EQ(n.desktopEntry, "com.ardentwerk.orvella");
  EXPECT_TRUE(n.hasImage);
  EXPECT_EQ(n.imageWidth, 64);
}

TEST_F(Notifications, AnAppPagesNotificationIsGrantedAndForwarded) {
  WebKitWebContext* context = webkit_web_context_new();
  AssetMap none(EmbeddedFiles{nullptr, nullptr, 0});
  registerAppScheme(context, &none);
  allowAppNotifications(context);
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));
  forwardNotifications(view, notifier);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  // What the reminders do: read the permission (asking only when it is not granted), then notify. The
  // app's pages find it granted from the start, after every restart too.
  webkit_web_view_load_html(view, R"(<script>
    const show = () => { new Notification('End of workday', { body: 'Your workday is over.', icon: '/favicon.ico' }); document.title = 'shown:' + Notification.permission }
    if (Notification.permission === 'granted') show()
    else Notification.requestPermission().then((p) => { document.title = 'asked:' + p; if (p === 'granted') show() })
  </script>)", "app://localhost/settings");
  ASSERT_TRUE(waitFor([&] { return recorder.received().size() == 1; }))
      << "page title: " << (webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "");
  EXPECT_EQ(recorder.received()[0].summary, "End of workday");
  EXPECT_EQ(recorder.received()[0].body, "Your workday is over.");
  EXPECT_STREQ(webkit_web_view_get_title(view), "shown:granted");

  // A page from anywhere else has no permission and shows nothing.
  webkit_web_view_load_html(view, R"(<script>
    Notification.requestPermission().then((p) => { document.title = 'asked:' + p; try { new Notification('x') } catch (e) {} })
  </script>)", "https://elsewhere.example/");
  ASSERT_TRUE(waitFor([&] { const char* t = webkit_web_view_get_title(view); return t && std::string(t).starts_with("asked:"); }));
  EXPECT_STRNE(webkit_web_view_get_title(view), "asked:granted");
  g_usleep(300000);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(recorder.received().size(), 1u);
  gtk_widget_destroy(window);
  g_object_unref(view);
  g_object_unref(context);
}

}  // namespace
}  // namespace orvella::host

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A bus of the test's own; starting it drops DISPLAY, which the web view needs.
  std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
  gtk_init(&argc, &argv);
  int rc = RUN_ALL_TESTS();
  g_test_dbus_down(bus);
  g_object_unref(bus);
  return rc;
}
