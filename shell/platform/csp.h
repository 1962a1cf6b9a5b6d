#pragma once
// The content security policy sent with every page of the embedded UI.

#include <string>
#include <string_view>

namespace kestrim::platform {

// connect-src names the API server and the authentication service by origin
// (taken from their base URLs; an empty or hostless URL adds nothing).
std::string content_security_policy(std::string_view api_url, std::string_view auth_url);

// The policy of this build's settings.
const std::string& build_content_security_policy();

}  // namespace kestrim::platform
