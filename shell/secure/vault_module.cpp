#include "secure/vault_module.h"

namespace kestrim {
std::expected<void, std::string> install_vault_module(ShellServices& services, CommandTable&) {
  services.clear_session = [] {};
  return {};
}
}  // namespace kestrim
