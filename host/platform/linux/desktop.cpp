// Project headers first: Xlib defines macros (Bool, Status, None) that break C++ headers after it.
#include "app/identity.hpp"
#include "platform/desktop.hpp"

#include <gdk/gdkx.h>
#include <dlfcn.h>
#include <sys/utsname.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <filesystem>


namespace orvella::host::platform {

namespace {

// argv, never a shell: the address is one argument whatever it contains.
bool spawnDetached(std::initializer_list<const char*> args) {
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  GError* err = nullptr;
  gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                       G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, nullptr, &err);
  if (err) g_error_free(err);
  return ok;
}

class LinuxDesktop final : public DesktopPort {
 public:
  bool openUrl(const std::string& url) override { return spawnDetached({"xdg-open", url.c_str()}); }

  bool revealFile(const std::string& path) override {
    // The file manager's own "show this item" call, else its folder.
    GError* err = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      const gchar* uris[] = {uri, nullptr};
      GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems",
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                3000, nullptr, &err);
      g_free(uri);
      g_object_unref(bus);
      if (r) {
        g_variant_unref(r);
        return true;
      }
      if (err) g_error_free(err);
    }
    std::string dir = std::filesystem::path(path).parent_path().string();
    return spawnDetached({"xdg-open", dir.c_str()});
  }

  OsInfo osInfo() override {
    OsInfo info;
    struct utsname u {};
    if (uname(&u) == 0) {
      info.version = u.release;
      info.arch = u.machine;
    }
    const gchar* const* langs = g_get_language_names();
    if (langs && langs[0] && std::string(langs[0]) != "C") {
      std::string l = langs[0];
      l = l.substr(0, l.find('.'));
      for (char& c : l)
        if (c == '_') c = '-';
      info.locale = l;
    }
    return info;
  }

  std::string runtimeVersion() override {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }

  std::string directory(const std::string& name) override {
    auto app = [](const char* base) { return (std::filesystem::path(base) / kAppId).string(); };
    if (name == "home") return g_get_home_dir();
    if (name == "temp") return g_get_tmp_dir();
    if (name == "appData" || name == "appLocalData") return app(g_get_user_data_dir());
    if (name == "appConfig") return app(g_get_user_config_dir());
    if (name == "appCache") return app(g_get_user_cache_dir());
    if (name == "data" || name == "localData") return g_get_user_data_dir();
    if (name == "config") return g_get_user_config_dir();
    if (name == "cache") return g_get_user_cache_dir();
    const std::pair<const char*, GUserDirectory> special[] = {
        {"desktop", G_USER_DIRECTORY_DESKTOP}, {"document", G_USER_DIRECTORY_DOCUMENTS},
        {"download", G_USER_DIRECTORY_DOWNLOAD}, {"picture", G_USER_DIRECTORY_PICTURES},
        {"audio", G_USER_DIRECTORY_MUSIC}, {"video", G_USER_DIRECTORY_VIDEOS}};
    for (const auto& [n, d] : special)
      if (name == n) {
        const char* p = g_get_user_special_dir(d);
        return p ? p : "";
      }
    return {};
  }
};

// Whether disableGlInHost set GDK_GL, so restoreGlEnvironment takes back only its own setting.
bool glDisabledHere = false;

}  // namespace

void chooseDisplayBackend() {
  // X11 first (XWayland under Wayland): the widget's placement, the cursor test and the key grabs need it.
  gdk_set_allowed_backends("x11,wayland,*");
}

void disableGlInHost() {
  // The host draws nothing with GL, but GTK opens GLX at start-up to choose GL visuals, and WebKit opens an
  // EGL display here when it starts its web process; either loads Mesa, and without a GPU its LLVM software
  // renderer (about 55 MB RSS, 28 MB PSS). GDK_GL=disable stops the first (WebKit then paints without
  // acceleration, as it must under Xvfb anyway). For the second, libglvnd reads its vendor list once: read
  // an empty one now, and put the environment back so the web process still finds its own. A GDK_GL set by
  // the user leaves both alone.
  if (g_getenv("GDK_GL")) return;
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", TRUE);
  if (void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
    using QueryString = const char* (*)(void* display, int name);
    constexpr int kEglExtensions = 0x3055;
    if (auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"))) query(nullptr, kEglExtensions);
    // Left loaded: unloading would drop the (empty) vendor list WebKit must find later.
  }
  g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  glDisabledHere = true;
}

// GTK has read GDK_GL by now; the programs the host starts (the web process, a browser through xdg-open)
// must not inherit it.
void restoreGlEnvironment() {
  if (glDisabledHere) g_unsetenv("GDK_GL");
}

std::unique_ptr<DesktopPort> makeDesktop() { return std::make_unique<LinuxDesktop>(); }

bool cursorOverWindow(GtkWindow* window) {
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gw) return false;
  GdkDisplay* display = gdk_window_get_display(gw);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int px = 0, py = 0;
  gdk_device_get_position(pointer, nullptr, &px, &py);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gw, &frame);
  return px >= frame.x && px < frame.x + frame.width && py >= frame.y && py < frame.y + frame.height;
}

// GTK keeps the shape across re-realizing the window; the X server applies it to the window's children too.
// Flushed at once: the next click must already be routed by the new shape.
void setPointerPassThrough(GtkWindow* window, bool passThrough) {
  if (!window) return;
  if (passThrough) {
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), none);
    cairo_region_destroy(none);
  } else {
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), nullptr);
  }
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window)));
}

}  // namespace orvella::host::platform
