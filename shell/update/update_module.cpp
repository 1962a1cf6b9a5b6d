#include "update/update_module.h"

#include "update/update_commands.h"

#include <chrono>
#include <thread>

namespace kestrim {

void install_update_module(ShellServices& services, CommandTable& commands) {
  // Shell state lives until exit, like the table that refers to it.
  auto* updates = new update::UpdateCommands(
      update::Updater(update::default_config([&services] {
        return services.device_id_hash ? services.device_id_hash() : std::string();
      })),
      [&services](const std::filesystem::path& program) -> std::expected<void, std::string> {
        if (!services.relaunch_into) return std::unexpected(update::relaunch(program));
        services.relaunch_into(program);
        // The process is replaced once the main loop has ended; the command
        // never answers, so the page never hears of a success it cannot see.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
      });
  updates->register_into(commands);
}

}  // namespace kestrim
