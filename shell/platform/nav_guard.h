#pragma once
// Which addresses the main web view may navigate to: only the embedded UI
// under the app scheme, and the two blank documents frames use.

#include <optional>
#include <string>
#include <string_view>

namespace kestrim::platform {

inline constexpr std::string_view kAppScheme = "kestrim";
inline constexpr std::string_view kAppHost = "localhost";

bool navigation_allowed(std::string_view url);

// A navigation to a file the page made itself, an object URL of the app or a
// data URL: it is saved as a download, never shown in place of the app.
bool navigation_downloads(std::string_view url);

// The lowercase scheme of url, empty when it has none; all that a denial may log.
std::string url_scheme(std::string_view url);

// "scheme://host[:port]" of an absolute URL; nullopt when it has no host.
std::optional<std::string> url_origin(std::string_view url);

}  // namespace kestrim::platform
