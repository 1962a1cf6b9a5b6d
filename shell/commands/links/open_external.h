#pragma once
// open_external: checks a URL, asks the user when the host is not listed, and
// hands the URL to the desktop's default handler.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "commands/command_table.h"
#include "commands/links/url_policy.h"
#include "platform/dialogs.h"

namespace kestrim::links {

// What open_external needs from the desktop; tests put recorders here.
class LinkDesktop {
 public:
  virtual ~LinkDesktop() = default;
  // Shows the confirmation dialog. Must not block; on_answer runs once, on any thread.
  virtual void confirm(const platform::ConfirmRequest& request, std::function<void(bool)> on_answer) = 0;
  // Opens the URL with the user's default handler, or says why it could not.
  virtual std::expected<void, std::string> launch(const std::string& url) = 0;
};

// The dialog asking whether to open a link to `host`.
platform::ConfirmRequest confirm_request(std::string_view host);

// The command body. Runs on a worker: while a dialog is open only this call waits.
CommandResult open_external(const Json& args, const AllowedHosts& hosts, LinkDesktop& desktop);

// Shows dialogs with `show` on the main thread (platform::show_confirm by
// default) and launches with `xdg-open` found on PATH (or `opener`).
class SystemDesktop : public LinkDesktop {
 public:
  using ShowConfirm = std::function<void(const platform::ConfirmRequest&, std::function<void(bool)>)>;
  explicit SystemDesktop(ShowConfirm show = platform::show_confirm, std::string opener = "xdg-open")
      : show_(std::move(show)), opener_(std::move(opener)) {}

  void confirm(const platform::ConfirmRequest& request, std::function<void(bool)> on_answer) override;
  std::expected<void, std::string> launch(const std::string& url) override;

 private:
  ShowConfirm show_;
  std::string opener_;
};

}  // namespace kestrim::links
