/*
 * Builds the inputs of the update tests by running command-line tools through the shell. A test
 * creates a key pair, packs a program into an archive, and has the key sign that archive, which
 * leaves a .minisig file beside it and returns its text. A tool that fails shows up as false or an
 * empty optional, so the test can stop with its own assertion.
 */
#pragma once
// Fixtures shared by the update tests: temporary folders, minisign keys and
// signatures made with the real minisign tool, and update archives.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/files.h"

namespace kestrim::update::testing {

namespace fs = std::filesystem;

inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  // A single-quoted shell string cannot contain a quote, so each one closes the string, adds an
  // escaped quote and opens it again.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool have_tool(const std::string& name) { return run("command -v " + name); }

using kestrim::testing::read_text;

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string base64(const std::string& text) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    // Three bytes fill 24 bits, read out as four 6-bit digits. The cast keeps bytes above 0x7F
    // from sign-extending. A lone "M" (0x4D) gives digits 19 and 16 and two pads: "TQ==".
    unsigned n = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) n |= static_cast<unsigned char>(text[i + 2]);
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < text.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < text.size() ? abc[n & 63] : '=';
  }
  return out;
}

using kestrim::testing::TempDir;

// A minisign key pair without a password.
struct SigningKey {
  fs::path pub, sec;
  static std::optional<SigningKey> create(const fs::path& dir, const std::string& name) {
    SigningKey key{dir / (name + ".pub"), dir / (name + ".key")};
    if (!run("minisign -G -W -p " + shell_quote(key.pub) + " -s " + shell_quote(key.sec))) return std::nullopt;
    return key;
  }
  // The build-setting form: the whole .pub file, base64-encoded.
  std::string setting() const { return base64(read_text(pub)); }
  // Signs `file`; returns the .minisig text.
  std::optional<std::string> sign(const fs::path& file, const std::string& trusted_comment, bool legacy) const {
    fs::path sig = file.string() + ".minisig";
    std::string cmd = "minisign -S -W -s " + shell_quote(sec) + " -m " + shell_quote(file) + " -x " + shell_quote(sig) +
                      " -t " + shell_quote(trusted_comment) + (legacy ? " -l" : "");
    if (!run(cmd)) return std::nullopt;
    return read_text(sig);
  }
};

// An update archive holding `program_text` as the member `kestrim`.
inline bool make_archive(const fs::path& archive, const std::string& program_text) {
  TempDir staging;
  write_text(staging / "kestrim", program_text);
  fs::permissions(staging / "kestrim", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  write_text(staging / "README", "release notes\n");
  // README is packed first, so whoever reads the archive has to pass over a member to reach the
  // program.
  return run("tar -C " + shell_quote(staging.path()) + " -czf " + shell_quote(archive) + " README kestrim");
}

}  // namespace kestrim::update::testing
