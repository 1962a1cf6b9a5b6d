#pragma once
#include <expected>
#include <string>

#include "lib/shell_services.h"

namespace kestrim {
// Loads or creates device.json in services.data_dir, registers
// device_settings_get, device_settings_set and device_id_hash, and fills
// services.device_id_hash and services.sign_out_on_close. An error stops start-up.
std::expected<void, std::string> install_device_module(ShellServices& services, CommandTable& commands);
}  // namespace kestrim
