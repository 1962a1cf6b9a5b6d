// Kills a process in the middle of its session and settings writes, again and
// again, and checks after each kill that both files hold a whole value: the
// old one or a newer one, never a mixture.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "commands/device/device_store.h"
#include "secure/memory_key_store.h"
#include "secure/session_vault.h"
#include "secure/tests/probe_values.h"
#include "secure/tests/test_support.h"
#include "storage/atomic_file.h"

namespace kestrim {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

pid_t start_writer(const std::string& dir, const std::string& key_hex, long start) {
  const std::string start_text = std::to_string(start);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(KESTRIM_VAULT_PROBE, KESTRIM_VAULT_PROBE, "write-loop", dir.c_str(), key_hex.c_str(), start_text.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

TEST(CrashSafety, KilledWritesLeaveOldOrNewNeverAMixture) {
  TempDir temp;
  const SecretBytes key = testing::test_key(42);
  const std::string dir = temp.path().string();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(500, 15000);

  std::string device_id;
  long last_session = -1, last_printer = -1;
  int kills = 0;
  const auto until = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t pid = start_writer(dir, testing::to_hex(key), std::max(last_session, last_printer) + 1);
    ASSERT_GT(pid, 0);
    // Mostly short lives, to land inside writes; now and then a long one, so
    // that rounds complete even where every flush is slow.
    const auto life = kills % 5 == 4 ? std::chrono::microseconds(100000) : std::chrono::microseconds(delay_us(random));
    std::this_thread::sleep_for(life);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    ++kills;

    const bool had_file = read_whole_file(temp.path() / "session.bin").value().has_value();
    SessionVault vault(temp.path(), std::make_shared<MemoryKeyStore>(key));
    auto got = vault.get();
    ASSERT_TRUE(got.has_value()) << got.error().text();
    ASSERT_EQ(got->has_value(), had_file) << "a killed write left a session file that does not open";
    if (*got) {
      auto round = testing::round_of_session(**got);
      ASSERT_TRUE(round.has_value()) << "torn session value";
      ASSERT_GE(*round, last_session);
      last_session = *round;
    }

    // A damaged identity would make load draw a new one.
    auto store = DeviceStore::load(temp.path());
    ASSERT_TRUE(store.has_value());
    if (device_id.empty()) device_id = (*store)->device_id();
    ASSERT_EQ((*store)->device_id(), device_id);
    const auto settings = (*store)->settings();
    if (settings.receipt_printer) {
      auto round = testing::round_of_printer(*settings.receipt_printer);
      ASSERT_TRUE(round.has_value()) << *settings.receipt_printer;
      ASSERT_GE(*round, last_printer);
      ASSERT_EQ(settings.paper_width_mm, 30 + *round % 80 + 0.5);
      last_printer = *round;
    }
  }
  RecordProperty("kills", kills);
  RecordProperty("last_round", static_cast<int>(std::max(last_session, last_printer)));
  EXPECT_GT(kills, 10);
  // Guards against a writer that never got anything done.
  EXPECT_GE(last_session, 0);
  EXPECT_GE(last_printer, 0);
}

}  // namespace
}  // namespace kestrim
