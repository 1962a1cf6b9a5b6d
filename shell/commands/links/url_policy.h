#pragma once
// Which outside URLs the shell opens at once, opens after asking, or refuses.

#include <string>
#include <string_view>
#include <vector>

namespace kestrim::links {

struct AllowedHosts {
  std::vector<std::string> exact;  // lower-case host names
  std::string product_domain;      // opened with all its subdomains; may be empty

  // From the build settings: a ';'-separated list and the product domain.
  static AllowedHosts parse(std::string_view list, std::string_view product_domain);
  static AllowedHosts from_build_settings();

  bool contains(std::string_view lower_host) const;
};

enum class LinkAction { Open, Confirm, Refuse };

struct LinkDecision {
  LinkAction action = LinkAction::Refuse;
  std::string url;   // the parser's serialisation, the only text handed on
  std::string host;  // lower-case, for the confirmation dialog
};

inline constexpr std::size_t kMaxUrlBytes = 1024;

LinkDecision check_link(std::string_view text, const AllowedHosts& hosts);

// Decodes application/x-www-form-urlencoded text ('+' is a space, %XX a byte;
// a '%' not followed by two hex digits stays as it is).
std::string form_urldecode(std::string_view text);

}  // namespace kestrim::links
