/*
 * Checks the storage helpers against real files: atomic writes, reads, removals, error texts,
 * random bytes and the lock that remembers an abnormal end. The failure tests put an obstacle in
 * the way, such as a folder where a file should go, then look both at the returned error and at
 * what is left on disk. Tests that need a folder or a lock make their own, so they can run in any
 * order. A result is checked with ASSERT before it is dereferenced, since ASSERT ends the test
 * while EXPECT goes on.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "storage/atomic_file.h"
#include "storage/marked_lock.h"
#include "storage/os_random.h"
#include "storage/store_error.h"
#include "tests/support/files.h"

namespace kestrim {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// A read error makes value() throw and so fails the test; only an absent file turns into the
// marker text.
std::string read_text(const fs::path& path) { return read_whole_file(path).value().value_or("<absent>"); }

TEST(StoreError, TextsAreTheBridgeTexts) {
  EXPECT_EQ(StoreError::too_large().text(), "too_large");
  EXPECT_EQ(StoreError::keystore("no key").text(), "keystore: no key");
  EXPECT_EQ(StoreError::io("lock").text(), "io: lock");
  EXPECT_EQ(StoreError::from_errno(ENOSPC).text(), std::string("io: ") + std::strerror(ENOSPC));
}

TEST(WriteFileAtomic, CreatesFoldersAndReplacesWithPrivateFile) {
  TempDir temp;
  const fs::path dir = temp.path() / "a" / "b";
  ASSERT_TRUE(write_file_atomic(dir, "device.json", "first").has_value());
  // The explicit length keeps all 7 bytes; built from the bare literal, the string would end at
  // the zero byte, after "sec".
  ASSERT_TRUE(write_file_atomic(dir, "device.json", std::string("sec\0ond", 7)).has_value());

  EXPECT_EQ(read_text(dir / "device.json"), std::string("sec\0ond", 7));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "device.json").c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode, leaving the permissions: read and write for the
  // owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dir / temporary_name_for("device.json")));
  EXPECT_EQ(temporary_name_for("session.bin"), ".session.bin." + std::to_string(::getpid()) + ".tmp");
}

TEST(WriteFileAtomic, GivesUpAfterSixRenamesAndRemovesTemporary) {
  TempDir temp;
  // A non-empty folder at the destination makes every rename fail.
  fs::create_directories(temp.path() / "session.bin" / "inside");
  const auto start = std::chrono::steady_clock::now();
  auto result = write_file_atomic(temp.path(), "session.bin", "value");
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, StoreError::Kind::Io);
  // EISDIR is what rename reports when a plain file is to replace a folder, so the cause must
  // survive the retries.
  EXPECT_EQ(result.error().text(), std::string("io: ") + std::strerror(EISDIR));
  EXPECT_GE(waited, std::chrono::milliseconds(600));  // 40+80+120+160+200 between the attempts
  EXPECT_FALSE(fs::exists(temp.path() / temporary_name_for("session.bin")));
  EXPECT_TRUE(fs::is_directory(temp.path() / "session.bin" / "inside"));
}

TEST(WriteFileAtomic, RetriedRenameSucceedsOnceTheObstacleIsGone) {
  TempDir temp;
  fs::create_directories(temp.path() / "device.json" / "inside");
  std::thread unblock([&] {
    // With pauses of 40, 80, 120, 160 and 200 ms the attempts start at about 0, 40, 120, 240, 400
    // and 600 ms. The obstacle goes at about 100 ms, after the first tries have failed and well
    // before the last.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fs::remove_all(temp.path() / "device.json");
  });
  auto result = write_file_atomic(temp.path(), "device.json", "late");
  // Joined before any ASSERT: an early return with the thread still joinable would end the whole
  // process, and the thread uses temp by reference.
  unblock.join();

  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(read_text(temp.path() / "device.json"), "late");
}

TEST(WriteFileAtomic, UncreatableFolderIsAnIoErrorAndTouchesNothing) {
  TempDir temp;
  ASSERT_TRUE(write_file_atomic(temp.path(), "blocker", "file, not a folder").has_value());
  // The path runs through a plain file, so no folder can be created below it.
  auto result = write_file_atomic(temp.path() / "blocker" / "data", "device.json", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, StoreError::Kind::Io);
  EXPECT_FALSE(result.error().detail.empty());
  EXPECT_EQ(read_text(temp.path() / "blocker"), "file, not a folder");
}

// Writers killed mid-way leave ".<name>.<pid>.tmp" behind; the next write
// removes those of dead processes, and only those of its own file.
TEST(WriteFileAtomic, RemovesStaleTemporariesOfDeadWriters) {
  TempDir temp;
  const fs::path dir = temp.path();
  // Each name misses in one way: process 1 is running, the file is another one, the process id is
  // no number, the leading dot is absent, the serial after the dash is empty, or the serial is no
  // number.
  const char* kept[] = {".device.json.1.tmp", ".session.bin.999999999.tmp", ".device.json.x.tmp", "device.json.999999999.tmp",
                        ".device.json.999999999-.tmp", ".device.json.999999999-x.tmp"};
  for (const char* name : kept) std::ofstream(dir / name) << "x";
  // Process ids above the kernel's largest possible one (2^22) never run.
  std::ofstream(dir / ".device.json.999999999.tmp") << "partial";
  std::ofstream(dir / ".device.json.999999998.tmp") << "partial";
  // The form with a serial after the process id, as temporary_name_for gives when it is passed
  // one.
  std::ofstream(dir / ".device.json.999999998-3.tmp") << "partial";
  ASSERT_TRUE(write_file_atomic(dir, "device.json", "new").has_value());
  EXPECT_FALSE(fs::exists(dir / ".device.json.999999999.tmp"));
  EXPECT_FALSE(fs::exists(dir / ".device.json.999999998.tmp"));
  EXPECT_FALSE(fs::exists(dir / ".device.json.999999998-3.tmp"));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(read_text(dir / "device.json"), "new");
}

// A file another writer finished (a download) takes the final name; a failed
// commit leaves the old file and no temporary.
TEST(CommitTemporary, RenamesTheFinishedFileOverTheTargetOrRemovesIt) {
  TempDir temp;
  const fs::path dir = temp.path();
  std::ofstream(dir / "report.pdf") << "old";
  const fs::path part = dir / temporary_name_for("report.pdf", 7);
  EXPECT_EQ(part.filename().string(), ".report.pdf." + std::to_string(::getpid()) + "-7.tmp");
  std::ofstream(part) << "new";
  ASSERT_TRUE(commit_temporary(part, dir, "report.pdf").has_value());
  EXPECT_EQ(read_text(dir / "report.pdf"), "new");
  EXPECT_FALSE(fs::exists(part));

  // A folder in the way of the final name cannot be replaced by a file.
  fs::create_directory(dir / "taken");
  // The first commit moved the temporary away, so the same name can be written again.
  std::ofstream(part) << "newer";
  EXPECT_FALSE(commit_temporary(part, dir, "taken").has_value());
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(fs::is_directory(dir / "taken"));

  // With no source there is nothing to rename; the commit must report that and not leave an empty
  // target.
  EXPECT_FALSE(commit_temporary(dir / "never-written", dir, "x").has_value());
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(ReadAndRemove, AbsentFileIsNoValueAndRemovingItSucceeds) {
  TempDir temp;
  // Two layers: the outer one tells an error from success, the inner one tells an absent file from
  // one that was read.
  auto read = read_whole_file(temp.path() / "missing");
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->has_value());
  EXPECT_TRUE(remove_file(temp.path() / "missing").has_value());

  // A folder cannot be read as a file or unlinked: both are real errors.
  EXPECT_FALSE(read_whole_file(temp.path()).has_value());
  EXPECT_FALSE(remove_file(temp.path()).has_value());
}

TEST(FillRandom, FillsMoreThanOneEntropyCall) {
  // 600 bytes take three getentropy calls: 256, 256 and 88.
  std::vector<unsigned char> a(600), b(600);
  ASSERT_TRUE(fill_random(a).has_value());
  ASSERT_TRUE(fill_random(b).has_value());
  // Two random fills of 600 bytes are equal with a chance of 2^-4800, so this does not fail by
  // luck.
  EXPECT_NE(a, b);
  // The tail past the first 256-byte call is filled too.
  EXPECT_NE(std::vector<unsigned char>(a.begin() + 512, a.end()), std::vector<unsigned char>(88, 0));
}

TEST(MarkedLock, ExceptionInsideMarksItForGood) {
  MarkedLock lock;
  { auto guard = lock.acquire(); ASSERT_TRUE(guard.has_value()); }
  EXPECT_FALSE(lock.marked());

  // The guard is destroyed during unwinding, when one exception is in flight against the zero it
  // recorded on creation; 1 > 0 sets the mark.
  EXPECT_THROW(
      {
        auto guard = lock.acquire();
        throw std::runtime_error("fault inside the critical section");
      },
      std::runtime_error);
  EXPECT_TRUE(lock.marked());
  EXPECT_FALSE(lock.acquire().has_value());
  // The second refusal shows that the first one released the mutex: acquire locks it before it
  // reads the mark, so a mutex left locked would hang here.
  EXPECT_FALSE(lock.acquire().has_value());
}

TEST(MarkedLock, ExceptionCaughtInsideDoesNotMark) {
  MarkedLock lock;
  {
    // The guard outlives the try block. By the time it is destroyed the exception has been handled
    // and the count is back at zero, so 0 > 0 leaves the lock unmarked.
    auto guard = lock.acquire();
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
    }
  }
  EXPECT_TRUE(lock.acquire().has_value());
}

}  // namespace
}  // namespace kestrim
