// Test helper: drives the vault and the device store in its own process.
//   write-loop DIR KEY_HEX START   set session and settings for rounds START, START+1, ... until killed
//   get DIR SERVICE                 print the session read with the Secret Service key store
//   set DIR SERVICE VALUE           store VALUE with the Secret Service key store
// Results go to standard output as "value:<text>", "null", "ok" or "error:<text>".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "commands/device/device_store.h"
#include "secure/memory_key_store.h"
#include "secure/secret_service_key_store.h"
#include "secure/session_vault.h"
#include "secure/tests/probe_values.h"

namespace {

using namespace kestrim;

kestrim::SecretBytes from_hex(const char* hex) {
  kestrim::SecretBytes bytes;
  for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    const char pair[3] = {hex[i], hex[i + 1], 0};
    bytes.push_back(static_cast<unsigned char>(std::strtoul(pair, nullptr, 16)));
  }
  return bytes;
}

int write_loop(const char* dir, const char* key_hex, long start) {
  SessionVault vault(dir, std::make_shared<MemoryKeyStore>(from_hex(key_hex)));
  auto store = DeviceStore::load(dir);
  if (!store) return 2;
  for (long round = start;; ++round) {
    if (!vault.set(testing::session_value(round))) return 3;
    DeviceSettings settings;
    settings.receipt_printer = testing::printer_name(round);
    settings.paper_width_mm = 30 + round % 80 + 0.5;
    if (!(*store)->save(settings)) return 4;
  }
}

int report(const std::expected<std::optional<std::string>, StoreError>& got) {
  if (!got) return std::printf("error:%s", got.error().text().c_str()), 0;
  if (!*got) return std::printf("null"), 0;
  return std::printf("value:%s", (*got)->c_str()), 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "write-loop") == 0) return write_loop(argv[2], argv[3], std::atol(argv[4]));
  if (argc < 4) return 64;
  SessionVault vault(argv[2], std::make_shared<SecretServiceKeyStore>(argv[3], kSessionKeyAccount));
  if (argc == 4 && std::strcmp(argv[1], "get") == 0) return report(vault.get());
  if (argc == 5 && std::strcmp(argv[1], "set") == 0) {
    auto stored = vault.set(argv[4]);
    if (!stored) return std::printf("error:%s", stored.error().text().c_str()), 0;
    return std::printf("ok"), 0;
  }
  return 64;
}
