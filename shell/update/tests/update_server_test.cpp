// update_check and update_install against a loopback HTTPS update server.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "update/tests/update_server.h"
#include "update/update_commands.h"

namespace kestrim::update {
namespace {

using namespace testing;

// A fixed identity, so that a test can compare the header the server received with it exactly.
constexpr const char* kDevice = "3f9a0c2e5b7d4f6a8c1e3b5d7f9a1c3e5b7d9f1a3c5e7b9d1f3a5c7e9b1d3f5a";

// A real program for this machine (the test helper), told apart by a tag
// after its end: the loader ignores bytes past the ELF's own.
std::string program_bytes(const std::string& tag) { return read_text(KESTRIM_FAKE_PROGRAM) + "\n#" + tag + "\n"; }

// Each test gets its own server, keys and installed program; only the certificates are made once
// for the whole suite. The installed program is a small script, so reading it back tells whether
// an install replaced it.
class UpdateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new TempDir;
    // The chain stops at the first missing tool, so the certificates are attempted only when
    // openssl is there.
    have_tools_ = have_tool("openssl") && have_tool("minisign") && have_tool("tar") &&
                  UpdateServer::make_certificates(certs_->path());
  }
  static void TearDownTestSuite() { delete std::exchange(certs_, nullptr); }

  void SetUp() override {
    // Comes before anything is built, because the server needs the certificates made for the
    // suite.
    if (!have_tools_) GTEST_SKIP() << "openssl, minisign or tar is missing; the update server tests need them";
    fs::create_directories(files / "");
    fs::create_directories(install_dir / "");
    server = std::make_unique<UpdateServer>(certs_->path(), files.path());
    ASSERT_TRUE(server->ok());
    auto made = SigningKey::create(keys.path(), "release");
    auto other = SigningKey::create(keys.path(), "other");
    ASSERT_TRUE(made && other);
    key = *made;
    other_key = *other;
    program = install_dir / "kestrim";
    write_text(program, "#!/bin/sh\necho old\n");
    fs::permissions(program, fs::perms::owner_all);
  }

  // Returns a fresh copy that a test can alter before it builds an Updater. The current version is
  // 1.2.0, the mark that offered versions are measured against, and the CA file is what makes the
  // server's certificate acceptable.
  UpdaterConfig config() const {
    UpdaterConfig c;
    c.endpoint = server->endpoint();
    c.public_key = key.setting();
    c.current_version = "1.2.0";
    c.arch = "x86_64";
    c.ca_file = (certs_->path() / "ca.pem").string();
    c.program = program;
    c.device_id = [] { return std::string(kDevice); };
    return c;
  }

  // Publishes an archive holding `program_text`, signed with `comment`, and
  // makes the server offer it as `version`.
  void publish(const std::string& version, const std::string& program_text, const std::string& comment,
               bool legacy = false, const SigningKey* signer = nullptr) {
    fs::path archive = files / ("kestrim-" + version + ".tar.gz");
    // A failed assertion here returns from publish only; the calling test goes on and fails at its
    // next step.
    ASSERT_TRUE(make_archive(archive, program_text));
    // Without a signer the release key signs, the one whose public half config() holds. Passing
    // other_key gives a well-formed signature that the updater must refuse.
    auto sig = (signer ? *signer : key).sign(archive, comment, legacy);
    ASSERT_TRUE(sig);
    // The archive's name depends on the version alone, so publishing the same version again
    // replaces the earlier archive and its signature.
    Json manifest = {{"version", version}, {"notes", "release " + version}, {"pub_date", "2026-12-30T08:00:00Z"},
                     {"url", server->file_url(archive.filename().string())}, {"signature", base64(*sig)}};
    server->answer(200, manifest.dump());
  }

  // Listing the folder shows leftovers: once an install has succeeded or failed, only the program
  // itself may be there.
  std::vector<std::string> install_dir_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_dir.path())) names.push_back(entry.path().filename());
    return names;
  }

  // A pointer, so that the folder's lifetime ends in TearDownTestSuite and not during static
  // destruction.
  static inline TempDir* certs_ = nullptr;
  static inline bool have_tools_ = false;
  TempDir files, keys, install_dir;
  std::unique_ptr<UpdateServer> server;
  SigningKey key, other_key;
  fs::path program;
};

TEST_F(UpdateServerTest, CheckSendsTheDeviceHeaderToTheFilledEndpoint) {
  server->answer(204, "");
  auto found = Updater(config()).check();
  ASSERT_TRUE(found) << found.error();
  // The outer result says the check worked; the empty optional inside says there is nothing newer.
  EXPECT_FALSE(*found);
  EXPECT_EQ(server->last_device(), kDevice);
  // The placeholders {{target}}, {{arch}} and {{current_version}} have become linux, x86_64 and
  // 1.2.0.
  EXPECT_EQ(server->last_path(), "/dl/update/stable/linux/x86_64/1.2.0");
}

TEST_F(UpdateServerTest, OnlyANewerVersionIsAnUpdate) {
  struct Case {
    int status;
    std::string body;
    enum { Update, Nothing, Failure } expect;
  };
  auto manifest = [](const char* version) {
    return Json{{"version", version}, {"url", "https://x/a"}, {"signature", "s"}}.dump();
  };
  // All versions are measured against 1.2.0. 1.2.0-rc.1 ranks below it, so it is no update.
  // "latest" is not a version and must fail instead of passing for nothing new. An empty body
  // fails with status 200, though it is fine with 204, and status 500 fails even with a usable
  // manifest.
  const Case cases[] = {
      {200, manifest("1.3.0"), Case::Update},
      {200, manifest("v1.2.1"), Case::Update},
      {200, manifest("1.2.0"), Case::Nothing},
      {200, manifest("1.1.9"), Case::Nothing},
      {200, manifest("1.2.0-rc.1"), Case::Nothing},
      {204, "", Case::Nothing},
      {200, manifest("latest"), Case::Failure},
      {200, "{\"version\":", Case::Failure},
      {200, "", Case::Failure},
      {404, "", Case::Failure},
      {500, manifest("1.3.0"), Case::Failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    server->answer(c.status, c.body);
    auto found = Updater(config()).check();
    switch (c.expect) {
      case Case::Update:
        ASSERT_TRUE(found && *found);
        break;
      case Case::Nothing:
        ASSERT_TRUE(found);
        EXPECT_FALSE(*found);
        break;
      case Case::Failure:
        ASSERT_FALSE(found);
        EXPECT_FALSE(found.error().empty());
        break;
    }
  }
}

TEST_F(UpdateServerTest, CheckAnswersVersionAndNotesInThatOrder) {
  // The relaunch does nothing, because a real one would replace the test process.
  UpdateCommands commands(Updater(config()), [](const fs::path&) -> std::expected<void, std::string> { return {}; });
  server->answer(200, R"({"version":"1.3.0","url":"https://x/a","signature":"s"})");
  auto result = commands.check();
  ASSERT_TRUE(result);
  // Comparing the dumped text pins the order of the members, which comparing single values would
  // not.
  EXPECT_EQ(result->dump(), R"({"version":"1.3.0","notes":""})");

  // One letter over the limit, so exactly 2000 must come back.
  server->answer(200, Json{{"version", "1.4.0"}, {"notes", std::string(2001, 'n')}, {"url", "u"}, {"signature", "s"}}.dump());
  result = commands.check();
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["notes"].get<std::string>().size(), 2000u);
}

TEST_F(UpdateServerTest, CheckFailsOnAnUntrustedCertificate) {
  auto c = config();
  // Without the CA made for this run the certificate has no known issuer, so the check must fail
  // even though the server is ready to answer 204.
  c.ca_file.clear();
  server->answer(204, "");
  UpdateCommands commands(Updater(c), {});
  auto result = commands.check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()["code"], "check_failed");
  EXPECT_TRUE(result.error().contains("detail"));
}

TEST_F(UpdateServerTest, CheckFailsWhenTheServerNeverAnswers) {
  // A socket that accepts connections (the kernel does) but never speaks.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, which lets the kernel choose a free one; getsockname then fills in
  // the number for the endpoint.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  auto c = config();
  c.endpoint = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/dl/update/stable/{{target}}";
  // The connection succeeds but the TLS handshake never gets a reply, so nothing but this timeout
  // ends the check. It is short to keep the test quick.
  c.check_timeout = std::chrono::milliseconds(300);
  UpdateCommands commands(Updater(c), {});
  auto result = commands.check();
  ::close(fd);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()["code"], "check_failed");
  // The detail has to name the timeout, which tells this failure from a refused connection.
  EXPECT_NE(result.error()["detail"].get<std::string>().find("timed out"), std::string::npos) << result.error().dump();
}

TEST_F(UpdateServerTest, CheckFailsWhenItCannotBePrepared) {
  server->answer(204, "");
  struct Case {
    const char* name;
    std::string device;
    std::string public_key;
  };
  // The device value is empty or contains a line break that would begin a second header. The key
  // is missing, or decodes to too few bytes.
  const Case cases[] = {
      {"no device identity", "", key.setting()},
      {"header value refused", "abc\r\nX-Injected: 1", key.setting()},
      {"no public key", kDevice, ""},
      {"malformed public key", kDevice, "RWQ="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config_for_case = config();
    config_for_case.device_id = [device = c.device] { return device; };
    config_for_case.public_key = c.public_key;
    UpdateCommands commands(Updater(config_for_case), {});
    auto result = commands.check();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()["code"], "check_failed");
    EXPECT_FALSE(result.error()["detail"].get<std::string>().empty());
  }
  // The recorded path starts empty and a request to the endpoint would set it, so this covers all
  // four cases at once.
  EXPECT_EQ(server->last_path(), "");  // nothing was sent
}

TEST_F(UpdateServerTest, PendingUpdateFollowsTheStateTable) {
  // Counting in place of relaunching lets the same commands object carry on, so each step sees
  // what the step before left in its slot.
  int relaunches = 0;
  UpdateCommands commands(Updater(config()), [&](const fs::path&) -> std::expected<void, std::string> {
    ++relaunches;
    return {};
  });
  auto code = [](const CommandResult& r) { return r ? std::string("ok") : r.error()["code"].get<std::string>(); };

  // Straight after start-up: no update, and no detail member at all.
  auto first = commands.install();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().dump(), R"({"code":"no_update"})");

  // A failed check keeps what the slot held.
  publish("1.3.0", program_bytes("new"), "version:1.3.0");
  ASSERT_TRUE(commands.check());
  server->answer(500, "");
  EXPECT_EQ(code(commands.check()), "check_failed");
  EXPECT_EQ(code(commands.install()), "ok");
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(code(commands.install()), "no_update");  // consumed

  // A check that finds nothing newer empties the slot.
  publish("1.4.0", program_bytes("newer"), "version:1.4.0");
  // The configured current version stays 1.2.0 whatever has been installed, so 1.4.0 still counts
  // as newer here.
  ASSERT_TRUE(commands.check());
  server->answer(204, "");
  auto none = commands.check();
  ASSERT_TRUE(none);
  // Nothing newer is a success with a null value, not an error.
  EXPECT_TRUE(none->is_null());
  EXPECT_EQ(code(commands.install()), "no_update");

  // A later check replaces the held update.
  publish("1.4.0", program_bytes("v14"), "version:1.4.0");
  ASSERT_TRUE(commands.check());
  publish("1.5.0", program_bytes("v15"), "version:1.5.0");
  ASSERT_TRUE(commands.check());
  EXPECT_EQ(code(commands.install()), "ok");
  // The two archives hold different program texts, so the contents show which release was
  // installed, not merely that one was.
  EXPECT_EQ(read_text(program), program_bytes("v15"));
}

TEST_F(UpdateServerTest, InstallPutsTheVerifiedProgramInPlace) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    fs::path relaunched;
    UpdateCommands commands(Updater(config()), [&](const fs::path& p) -> std::expected<void, std::string> {
      // Records the path handed to the relaunch, which must be the installed program and not a
      // temporary copy.
      relaunched = p;
      return {};
    });
    std::string text = program_bytes(legacy ? "legacy" : "prehashed");
    // The signed comment says v1.3.0 and the manifest 1.3.0; the install must succeed, so the
    // match ignores the leading "v".
    publish("1.3.0", text, "timestamp:1767081600\tversion:v1.3.0\tfile:kestrim-1.3.0.tar.gz", legacy);
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_TRUE(result) << result.error().dump();
    EXPECT_EQ(relaunched, program);
    EXPECT_EQ(read_text(program), text);
    // Without the execute permission the relaunch could not start the new program.
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});  // no temporary files left
  }
}

TEST_F(UpdateServerTest, AFailedInstallLeavesTheInstalledProgramUntouched) {
  struct Case {
    const char* name;
    const char* comment;
    bool other_signer;
    bool flip_byte;
    const char* detail_part;
  };
  // In the first two rows the signature itself is valid and the comment is at fault: it names no
  // version, or 1.2.9 while the manifest offers 1.3.0, as when an old signed archive is offered as
  // a new release. The other two rows must fail in the signature check.
  constexpr Case kCases[] = {
      {"no version field", "timestamp:1\tfile:kestrim.tar.gz", false, false, "re-sign"},
      {"other version", "version:1.2.9", false, false, "signed for version 1.2.9"},
      {"other key", "version:1.3.0", true, false, "different key"},
      {"flipped byte", "version:1.3.0", false, true, "verification failed"},
  };
  const std::string old_text = read_text(program);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bool relaunched = false;
    UpdateCommands commands(Updater(config()), [&](const fs::path&) -> std::expected<void, std::string> {
      relaunched = true;
      return {};
    });
    publish("1.3.0", "#!/bin/sh\necho evil\n", c.comment, false, c.other_signer ? &other_key : nullptr);
    if (c.flip_byte) {
      fs::path archive = files / "kestrim-1.3.0.tar.gz";
      std::string bytes = read_text(archive);
      // The archive changes after it was signed, so the manifest carries the signature of the
      // undamaged bytes. The length stays the same.
      bytes[bytes.size() / 2] ^= 0x20;
      write_text(archive, bytes);
    }
    // Succeeds in all four cases, because the check reads the manifest only; the archive and its
    // signature come into play at install.
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()["code"], "install_failed");
    // The published script would be refused later anyway for not being an executable, so the code
    // alone proves little. The detail shows that the signature or its comment stopped the install.
    EXPECT_NE(result.error()["detail"].get<std::string>().find(c.detail_part), std::string::npos)
        << result.error().dump();
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(read_text(program), old_text);
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
    // The failed update is gone: another try needs a new check.
    EXPECT_EQ(commands.install().error().dump(), R"({"code":"no_update"})");
  }
}

TEST_F(UpdateServerTest, InstallFailsOnAMissingDownloadOrAnArchiveWithoutTheProgram) {
  UpdateCommands commands(Updater(config()), [](const fs::path&) -> std::expected<void, std::string> { return {}; });
  server->answer(200, Json{{"version", "1.3.0"}, {"url", server->file_url("absent.tar.gz")}, {"signature", "s"}}.dump());
  // An unreadable signature is refused before anything is downloaded.
  ASSERT_TRUE(commands.check());
  EXPECT_EQ(commands.install().error()["code"], "install_failed");

  fs::path archive = files / "kestrim-1.3.0.tar.gz";
  write_text(files / "other", "not the program\n");
  // Packs only the file "other", so the archive downloads and verifies properly but has no kestrim
  // member.
  ASSERT_TRUE(run("tar -C " + shell_quote(files.path()) + " -czf " + shell_quote(archive) + " other"));
  auto sig = key.sign(archive, "version:1.3.0", false);
  ASSERT_TRUE(sig);
  // The first name has no file behind it and gets a 404; the second reaches the unpacking step.
  for (const std::string& name : {std::string("absent.tar.gz"), archive.filename().string()}) {
    SCOPED_TRACE(name);
    // The signature goes in as plain .minisig text this time, the other form that parse_signature
    // accepts.
    server->answer(200, Json{{"version", "1.3.0"}, {"url", server->file_url(name)}, {"signature", *sig}}.dump());
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()["code"], "install_failed");
    EXPECT_EQ(read_text(program), "#!/bin/sh\necho old\n");
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
  }
}

// A validly signed archive whose program is not one for this machine, or one
// that does not start, never replaces the installed program.
TEST_F(UpdateServerTest, AnArchiveWhoseProgramDoesNotRunIsNotInstalled) {
  std::string other_arch = program_bytes("arm");
  // Whichever of the two processors the helper was built for, the swap names the other one, so the
  // case works on both. The rest of the file stays intact.
  other_arch[18] = other_arch[18] == char(62) ? char(183) : char(62);  // e_machine: x86-64 <-> AArch64
  // Keeps the 64-byte ELF header and nothing after it, so the processor field is right but there
  // is no code to run.
  std::string truncated = program_bytes("cut").substr(0, 64);
  struct Case {
    const char* name;
    std::string bytes;
    const char* detail_part;
    // 512 MiB, far above the size of these programs, unless a row sets its own cap.
    unsigned long long max = 512ull << 20;
    bool hang = false;
  };
  // The 8192 zeros compress to far less than 4096 bytes, so that download stays under the cap and
  // it is the unpacked program that exceeds it. /bin/true is a real executable, so it has to be
  // refused for what it prints.
  const Case kCases[] = {
      {"empty", "", "no program"},
      {"text", "#!/bin/sh\necho hello\n", "not an executable"},
      {"zeros beyond the cap", std::string(8192, '\0'), "no program", 4096},
      {"another processor", other_arch, "another processor"},
      {"an ELF header only", truncated, "does not"},
      {"does not answer as the shell", read_text("/bin/true"), "does not answer"},
      {"hangs", program_bytes("hang"), "in time", 512ull << 20, true},
  };
  const std::string old_text = read_text(program);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cfg = config();
    cfg.max_download = c.max;
    // Bounds the trial start of the program, so that the hanging one is given up after 300 ms.
    cfg.program_check_timeout = std::chrono::milliseconds(300);
    // The helper inherits this variable and pauses when asked for its version. It is removed right
    // after the install, or later starts of the helper would hang too.
    if (c.hang) ::setenv("KESTRIM_FAKE_HANG", "1", 1);
    bool relaunched = false;
    UpdateCommands commands(Updater(cfg), [&](const fs::path&) -> std::expected<void, std::string> {
      relaunched = true;
      return {};
    });
    // The key and the version are right in every row, so only the program itself can be the reason
    // for the refusal.
    publish("1.3.0", c.bytes, "version:1.3.0");
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ::unsetenv("KESTRIM_FAKE_HANG");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()["code"], "install_failed");
    EXPECT_NE(result.error()["detail"].get<std::string>().find(c.detail_part), std::string::npos)
        << result.error().dump();
    EXPECT_FALSE(relaunched);
    EXPECT_EQ(read_text(program), old_text);
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
  }
}

// The gzip trailer's CRC and length are checked even though the program is
// read before the end of the archive.
TEST_F(UpdateServerTest, ADamagedGzipTrailerFailsTheInstall) {
  for (std::size_t from_end : {8u, 4u}) {  // the CRC, then the length
    SCOPED_TRACE(from_end);
    fs::path archive = files / "kestrim-1.3.0.tar.gz";
    // Packed directly and not through publish, which would sign the archive before the damage is
    // done.
    ASSERT_TRUE(make_archive(archive, program_bytes("crc")));
    std::string bytes = read_text(archive);
    // A gzip file ends with four bytes of CRC and four of uncompressed length, so 8 from the end
    // is the first CRC byte and 4 the first length byte. The compressed data is untouched and
    // still unpacks to the right program.
    bytes[bytes.size() - from_end] ^= 0x01;
    write_text(archive, bytes);
    // Signed after the damage, so the signature holds and only gzip's own check can fail the
    // install.
    auto sig = key.sign(archive, "version:1.3.0", false);
    ASSERT_TRUE(sig);
    server->answer(200, Json{{"version", "1.3.0"}, {"url", server->file_url(archive.filename().string())},
                             {"signature", base64(*sig)}}.dump());
    UpdateCommands commands(Updater(config()), [](const fs::path&) -> std::expected<void, std::string> { return {}; });
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error()["detail"].get<std::string>().find("bad gzip data"), std::string::npos)
        << result.error().dump();
    EXPECT_EQ(read_text(program), "#!/bin/sh\necho old\n");
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
  }
}

// Downloads stop at the size cap, below the speed limit and at the overall
// deadline, and leave no temporary file behind.
TEST_F(UpdateServerTest, DownloadsAreBoundedAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    std::string url_path;
    unsigned long long max;
    long low_speed_bytes;
    std::chrono::seconds low_speed_time;
    std::chrono::milliseconds deadline;
    const char* detail_part;
  };
  // Also leaves the .minisig file beside the archive, which the releases built by hand below read.
  publish("1.3.0", program_bytes("big"), "version:1.3.0");
  // The slow download delivers 2 bytes every 200 ms, about 10 bytes a second. That is below the
  // limit of 1000 in the second row but above the limit of 1 in the third, where only the 1200 ms
  // deadline can end it.
  const Case kCases[] = {
      {"larger than the cap", "", 1000, 1, std::chrono::seconds(60), std::chrono::minutes(1), "larger than 1000 bytes"},
      {"trickling below the speed limit", "trickle", 1u << 20, 1000, std::chrono::seconds(1), std::chrono::minutes(1), "download failed"},
      {"past the deadline", "trickle", 1u << 20, 1, std::chrono::seconds(60), std::chrono::milliseconds(1200), "download failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cfg = config();
    cfg.max_download = c.max;
    cfg.low_speed_bytes = c.low_speed_bytes;
    cfg.low_speed_time = c.low_speed_time;
    cfg.download_timeout = c.deadline;
    // Goes straight to install, so the URL can point at the slow download. The signature must
    // still be a readable one, or the install would be refused before it downloads anything. An
    // empty url_path stands for the published archive.
    Release release{"1.3.0", "", "", server->base() + "/" + (c.url_path.empty() ? "files/kestrim-1.3.0.tar.gz" : c.url_path),
                    read_text(files / "kestrim-1.3.0.tar.gz.minisig")};
    auto started = std::chrono::steady_clock::now();
    auto installed = Updater(cfg).install(release);
    // The slow download would last about 20 seconds, so staying under 10 proves that it was cut
    // off.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.detail_part), std::string::npos) << installed.error();
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
  }
}

// Installed by a system package (the folder takes no new program): both
// commands answer package_managed, the server is not asked, and an install
// that was pending is refused before anything is downloaded.
TEST_F(UpdateServerTest, AProgramFolderThatIsNotWritableIsLeftToThePackageManager) {
  bool writable = true;
  auto cfg = config();
  // The flag is captured by reference, so flipping it later changes the answer of the updater that
  // the commands already hold. The folder asked about must be the one that holds the program.
  cfg.folder_writable = [&](const fs::path& folder) {
    EXPECT_EQ(folder, install_dir.path());
    return writable;
  };
  bool relaunched = false;
  UpdateCommands commands(Updater(cfg), [&](const fs::path&) -> std::expected<void, std::string> {
    relaunched = true;
    return {};
  });
  publish("1.3.0", program_bytes("pkg"), "version:1.3.0");
  ASSERT_TRUE(commands.check());  // pending now
  // Flipped only after the check, because an update has to be pending for the install to refuse
  // it.
  writable = false;
  auto result = commands.install();
  ASSERT_FALSE(result);
  // The exact text also shows that the answer has no detail member, unlike install_failed.
  EXPECT_EQ(result.error().dump(), R"({"code":"package_managed"})");
  EXPECT_FALSE(relaunched);
  EXPECT_EQ(read_text(program), "#!/bin/sh\necho old\n");
  EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
  // The updater itself refuses too, should anything reach it.
  auto direct = Updater(cfg).install(Release{"1.3.0", "", "", server->base() + "/files/kestrim-1.3.0.tar.gz",
                                             read_text(files / "kestrim-1.3.0.tar.gz.minisig")});
  ASSERT_FALSE(direct);
  EXPECT_NE(direct.error().find("package manager"), std::string::npos) << direct.error();
  EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});

  server->answer(500, "");  // would be check_failed if it were asked
  auto checked = commands.check();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().dump(), R"({"code":"package_managed"})");
  EXPECT_EQ(commands.install().error().dump(), R"({"code":"package_managed"})");

  // Writable again (the package removed, a copy in the user's folder): updates as before.
  writable = true;
  server->answer(500, "");
  // The error comes from the server's 500, so the server is being asked again.
  EXPECT_EQ(commands.check().error()["code"], "check_failed");
  // A failed check keeps what the slot holds, so no_update here means that 1.3.0 was already
  // dropped while the folder was not writable.
  EXPECT_EQ(commands.install().error().dump(), R"({"code":"no_update"})");

  // The default test is the folder's write permission (root may write anywhere).
  if (::geteuid() != 0) {
    // Takes away the write permission alone. It is given back right after, since the last
    // expectation needs a writable folder.
    fs::permissions(install_dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(Updater(config()).self_updating());
    fs::permissions(install_dir.path(), fs::perms::owner_all);
  }
  EXPECT_TRUE(Updater(config()).self_updating());
}

// The whole path in a separate process: check, install, and the real relaunch,
// which replaces the probe process with the new program (same process id).
TEST_F(UpdateServerTest, InstallRelaunchesTheNewProgramInPlaceOfTheProcess) {
  fs::path marker = install_dir / "relaunched.txt";
  publish("1.3.0", program_bytes("relaunch"), "version:1.3.0");
  ::setenv("KESTRIM_FAKE_MARKER", marker.c_str(), 1);
  auto c = config();
  std::string probe = KESTRIM_UPDATE_PROBE, flag = "--flag-for-new", program_arg = program.string();
  // The probe takes the first four arguments as endpoint, key, CA file and program. The flag means
  // nothing to it and is there to show that further arguments reach the new program.
  char* argv[] = {probe.data(), c.endpoint.data(), c.public_key.data(), c.ca_file.data(), program_arg.data(),
                  flag.data(), nullptr};
  pid_t pid = 0;
  // The probe inherits the marker variable, and the relaunched program needs it to know where to
  // write. It can be unset here at once, because the child has its own copy of the environment.
  int spawned = posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv, environ);
  ::unsetenv("KESTRIM_FAKE_MARKER");
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The probe itself returns only 1 or 2, so status 0 has to come from the program that took its
  // place.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The first field is the process id that the new program saw for itself. Its match with the
  // spawned id shows that the process was replaced and no second one started. The endpoint arrives
  // with its placeholders unfilled, because the arguments are passed on as given.
  EXPECT_EQ(read_text(marker), std::to_string(pid) + " " + c.endpoint + " " + c.public_key + " " + c.ca_file + " " +
                                   program.string() + " --flag-for-new\n");
}

}  // namespace
}  // namespace kestrim::update
