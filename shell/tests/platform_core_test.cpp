// Navigation guard, content security policy, diagnostic lines, data folder.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

#include "build_config.h"
#include "lib/data_dir.h"
#include "lib/timing.h"
#include "platform/csp.h"
#include "platform/nav_guard.h"

namespace {

using kestrim::platform::navigation_allowed;
using kestrim::platform::url_scheme;

struct NavCase {
  std::string_view url;
  bool allowed;
  std::string_view logged_scheme;
};

constexpr NavCase kNavCases[] = {
    {"kestrim://localhost/index.html", true, ""},
    {"kestrim://localhost/", true, ""},
    {"kestrim://localhost/invoices/12?tab=lines#top", true, ""},
    {"about:blank", true, ""},
    {"about:srcdoc", true, ""},
    {"about:blank#x", false, "about"},
    {"about:blankx", false, "about"},
    {"about:config", false, "about"},
    {"kestrim://localhost:8080/index.html", false, "kestrim"},
    {"kestrim://user@localhost/index.html", false, "kestrim"},
    {"kestrim://:secret@localhost/index.html", false, "kestrim"},
    {"kestrim://user:secret@localhost/", false, "kestrim"},
    {"kestrim://localhost.evil.example/", false, "kestrim"},
    {"kestrim://other/index.html", false, "kestrim"},
    {"https://localhost/index.html", false, "https"},
    {"http://127.0.0.1:8787/v1/me", false, "http"},
    {"https://example.com/login?token=abc", false, "https"},
    {"file:///etc/passwd", false, "file"},
    {"javascript:alert(1)", false, "javascript"},
    {"data:text/html,<p>x</p>", false, "data"},
    {"blob:kestrim://localhost/1234", false, "blob"},
    {"", false, ""},
};

TEST(NavigationGuard, AllowsOnlyTheAppAndBlankDocuments) {
  for (const auto& c : kNavCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(navigation_allowed(c.url), c.allowed);
    if (!c.allowed) EXPECT_EQ(kestrim::nav_blocked_line(url_scheme(c.url)), "[nav] blocked " + std::string(c.logged_scheme) + "\n");
  }
}

TEST(NavigationGuard, LogsTheSchemeOnlyNeverTheAddress) {
  auto line = kestrim::nav_blocked_line(url_scheme("HTTPS://bank.example/account?token=secret"));
  EXPECT_EQ(line, "[nav] blocked https\n");
}

TEST(ContentSecurityPolicy, FixedDirectivesAndOriginsFromSettings) {
  auto policy = kestrim::platform::content_security_policy("https://api.kestrim.jo/v1", "https://auth.kestrim.jo");
  EXPECT_EQ(policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "img-src 'self' data: blob: https:; connect-src 'self' ipc: https://api.kestrim.jo https://auth.kestrim.jo; "
            "frame-src 'self'; worker-src 'none'; object-src 'none'; base-uri 'self'; form-action 'none'; "
            "frame-ancestors 'none'");
}

struct OriginCase {
  std::string_view api;
  std::string_view auth;
  std::string_view connect_src;
};

constexpr OriginCase kOriginCases[] = {
    // One local server plays both services: named once.
    {"http://127.0.0.1:8787", "http://127.0.0.1:8787/auth/v1", "connect-src 'self' ipc: http://127.0.0.1:8787;"},
    {"https://api.example:8443/base", "", "connect-src 'self' ipc: https://api.example:8443;"},
    {"", "https://auth.example", "connect-src 'self' ipc: https://auth.example;"},
    {"not a url", "", "connect-src 'self' ipc:;"},
};

TEST(ContentSecurityPolicy, ConnectSrcTakesOriginsNotPaths) {
  for (const auto& c : kOriginCases) {
    SCOPED_TRACE(std::string(c.api) + " | " + std::string(c.auth));
    auto policy = kestrim::platform::content_security_policy(c.api, c.auth);
    EXPECT_NE(policy.find(c.connect_src), std::string::npos) << policy;
  }
}

TEST(ContentSecurityPolicy, BuildPolicyUsesTheBuildSettings) {
  EXPECT_EQ(kestrim::platform::build_content_security_policy(),
            kestrim::platform::content_security_policy(kestrim::build::kApiUrl, kestrim::build::kAuthUrl));
}

TEST(TimingLine, WholeMillisecondsTruncated) {
  using namespace std::chrono;
  steady_clock::time_point start{};
  EXPECT_EQ(kestrim::timing_line(start, start), "[timing] page_loaded_ms=0\n");
  EXPECT_EQ(kestrim::timing_line(start, start + microseconds(999)), "[timing] page_loaded_ms=0\n");
  EXPECT_EQ(kestrim::timing_line(start, start + seconds(2) + nanoseconds(345'999'999)), "[timing] page_loaded_ms=2345\n");
}

TEST(DataDir, XdgDataHomeElseHomeLocalShare) {
  const std::string bundle = kestrim::build::kBundleId;
  EXPECT_EQ(kestrim::resolve_data_dir("/x/data", "/home/u").value(), "/x/data/" + bundle);
  EXPECT_EQ(kestrim::resolve_data_dir(nullptr, "/home/u").value(), "/home/u/.local/share/" + bundle);
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  EXPECT_EQ(kestrim::resolve_data_dir("relative", "/home/u").value(), "/home/u/.local/share/" + bundle);
  EXPECT_FALSE(kestrim::resolve_data_dir(nullptr, nullptr).has_value());
  EXPECT_FALSE(kestrim::resolve_data_dir("", "").has_value());
}

}  // namespace
