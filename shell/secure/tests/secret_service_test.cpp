// The key store against a real Secret Service (scripts/test-env/run-suites.sh
// starts an unlocked gnome-keyring on a private session bus). Each test uses
// its own service name, so a developer's real session key is never touched.

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "secure/secret_service_key_store.h"
#include "secure/session_vault.h"
#include "secure/tests/test_support.h"
#include "storage/atomic_file.h"

namespace kestrim {
namespace {

using testing::run_probe;
using testing::TempDir;

std::string test_service(const char* name) {
  return std::string("com.norvex.kestrim.desktop.test.") + name + "." + std::to_string(::getpid());
}

class SecretServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS unset); run through scripts/test.sh";
  }
};

TEST_F(SecretServiceTest, StoresReplacesAndRemovesRawBytes) {
  SecretServiceKeyStore keys(test_service("raw"), kSessionKeyAccount);
  ASSERT_TRUE(keys.remove().has_value());
  auto absent = keys.read();
  ASSERT_TRUE(absent.has_value()) << absent.error();
  EXPECT_FALSE(absent->has_value());

  SecretBytes key = testing::test_key(0);
  key[3] = 0;  // raw bytes, NUL included
  ASSERT_TRUE(keys.write(key).has_value());
  EXPECT_EQ(keys.read().value(), key);

  const SecretBytes longer(33, 0x5A);
  ASSERT_TRUE(keys.write(longer).has_value());
  EXPECT_EQ(keys.read().value(), longer);

  // Another account of the same service is another item.
  SecretServiceKeyStore other(test_service("raw"), "other-account");
  EXPECT_FALSE(other.read().value().has_value());

  ASSERT_TRUE(keys.remove().has_value());
  EXPECT_FALSE(keys.read().value().has_value());
  EXPECT_TRUE(keys.remove().has_value());
}

TEST_F(SecretServiceTest, ValueWrittenByOneProcessIsReadByAnother) {
  TempDir temp;
  const std::string service = test_service("cross");
  const std::string value = R"({"access_token":"eyJ…","user":{"email":"قمر@example.jo"}})";

  auto set = run_probe({"set", temp.path().string(), service, value});
  ASSERT_EQ(set.status, 0);
  ASSERT_EQ(set.out, "ok");
  auto got = run_probe({"get", temp.path().string(), service});
  EXPECT_EQ(got.out, "value:" + value);

  // The key lives in the Secret Service, and it opens the file written by the other process.
  SecretServiceKeyStore keys(service, kSessionKeyAccount);
  auto key = keys.read();
  ASSERT_TRUE(key.has_value()) << key.error();
  ASSERT_TRUE(key->has_value());
  EXPECT_EQ((*key)->size(), 32u);
  SessionVault here(temp.path(), std::make_shared<SecretServiceKeyStore>(service, kSessionKeyAccount));
  EXPECT_EQ(here.get().value(), value);
  EXPECT_TRUE(keys.remove().has_value());
}

// Needs no bus at all: the probe is pointed at one that does not exist.
TEST(SecretServiceUnreachable, VaultCallsFailWithKeystoreAndTheRestWorks) {
  TempDir temp;
  const std::vector<std::string> no_bus{"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (temp.path() / "no-bus").string()};
  const std::string dir = temp.path().string();

  auto set = run_probe({"set", dir, test_service("none"), "value"}, no_bus);
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.out.rfind("error:keystore: ", 0), 0u) << set.out;
  EXPECT_GT(set.out.size(), std::string("error:keystore: ").size());

  // Without a file, get answers before it needs the key.
  EXPECT_EQ(run_probe({"get", dir, test_service("none")}, no_bus).out, "null");
  ASSERT_TRUE(write_file_atomic(temp.path(), "session.bin", std::string(40, 'x')).has_value());
  auto got = run_probe({"get", dir, test_service("none")}, no_bus);
  EXPECT_EQ(got.out.rfind("error:keystore: ", 0), 0u) << got.out;
  EXPECT_TRUE(read_whole_file(temp.path() / "session.bin").value().has_value());
}

}  // namespace
}  // namespace kestrim
