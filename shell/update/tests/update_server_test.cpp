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

constexpr const char* kDevice = "3f9a0c2e5b7d4f6a8c1e3b5d7f9a1c3e5b7d9f1a3c5e7b9d1f3a5c7e9b1d3f5a";

class UpdateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = new TempDir;
    have_tools_ = have_tool("openssl") && have_tool("minisign") && have_tool("tar") &&
                  UpdateServer::make_certificates(certs_->path());
  }
  static void TearDownTestSuite() { delete std::exchange(certs_, nullptr); }

  void SetUp() override {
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
    ASSERT_TRUE(make_archive(archive, program_text));
    auto sig = (signer ? *signer : key).sign(archive, comment, legacy);
    ASSERT_TRUE(sig);
    Json manifest = {{"version", version}, {"notes", "release " + version}, {"pub_date", "2026-12-30T08:00:00Z"},
                     {"url", server->file_url(archive.filename().string())}, {"signature", base64(*sig)}};
    server->answer(200, manifest.dump());
  }

  std::vector<std::string> install_dir_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install_dir.path())) names.push_back(entry.path().filename());
    return names;
  }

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
  EXPECT_FALSE(*found);
  EXPECT_EQ(server->last_device(), kDevice);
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
  UpdateCommands commands(Updater(config()), [](const fs::path&) -> std::expected<void, std::string> { return {}; });
  server->answer(200, R"({"version":"1.3.0","url":"https://x/a","signature":"s"})");
  auto result = commands.check();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->dump(), R"({"version":"1.3.0","notes":""})");

  server->answer(200, Json{{"version", "1.4.0"}, {"notes", std::string(2001, 'n')}, {"url", "u"}, {"signature", "s"}}.dump());
  result = commands.check();
  ASSERT_TRUE(result);
  EXPECT_EQ((*result)["notes"].get<std::string>().size(), 2000u);
}

TEST_F(UpdateServerTest, CheckFailsOnAnUntrustedCertificate) {
  auto c = config();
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
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  auto c = config();
  c.endpoint = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/dl/update/stable/{{target}}";
  c.check_timeout = std::chrono::milliseconds(300);
  UpdateCommands commands(Updater(c), {});
  auto result = commands.check();
  ::close(fd);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()["code"], "check_failed");
  EXPECT_NE(result.error()["detail"].get<std::string>().find("timed out"), std::string::npos) << result.error().dump();
}

TEST_F(UpdateServerTest, CheckFailsWhenItCannotBePrepared) {
  server->answer(204, "");
  struct Case {
    const char* name;
    std::string device;
    std::string public_key;
  };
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
  EXPECT_EQ(server->last_path(), "");  // nothing was sent
}

TEST_F(UpdateServerTest, PendingUpdateFollowsTheStateTable) {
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
  publish("1.3.0", "#!/bin/sh\necho new\n", "version:1.3.0");
  ASSERT_TRUE(commands.check());
  server->answer(500, "");
  EXPECT_EQ(code(commands.check()), "check_failed");
  EXPECT_EQ(code(commands.install()), "ok");
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(code(commands.install()), "no_update");  // consumed

  // A check that finds nothing newer empties the slot.
  publish("1.4.0", "#!/bin/sh\necho newer\n", "version:1.4.0");
  ASSERT_TRUE(commands.check());
  server->answer(204, "");
  auto none = commands.check();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
  EXPECT_EQ(code(commands.install()), "no_update");

  // A later check replaces the held update.
  publish("1.4.0", "#!/bin/sh\necho v14\n", "version:1.4.0");
  ASSERT_TRUE(commands.check());
  publish("1.5.0", "#!/bin/sh\necho v15\n", "version:1.5.0");
  ASSERT_TRUE(commands.check());
  EXPECT_EQ(code(commands.install()), "ok");
  EXPECT_EQ(read_text(program), "#!/bin/sh\necho v15\n");
}

TEST_F(UpdateServerTest, InstallPutsTheVerifiedProgramInPlace) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy signature" : "prehashed signature");
    fs::path relaunched;
    UpdateCommands commands(Updater(config()), [&](const fs::path& p) -> std::expected<void, std::string> {
      relaunched = p;
      return {};
    });
    std::string text = std::string("#!/bin/sh\necho new ") + (legacy ? "l" : "p") + "\n";
    publish("1.3.0", text, "timestamp:1767081600\tversion:v1.3.0\tfile:kestrim-1.3.0.tar.gz", legacy);
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_TRUE(result) << result.error().dump();
    EXPECT_EQ(relaunched, program);
    EXPECT_EQ(read_text(program), text);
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
      bytes[bytes.size() / 2] ^= 0x20;
      write_text(archive, bytes);
    }
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()["code"], "install_failed");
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
  ASSERT_TRUE(run("tar -C " + shell_quote(files.path()) + " -czf " + shell_quote(archive) + " other"));
  auto sig = key.sign(archive, "version:1.3.0", false);
  ASSERT_TRUE(sig);
  for (const std::string& name : {std::string("absent.tar.gz"), archive.filename().string()}) {
    SCOPED_TRACE(name);
    server->answer(200, Json{{"version", "1.3.0"}, {"url", server->file_url(name)}, {"signature", *sig}}.dump());
    ASSERT_TRUE(commands.check());
    auto result = commands.install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()["code"], "install_failed");
    EXPECT_EQ(read_text(program), "#!/bin/sh\necho old\n");
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{"kestrim"});
  }
}

// The whole path in a separate process: check, install, and the real relaunch,
// which replaces the probe process with the new program (same process id).
TEST_F(UpdateServerTest, InstallRelaunchesTheNewProgramInPlaceOfTheProcess) {
  fs::path marker = install_dir / "relaunched.txt";
  publish("1.3.0", "#!/bin/sh\necho \"$$ $*\" > " + shell_quote(marker.string()) + "\n", "version:1.3.0");
  auto c = config();
  std::string probe = KESTRIM_UPDATE_PROBE, flag = "--flag-for-new", program_arg = program.string();
  char* argv[] = {probe.data(), c.endpoint.data(), c.public_key.data(), c.ca_file.data(), program_arg.data(),
                  flag.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_text(marker), std::to_string(pid) + " " + c.endpoint + " " + c.public_key + " " + c.ca_file + " " +
                                   program.string() + " --flag-for-new\n");
}

}  // namespace
}  // namespace kestrim::update
