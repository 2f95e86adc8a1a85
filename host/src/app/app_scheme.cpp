/*
 * Looks up the path of an app scheme request in the asset map and answers from a copy of the bytes
 * in memory. registerAppScheme ties onRequest to a web context; WebKit then calls it per request,
 * and it ends with the file or, through finishNotFound, with a 404. The asset map is shared by raw
 * pointer, so it must outlive the requests of that context.
 */
#include "app/app_scheme.hpp"

#include <cstring>
#include <string>

namespace orvella::host {

namespace {

void finishNotFound(WebKitURISchemeRequest* request, const std::string& path) {
  const std::string body = "Not found: " + path;
  // The stream owns the duplicated text and frees it with g_free, since body is gone once this
  // function returns.
  GInputStream* in = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free);
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(in, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(res, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(res, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, res);
  g_object_unref(res);
  g_object_unref(in);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetMap*>(data);
  const char* rawPath = webkit_uri_scheme_request_get_path(request);
  std::string path = rawPath ? rawPath : "/";
  const EmbeddedFile* file = assets->resolve(path);
  // A path that resolves to no file and a file that cannot be read both leave bytes empty and end
  // as a 404.
  std::optional<std::string> bytes = file ? assets->read(*file) : std::nullopt;
  if (!bytes) {
    finishNotFound(request, path);
    return;
  }
  gsize size = bytes->size();
  // g_malloc(0) returns null, so an empty file still gets one byte to point at; the length passed
  // on stays 0.
  auto* copy = static_cast<char*>(g_malloc(size ? size : 1));
  std::memcpy(copy, bytes->data(), size);
  GInputStream* in = g_memory_input_stream_new_from_data(copy, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(in, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(res, std::string(contentTypeFor(file->path)).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  // Hashed assets never change under their name; shells must be read fresh.
  soup_message_headers_append(headers, "Cache-Control",
                              std::string(file->path).starts_with("/assets/") ? "max-age=31536000, immutable" : "no-cache");
  // The response takes over the headers, so they are not released here, unlike the response and
  // the stream.
  webkit_uri_scheme_response_set_http_headers(res, headers);
  webkit_uri_scheme_request_finish_with_response(request, res);
  g_object_unref(res);
  g_object_unref(in);
}

}  // namespace

void registerAppScheme(WebKitWebContext* context, const AssetMap* assets) {
  // The cast only fits the gpointer parameter; onRequest reads the map as const again.
  webkit_web_context_register_uri_scheme(context, kAppScheme, onRequest, const_cast<AssetMap*>(assets), nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kAppScheme);
}

}  // namespace orvella::host
