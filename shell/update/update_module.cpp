#include "update/update_module.h"

#include "update/update_commands.h"

namespace kestrim {

void install_update_module(ShellServices& services, CommandTable& commands) {
  // Shell state lives until exit, like the table that refers to it.
  auto* updates = new update::UpdateCommands(
      update::Updater(update::default_config([&services] {
        return services.device_id_hash ? services.device_id_hash() : std::string();
      })),
      [](const std::filesystem::path& program) -> std::expected<void, std::string> {
        return std::unexpected(update::relaunch(program));
      });
  updates->register_into(commands);
}

}  // namespace kestrim
