/*
 * Exercises the store against real files in temporary folders, then the device commands on top of
 * it. The load tests plant a file, load it and compare the identity, the settings and the bytes
 * left on disk. The save tests pass in their own writers to make a write fail, throw or pause at a
 * chosen moment, which exposes the order of validation, disk write and in-memory swap. The last
 * test installs the module in a command table and calls its handlers directly, without the
 * dispatcher.
 */
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "commands/device/device_module.h"
#include "commands/device/device_store.h"
#include "tests/support/files.h"

namespace kestrim {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

fs::path device_file(const TempDir& temp) { return temp / "device.json"; }

// A failed read throws through value(), while a missing file reads as "<absent>", so a comparison
// fails with a legible text.
std::string read_text(const fs::path& path) { return read_whole_file(path).value().value_or("<absent>"); }

// ASSERT macros return from the function they stand in, so this helper must return void; a failed
// write is recorded, but the calling test carries on.
void write_text(const fs::path& path, std::string_view text) {
  ASSERT_TRUE(write_file_atomic(path.parent_path(), path.filename().string(), text).has_value());
}

// Upper case, because new identities are lower case: a store that replaced or normalised the
// identity would give a different text.
constexpr const char* kUpperId = "0123456789ABCDEF0123456789ABCDEF";

TEST(DeviceStoreLoad, FirstStartMakesIdentityAndWritesTheFile) {
  TempDir temp;
  auto store = DeviceStore::load(temp.path() / "data");
  ASSERT_TRUE(store.has_value()) << store.error().text();
  const std::string id = (*store)->device_id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ((*store)->settings(), DeviceSettings{});

  // The layout is spelled out rather than built with device_file_text, so a change to the file
  // format fails here.
  EXPECT_EQ(read_text(temp.path() / "data" / "device.json"),
            "{\n  \"device_id\": \"" + id +
                "\",\n  \"settings\": {\n    \"receipt_printer\": null,\n    \"a4_printer\": null,\n"
                "    \"paper_width_mm\": null,\n    \"print_method\": \"driver\",\n    \"drawer_pin\": null,\n"
                "    \"drawer_kick\": \"cash\",\n    \"sign_out_on_close\": false\n  }\n}");

  auto again = DeviceStore::load(temp.path() / "data");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)->device_id(), id);
  // The temporary folder lives until the end of the full expression, so it still exists while the
  // store loads and writes.
  EXPECT_NE(DeviceStore::load(TempDir().path()).value()->device_id(), id);
}

struct DamagedFile {
  const char* label;
  const char* content;
};

// Several rows carry a valid drawer_kick of "any", which shows that readable settings are dropped
// along with a bad identity. The numeric identity has 32 digits, so its type and not its length
// rules it out.
constexpr DamagedFile kUnusableIdentity[] = {
    {"empty", ""},
    {"not JSON", "device_id = 0123"},
    {"truncated", R"({"device_id": "0123456789abcdef0123456789abcdef", "settings": {"receipt_pri)"},
    {"top-level array", R"(["0123456789abcdef0123456789abcdef"])"},
    {"31 characters", R"({"device_id": "0123456789abcdef0123456789abcde", "settings": {"drawer_kick": "any"}})"},
    {"33 characters", R"({"device_id": "0123456789abcdef0123456789abcdef0"})"},
    {"non-hex digit", R"({"device_id": "0123456789abcdef0123456789abcdeg", "settings": {"drawer_kick": "any"}})"},
    {"not a string", R"({"device_id": 12345678901234567890123456789012})"},
    {"no identity", R"({"settings": {"drawer_kick": "any"}})"},
};

TEST(DeviceStoreLoad, UnusableIdentityGetsNewIdentityDefaultsAndRewrite) {
  for (const auto& c : kUnusableIdentity) {
    SCOPED_TRACE(c.label);
    TempDir temp;
    write_text(device_file(temp), c.content);
    auto store = DeviceStore::load(temp.path());
    ASSERT_TRUE(store.has_value());
    EXPECT_TRUE(is_valid_device_id((*store)->device_id()));
    EXPECT_EQ((*store)->settings(), DeviceSettings{});
    // The file must hold the same new identity as the store in memory, or the next start would
    // change it again.
    EXPECT_EQ(read_text(device_file(temp)), device_file_text((*store)->device_id(), DeviceSettings{}));
  }
}

// In the first two rows a valid drawer_kick of "any" stands beside one bad member, so keeping the
// good members would differ from the expected defaults. The width of 111 is just past the limit of
// 110.
constexpr DamagedFile kDamagedSettings[] = {
    {"mistyped member", R"({"device_id": "0123456789ABCDEF0123456789ABCDEF",
        "settings": {"drawer_kick": "any", "print_method": 1}})"},
    {"invalid width", R"({"device_id": "0123456789ABCDEF0123456789ABCDEF",
        "settings": {"drawer_kick": "any", "paper_width_mm": 111}})"},
    {"settings not an object", R"({"device_id": "0123456789ABCDEF0123456789ABCDEF", "settings": "any"})"},
    {"no settings", R"({"device_id": "0123456789ABCDEF0123456789ABCDEF"})"},
};

TEST(DeviceStoreLoad, DamagedSettingsAloneGiveDefaultsAndLeaveTheFile) {
  for (const auto& c : kDamagedSettings) {
    SCOPED_TRACE(c.label);
    TempDir temp;
    write_text(device_file(temp), c.content);
    auto store = DeviceStore::load(temp.path());
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ((*store)->device_id(), kUpperId);
    EXPECT_EQ((*store)->settings(), DeviceSettings{});
    // Compared byte for byte, so even a rewrite with equal content in another layout would fail.
    EXPECT_EQ(read_text(device_file(temp)), c.content);
  }
}

TEST(DeviceStoreLoad, UppercaseIdentityIsKeptAndHashedAsWritten) {
  TempDir temp;
  write_text(device_file(temp), std::string(R"({"device_id":")") + kUpperId +
                              R"(","extra":1,"settings":{"drawer_kick":"manual","future_member":true}})");
  auto store = DeviceStore::load(temp.path()).value();
  EXPECT_EQ(store->device_id(), kUpperId);
  EXPECT_EQ(store->settings().drawer_kick, DrawerKick::Manual);
  // The hash covers the 32 characters as stored, not the bytes they encode, so the same digits in
  // lower case give another hash, as the next check shows.
  EXPECT_EQ(store->device_id_hash(), "cd6c1f7d1dc6717d6371d2647910ca71ba3bf0b611083d322466b8843b4285b6");
  EXPECT_NE(store->device_id_hash(), sha256_hex("0123456789abcdef0123456789abcdef"));

  // Unknown members disappear at the next write.
  ASSERT_TRUE(store->save(store->settings()).has_value());
  // Saving an unchanged record still rewrites the file, since save does not compare it with the
  // one in memory. The identity keeps its case.
  EXPECT_EQ(read_text(device_file(temp)), device_file_text(kUpperId, store->settings()));
}

TEST(DeviceStoreLoad, IdentityThatCannotBeStoredFailsStartUp) {
  TempDir temp;
  // With a plain file in the folder's place nothing can be read, so load makes a new identity and
  // then fails to write it.
  write_text(temp.path() / "data", "a file where the folder should be");
  auto store = DeviceStore::load(temp.path() / "data");
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error().text().rfind("io: ", 0), 0u);
}

TEST(DeviceStoreSave, RoundTripsThroughTheFile) {
  TempDir temp;
  auto store = DeviceStore::load(temp.path()).value();
  // Each member is set away from its default, so one lost on the way to disk or back would show.
  // The Arabic name also takes multi-byte text through the file.
  DeviceSettings settings;
  settings.receipt_printer = "طابعة الإيصالات";
  settings.a4_printer = "HP_LaserJet";
  settings.paper_width_mm = 79.5;
  settings.print_method = PrintMethod::Dialog;
  settings.drawer_pin = DrawerPin::Pin2;
  settings.drawer_kick = DrawerKick::Any;
  settings.sign_out_on_close = true;
  ASSERT_TRUE(store->save(settings).has_value());
  EXPECT_EQ(store->settings(), settings);

  // A second store shares no memory with the first, so what it returns can only have come from the
  // file.
  auto reloaded = DeviceStore::load(temp.path()).value();
  EXPECT_EQ(reloaded->settings(), settings);
  EXPECT_EQ(reloaded->device_id(), store->device_id());
}

TEST(DeviceStoreSave, RejectionsLeaveFileAndSettingsAsTheyWere) {
  TempDir temp;
  // The writer captures this flag by reference, so the write made during load succeeds and later
  // ones can be made to fail.
  bool fail_writes = false;
  auto store = DeviceStore::load(temp.path(), [&](const fs::path& dir, std::string_view name, std::string_view bytes)
                                                   -> std::expected<void, StoreError> {
                 if (fail_writes) return std::unexpected(StoreError::io("No space left on device"));
                 return write_file_atomic(dir, name, bytes);
               }).value();
  const std::string before = read_text(device_file(temp));

  DeviceSettings invalid;
  invalid.paper_width_mm = 110.1;
  // The writer still works at this point, so the refusal comes from validation, before any write.
  EXPECT_EQ(store->save(invalid).error(), "paper_width_mm");

  fail_writes = true;
  DeviceSettings valid;
  valid.drawer_kick = DrawerKick::Manual;
  EXPECT_EQ(store->save(valid).error(), "io: No space left on device");

  EXPECT_EQ(read_text(device_file(temp)), before);
  // The new record is taken only after a successful write, so the failed save leaves the defaults
  // in place.
  EXPECT_EQ(store->settings(), DeviceSettings{});
}

// A writer that holds every save on the disk until released.
class GatedWriter {
 public:
  // The returned function keeps a pointer to this object, so the gate must outlive the store that
  // holds it; the test declares the gate first for that reason.
  FileWriter writer() {
    return [this](const fs::path& dir, std::string_view name, std::string_view bytes) {
      std::unique_lock lock(mutex_);
      // Counted before the wait, so wait_for_entries can see a writer that is still held.
      ++entered_;
      changed_.notify_all();
      // Waiting releases the mutex, which lets open and wait_for_entries run while a save is held
      // here.
      changed_.wait(lock, [&] { return open_; });
      return write_file_atomic(dir, name, bytes);
    };
  }
  // The count runs from construction and is not reset, so n includes writes that passed while the
  // gate was open.
  void wait_for_entries(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_ >= n; });
  }
  // Wakes nobody, since no waiter is waiting for the gate to close.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  // Starts open so that the write made by load goes through.
  bool open_ = true;
};

TEST(DeviceStoreSave, ReadersDoNotWaitForTheDiskAndSeeOnlyWrittenSettings) {
  TempDir temp;
  GatedWriter gate;
  auto store = DeviceStore::load(temp.path(), gate.writer()).value();
  // Closed only after load has returned; load writes on this same thread and would otherwise wait
  // forever.
  gate.close();

  DeviceSettings next;
  next.sign_out_on_close = true;
  auto saving = std::async(std::launch::async, [&] { return store->save(next); });
  // Once this returns, the save is inside the writer and holds the save lock, so the read below is
  // certain to overlap it.
  gate.wait_for_entries(2);  // the load's write, then this save's

  // While the save sits on the disk, reads answer at once with what is on disk.
  auto read = std::async(std::launch::async, [&] { return std::pair(store->settings(), store->device_id_hash()); });
  const auto status = read.wait_for(std::chrono::seconds(2));
  // Opened before the assertion on purpose. A failed ASSERT returns at once, and the future from
  // std::async waits for its thread when destroyed, so a closed gate would hang the test instead
  // of failing it.
  gate.open();
  ASSERT_EQ(status, std::future_status::ready);
  // The save had not finished its write, so the reader must get the old record.
  EXPECT_EQ(read.get().first, DeviceSettings{});

  ASSERT_TRUE(saving.get().has_value());
  EXPECT_EQ(store->settings(), next);
}

TEST(DeviceStoreSave, WriteEndingAbnormallyMarksSavesButNotReads) {
  TempDir temp;
  bool explode = false;
  auto store = DeviceStore::load(temp.path(), [&](const fs::path& dir, std::string_view name, std::string_view bytes)
                                                   -> std::expected<void, StoreError> {
                 if (explode) throw std::runtime_error("fault during the write");
                 return write_file_atomic(dir, name, bytes);
               }).value();
  // Differs from the defaults, which is what settings() returns once its lock is marked, so the
  // last check can tell a working read from a fallback.
  DeviceSettings first;
  first.drawer_kick = DrawerKick::Any;
  ASSERT_TRUE(store->save(first).has_value());

  explode = true;
  // The exception leaves save while the save lock is held, and that marks the lock.
  EXPECT_THROW((void)store->save(DeviceSettings{}), std::runtime_error);
  explode = false;
  // The writer works again here, yet the save is still refused, because the mark stays.
  EXPECT_EQ(store->save(DeviceSettings{}).error(), "lock");
  // The settings lock is not held during the write, so the exception did not mark it and the last
  // saved record is still readable.
  EXPECT_EQ(store->settings(), first);
}

// Runs the handler on the test's own thread and only compares the thread it is registered for. The
// result has the same "ok" or "error" shape as the dispatcher's envelope.
Json call(const CommandTable& table, const char* name, const Json& args, RunOn expected_thread) {
  const Command* command = table.find(name);
  EXPECT_NE(command, nullptr) << name;
  // EXPECT_NE records a failure without returning, so the null command must be stopped here.
  if (!command) return Json();
  EXPECT_EQ(command->run_on, expected_thread) << name;
  auto result = command->handler(args);
  return result ? Json{{"ok", *result}} : Json{{"error", result.error()}};
}

TEST(DeviceCommands, SetGetAndHashOverTheBridge) {
  TempDir temp;
  ShellServices services;
  services.data_dir = temp.path();
  CommandTable table;
  ASSERT_TRUE(install_device_module(services, table).has_value());

  // The rejection must name both the missing argument and the command, so the two are searched for
  // separately.
  const Json missing = call(table, "device_settings_set", Json::object(), RunOn::Worker);
  ASSERT_TRUE(missing.contains("error"));
  EXPECT_NE(missing["error"].get<std::string>().find("settings"), std::string::npos);
  EXPECT_NE(missing["error"].get<std::string>().find("device_settings_set"), std::string::npos);

  const Json undecodable =
      call(table, "device_settings_set", Json::parse(R"({"settings":{"paper_width_mm":"80"}})"), RunOn::Worker);
  ASSERT_TRUE(undecodable.contains("error"));
  EXPECT_NE(undecodable["error"].get<std::string>().find("paper_width_mm"), std::string::npos);

  // Here the record decodes but fails validation, and the whole error is the bare member name,
  // unlike the longer text for a value that cannot be decoded.
  EXPECT_EQ(call(table, "device_settings_set", Json::parse(R"({"settings":{"a4_printer":""}})"), RunOn::Worker),
            Json::parse(R"({"error":"a4_printer"})"));
  const std::string before = read_text(device_file(temp));

  EXPECT_EQ(call(table, "device_settings_set",
                 Json::parse(R"({"settings":{"paper_width_mm":58,"sign_out_on_close":true}})"), RunOn::Worker),
            Json::parse(R"({"ok":null})"));
  EXPECT_NE(read_text(device_file(temp)), before);
  // The request named two members and the rest read back as defaults: a set replaces the whole
  // record. The width of 58 comes back as an integer.
  EXPECT_EQ(call(table, "device_settings_get", Json(), RunOn::Main)["ok"].dump(),
            R"({"receipt_printer":null,"a4_printer":null,"paper_width_mm":58,"print_method":"driver",)"
            R"("drawer_pin":null,"drawer_kick":"cash","sign_out_on_close":true})");
  // The service callback reads the saved value without a reload.
  EXPECT_TRUE(services.sign_out_on_close());

  const Json hash = call(table, "device_id_hash", Json(), RunOn::Main);
  EXPECT_EQ(hash["ok"], services.device_id_hash());
  // SHA-256 gives 32 bytes, two digits each.
  EXPECT_EQ(hash["ok"].get<std::string>().size(), 64u);
  EXPECT_EQ(hash["ok"].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace kestrim
