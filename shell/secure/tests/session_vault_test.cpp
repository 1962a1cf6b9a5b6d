/*
 * Exercises the session vault on an in-memory key store, checking the bytes it leaves on disk as
 * well as its answers. Several tests store a session with set, change the file or the secret
 * behind the vault's back, then look at what get answers and whether the file is still there.
 * Others cover a key store that throws, parallel callers and the JSON commands built on the vault.
 * The cipher is checked alone too, because some tests call it directly to open or forge vault
 * files.
 */
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "secure/aes_gcm.h"
#include "secure/memory_key_store.h"
#include "secure/session_vault.h"
#include "secure/tests/test_support.h"
#include "secure/vault_module.h"
#include "storage/atomic_file.h"

namespace kestrim {
namespace {

using testing::TempDir;
using testing::test_key;

// No value means that the file does not exist; any other read error makes value() throw and fails
// the test.
std::optional<std::string> file_bytes(const SessionVault& vault) { return read_whole_file(vault.file()).value(); }

void put_file(const SessionVault& vault, std::string_view bytes) {
  ASSERT_TRUE(write_file_atomic(vault.file().parent_path(), "session.bin", bytes).has_value());
}

// temp and keys must stay declared before vault, whose initialiser uses both. The "data" folder
// does not exist until the first write creates it. The test shares keys with the vault, so it can
// inspect or swap the secret between calls.
struct Fixture {
  TempDir temp;
  std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
  SessionVault vault{temp.path() / "data", keys};
};

// Takes two digits at a time, so "0f1" gives the single byte 0x0f and the odd last digit is
// dropped.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

TEST(AesGcm, MatchesTheStandardTestVector) {
  // AES-256 with a zero key and nonce over one zero block (the GCM paper's test case 14).
  const SecretBytes key(32, 0);
  const std::array<unsigned char, 12> nonce{};
  // The result is 16 bytes of ciphertext followed by the 16-byte tag. The nonce is not part of it,
  // so whoever builds a file must put the nonce in front.
  auto sealed = aes_gcm_seal(AesKey(key.data(), 32), nonce, std::string(16, '\0'), "");
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(*sealed, from_hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"));
}

TEST(SessionVault, FileIsNonceCiphertextTagUnderTheLabel) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("{\"access_token\":\"t\"}").has_value());
  const std::string file = file_bytes(f.vault).value();
  // 20 bytes of JSON plus 28 of overhead: a 12-byte nonce and a 16-byte tag. The ciphertext
  // therefore covers bytes 12 to 31 and the tag starts at 32.
  ASSERT_EQ(file.size(), 20u + 28u);
  const SecretBytes key = f.keys->secret().value();
  ASSERT_EQ(key.size(), 32u);
  const auto* nonce = reinterpret_cast<const unsigned char*>(file.data());
  auto open_with = [&](std::string_view label) {
    return aes_gcm_open(AesKey(key.data(), 32), GcmNonce(nonce, 12), std::string_view(file).substr(12, 20),
                        std::string_view(file).substr(32), label);
  };
  EXPECT_EQ(open_with("kestrim-session-v1"), "{\"access_token\":\"t\"}");
  // The label is authenticated but not stored in the file, so a different one makes the same bytes
  // fail to open.
  EXPECT_EQ(open_with("kestrim-session-v2"), std::nullopt);

  struct stat info {};
  ASSERT_EQ(::stat(f.vault.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SessionVault, SizesAtTheEdges) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("").has_value());
  EXPECT_EQ(file_bytes(f.vault)->size(), 28u);
  // A stored empty session is a value of its own, distinct from the no-value answer for a missing
  // file.
  EXPECT_EQ(f.vault.get().value(), std::optional<std::string>(""));

  const std::string largest(kMaxSessionBytes, 'x');
  ASSERT_TRUE(f.vault.set(largest).has_value());
  EXPECT_EQ(file_bytes(f.vault)->size(), kMaxSessionBytes + 28);
  EXPECT_EQ(f.vault.get().value(), largest);

  // An oversized value must be refused before anything changes, so both the file and the secret
  // are compared with their earlier state.
  const auto file_before = file_bytes(f.vault);
  const auto key_before = f.keys->secret();
  auto too_large = f.vault.set(std::string(kMaxSessionBytes + 1, 'x'));
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().text(), "too_large");
  EXPECT_EQ(file_bytes(f.vault), file_before);
  EXPECT_EQ(f.keys->secret(), key_before);
}

TEST(SessionVault, GetWithoutFileAnswersNullAndMakesNoKey) {
  Fixture f;
  EXPECT_EQ(f.vault.get().value(), std::nullopt);
  EXPECT_EQ(f.keys->secret(), std::nullopt);
  EXPECT_EQ(f.keys->writes(), 0);
}

TEST(SessionVault, FileWithoutKeyIsDeletedThenSetStartsOver) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("old session").has_value());
  // Simulates a key that vanished while the file stayed. Nothing can open that file again, so get
  // deletes it and the next set makes a new key.
  f.keys->set_secret(std::nullopt);
  EXPECT_EQ(f.vault.get().value(), std::nullopt);
  EXPECT_FALSE(file_bytes(f.vault).has_value());

  ASSERT_TRUE(f.vault.set("new session").has_value());
  EXPECT_EQ(f.keys->secret()->size(), 32u);
  EXPECT_EQ(f.vault.get().value(), "new session");
}

TEST(SessionVault, AnyChangedByteOrShortFileIsDeleted) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("abc").has_value());
  const std::string good = file_bytes(f.vault).value();
  // "abc" gives a 31-byte file, so the flipped bit passes through the nonce (0 to 11), the
  // ciphertext (12 to 14) and the tag (15 to 30). The good bytes are put back each round because
  // get deletes the damaged file.
  for (std::size_t at = 0; at < good.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at));
    std::string changed = good;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    put_file(f.vault, changed);
    EXPECT_EQ(f.vault.get().value(), std::nullopt);
    EXPECT_FALSE(file_bytes(f.vault).has_value());
  }
  // 27 is one byte less than a nonce and tag need, the longest file that is too short to open.
  for (std::size_t size : {std::size_t{0}, std::size_t{27}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    put_file(f.vault, good.substr(0, size));
    EXPECT_EQ(f.vault.get().value(), std::nullopt);
    EXPECT_FALSE(file_bytes(f.vault).has_value());
  }
}

TEST(SessionVault, SecretOfWrongLengthIsNoKey) {
  for (std::size_t length : {31u, 33u}) {
    SCOPED_TRACE(length);
    Fixture f;
    ASSERT_TRUE(f.vault.set("session").has_value());
    SecretBytes odd = test_key(1);
    // Shortens the 32-byte key to 31 bytes or pads it to 33. Either counts as no key at all, and
    // the next set replaces it with a proper one.
    odd.resize(length, 0xAA);
    f.keys->set_secret(odd);
    EXPECT_EQ(f.vault.get().value(), std::nullopt);
    EXPECT_FALSE(file_bytes(f.vault).has_value());

    ASSERT_TRUE(f.vault.set("session").has_value());
    EXPECT_EQ(f.keys->secret()->size(), 32u);
    EXPECT_EQ(f.vault.get().value(), "session");
  }
}

TEST(SessionVault, ClearKeepsTheKey) {
  Fixture f;
  EXPECT_TRUE(f.vault.clear().has_value());  // nothing to clear
  ASSERT_TRUE(f.vault.set("one").has_value());
  const auto key = f.keys->secret();
  ASSERT_TRUE(f.vault.clear().has_value());
  EXPECT_FALSE(file_bytes(f.vault).has_value());
  EXPECT_EQ(f.vault.get().value(), std::nullopt);

  ASSERT_TRUE(f.vault.set("two").has_value());
  EXPECT_EQ(f.keys->secret(), key);
  // A single write over both sets shows that the second one reused the key that clear left in
  // place.
  EXPECT_EQ(f.keys->writes(), 1);
  EXPECT_EQ(f.vault.get().value(), "two");
}

TEST(SessionVault, FreshNonceForEverySet) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("same").has_value());
  const auto first = file_bytes(f.vault);
  ASSERT_TRUE(f.vault.set("same").has_value());
  EXPECT_NE(file_bytes(f.vault), first);
  // Reusing a nonce under the same key breaks GCM, so the first 12 bytes must differ even when key
  // and text are the same.
  EXPECT_NE(file_bytes(f.vault)->substr(0, 12), first->substr(0, 12));
}

TEST(SessionVault, AuthenticButNotTextAnswersNullAndKeepsTheFile) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("placeholder").has_value());
  const SecretBytes key = f.keys->secret().value();
  const std::array<unsigned char, 12> nonce{7};
  // Four kinds of invalid UTF-8: an impossible byte, a cut-off sequence, an overlong form and a
  // surrogate. They are sealed with the vault's own key and label, so only the text check can
  // reject them, and unlike a damaged file this one is kept.
  for (const char* bad : {"\xff", "caf\xc3", "\xc0\xaf", "\xed\xa0\x80"}) {
    SCOPED_TRACE(bad);
    auto sealed = aes_gcm_seal(AesKey(key.data(), 32), nonce, bad, kVaultLabel).value();
    put_file(f.vault, std::string(reinterpret_cast<const char*>(nonce.data()), 12) + sealed);
    EXPECT_EQ(f.vault.get().value(), std::nullopt);
    EXPECT_TRUE(file_bytes(f.vault).has_value());
  }
}

TEST(SessionVault, KeyStoreFailures) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("kept").has_value());
  const auto file_before = file_bytes(f.vault);

  // An unreachable key store is not the same as a missing key: get must report the error and keep
  // the file, which may open once the store is back.
  f.keys->fail_with("The name org.freedesktop.secrets was not provided");
  EXPECT_EQ(f.vault.get().error().text(), "keystore: The name org.freedesktop.secrets was not provided");
  EXPECT_EQ(f.vault.set("new").error().text(), "keystore: The name org.freedesktop.secrets was not provided");
  EXPECT_EQ(file_bytes(f.vault), file_before);
  EXPECT_TRUE(f.vault.clear().has_value());  // clear needs no key
  // With the file gone, get answers before it asks for the key, so the store's failure no longer
  // shows.
  EXPECT_EQ(f.vault.get().value(), std::nullopt);

  f.keys->fail_with(std::nullopt);
  f.keys->set_secret(std::nullopt);
  // The new key does not stick, so set must fail without leaving a file that no key could open.
  f.keys->drop_writes(true);
  EXPECT_EQ(f.vault.set("lost").error().text(), "keystore: no key");
  EXPECT_FALSE(file_bytes(f.vault).has_value());
}

TEST(SessionVault, WriteFailureIsIoAndLeavesTheOldFile) {
  Fixture f;
  ASSERT_TRUE(f.vault.set("old").has_value());
  // A folder named like the temporary file makes the open fail.
  std::filesystem::create_directories(f.vault.file().parent_path() / temporary_name_for("session.bin") / "x");
  // The blocked name contains this process's id, the same one the vault uses here. The write stops
  // before the rename, so session.bin is never touched.
  auto failed = f.vault.set("new");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, StoreError::Kind::Io);
  EXPECT_EQ(f.vault.get().value(), "old");
}

// Throws instead of returning an error, which ends a vault call abnormally partway through.
class ExplodingKeyStore : public MemoryKeyStore {
 public:
  using MemoryKeyStore::MemoryKeyStore;
  bool explode = false;
  std::expected<std::optional<SecretBytes>, std::string> read() override {
    if (explode) throw std::runtime_error("fault in the key store");
    return MemoryKeyStore::read();
  }
};

TEST(SessionVault, AbnormalEndMarksTheLockForEveryLaterCall) {
  TempDir temp;
  auto keys = std::make_shared<ExplodingKeyStore>();
  SessionVault vault(temp.path(), keys);
  ASSERT_TRUE(vault.set("kept").has_value());
  const auto file_before = file_bytes(vault);

  keys->explode = true;
  EXPECT_THROW((void)vault.get(), std::runtime_error);
  // The store works again from here, so the errors below come from the lock marked by the earlier
  // exception.
  keys->explode = false;

  EXPECT_EQ(vault.get().error().text(), "io: lock");
  EXPECT_EQ(vault.set("new").error().text(), "io: lock");
  EXPECT_EQ(vault.clear().error().text(), "io: lock");
  EXPECT_EQ(file_bytes(vault), file_before);
  // The size check comes before the lock.
  EXPECT_EQ(vault.set(std::string(kMaxSessionBytes + 1, 'x')).error().text(), "too_large");
}

TEST(SessionVault, ConcurrentCallsNeverSeeHalfAFile) {
  Fixture f;
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes its own letter and length, such as 1001 times 'b', so a mixture of two
      // writes would show.
      const std::string mine(1000 + t, static_cast<char>('a' + t));
      for (int i = 0; i < 40; ++i) {
        if (i % 7 == 6) (void)f.vault.clear();
        if (!f.vault.set(mine)) ++bad;
        auto got = f.vault.get();
        if (!got) ++bad;
        // No value is fine, since another thread may just have cleared. A session holding any
        // character unlike its first counts as bad.
        if (got && *got && (*got)->find_first_not_of((*got)->front()) != std::string::npos) ++bad;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
}

// Wraps the outcome as {"ok": ...} or {"error": ...} so that tests can compare whole JSON values.
// It uses EXPECT and an early return because ASSERT macros need a void function.
Json call(const CommandTable& table, const char* name, const Json& args) {
  const Command* command = table.find(name);
  EXPECT_NE(command, nullptr) << name;
  if (!command) return Json();
  EXPECT_EQ(command->run_on, RunOn::Worker) << name;
  auto result = command->handler(args);
  return result ? Json{{"ok", *result}} : Json{{"error", result.error()}};
}

TEST(VaultCommands, RoundTripErrorsAndSignOutClear) {
  TempDir temp;
  ShellServices services;
  CommandTable table;
  auto vault = std::make_shared<SessionVault>(temp.path(), std::make_shared<MemoryKeyStore>());
  install_vault_commands(vault, services, table);

  EXPECT_EQ(call(table, "secure_session_get", Json::object()), Json::parse(R"({"ok":null})"));
  const Json missing = call(table, "secure_session_set", Json::object());
  ASSERT_TRUE(missing["error"].is_string());
  EXPECT_NE(missing["error"].get<std::string>().find("value"), std::string::npos);
  EXPECT_TRUE(call(table, "secure_session_set", Json{{"value", 5}})["error"].is_string());
  EXPECT_EQ(call(table, "secure_session_set", Json{{"value", std::string(kMaxSessionBytes + 1, 'x')}}),
            Json::parse(R"({"error":"too_large"})"));

  EXPECT_EQ(call(table, "secure_session_set", Json{{"value", "جلسة"}}), Json::parse(R"({"ok":null})"));
  EXPECT_EQ(call(table, "secure_session_set", Json::object({{"value", "جلسة"}})), Json::parse(R"({"ok":null})"));
  // The hook works on the same vault as the commands, so the next get finds nothing.
  services.clear_session();
  EXPECT_EQ(call(table, "secure_session_get", Json::object()), Json::parse(R"({"ok":null})"));
  EXPECT_EQ(call(table, "secure_session_clear", Json::object()), Json::parse(R"({"ok":null})"));
}

}  // namespace
}  // namespace kestrim
