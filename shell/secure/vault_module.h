#pragma once
#include <expected>
#include <memory>
#include <string>

#include "lib/shell_services.h"

namespace kestrim {
// Creates the vault state for services.data_dir on the Secret Service key
// store, registers secure_session_get/set/clear and fills services.clear_session.
std::expected<void, std::string> install_vault_module(ShellServices& services, CommandTable& commands);

class SessionVault;
// The commands and services.clear_session on a given vault (tests give it an in-memory key store).
void install_vault_commands(std::shared_ptr<SessionVault> vault, ShellServices& services, CommandTable& commands);
}  // namespace kestrim
