// Vault and device-file throughput: secure_session_set / secure_session_get
// round trips for a 4 KiB session (in-process, in-memory key store) and the
// latency of device_settings_set. Prints figures; asserts nothing.
//   kestrim_vault_bench [DATA_DIR] [ROUNDS]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/device/device_store.h"
#include "secure/memory_key_store.h"
#include "secure/session_vault.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void print_latency(const char* what, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) { return samples[static_cast<std::size_t>(q * (samples.size() - 1))]; };
  double total = 0;
  for (double s : samples) total += s;
  std::printf("%-22s %8.0f /s   median %8.1f us   p95 %8.1f us   max %8.1f us\n", what,
              samples.size() / (total / 1e6), at(0.5), at(0.95), samples.back());
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestrim-bench.XXXXXX").string();
  // An empty first argument counts as no folder, so ROUNDS can be given while the bench still
  // makes its own directory.
  const bool own_dir = argc < 2 || argv[1][0] == '\0';
  const fs::path dir = own_dir ? fs::path(::mkdtemp(pattern.data())) : fs::path(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 500;
  std::printf("data folder %s, %d rounds each\n", dir.c_str(), rounds);

  kestrim::SessionVault vault(dir, std::make_shared<kestrim::MemoryKeyStore>());
  const std::string session(4096, 's');
  std::vector<double> sets, gets;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    if (!vault.set(session)) return std::fprintf(stderr, "secure_session_set failed\n"), 1;
    sets.push_back(micros(Clock::now() - start));
    // Restarted here so that the write is not counted in the read. The comparison with the stored
    // session does fall inside the timed span.
    start = Clock::now();
    auto got = vault.get();
    if (!got || !*got || **got != session) return std::fprintf(stderr, "secure_session_get failed\n"), 1;
    gets.push_back(micros(Clock::now() - start));
  }
  print_latency("secure_session_set 4K", sets);
  print_latency("secure_session_get 4K", gets);

  auto store = kestrim::DeviceStore::load(dir);
  if (!store) return std::fprintf(stderr, "device.json: %s\n", store.error().text().c_str()), 1;
  std::vector<double> saves;
  for (int i = 0; i < rounds; ++i) {
    kestrim::DeviceSettings settings;
    // A new name each round makes every save differ from the one before; it is built before the
    // clock starts.
    settings.receipt_printer = "bench-" + std::to_string(i);
    settings.paper_width_mm = 80;
    const auto start = Clock::now();
    if (!(*store)->save(settings)) return std::fprintf(stderr, "device_settings_set failed\n"), 1;
    saves.push_back(micros(Clock::now() - start));
  }
  print_latency("device_settings_set", saves);

  // Only a directory made by this run is deleted. A folder named by the caller stays, with the
  // files written to it.
  if (own_dir) fs::remove_all(dir);
  return 0;
}
