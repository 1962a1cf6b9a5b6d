#include "platform/dialogs.h"

namespace kestrim::platform {
void show_confirm(const ConfirmRequest&, std::function<void(bool)> on_answer) { on_answer(false); }
void show_message(const std::string&, const std::string&, std::function<void()> on_closed) { on_closed(); }
}  // namespace kestrim::platform
