#include "update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "build_config.h"
#include "update/archive.h"
#include "update/http_client.h"
#include "update/minisign.h"
#include "update/semver.h"

namespace kestrim::update {
namespace {

namespace fs = std::filesystem;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

std::string errno_text() { return std::strerror(errno); }

// A temporary file beside the installed program, removed unless released.
class TempFile {
 public:
  static std::expected<TempFile, std::string> create(const fs::path& dir, const std::string& stem) {
    std::string pattern = (dir / (stem + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected("cannot write in " + dir.string() + ": " + errno_text());
    ::close(fd);
    return TempFile(fs::path(name.data()));
  }
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  explicit TempFile(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

std::expected<void, std::string> sync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot open " + path.string() + ": " + errno_text());
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return std::unexpected("cannot flush " + path.string() + ": " + errno_text());
  return {};
}

std::expected<fs::path, std::string> installed_program(const UpdaterConfig& config) {
  if (!config.program.empty()) return config.program;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the installed program: " + ec.message());
  return self;
}

std::expected<void, std::string> check_signed_version(const std::string& trusted_comment, const std::string& version) {
  auto signed_for = signed_version(trusted_comment);
  if (!signed_for)
    return std::unexpected("the signature does not name the version it was signed for; re-sign the archive with a "
                           "trusted comment holding \"version:" + version + "\" and publish the release again");
  if (!same_version(*signed_for, version))
    return std::unexpected("the archive was signed for version " + *signed_for + ", not " + version);
  return {};
}

}  // namespace

UpdaterConfig default_config(std::function<std::string()> device_id) {
  UpdaterConfig config;
  config.endpoint = build::kUpdateEndpoint;
  config.public_key = build::kUpdatePubkey;
  config.current_version = build::kVersion;
  config.arch = build::kArch;
  config.ca_file = build::kUpdateCaFile;
  config.device_id = std::move(device_id);
  return config;
}

std::string fill_endpoint(const UpdaterConfig& config) {
  std::string url = config.endpoint;
  replace_all(url, "{{target}}", config.target);
  replace_all(url, "{{arch}}", config.arch);
  replace_all(url, "{{current_version}}", config.current_version);
  return url;
}

std::expected<std::optional<Release>, std::string> Updater::check() const {
  auto current = parse_semver(strip_leading_v(config_.current_version));
  if (!current) return std::unexpected("the shell's version " + config_.current_version + " is not a semantic version");
  // An update that could never be verified is not worth offering.
  if (auto key = parse_public_key(config_.public_key); !key) return std::unexpected(key.error());
  if (!config_.device_id) return std::unexpected("the device identity is not available");
  std::string device = config_.device_id();
  if (device.empty()) return std::unexpected("the device identity is not available");

  HttpOptions options;
  options.headers.emplace_back("X-Kestrim-Device", device);
  options.headers.emplace_back("Accept", "application/json");
  options.timeout = config_.check_timeout;
  options.ca_file = config_.ca_file;
  auto response = http_get(fill_endpoint(config_), options);
  if (!response) return std::unexpected(response.error());
  // 204 is how the server says that nothing is offered for this version.
  if (response->status == 204) return std::nullopt;
  if (response->status != 200)
    return std::unexpected("update server answered with HTTP status " + std::to_string(response->status));

  auto release = parse_manifest(response->body, config_.target + "-" + config_.arch);
  if (!release) return std::unexpected(release.error());
  auto offered = parse_semver(strip_leading_v(release->version));
  if (!offered) return std::unexpected("manifest version " + release->version + " is not a semantic version");
  if (compare(*offered, *current) <= 0) return std::nullopt;
  return release;
}

std::expected<fs::path, std::string> Updater::install(const Release& release) const {
  auto key = parse_public_key(config_.public_key);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(release.signature);
  if (!signature) return std::unexpected(signature.error());
  auto program = installed_program(config_);
  if (!program) return std::unexpected(program.error());
  const fs::path dir = program->parent_path();

  auto archive = TempFile::create(dir, ".kestrim-update-");
  if (!archive) return std::unexpected(archive.error());
  HttpOptions options;
  options.timeout = std::chrono::milliseconds(0);  // large downloads; stalls are caught by the speed limit
  options.ca_file = config_.ca_file;
  if (auto got = http_download(release.url, archive->path(), options); !got) return std::unexpected(got.error());

  // Nothing from the download is unpacked, let alone run, before this passes.
  auto trusted = verify_file(archive->path(), *signature, *key);
  if (!trusted) return std::unexpected(trusted.error());
  if (auto ok = check_signed_version(*trusted, release.version); !ok) return std::unexpected(ok.error());

  auto fresh = TempFile::create(dir, ".kestrim-new-");
  if (!fresh) return std::unexpected(fresh.error());
  if (auto ok = extract_member(archive->path(), kProgramMember, fresh->path()); !ok) return std::unexpected(ok.error());
  struct stat installed{};
  mode_t mode = ::stat(program->c_str(), &installed) == 0 ? (installed.st_mode & 0777) | 0500 : 0755;
  if (::chmod(fresh->path().c_str(), mode) != 0)
    return std::unexpected("cannot make " + fresh->path().string() + " executable: " + errno_text());
  if (auto ok = sync_path(fresh->path(), O_RDONLY); !ok) return std::unexpected(ok.error());

  if (::rename(fresh->path().c_str(), program->c_str()) != 0)
    return std::unexpected("cannot replace " + program->string() + ": " + errno_text());
  fresh->release();
  // The rename is only durable once the folder is flushed; a failure here
  // leaves the new program in place, so it is not reported.
  (void)sync_path(dir, O_RDONLY | O_DIRECTORY);
  return *program;
}

std::string relaunch(const fs::path& program) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < cmdline.size();) {
    auto end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    args.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  if (args.empty()) args.emplace_back();
  args[0] = program.string();
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // exec keeps the process id and closes every close-on-exec descriptor, so
  // the single-instance name is free for the new program at once.
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  return "cannot start " + program.string() + ": " + errno_text();
}

}  // namespace kestrim::update
