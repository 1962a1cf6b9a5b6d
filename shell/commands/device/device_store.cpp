/*
 * Loads, holds and rewrites the device file, which pairs a random identity with the settings
 * record. Loading takes the two parts separately: without a usable identity both are made anew and
 * written, while bad settings alone fall back to defaults. From then on the identity is constant
 * and saving is the only way the settings change: validate, write the file under the save lock,
 * then replace the record in memory under the settings lock that readers also take.
 */
#include "commands/device/device_store.h"

#include <openssl/evp.h>

#include <array>

#include "storage/os_random.h"

namespace kestrim {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Two digits a byte, high half first: 0xC5 gives 12 and 5, so "c5".
std::string to_hex(std::span<const unsigned char> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0F]);
  }
  return text;
}

// Sixteen random bytes give the 32 digits that is_valid_device_id requires. A failing random
// source is reported, so the zeroed array never becomes an identity.
std::expected<std::string, StoreError> new_device_id() {
  std::array<unsigned char, 16> bytes{};
  if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
  return to_hex(bytes);
}

// One bad member resets the whole record.
DeviceSettings settings_from_file(const Json& document) {
  if (!document.is_object() || !document.contains("settings")) return {};
  auto decoded = decode_device_settings(document.at("settings"));
  // Validation returns a value when something is wrong, so a truthy result here means invalid.
  if (!decoded || validate_device_settings(*decoded)) return {};
  return *decoded;
}

std::optional<std::string> device_id_from_file(const Json& document) {
  if (!document.is_object() || !document.contains("device_id")) return std::nullopt;
  const Json& id = document.at("device_id");
  // The type test must come first, since get_ref throws on a value that is not a string.
  if (!id.is_string() || !is_valid_device_id(id.get_ref<const std::string&>())) return std::nullopt;
  return id.get<std::string>();
}

}  // namespace

bool is_valid_device_id(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return to_hex(std::span(digest.data(), length));
}

std::string device_file_text(std::string_view device_id, const DeviceSettings& settings) {
  Json document = Json::object();
  // Json keeps insertion order, so the identity comes first in the file.
  document["device_id"] = std::string(device_id);
  document["settings"] = device_settings_to_json(settings);
  return document.dump(2);
}

std::expected<std::shared_ptr<DeviceStore>, StoreError> DeviceStore::load(std::filesystem::path dir,
                                                                           FileWriter writer) {
  // An unreadable file counts as absent, like a damaged one.
  Json document;
  // The outer result tells whether the read worked, the inner optional whether the file exists.
  if (auto text = read_whole_file(dir / std::string(kDeviceFileName)); text && *text) {
    document = Json::parse(**text, nullptr, /*allow_exceptions=*/false);
    // A failed parse becomes null, which both readers below treat as having no members.
    if (document.is_discarded()) document = Json();
  }

  // The writer is not called on this path, so the file stays untouched even when its settings were
  // refused.
  if (auto id = device_id_from_file(document))
    return std::make_shared<DeviceStore>(std::move(dir), std::move(*id), settings_from_file(document),
                                         std::move(writer));

  auto id = new_device_id();
  if (!id) return std::unexpected(id.error());
  // The identity must be on disk before a store exists; otherwise the device would run under one
  // that the next start could not find.
  if (auto written = writer(dir, kDeviceFileName, device_file_text(*id, DeviceSettings{})); !written)
    return std::unexpected(written.error());
  return std::make_shared<DeviceStore>(std::move(dir), std::move(*id), DeviceSettings{}, std::move(writer));
}

DeviceStore::DeviceStore(std::filesystem::path dir, std::string device_id, DeviceSettings settings,
                         FileWriter writer)
    : dir_(std::move(dir)), device_id_(std::move(device_id)), writer_(std::move(writer)),
      settings_(std::move(settings)) {}

DeviceSettings DeviceStore::settings() const {
  auto guard = settings_lock_.acquire();
  if (!guard) return DeviceSettings{};
  // The copy is made before the guard is released, so a reader cannot see a half-replaced record.
  return settings_;
}

std::expected<void, std::string> DeviceStore::save(const DeviceSettings& settings) {
  if (auto offending = validate_device_settings(settings)) return std::unexpected(*offending);

  auto saving = save_lock_.acquire();
  // Checking the settings lock before the write keeps the file unchanged when the record in memory
  // could no longer follow it.
  if (!saving || settings_lock_.marked()) return std::unexpected(std::string("lock"));
  if (auto written = writer_(dir_, kDeviceFileName, device_file_text(device_id_, settings)); !written)
    return std::unexpected(written.error().text());

  auto guard = settings_lock_.acquire();
  if (!guard) return std::unexpected(std::string("lock"));
  settings_ = settings;
  return {};
}

}  // namespace kestrim
