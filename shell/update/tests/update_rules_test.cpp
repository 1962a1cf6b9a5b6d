// Version rules, manifest reading and Minisign verification against
// signatures made by the real minisign tool.
#include <gtest/gtest.h>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/semver.h"
#include "update/tests/test_support.h"
#include "update/update_module.h"

namespace kestrim::update {
namespace {

using namespace testing;

// The expected value is matched exactly, not by sign, so compare has to return -1, 0 or 1.
struct OrderCase {
  const char* a;
  const char* b;
  int expected;
};
// The rows cover numeric instead of textual order (1.10.0 above 1.9.9, alpha.2 below alpha.10), a
// pre-release below its release, a shorter identifier list below a longer one, a numeric
// identifier below an alphabetic one, and build metadata that does not count.
constexpr OrderCase kOrder[] = {
    {"1.2.3", "1.2.3", 0},        {"1.2.4", "1.2.3", 1},          {"1.10.0", "1.9.9", 1},
    {"2.0.0", "10.0.0", -1},      {"1.0.0-alpha", "1.0.0", -1},   {"1.0.0-alpha.1", "1.0.0-alpha", 1},
    {"1.0.0-alpha.2", "1.0.0-alpha.10", -1}, {"1.0.0-1", "1.0.0-alpha", -1}, {"1.0.0+build.5", "1.0.0", 0},
};

TEST(SemVer, OrdersByPrecedence) {
  for (const auto& c : kOrder) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = parse_semver(c.a), b = parse_semver(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compare(*a, *b), c.expected);
  }
}

TEST(SemVer, RejectsMalformedVersions) {
  // "1.2.3-" leaves an empty pre-release identifier and "1.2.3-01" a numeric one with a leading
  // zero. "v1.2.3" fails because parse_semver leaves the prefix to strip_leading_v.
  for (const char* text : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", " 1.2.3", "v1.2.3"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text));
  }
}

struct SameCase {
  const char* a;
  const char* b;
  bool same;
};
// "2024.1" has only two numbers and does not parse, so its pairs are compared as raw text with the
// "v" still in place. That is why "v2024.1" differs from it while "v1.2.0" equals "1.2.0".
constexpr SameCase kSame[] = {
    {"1.2.0", "1.2.0", true},   {"v1.2.0", "1.2.0", true},     {"vv1.2.0", "v1.2.0", true},
    {"1.2.0", "1.2.1", false},  {"1.2.0+b1", "1.2.0", false},
    {"1.2.0+b1", "v1.2.0+b1", true}, {"1.2.0+b1", "1.2.0+b2", false}, {"1.2.0-rc.1", "1.2.0-rc.1", true},
    {"1.2.0-rc.1", "1.2.0", false},   {"2024.1", "2024.1", true},
    {"2024.1", "v2024.1", false}, {"1.2.0", "1.2", false},
};

TEST(SemVer, SameVersionComparesSemanticallyElseByText) {
  for (const auto& c : kSame) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_version(c.a, c.b), c.same);
  }
}

TEST(Manifest, NotesAreCutToScalarValuesWithoutSplittingCharacters) {
  EXPECT_EQ(cut_scalars(std::string(2001, 'a'), 2000), std::string(2000, 'a'));
  // 1999 ASCII letters, then a two-byte and a four-byte character.
  std::string text = std::string(1999, 'a') + "\xC3\xA9" + "\xF0\x9F\x98\x80";
  // The letters and the two-byte character are 2000 scalar values in 2001 bytes. The four-byte
  // character would be number 2001 and is dropped whole.
  EXPECT_EQ(cut_scalars(text, 2000), std::string(1999, 'a') + "\xC3\xA9");
  // Three two-byte characters cut to two leave four bytes, so the limit counts characters and not
  // bytes.
  EXPECT_EQ(cut_scalars("\xD8\xB9\xD8\xB1\xD8\xA8", 2), "\xD8\xB9\xD8\xB1");
  EXPECT_EQ(cut_scalars("short", 2000), "short");
}

TEST(Manifest, ReadsTheTopLevelDownloadAndDefaultsNotes) {
  auto release = parse_manifest(R"({"version":"1.3.0","url":"https://u/a.tar.gz","signature":"sig"})", "linux-x86_64");
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, "1.3.0");
  EXPECT_EQ(release->notes, "");
  EXPECT_EQ(release->url, "https://u/a.tar.gz");
  EXPECT_EQ(release->signature, "sig");

  // An explicit null counts as missing notes, whereas a value of another type, such as the number
  // 5 further down, makes the manifest invalid.
  auto with_null = parse_manifest(R"({"version":"1.3.0","notes":null,"url":"u","signature":"s"})", "linux-x86_64");
  ASSERT_TRUE(with_null);
  EXPECT_EQ(with_null->notes, "");
}

TEST(Manifest, TakesThisPlatformsEntry) {
  // The other platform comes first, so a reader that simply took the first entry would return
  // "mac".
  auto release = parse_manifest(R"({"version":"1.3.0","notes":"n","pub_date":"2026-12-01T10:00:00Z",
      "platforms":{"darwin-aarch64":{"url":"mac","signature":"m"},"linux-x86_64":{"url":"lin","signature":"l"}}})",
                                "linux-x86_64");
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->url, "lin");
  EXPECT_EQ(release->signature, "l");
  EXPECT_EQ(release->notes, "n");
  EXPECT_EQ(release->pub_date, "2026-12-01T10:00:00Z");
}

TEST(Manifest, RejectsMalformedManifests) {
  // The last two bodies have a platforms object without this platform, or with an entry that lacks
  // its signature. Neither offers a top-level download instead, so there is nothing to install
  // from.
  constexpr const char* kBad[] = {
      "not json",
      "[1,2]",
      R"({"url":"u","signature":"s"})",
      R"({"version":3,"url":"u","signature":"s"})",
      R"({"version":"1.3.0","signature":"s"})",
      R"({"version":"1.3.0","url":"u"})",
      R"({"version":"1.3.0","notes":5,"url":"u","signature":"s"})",
      R"({"version":"1.3.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
      R"({"version":"1.3.0","platforms":{"linux-x86_64":{"url":"u"}}})",
  };
  for (const char* body : kBad) {
    SCOPED_TRACE(body);
    auto release = parse_manifest(body, "linux-x86_64");
    ASSERT_FALSE(release);
    EXPECT_FALSE(release.error().empty());
  }
}

// Gives each test two key pairs and one file to sign; the second pair plays the signer that the
// first public key must refuse. A skip or a failed assertion in SetUp keeps the test body from
// running, so the bodies can use the keys without checking them again.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tool("minisign")) GTEST_SKIP() << "minisign is not installed";
    auto made = SigningKey::create(dir.path(), "release");
    auto other = SigningKey::create(dir.path(), "other");
    ASSERT_TRUE(made && other);
    key = *made;
    other_key = *other;
    file = dir / "kestrim-1.3.0.tar.gz";
    // 100,007 bytes, so that byte 5000, which the tampering test flips, lies well inside the file.
    write_text(file, std::string(100000, 'x') + "payload");
  }
  TempDir dir;
  SigningKey key, other_key;
  fs::path file;
};

TEST_F(MinisignTest, VerifiesBothSignatureFormsAndTheTrustedComment) {
  struct Case {
    bool legacy;
    const char* comment;
    // nullopt where the comment verifies but names no version: a missing field does not spoil the
    // signature.
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {false, "timestamp:1\tversion:1.3.0\tfile:a", "1.3.0"},
      {true, "version:v1.3.0", "v1.3.0"},
      {false, "timestamp:1\tfile:kestrim-1.3.0.tar.gz", std::nullopt},
      {true, "release 1.3.0 version:1.3.0", std::nullopt},  // the field must start a tab-separated piece
  };
  auto pub = parse_public_key(key.setting());
  ASSERT_TRUE(pub) << pub.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.legacy ? "legacy " : "prehashed ") + c.comment);
    auto text = key.sign(file, c.comment, c.legacy);
    ASSERT_TRUE(text);
    auto sig = parse_signature(*text);
    ASSERT_TRUE(sig) << sig.error();
    // The legacy option makes minisign sign the file itself instead of its hash, so the parsed
    // flag has to be the opposite.
    EXPECT_EQ(sig->prehashed, !c.legacy);
    auto trusted = verify_file(file, *sig, *pub);
    ASSERT_TRUE(trusted) << trusted.error();
    EXPECT_EQ(*trusted, c.comment);
    EXPECT_EQ(signed_version(*trusted), c.version);
  }
}

TEST_F(MinisignTest, AcceptsEveryPublicKeyAndSignatureSpelling) {
  std::string pub_file = read_text(key.pub);
  // Drops the first line, the untrusted comment, to get the bare key line.
  std::string key_line = pub_file.substr(pub_file.find('\n') + 1);
  for (const std::string& spelling : {key.setting(), pub_file, key_line}) {
    auto pub = parse_public_key(spelling);
    ASSERT_TRUE(pub) << pub.error();
  }
  auto text = key.sign(file, "version:1.3.0", false);
  ASSERT_TRUE(text);
  // The test above parses the plain .minisig text; encoding it here covers the form that manifests
  // carry.
  auto sig = parse_signature(base64(*text));
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(verify_file(file, *sig, *parse_public_key(pub_file)));
}

TEST_F(MinisignTest, RejectsTamperedFilesCommentsAndOtherKeys) {
  auto pub = parse_public_key(key.setting());
  auto other_pub = parse_public_key(other_key.setting());
  ASSERT_TRUE(pub && other_pub);
  // The two forms sign different data, the file or its hash, so each refusal is tried with both.
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    auto text = key.sign(file, "version:1.3.0", legacy);
    ASSERT_TRUE(text);
    auto sig = parse_signature(*text);
    ASSERT_TRUE(sig);

    auto wrong_key = verify_file(file, *sig, *other_pub);
    ASSERT_FALSE(wrong_key);
    // The key ids differ, so the error can name the key instead of reporting a failed signature.
    EXPECT_EQ(wrong_key.error(), "signature was made with a different key");

    // Same key id, different key: the signature itself must fail.
    auto forged = *other_pub;
    forged.key_id = pub->key_id;
    EXPECT_FALSE(verify_file(file, *sig, forged));

    auto edited = *sig;
    // The file and its signature still match, so only the global signature, which covers the
    // comment, can catch this edit. Without that check a version could be claimed that was never
    // signed.
    edited.trusted_comment = "version:9.9.9";
    auto comment = verify_file(file, edited, *pub);
    ASSERT_FALSE(comment);
    EXPECT_EQ(comment.error(), "trusted comment signature verification failed");

    std::string bytes = read_text(file);
    // One changed bit with the size left alone, and a signature that was made over the intact
    // file.
    bytes[5000] ^= 0x01;
    fs::path flipped = dir / "flipped.tar.gz";
    write_text(flipped, bytes);
    auto damaged = verify_file(flipped, *sig, *pub);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), "signature verification failed");
  }
}

TEST(Minisign, RejectsMalformedKeysAndSignatures) {
  // "RWQ=" is valid base64 but only two bytes long, too short for a key or a signature. The last
  // text has a comment line and nothing after it.
  for (const char* text : {"", "not base64!", "RWQ=", "untrusted comment: x\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_public_key(text));
    EXPECT_FALSE(parse_signature(text));
  }
}

}  // namespace
}  // namespace kestrim::update

namespace kestrim {
namespace {

TEST(UpdateModule, RegistersWorkerCommandsThatStartWithAnEmptySlot) {
  ShellServices services;
  services.device_id_hash = [] { return std::string(64, 'a'); };
  CommandTable commands;
  install_update_module(services, commands);
  for (const char* name : {"update_check", "update_install"}) {
    SCOPED_TRACE(name);
    const Command* command = commands.find(name);
    ASSERT_NE(command, nullptr);
    // Both commands hold their thread until the network work is done, so they must not be
    // registered for another one.
    EXPECT_EQ(command->run_on, RunOn::Worker);
  }
  // No check has run, so there is no update to install, and the answer is the bare code without a
  // detail member.
  auto result = commands.find("update_install")->handler(Json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().dump(), R"({"code":"no_update"})");
}

}  // namespace
}  // namespace kestrim
