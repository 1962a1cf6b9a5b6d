#pragma once
// Native message dialogs. Call from the main thread; the answer arrives
// later on the main thread, so several dialogs can be open at once and the
// event loop keeps running.

#include <functional>
#include <string>

namespace kestrim::platform {

struct ConfirmRequest {
  std::string title;
  std::string message;
  std::string ok_label;
  std::string cancel_label;
};

// on_answer(true) only for OK; closing the dialog counts as cancel.
void show_confirm(const ConfirmRequest& request, std::function<void(bool)> on_answer);

// A message box with a single OK button.
void show_message(const std::string& title, const std::string& message, std::function<void()> on_closed);

}  // namespace kestrim::platform
