/*
 * Answers WebKit's requests for the app's own URI scheme from the assets embedded in the program.
 * Each request is checked for host and port, its path is resolved to a table entry, and the entry
 * is decompressed in memory. Every outcome, errors included, leaves through finish(), so all
 * responses carry the same security headers. register_app_scheme() ties this to the default web
 * context and has to run before a page of the scheme is loaded.
 */
#include <webkit2/webkit2.h>

#include <string>

#include "platform/assets.h"
#include "platform/csp.h"
#include "platform/gtk/main_window.h"
#include "platform/nav_guard.h"

namespace kestrim::platform {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* reason, std::string body, const char* mime) {
  gsize size = body.size();
  // GBytes frees its memory with g_free, so it needs a GLib copy; body's own buffer goes away with
  // this call.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit checks a stylesheet's type against the Content-Type of this header
  // map, not the content type set above. Without it, nosniff refuses every
  // stylesheet: a script-inserted link (a lazy screen's CSS) fires "error".
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "Content-Security-Policy", build_content_security_policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Takes ownership of headers.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only the references created here; the request holds its own for as long as it still
  // reads the stream.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  // Only kestrim://localhost serves the UI; other hosts of the scheme do not exist.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  g_autoptr(GUri) parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  // Port -1 means the URI names none, so even the right host with an explicit port gets 404. A URI
  // that fails to parse leaves host null and stops at the first test.
  if (!host || std::string_view(host) != kAppHost || g_uri_get_port(parsed) != -1) {
    finish(request, 404, "Not Found", "not found", "text/plain; charset=utf-8");
    return;
  }
  // The parsed path comes without query or fragment and with percent escapes decoded, which is the
  // form the table's keys are compared in.
  const EmbeddedAsset* asset = resolve_asset(embedded_assets(), g_uri_get_path(parsed));
  if (!asset) {
    finish(request, 404, "Not Found", "not found", "text/plain; charset=utf-8");
    return;
  }
  auto body = decompress_asset(*asset);
  if (!body) {
    finish(request, 500, "Internal Server Error", body.error(), "text/plain; charset=utf-8");
    return;
  }
  // mime is a string_view with no promise of a closing NUL; the temporary string supplies one and
  // lives until finish() returns.
  finish(request, 200, "OK", std::move(*body), std::string(asset->mime).c_str());
}

}  // namespace

void register_app_scheme() {
  WebKitWebContext* context = webkit_web_context_get_default();
  std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace kestrim::platform
