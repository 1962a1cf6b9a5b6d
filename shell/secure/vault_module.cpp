/*
 * Exposes the session vault to the shell as three worker commands and a sign-out hook. Each
 * handler turns the vault's result into JSON: the session text or null on success, the error's
 * text on failure. The handlers and the hook share ownership of one vault, which lives as long as
 * any of them does.
 */
#include "secure/vault_module.h"

#include <memory>

#include "build_config.h"
#include "secure/secret_service_key_store.h"
#include "secure/session_vault.h"

namespace kestrim {

void install_vault_commands(std::shared_ptr<SessionVault> vault, ShellServices& services, CommandTable& commands) {
  commands.add("secure_session_get", {RunOn::Worker, [vault](const Json&) -> CommandResult {
                                        auto value = vault->get();
                                        if (!value) return std::unexpected(Json(value.error().text()));
                                        // A stored empty session becomes "", while null means that
                                        // there is none.
                                        return *value ? Json(**value) : Json(nullptr);
                                      }});
  commands.add("secure_session_set", {RunOn::Worker, [vault](const Json& args) -> CommandResult {
                                        auto value = arg_string(args, "secure_session_set", "value");
                                        // A missing or non-string value ends here, before the
                                        // vault is touched.
                                        if (!value) return std::unexpected(value.error());
                                        if (auto stored = vault->set(*value); !stored)
                                          return std::unexpected(Json(stored.error().text()));
                                        return Json(nullptr);
                                      }});
  commands.add("secure_session_clear", {RunOn::Worker, [vault](const Json&) -> CommandResult {
                                          if (auto cleared = vault->clear(); !cleared)
                                            return std::unexpected(Json(cleared.error().text()));
                                          return Json(nullptr);
                                        }});
  // Sign-out on close: start-up and exit ignore the outcome.
  services.clear_session = [vault] { (void)vault->clear(); };
}

std::expected<void, std::string> install_vault_module(ShellServices& services, CommandTable& commands) {
  // The Secret Service is first contacted by the first vault call, so a
  // desktop without one still starts; the vault calls then fail with "keystore: ".
  auto keys = std::make_shared<SecretServiceKeyStore>(build::kBundleId, kSessionKeyAccount);
  // data_dir is read at this point, so it must be set before the module is installed.
  install_vault_commands(std::make_shared<SessionVault>(services.data_dir, std::move(keys)), services, commands);
  return {};
}

}  // namespace kestrim
