// The outside-link policy, the confirmation dialog and the launcher.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "commands/links/links_module.h"
#include "commands/links/open_external.h"
#include "tests/support/files.h"

namespace kestrim::links {
namespace {

namespace fs = std::filesystem;

const AllowedHosts kHosts = AllowedHosts::parse("kestrim.jo;wa.me;api.whatsapp.com;maps.google.com;www.google.com",
                                                "kestrim.jo");

struct PolicyCase {
  const char* url;
  LinkAction action;
  const char* normalised;  // for Open and Confirm
  const char* host;        // for Confirm
};

constexpr auto O = LinkAction::Open, C = LinkAction::Confirm, R = LinkAction::Refuse;

constexpr PolicyCase kPolicy[] = {
    // Listed hosts, any case, open at once and are handed on lower-cased.
    {"https://wa.me/962790000000?text=hi", O, "https://wa.me/962790000000?text=hi", ""},
    {"https://WA.ME/962790000000", O, "https://wa.me/962790000000", ""},
    {"HTTPS://Maps.Google.Com/?q=Amman", O, "https://maps.google.com/?q=Amman", ""},
    {"https://api.whatsapp.com/send?phone=962", O, "https://api.whatsapp.com/send?phone=962", ""},
    {"https://www.google.com", O, "https://www.google.com/", ""},
    // The product domain and its real subdomains; a look-alike is not one.
    {"https://kestrim.jo/help", O, "https://kestrim.jo/help", ""},
    {"https://docs.Kestrim.jo/a#b", O, "https://docs.kestrim.jo/a#b", ""},
    {"https://akestrim.jo/", C, "https://akestrim.jo/", "akestrim.jo"},
    {"https://kestrim.jo.evil.com/", C, "https://kestrim.jo.evil.com/", "kestrim.jo.evil.com"},
    {"https://google.com/", C, "https://google.com/", "google.com"},  // only www.google.com is listed
    {"https://Example.COM/Path?Q=1", C, "https://example.com/Path?Q=1", "example.com"},
    {"https://wa.me:8443/x", O, "https://wa.me:8443/x", ""},
    {"https://[::1]/", C, "https://[::1]/", "[::1]"},
    // User names and passwords are refused, also before listed hosts.
    {"https://user@wa.me/", R, "", ""},
    {"https://user:pass@example.com/", R, "", ""},
    {"https://:pass@wa.me/", R, "", ""},
    {"https://evil.com\\@wa.me/", R, "", ""},
    // Hosts are percent-decoded; one that then holds a delimiter is refused.
    {"https://wa%2Eme/", O, "https://wa.me/", ""},
    {"https://evil.com%2F.kestrim.jo/", R, "", ""},
    {"https://evil.com%3F.kestrim.jo/", R, "", ""},
    {"https://evil.com%40kestrim.jo/", R, "", ""},
    // No host.
    {"https:///path", R, "", ""},
    {"https:wa.me", R, "", ""},
    // tel and mailto.
    {"tel:+962790000000", O, "tel:+962790000000", ""},
    {"tel:", R, "", ""},
    {"tel:+962%2079%20000-00%20(1)", O, "tel:+962%2079%20000-00%20(1)", ""},
    {"tel:javascript:alert(1)", R, "", ""},
    {"tel:%6A%61va", R, "", ""},
    {"tel:+-()", R, "", ""},
    {"tel:0790000000?x=1", R, "", ""},
    {"tel:0790000000#x", R, "", ""},
    {"tel:079;ext=2", R, "", ""},
    {"tel://0790000000", R, "", ""},
    {"mailto:info@kestrim.jo", O, "mailto:info@kestrim.jo", ""},
    {"mailto:info@kestrim.jo?subject=Hi&body=Hello%20there", O, "mailto:info@kestrim.jo?subject=Hi&body=Hello%20there", ""},
    {"mailto:a@b.jo?CC=c@d.jo&&bcc=e@f.jo&", O, "mailto:a@b.jo?CC=c@d.jo&&bcc=e@f.jo&", ""},
    {"mailto:a@b.jo?%73ubject=x", O, "mailto:a@b.jo?subject=x", ""},  // keys are decoded
    {"mailto:a@b.jo?subject=a%26attach=x", O, "mailto:a@b.jo?subject=a%26attach=x", ""},
    {"mailto:a@b.jo?subject", O, "mailto:a@b.jo?subject", ""},
    {"mailto:a@b.jo?attach=/etc/passwd", R, "", ""},
    {"mailto:a@b.jo?subject=x&attachment=f", R, "", ""},
    {"mailto:a@b.jo?sub+ject=x", R, "", ""},
    {"mailto:?subject=x", R, "", ""},
    // Every other scheme, listed host or not.
    {"http://wa.me/", R, "", ""},
    {"file:///etc/passwd", R, "", ""},
    {"javascript:alert(1)", R, "", ""},
    {"data:text/html,hi", R, "", ""},
    {"kestrim://localhost/", R, "", ""},
    {"ftp://kestrim.jo/", R, "", ""},
    // Not absolute URLs.
    {"", R, "", ""},
    {"wa.me/962", R, "", ""},
    {"//wa.me/962", R, "", ""},
    {" https://wa.me/", R, "", ""},
};

TEST(LinkPolicy, DecidesEveryKindOfUrl) {
  for (const auto& c : kPolicy) {
    SCOPED_TRACE(c.url);
    auto decision = check_link(c.url, kHosts);
    EXPECT_EQ(decision.action, c.action);
    if (c.action == R) continue;
    EXPECT_EQ(decision.url, c.normalised);
    if (c.action == C) EXPECT_EQ(decision.host, c.host);
  }
}

TEST(LinkPolicy, RefusesTooLongTextBeforeParsing) {
  const std::string prefix = "https://wa.me/";
  std::string at_limit = prefix + std::string(kMaxUrlBytes - prefix.size(), 'a');
  EXPECT_EQ(check_link(at_limit, kHosts).action, LinkAction::Open);
  EXPECT_EQ(check_link(at_limit + "a", kHosts).action, LinkAction::Refuse);
  // The limit is in bytes: 1024 characters of which one takes two bytes are too many.
  std::string two_byte = prefix + "\xC3\xA9" + std::string(kMaxUrlBytes - prefix.size() - 1, 'a');
  EXPECT_EQ(check_link(two_byte, kHosts).action, LinkAction::Refuse);
  EXPECT_EQ(check_link(std::string("https://wa.me/\0x", 16), kHosts).action, LinkAction::Refuse);
}

TEST(LinkPolicy, FormDecodesKeys) {
  EXPECT_EQ(form_urldecode("a+b%20c%2"), "a b c%2");
  EXPECT_EQ(form_urldecode("%5A%zz"), "Z%zz");
}

TEST(LinkPolicy, ReadsTheHostListSetting) {
  auto hosts = AllowedHosts::parse(" WA.me ;;maps.google.com;", "Kestrim.JO");
  EXPECT_EQ(hosts.exact, (std::vector<std::string>{"wa.me", "maps.google.com"}));
  EXPECT_TRUE(hosts.contains("shop.kestrim.jo"));
  EXPECT_FALSE(hosts.contains(".kestrim.jo.x"));
  EXPECT_FALSE(AllowedHosts::parse("wa.me", "").contains("x.wa.me"));
}

// Records dialogs and launches; answers dialogs only when told to.
class RecordingDesktop : public LinkDesktop {
 public:
  void confirm(const platform::ConfirmRequest& request, std::function<void(bool)> on_answer) override {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    answers.push_back(std::move(on_answer));
    changed.notify_all();
  }
  std::expected<void, std::string> launch(const std::string& url) override {
    std::lock_guard lock(mutex);
    launched.push_back(url);
    if (!launch_error.empty()) return std::unexpected(launch_error);
    return {};
  }
  void wait_for_dialogs(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return requests.size() >= n; });
  }
  void answer(std::size_t i, bool ok) {
    std::function<void(bool)> fn;
    {
      std::lock_guard lock(mutex);
      fn = answers.at(i);
    }
    fn(ok);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<platform::ConfirmRequest> requests;
  std::vector<std::function<void(bool)>> answers;
  std::vector<std::string> launched;
  std::string launch_error;
};

Json url_args(const std::string& url) { return Json{{"url", url}}; }

TEST(OpenExternal, OpensListedLinksWithoutAskingAndRefusesOthers) {
  RecordingDesktop desktop;
  auto opened = open_external(url_args("https://WA.me/962"), kHosts, desktop);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->is_null());
  auto refused = open_external(url_args("http://wa.me/962"), kHosts, desktop);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "url_not_allowed");
  EXPECT_TRUE(desktop.requests.empty());
  EXPECT_EQ(desktop.launched, std::vector<std::string>{"https://wa.me/962"});

  auto missing = open_external(Json::object(), kHosts, desktop);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_string());
}

TEST(OpenExternal, AsksWithTheDialogTextsAndOpensOnlyOnConsent) {
  RecordingDesktop desktop;
  CommandResult yes, no;
  std::thread first([&] { yes = open_external(url_args("https://Example.com/a"), kHosts, desktop); });
  desktop.wait_for_dialogs(1);
  std::thread second([&] { no = open_external(url_args("https://other.example/b"), kHosts, desktop); });
  // Both dialogs are open at once; each answer reaches its own call.
  desktop.wait_for_dialogs(2);
  EXPECT_TRUE(desktop.launched.empty());
  desktop.answer(1, false);
  second.join();
  desktop.answer(0, true);
  first.join();

  const auto& request = desktop.requests[0];
  EXPECT_EQ(request.title, "فتح رابط خارجي");
  EXPECT_EQ(request.message, "سيُفتح هذا الرابط في المتصفح:\nexample.com\n\nافتحه فقط إذا كنت تعرف هذا الموقع.");
  EXPECT_EQ(request.ok_label, "فتح");
  EXPECT_EQ(request.cancel_label, "إلغاء");
  ASSERT_TRUE(yes);
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error(), "cancelled");
  EXPECT_EQ(desktop.launched, std::vector<std::string>{"https://example.com/a"});
}

TEST(OpenExternal, PassesTheLaunchFailureText) {
  RecordingDesktop desktop;
  desktop.launch_error = "xdg-open failed: the link could not be opened";
  auto result = open_external(url_args("tel:+962"), kHosts, desktop);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), desktop.launch_error);
}

TEST(OpenExternal, ADialogThatGoesAwayUnansweredCountsAsCancelled) {
  struct Dropping : RecordingDesktop {
    void confirm(const platform::ConfirmRequest&, std::function<void(bool)>) override {}
  } desktop;
  auto result = open_external(url_args("https://example.com/"), kHosts, desktop);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "cancelled");
}

// The real desktop: dialogs are shown on the main loop's thread while the
// worker waits, and other work on the main loop goes on meanwhile.
TEST(SystemDesktop, ShowsTheDialogOnTheMainThreadWithoutBlockingIt) {
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::thread::id> shown_on;
  std::vector<std::function<void(bool)>> pending;
  SystemDesktop desktop([&](const platform::ConfirmRequest&, std::function<void(bool)> on_answer) {
    shown_on.push_back(std::this_thread::get_id());
    pending.push_back(std::move(on_answer));
  });
  // Own the main context as a running main loop does; otherwise GLib would run
  // dispatched work directly on the thread that posts it.
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  CommandResult a, b;
  std::thread wa([&] { a = open_external(url_args("https://example.com/"), kHosts, desktop); });
  std::thread wb([&] { b = open_external(url_args("https://example.org/"), kHosts, desktop); });
  // Run the main loop until both dialogs are up, then answer both (declining,
  // so nothing is launched).
  for (int i = 0; i < 500 && pending.size() < 2; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(pending.size(), 2u);
  for (auto& answer : pending) answer(false);
  wa.join();
  wb.join();
  g_main_context_release(nullptr);
  EXPECT_EQ(shown_on, (std::vector<std::thread::id>{main_thread, main_thread}));
  EXPECT_EQ(a.error(), "cancelled");
  EXPECT_EQ(b.error(), "cancelled");
}

class Launcher : public ::testing::Test {
 protected:
  // A stand-in for xdg-open that writes its arguments, one a line, and exits with `code`.
  fs::path fake_opener(int code) {
    fs::path script = dir / "fake-xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string()
                          << "'\nexit " << code << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  std::string recorded() {
    return kestrim::testing::read_text(dir / "args");
  }
  kestrim::testing::TempDir temp_;
  const fs::path dir = temp_.path();
};

TEST_F(Launcher, HandsTheUrlAsTheOnlyArgument) {
  SystemDesktop desktop({}, fake_opener(0));
  ASSERT_TRUE(desktop.launch("https://wa.me/962?text=a%20b;$(id)"));
  EXPECT_EQ(recorded(), "https://wa.me/962?text=a%20b;$(id)\n");
}

TEST_F(Launcher, ReportsFailures) {
  SystemDesktop failing({}, fake_opener(4));
  auto failed = failing.launch("https://wa.me/");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("could not be opened"), std::string::npos) << failed.error();

  SystemDesktop absent({}, (dir / "no-such-opener").string());
  EXPECT_FALSE(absent.launch("https://wa.me/"));
  EXPECT_FALSE(SystemDesktop({}, fake_opener(0)).launch("-x"));
}

}  // namespace
}  // namespace kestrim::links

namespace kestrim {
namespace {

TEST(LinksModule, RegistersOpenExternalOnAWorker) {
  ShellServices services;
  CommandTable commands;
  install_links_module(services, commands);
  const Command* command = commands.find("open_external");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->run_on, RunOn::Worker);
  auto refused = command->handler(Json{{"url", "javascript:alert(1)"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "url_not_allowed");
}

}  // namespace
}  // namespace kestrim
