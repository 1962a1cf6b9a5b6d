/*
 * Loads the device store and connects it to the shell through three commands and two service
 * callbacks. They all capture the same shared_ptr, so reads and saves go to one store, which lives
 * as long as any of them. Loading comes first: when it fails, nothing is registered and the
 * callbacks stay as they were.
 */
#include "commands/device/device_module.h"

#include "commands/device/device_store.h"

namespace kestrim {

std::expected<void, std::string> install_device_module(ShellServices& services, CommandTable& commands) {
  auto loaded = DeviceStore::load(services.data_dir);
  if (!loaded) return std::unexpected(loaded.error().text());
  std::shared_ptr<DeviceStore> store = std::move(*loaded);

  commands.add("device_settings_get", {RunOn::Main, [store](const Json&) -> CommandResult {
                                         return device_settings_to_json(store->settings());
                                       }});
  commands.add("device_id_hash",
               {RunOn::Main, [store](const Json&) -> CommandResult { return store->device_id_hash(); }});
  // Runs on a worker, so a save can overlap with the main-thread handlers reading the same store.
  commands.add("device_settings_set", {RunOn::Worker, [store](const Json& args) -> CommandResult {
                                         constexpr std::string_view kCommand = "device_settings_set";
                                         auto object = arg_object(args, kCommand, "settings");
                                         if (!object) return std::unexpected(object.error());
                                         // Decoding checks types and enum names, not ranges: a
                                         // negative paper width gets past it and reaches save().
                                         auto settings = decode_device_settings(*object);
                                         if (!settings)
                                           return std::unexpected(decode_error(kCommand, "settings", settings.error()));
                                         if (auto saved = store->save(*settings); !saved)
                                           return std::unexpected(Json(saved.error()));
                                         return Json(nullptr);
                                       }});

  services.device_id_hash = [store] { return store->device_id_hash(); };
  services.sign_out_on_close = [store] { return store->settings().sign_out_on_close; };
  return {};
}

}  // namespace kestrim
