/*
 * Builds the app's GTK windows, loads a page of the app scheme into each one's web view, and
 * carries out window and monitor requests made by label. create fills entries_, and the
 * label-based methods look a window up there, doing nothing or returning a default once it is
 * gone. Signal handlers get a raw Entry pointer: they clear its window and view on destruction,
 * cache its state, and keep page navigation on the app origin. Events travel the other way through
 * dispatch, as script run in the page. openExternal and prepareView are optional hooks, and
 * prepareView has to be set before create to take effect.
 */
#include "app/windows.hpp"

#include <boost/json/serialize.hpp>

#include "app/app_scheme.hpp"
#include "app/startup_trace.hpp"
#include "bridge/app_operations.hpp"

namespace orvella::host {

namespace json = boost::json;

std::vector<WindowDefinition> windowDefinitions() {
  WindowDefinition main;
  main.label = "main";
  main.url = std::string(kAppOrigin) + "/";
  main.width = 1366;
  main.height = 768;
  main.minWidth = 375;
  main.minHeight = 812;
  WindowDefinition widget;
  widget.label = "widget";
  widget.url = std::string(kAppOrigin) + "/widget";
  widget.width = 140;
  widget.height = 30;
  widget.positioned = true;
  widget.x = widget.y = 20;
  widget.resizable = false;
  widget.visible = false;
  widget.decorated = false;
  widget.transparent = true;
  widget.alwaysOnTop = true;
  widget.skipTaskbar = true;
  return {main, widget};
}

HostWindows::HostWindows(GtkApplication* app, WebKitWebContext* context) : app_(app), context_(context) {}

// WidgetInput goes first because its destructor still disconnects handlers from the widget's
// window. The entry handlers are then disconnected before the window is destroyed, so none runs on
// an Entry that is being torn down. Windows destroyed earlier have a null pointer and are skipped.
HostWindows::~HostWindows() {
  widgetInput_.reset();
  for (auto& [label, e] : entries_)
    if (e->window) {
      g_signal_handlers_disconnect_by_data(e->window, e.get());
      if (e->view) g_signal_handlers_disconnect_by_data(e->view, e.get());
      gtk_widget_destroy(GTK_WIDGET(e->window));
    }
}

void HostWindows::create(const std::vector<WindowDefinition>& defs,
                         const std::function<WebKitUserContentManager*(const std::string&)>& contentFor) {
  for (const auto& def : defs) {
    auto e = std::make_unique<Entry>();
    e->def = def;
    e->owner = this;
    GtkWindow* w = GTK_WINDOW(gtk_application_window_new(app_));
    gtk_window_set_title(w, "");
    gtk_window_set_default_size(w, def.width, def.height);
    // One nonzero minimum is enough to set the hint; the other then stays 0 and does not constrain
    // its side.
    if (def.minWidth || def.minHeight) {
      GdkGeometry g{};
      g.min_width = def.minWidth;
      g.min_height = def.minHeight;
      gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(w, def.resizable);
    gtk_window_set_decorated(w, def.decorated);
    gtk_window_set_keep_above(w, def.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(w, def.skipTaskbar);
    gtk_window_set_skip_pager_hint(w, def.skipTaskbar);
    if (def.positioned) gtk_window_move(w, def.x, def.y);
    // Fetched before the view exists, since a web view takes its user content manager only at
    // construction.
    WebKitUserContentManager* ucm = contentFor(def.label);
    // Every later window shares the first one's web process: the pages are one app of one origin, and a
    // second process would cost its own ~90 MB and its own idle wake-ups for a 140 × 30 widget.
    WebKitWebView* first = entries_.empty() ? nullptr : entries_.begin()->second->view;
    auto* view = first ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                                      "user-content-manager", ucm, nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                      "user-content-manager", ucm, nullptr));
    // Transparency needs all three layers: a visual with alpha, set before the window is realized;
    // no theme background painted by GTK; and a clear background in the web view. Without an RGBA
    // visual the window keeps the default one.
    if (def.transparent) {
      GdkScreen* screen = gtk_window_get_screen(w);
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(w), rgba);
      gtk_widget_set_app_paintable(GTK_WIDGET(w), TRUE);
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    // A non-resizable GTK window follows its content's size request instead of the default size,
    // so the widget's 140 × 30 has to be requested on the view.
    if (!def.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), def.width, def.height);
    gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    e->window = w;
    e->view = view;
    // The handlers keep the Entry's address. It stays valid when the unique_ptr moves into
    // entries_ below, because only the pointer moves and not the Entry.
    g_signal_connect(w, "window-state-event", G_CALLBACK(onStateChanged), e.get());
    g_signal_connect(w, "destroy", G_CALLBACK(onDestroy), e.get());
    if (def.label == "main") g_signal_connect(w, "delete-event", G_CALLBACK(onDelete), e.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), e.get());
    g_signal_connect(view, "create", G_CALLBACK(onCreate), e.get());
    // The hook and the handlers above must be in place before the load starts, or the first
    // navigation would run without them.
    if (prepareView) prepareView(view);
    if (def.visible) traceView(view, def.label);
    webkit_web_view_load_uri(view, def.url.c_str());
    // A hidden window is realized all the same, which gives it a GdkWindow; center and
    // currentMonitor use that to find its monitor before it is first shown.
    if (def.visible) gtk_widget_show(GTK_WIDGET(w));
    else gtk_widget_realize(GTK_WIDGET(w));
    // The widget is defined as not visible, so it is still unmapped here and WidgetInput sees its
    // first map signal, which is what starts the polling.
    if (def.label == "widget") widgetInput_ = std::make_unique<WidgetInput>(w);
    // Labels must be unique: a repeated one would replace the earlier Entry while that window's
    // handlers still hold its address.
    entries_[def.label] = std::move(e);
  }
}

// Closing `main` only hides it; the process and the tray stay.
gboolean HostWindows::onDelete(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  // TRUE stops GTK's default handling, which would destroy the window.
  return TRUE;
}

// The Entry itself stays in the map with null pointers, which entry() reports as absent.
void HostWindows::onDestroy(GtkWidget*, gpointer p) {
  auto* e = static_cast<Entry*>(p);
  e->window = nullptr;
  e->view = nullptr;
}

// Kept for info(), which reads the fullscreen and minimized bits from it. FALSE lets other
// handlers see the event too.
gboolean HostWindows::onStateChanged(GtkWidget*, GdkEventWindowState* ev, gpointer p) {
  static_cast<Entry*>(p)->state = ev->new_window_state;
  return FALSE;
}

// The pages stay on the app scheme; web addresses open in the browser, anything else is refused.
gboolean HostWindows::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer p) {
  auto* e = static_cast<Entry*>(p);
  // Other decisions, such as those about responses, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string u = uri ? uri : "";
  // The slash after the origin matters: without it, an address whose host merely begins with the
  // same text would pass as the app's own. New-window requests never pass here, even for app
  // pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && u.starts_with(std::string(kAppOrigin) + "/")) return FALSE;
  webkit_policy_decision_ignore(decision);
  // A navigation started by script without a user gesture is dropped here and does not open the
  // browser.
  if (isWebAddress(u) && webkit_navigation_action_is_user_gesture(action) && e->owner->openExternal)
    e->owner->openExternal(u);
  return TRUE;
}

GtkWidget* HostWindows::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  auto* e = static_cast<Entry*>(p);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && isWebAddress(uri) && e->owner->openExternal) e->owner->openExternal(uri);
  // Null tells WebKit that no new view was made, so the page gets no popup window.
  return nullptr;
}

// The common lookup for label-based calls: null both for an unknown label and for a window already
// destroyed, so callers need one check only.
HostWindows::Entry* HostWindows::entry(const std::string& label) const {
  auto it = entries_.find(label);
  return it != entries_.end() && it->second->window ? it->second.get() : nullptr;
}

GtkWindow* HostWindows::window(const std::string& label) const {
  auto* e = entry(label);
  return e ? e->window : nullptr;
}

WebKitWebView* HostWindows::view(const std::string& label) const {
  auto* e = entry(label);
  return e ? e->view : nullptr;
}

std::string HostWindows::labelOf(WebKitWebView* view) const {
  for (const auto& [label, e] : entries_)
    if (e->view == view) return label;
  return {};
}

// Both arguments are serialized as JSON and so arrive as script literals with quotes escaped:
// event "tick" with payload {"n":1} runs __dispatch("tick", {"n":1}). The guard in front makes the
// call do nothing in a page without the shim. The script's result is not waited for.
void HostWindows::dispatch(const std::string& label, const std::string& event, const json::value& payload) {
  WebKitWebView* v = view(label);
  if (!v) return;
  std::string script = "window.__ORVELLA_HOST__ && window.__ORVELLA_HOST__.__dispatch(" +
                       json::serialize(json::value(event)) + ", " + json::serialize(payload) + ")";
  webkit_web_view_evaluate_javascript(v, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void HostWindows::dispatchAll(const std::string& event, const json::value& payload, const std::string& except) {
  for (const auto& [label, e] : entries_)
    if (label != except) dispatch(label, event, payload);
}

void HostWindows::setMainIcon(GdkPixbuf* icon) {
  if (GtkWindow* w = window("main"); w && icon) gtk_window_set_icon(w, icon);
}

// onDelete leaves `main` hidden rather than destroyed, which is why it can come back here. Hidden
// and minimized are separate states, each undone by its own call.
void HostWindows::raiseMain() {
  GtkWindow* w = window("main");
  if (!w) return;
  gtk_widget_show(GTK_WIDGET(w));
  gtk_window_deiconify(w);
  gtk_window_present(w);
}

std::vector<std::string> HostWindows::labels() {
  std::vector<std::string> out;
  for (const auto& [label, e] : entries_)
    if (e->window) out.push_back(label);
  return out;
}

bool HostWindows::exists(const std::string& label) { return entry(label) != nullptr; }

WindowInfo HostWindows::info(const std::string& label) {
  WindowInfo i;
  Entry* e = entry(label);
  if (!e) return i;
  GtkWindow* w = e->window;
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  i.scaleFactor = scale;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(w, &x, &y);
  gtk_window_get_size(w, &width, &height);
  // GTK reports logical units, and multiplying by the scale factor gives device pixels: at scale
  // 2, a width of 1366 becomes 2732.
  i.innerX = x * scale;
  i.innerY = y * scale;
  i.innerWidth = width * scale;
  i.innerHeight = height * scale;
  // Without a visible window there is no frame to measure, so the outer rectangle falls back to
  // the inner one.
  i.outerX = i.innerX;
  i.outerY = i.innerY;
  i.outerWidth = i.innerWidth;
  i.outerHeight = i.innerHeight;
  // Once shown, the content origin and the frame, window manager decorations included, come from
  // GDK. The inner width and height keep the values from above.
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w)); gw && gtk_widget_get_visible(GTK_WIDGET(w))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    i.innerX = ox * scale;
    i.innerY = oy * scale;
    i.outerX = frame.x * scale;
    i.outerY = frame.y * scale;
    i.outerWidth = frame.width * scale;
    i.outerHeight = frame.height * scale;
  }
  const char* title = gtk_window_get_title(w);
  i.title = title ? title : "";
  GtkSettings* settings = gtk_settings_get_default();
  gboolean dark = FALSE;
  if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  i.theme = dark ? "dark" : "light";
  i.fullscreen = e->state & GDK_WINDOW_STATE_FULLSCREEN;
  i.minimized = e->state & GDK_WINDOW_STATE_ICONIFIED;
  i.maximized = gtk_window_is_maximized(w);
  i.focused = gtk_window_is_active(w);
  i.decorated = gtk_window_get_decorated(w);
  i.resizable = gtk_window_get_resizable(w);
  i.maximizable = i.resizable;
  i.visible = gtk_widget_get_visible(GTK_WIDGET(w));
  i.enabled = gtk_widget_get_sensitive(GTK_WIDGET(w));
  // GtkWindow has no getter for keep-above, so this reports what create applied.
  i.alwaysOnTop = e->def.alwaysOnTop;
  return i;
}

void HostWindows::show(const std::string& label) {
  if (auto* w = window(label)) gtk_widget_show(GTK_WIDGET(w));
}

// For the widget this also unmaps the window, which stops WidgetInput's polling until it is shown
// again.
void HostWindows::hide(const std::string& label) {
  if (auto* w = window(label)) gtk_widget_hide(GTK_WIDGET(w));
}

void HostWindows::close(const std::string& label) {
  // GTK delivers the delete event later from the main loop, so the window still exists on return.
  // A window without a delete handler, such as the widget, is then destroyed and its label drops
  // out of labels().
  if (auto* w = window(label)) gtk_window_close(w);  // `main` hides through its close handler
}

void HostWindows::center(const std::string& label) {
  auto* w = window(label);
  if (!w) return;
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w));
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  // An unrealized window has no monitor of its own, so the primary one is used, then the first
  // one.
  GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(d, gw) : gdk_display_get_primary_monitor(d);
  if (!m) m = gdk_display_get_monitor(d, 0);
  if (!m) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(m, &area);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  // The work area leaves out panels. For an area of 1920 × 1040 at 0,0 and a window of 1366 × 768,
  // the window moves to 277,136. These are logical units, with no scaling.
  gtk_window_move(w, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void HostWindows::minimize(const std::string& label) {
  if (auto* w = window(label)) gtk_window_iconify(w);
}

void HostWindows::unminimize(const std::string& label) {
  if (auto* w = window(label)) gtk_window_deiconify(w);
}

void HostWindows::maximize(const std::string& label) {
  if (auto* w = window(label)) gtk_window_maximize(w);
}

void HostWindows::toggleMaximize(const std::string& label) {
  auto* w = window(label);
  if (!w) return;
  if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
  else gtk_window_maximize(w);
}

void HostWindows::setFocus(const std::string& label) {
  if (auto* w = window(label)) gtk_window_present(w);
}

// Width and height go to GTK as logical units, while info() reports scaled ones: at scale 2, 140 ×
// 30 set here reads back as 280 × 60.
void HostWindows::setSize(const std::string& label, int width, int height) {
  Entry* e = entry(label);
  if (!e) return;
  // A window the user cannot resize takes its size from its content.
  if (!gtk_window_get_resizable(e->window)) gtk_widget_set_size_request(GTK_WIDGET(e->view), width, height);
  gtk_window_resize(e->window, width, height);
}

void HostWindows::setPosition(const std::string& label, int x, int y) {
  if (auto* w = window(label)) gtk_window_move(w, x, y);
}

void HostWindows::startDragging(const std::string& label) {
  auto* w = window(label);
  if (!w) return;
  GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(w));
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Hands the move to the window manager, starting at the pointer's current position. Button 1 is
  // passed as the one being held, so the call belongs to a left-button press.
  gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
}

namespace {
// Position and size are scaled by the monitor's own factor, so a logical width of 1920 at scale 2
// gives 3840. The model can be null and then yields an empty name.
MonitorInfo monitorInfo(GdkMonitor* m) {
  MonitorInfo i;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  i.name = model ? model : "";
  i.x = r.x * scale;
  i.y = r.y * scale;
  i.width = r.width * scale;
  i.height = r.height * scale;
  i.scaleFactor = scale;
  return i;
}
}  // namespace

std::vector<MonitorInfo> HostWindows::monitors() {
  std::vector<MonitorInfo> out;
  GdkDisplay* d = gdk_display_get_default();
  for (int n = 0; d && n < gdk_display_get_n_monitors(d); ++n) out.push_back(monitorInfo(gdk_display_get_monitor(d, n)));
  return out;
}

std::optional<MonitorInfo> HostWindows::primaryMonitor() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  // A display may have no monitor marked as primary; the first one stands in for it.
  if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return std::nullopt;
  return monitorInfo(m);
}

std::optional<MonitorInfo> HostWindows::currentMonitor(const std::string& label) {
  auto* w = window(label);
  GdkWindow* gw = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
  if (!gw) return primaryMonitor();
  GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw);
  if (!m) return std::nullopt;
  return monitorInfo(m);
}

std::optional<MonitorInfo> HostWindows::monitorAt(int x, int y) {
  GdkDisplay* d = gdk_display_get_default();
  for (int n = 0; d && n < gdk_display_get_n_monitors(d); ++n) {
    MonitorInfo i = monitorInfo(gdk_display_get_monitor(d, n));
    // Right and bottom edges are exclusive, so neighbours do not both match: with two monitors of
    // width 1920 side by side at scale 1, x = 1919 is on the first and x = 1920 on the second.
    // Where monitors overlap, the first match wins.
    if (x >= i.x && x < i.x + i.width && y >= i.y && y < i.y + i.height) return i;
  }
  return std::nullopt;
}

// Gives 0,0 when there is no display or pointer, which callers cannot tell from the real corner.
std::pair<int, int> HostWindows::cursorPosition() {
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0, y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

// False as well before create has made the widget and after its window is destroyed.
bool HostWindows::cursorOverWidget() { return widgetInput_ && widgetInput_->cursorOver(); }

void HostWindows::setWidgetInteractive(bool interactive) {
  if (widgetInput_) widgetInput_->setInteractive(interactive);
}

}  // namespace orvella::host
