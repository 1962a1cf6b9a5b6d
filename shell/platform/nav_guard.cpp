/*
 * Sorts URLs by their text alone into loadable, downloadable or refused, keeping no state. Both
 * decisions rest on is_app_url, which compares parsed parts rather than a prefix, so a host such
 * as localhost2 does not pass. Text GLib cannot parse is never taken for the app's.
 */
#include "platform/nav_guard.h"

#include <glib.h>

#include <memory>

namespace kestrim::platform {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

UriPtr parse(std::string_view url) {
  std::string text(url);
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_HAS_PASSWORD, nullptr));
}

bool is_app_url(std::string_view url) {
  auto uri = parse(url);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const char* user = g_uri_get_user(uri.get());
  // GLib reports -1 when no port is written, so even an explicit port is refused; an empty user
  // name is tolerated, a password is not.
  return scheme && scheme == kAppScheme && host && host == kAppHost && g_uri_get_port(uri.get()) == -1 &&
         (!user || user[0] == '\0') && !g_uri_get_password(uri.get());
}

}  // namespace

bool navigation_allowed(std::string_view url) {
  if (is_app_url(url)) return true;
  return url == "about:blank" || url == "about:srcdoc";
}

bool navigation_downloads(std::string_view url) {
  const std::string scheme = url_scheme(url);
  if (scheme == "data") return true;
  constexpr std::string_view kBlob = "blob:";
  return scheme == "blob" && is_app_url(url.substr(kBlob.size()));
}

std::string url_scheme(std::string_view url) {
  std::string text(url);
  // Interned by GLib, lowercase.
  const char* scheme = g_uri_peek_scheme(text.c_str());
  return scheme ? scheme : "";
}

std::optional<std::string> url_origin(std::string_view url) {
  auto uri = parse(url);
  if (!uri) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (!host || host[0] == '\0') return std::nullopt;
  std::string origin = std::string(g_uri_get_scheme(uri.get())) + "://";
  std::string host_text(host);
  // GLib returns an IPv6 host without brackets, so ::1 with port 8080 must become [::1]:8080.
  origin += host_text.find(':') != std::string::npos ? "[" + host_text + "]" : host_text;
  if (int port = g_uri_get_port(uri.get()); port != -1) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace kestrim::platform
