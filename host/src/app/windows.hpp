#pragma once
// The two windows, `main` and `widget`, each a GtkWindow holding a web view of the embedded UI, and the
// window operations the pages may call on them. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <boost/json/value.hpp>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/widget_input.hpp"
#include "bridge/widget_operations.hpp"
#include "bridge/window_operations.hpp"

namespace orvella::host {

struct WindowDefinition {
  std::string label, url;
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;  // 0: none
  bool positioned = false;
  int x = 0, y = 0;
  bool resizable = true, visible = true, decorated = true, transparent = false, alwaysOnTop = false,
       skipTaskbar = false;
};

std::vector<WindowDefinition> windowDefinitions();

class HostWindows final : public WindowsPort, public WidgetPort {
 public:
  HostWindows(GtkApplication* app, WebKitWebContext* context);
  ~HostWindows() override;

  // Creates every window of the definitions; `contentFor` gives each its user content (shim, bridge).
  // Called for each new web view before its page loads.
  std::function<void(WebKitWebView*)> prepareView;
  void create(const std::vector<WindowDefinition>& defs,
              const std::function<WebKitUserContentManager*(const std::string& label)>& contentFor);
  GtkWindow* window(const std::string& label) const;
  WebKitWebView* view(const std::string& label) const;
  std::string labelOf(WebKitWebView* view) const;

  // Delivers an event to the page of one window.
  void dispatch(const std::string& label, const std::string& event, const boost::json::value& payload);
  // To every window; with `except`, to every other one.
  void dispatchAll(const std::string& event, const boost::json::value& payload, const std::string& except = {});

  void setMainIcon(GdkPixbuf* icon);
  // Where web addresses that a page tries to navigate to are opened instead (the default browser).
  std::function<void(const std::string& url)> openExternal;
  // Show, unminimize and focus `main` (a second launch).
  void raiseMain();

  // WindowsPort
  std::vector<std::string> labels() override;
  bool exists(const std::string& label) override;
  WindowInfo info(const std::string& label) override;
  void show(const std::string& label) override;
  void hide(const std::string& label) override;
  void close(const std::string& label) override;
  void center(const std::string& label) override;
  void minimize(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void maximize(const std::string& label) override;
  void toggleMaximize(const std::string& label) override;
  void setFocus(const std::string& label) override;
  void setSize(const std::string& label, int width, int height) override;
  void setPosition(const std::string& label, int x, int y) override;
  void startDragging(const std::string& label) override;
  std::vector<MonitorInfo> monitors() override;
  std::optional<MonitorInfo> primaryMonitor() override;
  std::optional<MonitorInfo> currentMonitor(const std::string& label) override;
  std::optional<MonitorInfo> monitorAt(int x, int y) override;
  std::pair<int, int> cursorPosition() override;

  // WidgetPort
  bool cursorOverWidget() override;
  void setWidgetInteractive(bool interactive) override;

 private:
  struct Entry {
    WindowDefinition def;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    GdkWindowState state = GdkWindowState(0);
    HostWindows* owner = nullptr;
  };
  Entry* entry(const std::string& label) const;
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer entry);
  static void onDestroy(GtkWidget*, gpointer entry);
  static gboolean onStateChanged(GtkWidget*, GdkEventWindowState* e, gpointer entry);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer entry);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer entry);

  GtkApplication* app_;
  WebKitWebContext* context_;
  std::map<std::string, std::unique_ptr<Entry>> entries_;
  std::unique_ptr<WidgetInput> widgetInput_;
};

}  // namespace orvella::host
