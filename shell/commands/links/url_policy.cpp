#include "commands/links/url_policy.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "build_config.h"

namespace kestrim::links {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

struct GFree {
  void operator()(char* text) const { g_free(text); }
};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return out;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string serialise(GUri* uri) {
  std::unique_ptr<char, GFree> text(g_uri_to_string(uri));
  return text ? std::string(text.get()) : std::string();
}

bool mail_keys_allowed(const char* query) {
  constexpr std::array<std::string_view, 4> kAllowed = {"cc", "bcc", "body", "subject"};
  if (!query) return true;
  std::string_view rest(query);
  while (true) {
    auto amp = rest.find('&');
    auto piece = rest.substr(0, amp);
    if (!piece.empty()) {
      std::string key = ascii_lower(form_urldecode(piece.substr(0, piece.find('='))));
      if (std::find(kAllowed.begin(), kAllowed.end(), key) == kAllowed.end()) return false;
    }
    if (amp == std::string_view::npos) return true;
    rest.remove_prefix(amp + 1);
  }
}

LinkDecision refuse() { return {}; }

// GUri percent-decodes the host, so "evil.com%2F.kestrim.jo" arrives as
// "evil.com/.kestrim.jo", which would serialise to a URL for evil.com. A URL
// parser for the web refuses such hosts; so do we.
bool valid_host(std::string_view host) {
  if (host.find(':') != std::string_view::npos)  // an IPv6 literal, brackets already removed
    return std::all_of(host.begin(), host.end(), [](char c) { return g_ascii_isxdigit(c) || c == ':' || c == '.'; });
  constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return std::all_of(host.begin(), host.end(), [&](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && kForbidden.find(c) == std::string_view::npos;
  });
}

LinkDecision check_https(GUri* uri, const AllowedHosts& hosts) {
  const char* host = g_uri_get_host(uri);
  if (!host || !*host || !valid_host(host)) return refuse();
  const char* user = g_uri_get_user(uri);
  if ((user && *user) || g_uri_get_password(uri)) return refuse();

  std::string lower = ascii_lower(host);
  // Hand on the lower-cased host, so the dialog and the browser see the same name.
  UriPtr normal(g_uri_build(g_uri_get_flags(uri), "https", nullptr, lower.c_str(), g_uri_get_port(uri),
                            g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri)));
  LinkDecision decision;
  decision.url = serialise(normal.get());
  decision.host = lower.find(':') != std::string::npos ? "[" + lower + "]" : lower;
  decision.action = hosts.contains(lower) ? LinkAction::Open : LinkAction::Confirm;
  return decision;
}

}  // namespace

AllowedHosts AllowedHosts::parse(std::string_view list, std::string_view product_domain) {
  AllowedHosts hosts;
  while (!list.empty()) {
    auto semi = list.find(';');
    auto entry = trim_spaces(list.substr(0, semi));
    if (!entry.empty()) hosts.exact.push_back(ascii_lower(entry));
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  hosts.product_domain = ascii_lower(trim_spaces(product_domain));
  return hosts;
}

AllowedHosts AllowedHosts::from_build_settings() { return parse(build::kAllowedHosts, build::kProductDomain); }

bool AllowedHosts::contains(std::string_view host) const {
  if (std::find(exact.begin(), exact.end(), host) != exact.end()) return true;
  if (product_domain.empty()) return false;
  if (host == product_domain) return true;
  return host.size() > product_domain.size() + 1 && host.ends_with(product_domain) &&
         host[host.size() - product_domain.size() - 1] == '.';
}

std::string form_urldecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) && g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The number part of a tel: link, percent-decoded: digits, "+", spaces, "-"
// and parentheses, with at least one digit. Anything else (a script, a
// handler option) is not a telephone number.
static bool telephone_number(const char* encoded) {
  std::unique_ptr<char, GFree> decoded(g_uri_unescape_string(encoded, nullptr));
  if (!decoded) return false;
  bool digit = false;
  for (char c : std::string_view(decoded.get())) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '+' && c != ' ' && c != '-' && c != '(' && c != ')') {
      return false;
    }
  }
  return digit;
}

LinkDecision check_link(std::string_view text, const AllowedHosts& hosts) {
  if (text.size() > kMaxUrlBytes) return refuse();
  // GUri needs a C string; an embedded NUL would silently cut the URL short.
  if (text.find('\0') != std::string_view::npos) return refuse();
  std::string owned(text);
  constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD |
                                                 G_URI_FLAGS_SCHEME_NORMALIZE);
  UriPtr uri(g_uri_parse(owned.c_str(), kFlags, nullptr));
  if (!uri) return refuse();

  std::string scheme = ascii_lower(g_uri_get_scheme(uri.get()));
  const char* path = g_uri_get_path(uri.get());
  if (scheme == "tel") {
    if (!path || !*path || !telephone_number(path) || g_uri_get_query(uri.get()) || g_uri_get_fragment(uri.get()) ||
        g_uri_get_host(uri.get()))
      return refuse();
    return {LinkAction::Open, serialise(uri.get()), {}};
  }
  if (scheme == "mailto") {
    if (!path || !*path || !mail_keys_allowed(g_uri_get_query(uri.get()))) return refuse();
    return {LinkAction::Open, serialise(uri.get()), {}};
  }
  if (scheme == "https") return check_https(uri.get(), hosts);
  return refuse();
}

}  // namespace kestrim::links
