#include "commands/device/device_module.h"

namespace kestrim {
std::expected<void, std::string> install_device_module(ShellServices& services, CommandTable&) {
  services.device_id_hash = [] { return std::string(64, '0'); };
  services.sign_out_on_close = [] { return false; };
  return {};
}
}  // namespace kestrim
