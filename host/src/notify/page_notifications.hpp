#pragma once
// The pages' Notification API inside the host: the app's own pages are granted the permission by the host
// (no prompt: the user switched reminders on in the app itself), and what they show goes to the desktop's
// notification service. Pages from anywhere else are refused.
#include <webkit2/webkit2.h>

#include "notify/desktop_notifier.hpp"

namespace orvella::host {

// Before any page loads: the app's origin starts out allowed, so Notification.permission reads "granted"
// after every restart too (WebKit keeps no permission of its own across runs).
void allowAppNotifications(WebKitWebContext* context);

// Answers the view's notification permission requests and forwards its notifications to `notifier`,
// which must outlive the view.
void forwardNotifications(WebKitWebView* view, DesktopNotifier& notifier);

}  // namespace orvella::host
