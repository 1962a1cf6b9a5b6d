#include "platform/csp.h"

#include "build_config.h"
#include "platform/nav_guard.h"

namespace kestrim::platform {

std::string content_security_policy(std::string_view api_url, std::string_view auth_url) {
  // The bridge travels over WebKit's script-message channel, which the policy
  // does not govern, so unlike a fetch-based IPC there is no IPC origin to allow.
  std::string connect = "'self' ipc:";
  for (auto url : {api_url, auth_url}) {
    auto origin = url_origin(url);
    if (!origin) continue;
    if ((connect + " ").find(" " + *origin + " ") != std::string::npos) continue;
    connect += " " + *origin;
  }
  return "default-src 'self'; "
         "script-src 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "img-src 'self' data: blob: https:; "
         "connect-src " + connect + "; "
         "frame-src 'self'; "
         "worker-src 'none'; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'none'; "
         "frame-ancestors 'none'";
}

const std::string& build_content_security_policy() {
  static const std::string policy = content_security_policy(build::kApiUrl, build::kAuthUrl);
  return policy;
}

}  // namespace kestrim::platform
