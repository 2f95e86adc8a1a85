/*
 * Answers notification requests from a web view and passes allowed notifications on to the desktop
 * notifier. Both signal handlers ask `isAppPage` about the address the view has at that moment, so
 * the origin allowed up front on the context is not the sole check.
 */
#include "notify/page_notifications.hpp"

#include <string>

#include "app/app_scheme.hpp"

namespace orvella::host {

namespace {

bool isAppPage(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  // The added slash ends the host part, so an origin that merely begins with the same text does
  // not match. A view with no address yet counts as foreign.
  return uri && std::string(uri).starts_with(std::string(kAppOrigin) + "/");
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // WebKit's default: denied
  if (isAppPage(view)) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

gboolean onShowNotification(WebKitWebView* view, WebKitNotification* notification, gpointer notifier) {
  if (!isAppPage(view)) return TRUE;  // handled: nothing is shown
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  static_cast<DesktopNotifier*>(notifier)->show(title ? title : "", body ? body : "");
  return TRUE;
}

}  // namespace

void allowAppNotifications(WebKitWebContext* context) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(kAppOrigin);
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  // g_list_free releases just the list nodes, so the origin needs its own unref.
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

void forwardNotifications(WebKitWebView* view, DesktopNotifier& notifier) {
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
  g_signal_connect(view, "show-notification", G_CALLBACK(onShowNotification), &notifier);
}

}  // namespace orvella::host
