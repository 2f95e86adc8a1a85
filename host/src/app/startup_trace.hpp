#pragma once
// ORVELLA_HOST_TRACE=1: the host writes when it started and when each shown page committed, finished
// loading and first painted content, as "orvella-trace <what> <window> <ms since the epoch>" lines on
// standard error, for the desktop bench (bench/desktop.sh). Off, it costs one check at start.
#include <webkit2/webkit2.h>

#include <string>

namespace orvella::host {

bool startupTraceEnabled();
void traceMark(const char* what, const std::string& window);
// Follows the view's first load and its page's first contentful paint (read from the page's own
// paint timing, as a browser reports it).
void traceView(WebKitWebView* view, const std::string& window);

}  // namespace orvella::host
