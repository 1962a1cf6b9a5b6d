#pragma once
// device.json and the in-memory settings it backs. Created once at start-up;
// the identity is fixed for the life of the process.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/device/device_settings.h"
#include "storage/atomic_file.h"
#include "storage/marked_lock.h"
#include "storage/store_error.h"

namespace kestrim {

inline constexpr std::string_view kDeviceFileName = "device.json";

// How the store puts its file on disk; tests swap in slow or failing writers.
using FileWriter = std::function<std::expected<void, StoreError>(const std::filesystem::path& dir,
                                                                 std::string_view name, std::string_view bytes)>;

// 32 ASCII hexadecimal digits, either case.
bool is_valid_device_id(std::string_view id);

// Lowercase hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// The file text: {"device_id", "settings"}, two-space indent, no trailing newline.
std::string device_file_text(std::string_view device_id, const DeviceSettings& settings);

class DeviceStore {
 public:
  // Reads device.json in `dir`. A missing or unusable identity gets a new one,
  // default settings and a freshly written file; damaged settings alone give
  // defaults in memory and leave the file as it is.
  static std::expected<std::shared_ptr<DeviceStore>, StoreError> load(std::filesystem::path dir,
                                                                      FileWriter writer = write_file_atomic);

  DeviceStore(std::filesystem::path dir, std::string device_id, DeviceSettings settings, FileWriter writer);

  // A copy of the current settings; the defaults once the lock is marked.
  DeviceSettings settings() const;
  const std::string& device_id() const { return device_id_; }
  std::string device_id_hash() const { return sha256_hex(device_id_); }

  // Validates, writes the file, then takes the new record. Errors are the
  // bridge's rejection texts: the offending member, "lock", or "io: ...".
  std::expected<void, std::string> save(const DeviceSettings& settings);

 private:
  const std::filesystem::path dir_;
  const std::string device_id_;
  FileWriter writer_;

  // Saves are serialised by their own lock, held across the file write. The
  // settings lock is held only to copy or swap the record, so the readers on
  // the main thread never wait on the disk, and the swap comes after the
  // write, so they never see settings that are not on disk.
  MarkedLock save_lock_;
  mutable MarkedLock settings_lock_;
  DeviceSettings settings_;
};

}  // namespace kestrim
