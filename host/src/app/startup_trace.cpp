/*
 * Prints timed start-up marks to standard error while tracing is on. traceMark writes a mark at
 * once; traceView follows a view's load signals and, once the first load has finished, starts a
 * polling chain in which probePaint asks the page for its paint time and onProbe prints it or
 * schedules another try. A heap-allocated PaintWatch is passed along the chain and freed at its
 * end.
 */
#include "app/startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvella::host {

namespace {

double nowMs() {
  using namespace std::chrono;
  // Wall-clock time, so that marks share a scale with the page's performance.timeOrigin.
  // Microseconds are divided by 1000 to keep a fraction: 1234567 becomes 1234.567.
  return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

void print(const char* what, const std::string& window, double at) {
  std::fprintf(stderr, "orvella-trace %s %s %.1f\n", what, window.c_str(), at);
  std::fflush(stderr);
}

struct PaintWatch {
  // Holds a reference taken in onLoadChanged, so the view stays alive between tries; onProbe drops
  // it.
  WebKitWebView* view;
  std::string window;
  int triesLeft;
};

constexpr const char* kPaintProbe =
    "(() => { const e = performance.getEntriesByType('paint').find(p => p.name === 'first-contentful-paint');"
    " return e ? performance.timeOrigin + e.startTime : 0 })()";

void probePaint(PaintWatch* w);

void onProbe(GObject* source, GAsyncResult* result, gpointer p) {
  auto* w = static_cast<PaintWatch*>(p);
  double at = 0;
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    // A failed evaluation, a result that is not a number and the probe's 0 for "not painted yet"
    // all leave at at 0 and count as one used try.
    if (jsc_value_is_number(v)) at = jsc_value_to_double(v);
    g_object_unref(v);
  }
  if (at > 0) {
    print("first-contentful-paint", w->window, at);
  } else if (--w->triesLeft > 0) {
    g_timeout_add(50, [](gpointer q) -> gboolean {
      probePaint(static_cast<PaintWatch*>(q));
      return G_SOURCE_REMOVE;
    }, w);
    // The timeout now owns w, so the cleanup below must be skipped.
    return;
  } else {
    print("first-contentful-paint-missing", w->window, nowMs());
  }
  g_object_unref(w->view);
  delete w;
}

void probePaint(PaintWatch* w) {
  webkit_web_view_evaluate_javascript(w->view, kPaintProbe, -1, nullptr, nullptr, nullptr, &onProbe, w);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  // Copied, because p belongs to the signal connection that is removed below.
  const std::string window = static_cast<const char*>(p);
  if (event == WEBKIT_LOAD_COMMITTED) {
    traceMark("load-committed", window);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    traceMark("load-finished", window);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&onLoadChanged), p);
    // 200 probes with 50 ms between them give the page about 10 seconds to paint before it is
    // reported as missing.
    probePaint(new PaintWatch{WEBKIT_WEB_VIEW(g_object_ref(view)), window, 200});
  }
}

}  // namespace

bool startupTraceEnabled() {
  // The environment is read once, on the first call; a later change has no effect, and a value
  // other than "1" leaves tracing off.
  static const bool on = [] {
    const char* v = std::getenv("ORVELLA_HOST_TRACE");
    return v && std::strcmp(v, "1") == 0;
  }();
  return on;
}

void traceMark(const char* what, const std::string& window) {
  if (startupTraceEnabled()) print(what, window, nowMs());
}

void traceView(WebKitWebView* view, const std::string& window) {
  if (!startupTraceEnabled()) return;
  g_signal_connect_data(view, "load-changed", G_CALLBACK(onLoadChanged), g_strdup(window.c_str()),
                        [](gpointer p, GClosure*) { g_free(p); }, GConnectFlags(0));
}

}  // namespace orvella::host
