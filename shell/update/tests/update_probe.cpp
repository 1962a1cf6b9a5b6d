// Test helper: checks for an update and installs it with the real relaunch.
// Arguments: endpoint public-key ca-file program [more...]; the relaunched
// program receives all of them. Exits 1 with the error when it returns.
#include <cstdio>

#include "update/update_commands.h"

int main(int argc, char** argv) {
  using namespace kestrim::update;
  if (argc < 5) return 2;
  UpdaterConfig config;
  config.endpoint = argv[1];
  config.public_key = argv[2];
  config.ca_file = argv[3];
  config.program = argv[4];
  config.current_version = "1.2.0";
  config.arch = "x86_64";
  config.device_id = [] { return std::string(64, 'a'); };
  UpdateCommands commands(Updater(config), [](const std::filesystem::path& program) -> std::expected<void, std::string> {
    return std::unexpected(relaunch(program));
  });
  auto checked = commands.check();
  if (!checked) {
    std::fprintf(stderr, "%s\n", checked.error().dump().c_str());
    return 1;
  }
  auto installed = commands.install();
  std::fprintf(stderr, "%s\n", installed ? "install returned" : installed.error().dump().c_str());
  return 1;
}
