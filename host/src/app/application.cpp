/*
 * Runs the desktop process from GTK start-up to exit or restart. On GApplication's startup signal,
 * runHost has the AppContext built on a separate thread and gives it to a Host, which creates the
 * services, fills the command table, opens the windows and starts the tray. Background work
 * reports back by posting to the main context, where icons and windows are changed. When the loop
 * ends, the host is destroyed first, then the application, and a program left by restartInto
 * replaces the process.
 */
#include "app/application.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_scheme.hpp"
#include "app/identity.hpp"
#include "app/startup_trace.hpp"
#include "app/web_bridge.hpp"
#include "app/windows.hpp"
#include "assets/asset_map.hpp"
#include "bridge/app_operations.hpp"
#include "bridge/shortcut_operations.hpp"
#include "bridge/store_operations.hpp"
#include "bridge/sync_operations.hpp"
#include "bridge/timer_operations.hpp"
#include "bridge/update_operations.hpp"
#include "bridge/widget_operations.hpp"
#include "bridge/window_operations.hpp"
#include "icons/app_icons.hpp"
#include "notify/desktop_notifier.hpp"
#include "notify/page_notifications.hpp"
#include "platform/desktop.hpp"
#include "tray/status_notifier.hpp"
#include "update/update_key.hpp"
#include "update/updater.hpp"

namespace orvella::host {

namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

UpdaterSettings updaterSettings() {
  UpdaterSettings s;
  s.manifestUrl = std::string(ORVELLA_SERVICE_URL) + "/api/updates/latest.json";
  s.runningVersion = kVersion;
  s.platformKey = currentPlatformKey();
  s.publicKey = generated::updatePublicKey();
  std::error_code ec;
  s.runningProgram = fs::read_symlink("/proc/self/exe", ec);  // the real file, every link resolved
  // If the link cannot be read, install keeps its default value and runningProgram stays empty.
  if (!ec) s.install = findPerUserInstall(s.runningProgram);
  return s;
}

// What the application starts from: the embedded UI files, the window definitions and the default icon.
struct AppContext {
  std::unique_ptr<AssetMap> assets;
  std::vector<WindowDefinition> windowDefinitions;
  // Holds one reference, released in the destructor; code that wants to keep the icon longer needs
  // its own.
  GdkPixbuf* defaultIcon = nullptr;
  ~AppContext() {
    if (defaultIcon) g_object_unref(defaultIcon);
  }
};

// The constructor only stores the application; start builds the rest. Commands reach this object
// through its two ports: the timer commands as IconPort, the update commands as RestartPort.
class Host final : public IconPort, public RestartPort {
 public:
  explicit Host(GtkApplication* app) : app_(app) {}

  ~Host() override {
    // The loops first: they may still post icon updates or answers.
    if (updater_) updater_->cancel();
    // The updater is cancelled before its worker goes. It is not reset here, so it outlives the
    // worker and is destroyed with the remaining members.
    updateWorker_.reset();
    sync_.reset();
    // The tray callbacks use windows_ without a null check, so the tray has to go before the
    // windows.
    tray_.reset();
    shortcuts_.reset();
    // Windows go before the bridge and the notifier: their content managers carry raw pointers to
    // the bridge's bindings, and their views were set up with a reference to the notifier.
    windows_.reset();
    bridge_.reset();
    notifier_.reset();
  }

  // Later steps take references to objects made by earlier ones, so the order matters. The result
  // is false only when the tray cannot be started.
  bool start(std::unique_ptr<AppContext> context) {
    context_ = std::move(context);
    // Facilities, in order: shortcut registry, opener and system information, the store.
    shortcuts_ = platform::makeGlobalShortcuts([this](const std::string& window, const std::string& shortcut,
                                                      const char* state) {
      if (windows_) windows_->dispatch(window, "shortcut:triggered", json::object{{"shortcut", shortcut}, {"state", state}});
    });
    desktop_ = platform::makeDesktop();
    auto dir = defaultStoreDir();
    auto sealer = std::make_shared<TokenSealer>(loadOrCreateSealKey(dir, true));
    stores_ = std::make_unique<StoreFiles>(dir, sealer);
    // The callback may come from a sync thread, so it posts to the main thread instead of touching
    // the icons or windows itself.
    sync_ = std::make_unique<SyncService>(stores_->open("sync.json"), curlTransportFactory(),
                                          [this](bool running) { postRemoteTimerState(running); });

    updater_ = std::make_unique<Updater>(updaterSettings());
    updateWorker_ = std::make_unique<BackgroundWorker>();
    notifier_ = std::make_unique<DesktopNotifier>(g_application_get_dbus_connection(G_APPLICATION(app_)),
                                                  context_->defaultIcon);

    webContext_ = webkit_web_context_new();
    // The context must know the scheme before a window loads an app page, so this precedes
    // windows_->create.
    registerAppScheme(webContext_, context_->assets.get());
    allowAppNotifications(webContext_);
    windows_ = std::make_unique<HostWindows>(app_, webContext_);
    windows_->openExternal = [this](const std::string& url) { desktop_->openUrl(url); };
    // Both hooks are set before create, so they are in place for the views it makes.
    windows_->prepareView = [this](WebKitWebView* view) { forwardNotifications(view, *notifier_); };

    // The commands keep working on the objects passed here, which live until the destructor. The
    // table is filled before the bridge, which refers to it, can receive a message.
    addTimerCommands(commands_, *this);
    addSyncCommands(commands_, *sync_);
    addWidgetCommands(commands_, *windows_);
    addStoreCommands(commands_, *stores_);
    addWindowCommands(commands_, *windows_);
    addAppCommands(commands_, *desktop_);
    addShortcutCommands(commands_, *shortcuts_);
    addUpdateCommands(commands_, *updater_, *updateWorker_, *this);
    bridge_ = std::make_unique<WebBridge>(commands_, *windows_);

    // Asks the bridge for a content manager by window label, so bridge_ must exist by now.
    windows_->create(context_->windowDefinitions, [this](const std::string& label) { return bridge_->contentFor(label); });
    windows_->setMainIcon(context_->defaultIcon);
    return startTrayAndSync();
  }

  // Part of RestartPort: the command answers first, then the event loop ends and runHost starts `program`.
  void restartInto(const fs::path& program) override {
    restartProgram_ = program;
    // An idle source runs at a lower priority than the bridge's posted answers, so an answer
    // already queued on the main context goes out before the quit.
    g_idle_add(
        [](gpointer a) -> gboolean {
          g_application_quit(G_APPLICATION(a));
          return G_SOURCE_REMOVE;
        },
        app_);
  }
  const std::optional<fs::path>& restartProgram() const { return restartProgram_; }

  void secondLaunch() {
    if (windows_) windows_->raiseMain();
  }

  // Part of IconPort: the tray image and the main window's icon. Main thread.
  void showTimerRunning(bool running) override {
    // Either branch yields a reference owned here: the default icon gets an extra one, so the
    // single unref below fits both and leaves the context's own reference alone.
    GdkPixbuf* icon = running ? loadRunningIcon() : (context_->defaultIcon ? GDK_PIXBUF(g_object_ref(context_->defaultIcon)) : nullptr);
    if (!icon) return;  // a running icon that does not decode changes nothing
    if (tray_) tray_->setIcon(icon);
    if (windows_) windows_->setMainIcon(icon);
    g_object_unref(icon);
  }

 private:
  bool startTrayAndSync() {
    tray_ = std::make_unique<StatusNotifier>(
        context_->defaultIcon, std::vector<MenuItem>{{"toggle_widget", "Toggle Widget"}, {"quit", "Quit"}},
        [this](const std::string& id) { onMenu(id); },
        [this] {
          if (GtkWindow* w = windows_->window("main")) {
            gtk_widget_show(GTK_WIDGET(w));
            gtk_window_present(w);
          }
        });
    std::string error;
    // Without a tray icon the start counts as failed, and runHost ends with 101.
    if (!tray_->start(&error)) {
      std::fprintf(stderr, "orvella: building the tray icon failed: %s\n", error.c_str());
      return false;
    }
    // Comes last, so that a timer state reported by the restored sync finds the tray and the
    // windows in place.
    sync_->restoreSavedConfig();
    return true;
  }

  void onMenu(const std::string& id) {
    if (id == "quit") {
      // Quitting ends the loop at once, whatever hold runHost has taken on the application.
      g_application_quit(G_APPLICATION(app_));
    } else if (id == "toggle_widget") {
      windows_->dispatch("main", "tray:toggle-widget", nullptr);
    } else {
      std::printf("menu item %s not handled\n", id.c_str());
      std::fflush(stdout);
    }
  }

  // From a sync loop thread: the icons and the event, on the main thread.
  void postRemoteTimerState(bool running) {
    struct Update {
      Host* host;
      bool running;
    };
    // The destroy function frees the Update once the source is done, so the callback itself must
    // not delete it.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* u = static_cast<Update*>(p);
          u->host->showTimerRunning(u->running);
          if (u->host->windows_) u->host->windows_->dispatchAll("timer:remote-change", u->running);
          return G_SOURCE_REMOVE;
        },
        new Update{this, running}, [](gpointer p) { delete static_cast<Update*>(p); });
  }

  // Not owned: runHost holds the reference and drops it after the host is destroyed.
  GtkApplication* app_;
  std::unique_ptr<AppContext> context_;
  WebKitWebContext* webContext_ = nullptr;
  CommandTable commands_;
  std::unique_ptr<ShortcutPort> shortcuts_;
  std::unique_ptr<DesktopPort> desktop_;
  std::unique_ptr<StoreFiles> stores_;
  std::unique_ptr<SyncService> sync_;
  std::unique_ptr<HostWindows> windows_;
  std::unique_ptr<WebBridge> bridge_;
  std::unique_ptr<StatusNotifier> tray_;
  std::unique_ptr<Updater> updater_;
  std::unique_ptr<BackgroundWorker> updateWorker_;
  std::unique_ptr<DesktopNotifier> notifier_;
  // Empty unless restartInto was called; runHost reads it after the loop has ended.
  std::optional<fs::path> restartProgram_;
};

// Lives on makeContext's stack. The builder thread writes it, and the main thread reads it only
// after the join.
struct ContextJob {
  std::unique_ptr<AppContext> context;
  bool ok = false;
};

void* buildContext(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  auto c = std::make_unique<AppContext>();
  c->assets = std::make_unique<AssetMap>(generated::uiFiles());
  c->windowDefinitions = windowDefinitions();
  c->defaultIcon = loadDefaultIcon();
  // Needs at least one embedded file and a decoded default icon; the window definitions are not
  // checked here.
  job->ok = c->assets->size() > 0 && c->defaultIcon != nullptr;
  job->context = std::move(c);
  return nullptr;
}

// The context is made on its own thread with an 8 MiB stack while the main thread waits.
std::unique_ptr<AppContext> makeContext() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  ContextJob job;
  // The pthread calls return an error number rather than setting errno, so they are compared with
  // 0. 8388608 is 8 * 1024 * 1024.
  if (pthread_attr_setstacksize(&attr, 8388608) != 0 || pthread_create(&thread, &attr, &buildContext, &job) != 0) {
    pthread_attr_destroy(&attr);
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::exit(101);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    std::exit(101);
  }
  return std::move(job.context);
}

// Shared by both signal handlers through a pointer to runHost's stack, which stays valid because
// g_application_run returns before runHost does.
struct Run {
  std::unique_ptr<Host> host;
  bool activated = false;
  bool failed = false;
};

}  // namespace

int runHost(int argc, char** argv) {
  traceMark("start", "host");
  // Both calls come before the application runs, because GTK opens its display during startup.
  platform::chooseDisplayBackend();
  platform::disableGlInHost();
  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS);
  g_set_application_name(kProductName);
  Run run;
  g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication* a, gpointer p) {
                     auto* r = static_cast<Run*>(p);
                     // GApplication's own startup handler runs before connected ones, so GTK is
                     // already initialised when the environment is put back.
                     platform::restoreGlEnvironment();
                     auto context = makeContext();
                     r->host = std::make_unique<Host>(GTK_APPLICATION(a));
                     if (!r->host->start(std::move(context))) {
                       // Quitting alone would give status 0, so the failure is remembered for the
                       // exit code.
                       r->failed = true;
                       g_application_quit(a);
                       return;
                     }
                     g_application_hold(a);  // the hidden main window and the tray keep the process alive
                   }),
                   &run);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer p) {
                     auto* r = static_cast<Run*>(p);
                     // The first activation is this launch; later ones are launches handed over to us.
                     if (r->activated && r->host) r->host->secondLaunch();
                     r->activated = true;
                   }),
                   &run);
  // The program reads no arguments of its own.
  int status = g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, argv);
  // Copied, because the host that owns the path is destroyed next. The host is null when this
  // launch was handed to a running instance, where startup does not fire.
  std::optional<fs::path> restart = run.host ? run.host->restartProgram() : std::nullopt;
  // The host uses the application until its end, so it goes before the unref below.
  run.host.reset();
  // Dropping the application gives up its bus name, so the program started next is the single instance.
  g_object_unref(app);
  if (restart) {
    std::string program = restart->string();
    // execv wants writable strings, hence the local copy of the path. The new program gets its own
    // name as the sole argument, and execv returns only on failure, which ends with 1.
    char* args[] = {program.data(), nullptr};
    ::execv(program.c_str(), args);
    std::perror(("orvella: restarting into " + program + " failed").c_str());
    return 1;
  }
  return run.failed ? 101 : status;
}

}  // namespace orvella::host
