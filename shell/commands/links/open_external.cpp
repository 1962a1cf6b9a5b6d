#include "commands/links/open_external.h"

#include <glib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "lib/main_thread.h"

namespace kestrim::links {
namespace {

// How long launching may take before the handler counts as started. Some
// xdg-open back ends run the browser in the foreground and only return when
// it closes.
constexpr auto kLaunchGrace = std::chrono::seconds(5);

std::string exit_text(const std::string& opener, int status) {
  if (!WIFEXITED(status)) return opener + " was stopped by signal " + std::to_string(WTERMSIG(status));
  // The exit codes xdg-open documents.
  switch (WEXITSTATUS(status)) {
    case 1: return opener + " failed: error in command line syntax";
    case 2: return opener + " failed: the URL could not be found";
    case 3: return opener + " failed: no program is set to open this kind of link";
    case 4: return opener + " failed: the link could not be opened";
    default: return opener + " failed with exit status " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace

platform::ConfirmRequest confirm_request(std::string_view host) {
  return {"فتح رابط خارجي",
          "سيُفتح هذا الرابط في المتصفح:\n" + std::string(host) + "\n\nافتحه فقط إذا كنت تعرف هذا الموقع.", "فتح",
          "إلغاء"};
}

CommandResult open_external(const Json& args, const AllowedHosts& hosts, LinkDesktop& desktop) {
  auto url = arg_string(args, "open_external", "url");
  if (!url) return std::unexpected(url.error());
  LinkDecision decision = check_link(*url, hosts);
  if (decision.action == LinkAction::Refuse) return std::unexpected(Json("url_not_allowed"));

  if (decision.action == LinkAction::Confirm) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    // Only the callback holds the promise, so a dialog dropped unanswered breaks it.
    desktop.confirm(confirm_request(decision.host),
                    [answer = std::move(answer)](bool ok) { answer->set_value(ok); });
    bool confirmed = false;
    try {
      confirmed = future.get();
    } catch (const std::future_error&) {
      // The dialog went away without an answer (the shell is closing): treat it as declined.
    }
    if (!confirmed) return std::unexpected(Json("cancelled"));
  }
  auto launched = desktop.launch(decision.url);
  if (!launched) return std::unexpected(Json(launched.error()));
  return Json(nullptr);
}

void SystemDesktop::confirm(const platform::ConfirmRequest& request, std::function<void(bool)> on_answer) {
  dispatch_to_main([show = show_, request, on_answer = std::move(on_answer)]() mutable {
    show(request, std::move(on_answer));
  });
}

std::expected<void, std::string> SystemDesktop::launch(const std::string& url) {
  // No "--" before the URL: xdg-open refuses it as an unknown option. The URL
  // is the parser's serialisation and starts with its scheme, so it can never
  // be read as an option.
  if (url.empty() || url.front() == '-') return std::unexpected("refusing to pass an option-like URL to " + opener_);
  const char* argv[] = {opener_.c_str(), url.c_str(), nullptr};
  // The handler's own chatter stays out of the shell's standard error, which
  // carries only the shell's two diagnostic lines; its exit status is what
  // reports a failure.
  GPid pid = 0;
  GError* error = nullptr;
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL |
                                        G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags, nullptr, nullptr, &pid, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  const auto deadline = std::chrono::steady_clock::now() + kLaunchGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      g_spawn_close_pid(pid);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      return std::unexpected(exit_text(opener_, status));
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Still running: the handler has the URL. Reap it whenever it ends.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
  }).detach();
  return {};
}

}  // namespace kestrim::links
