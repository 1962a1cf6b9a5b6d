/*
 * Finds a newer signed release, puts its program in place of the installed one and can then
 * restart into it. Updater::check asks the server and yields a Release only if it is newer than
 * the running version. Updater::install takes that Release through download, signature and version
 * tests, unpacking and a trial run before one rename swaps the program. The two share no result
 * through the object, so the caller carries the Release between them and calls relaunch last.
 * Failures come back as text, and any failure up to the rename leaves the installed program as it
 * was.
 */
#include "update/updater.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>
#include <iterator>
#include <vector>

#include "build_config.h"
#include "update/archive.h"
#include "update/http_client.h"
#include "update/minisign.h"
#include "update/semver.h"

extern char** environ;

namespace kestrim::update {
namespace {

namespace fs = std::filesystem;

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// cannot loop. The pattern must not be empty, since an empty one matches everywhere.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

std::string errno_text() { return std::strerror(errno); }

// A temporary file beside the installed program, removed unless released.
class TempFile {
 public:
  // The file shares a folder with the program because rename cannot cross file systems. Only the
  // name is kept; later steps reopen the file by path.
  static std::expected<TempFile, std::string> create(const fs::path& dir, const std::string& stem) {
    std::string pattern = (dir / (stem + "XXXXXX")).string();
    // mkostemp writes the chosen name over the six X characters, so it needs a writable,
    // NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected("cannot write in " + dir.string() + ": " + errno_text());
    ::close(fd);
    return TempFile(fs::path(name.data()));
  }
  // Emptying the source's path leaves one owner; otherwise the moved-from object's destructor
  // would delete the file still in use.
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

// The flags let one helper flush both a file and, with O_DIRECTORY, the folder entry that a rename
// changed.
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

// Replacing a program by rename needs write permission on its folder, not on the file. AT_EACCESS
// tests the effective user, the one the later file operations run as.
bool folder_writable(const UpdaterConfig& config, const fs::path& folder) {
  if (config.folder_writable) return config.folder_writable(folder);
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

// The identifying bytes of an ELF header: class, byte order, and the machine.
struct ElfIdentity {
  unsigned char elf_class = 0, data = 0;
  std::uint16_t machine = 0;
  std::uint16_t type = 0;
  // The type is left out on purpose: a fixed-address program (2) and a position-independent one
  // (3) can run on the same machine.
  bool operator==(const ElfIdentity& o) const { return elf_class == o.elf_class && data == o.data && machine == o.machine; }
};

std::optional<ElfIdentity> elf_identity(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Twenty bytes reach just past the machine field: 16 identifying bytes, then two each for type
  // and machine. A shorter file yields nullopt.
  unsigned char head[20] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  if (head[0] != 0x7F || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return std::nullopt;
  ElfIdentity id{head[4], head[5], 0, 0};
  bool little = head[5] == 1;
  // Joins two bytes in the file's own order: 3E 00 in a little-endian header and 00 3E in a
  // big-endian one both give 0x003E.
  auto half = [&](int at) {
    return static_cast<std::uint16_t>(little ? head[at] | (head[at + 1] << 8) : (head[at] << 8) | head[at + 1]);
  };
  id.type = half(16);
  id.machine = half(18);
  return id;
}

// A valid signature alone doesn't tie the archive to the offered version. An archive signed for
// 1.2.0 but offered as 1.3.0 is refused here.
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

// The device callback is stored, not called; each check that gets as far as the request calls it
// afresh. Fields not set here, such as target and the timeouts, keep UpdaterConfig's initial
// values.
UpdaterConfig default_config(std::function<std::string()> device_id) {
  UpdaterConfig config;
  config.endpoint = build::kUpdateEndpoint;
  config.public_key = build::kUpdatePubkey;
  config.current_version = build::kVersion;
  config.arch = build::kArch;
  config.ca_file = build::kUpdateCaFile;
  config.max_download = build::kUpdateMaxBytes;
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

// Reads the header first, then runs the candidate with --version. One deadline covers both its
// output and its exit. If this process's own header can't be read, the processor comparison is
// skipped and the trial run decides.
std::expected<void, std::string> check_program(const fs::path& candidate, std::chrono::milliseconds limit) {
  auto own = elf_identity("/proc/self/exe");
  auto found = elf_identity(candidate);
  if (!found || (found->type != 2 && found->type != 3))  // ET_EXEC, ET_DYN
    return std::unexpected("the archive's program is not an executable for this system");
  if (own && !(*own == *found)) return std::unexpected("the archive's program is built for another processor");

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected("cannot check the new program: " + errno_text());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 loses close-on-exec, while the original pipe ends close in the child
  // at exec.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 makes the child leader of a new group whose id is its pid, so a kill on -pid also
  // reaches helpers it started in that group.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::string path = candidate.string(), flag = "--version";
  char* argv[] = {path.data(), flag.data(), nullptr};
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  // posix_spawn returns its error number instead of setting errno, hence strerror on the result.
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::unexpected("the archive's program does not start: " + std::string(std::strerror(spawned)));
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string out;
  bool closed = false;
  // Ends at end of file, at the deadline or once 4096 bytes are held. The size is tested before
  // each read, so out can reach 4095 + 512 = 4607 bytes. End of file can only show because the
  // parent has closed its own write end.
  while (!closed && out.size() < 4096) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would then wait without limit.
    if (left.count() <= 0) break;
    pollfd p{pipe_fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) closed = true;
    else out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  bool ended = false;
  // Closing the output is not exiting, so the exit is polled for separately every 5 ms. waitpid
  // runs before the deadline test, so a program that has already exited still counts when reading
  // used up the time.
  while (!ended) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      ended = done == pid;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // SIGKILL doesn't remove the process entry; this blocking wait collects it so that no zombie
    // stays behind.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected("the archive's program did not answer --version in time");
  }
  // The trailing space matters: "kestrim 1.3.0" passes, "kestrimd 1.3.0" does not. The number
  // after it is not compared with the release.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !out.starts_with("kestrim "))
    return std::unexpected("the archive's program does not answer --version as Kestrim does");
  return {};
}

bool Updater::self_updating() const {
  auto program = installed_program(config_);
  return program && folder_writable(config_, program->parent_path());
}

// An empty optional means nothing to offer; an error means the question could not be settled.
// Local preconditions come first, so a failure there costs no request.
std::expected<std::optional<Release>, std::string> Updater::check() const {
  if (!self_updating()) return std::nullopt;
  auto current = parse_semver(strip_leading_v(config_.current_version));
  if (!current) return std::unexpected("the shell's version " + config_.current_version + " is not a semantic version");
  // An update that could never be verified is not worth offering.
  if (auto key = parse_public_key(config_.public_key); !key) return std::unexpected(key.error());
  // Calling an empty std::function would throw. An empty string is refused too, which is what the
  // update module's callback gives when the shell has no device_id_hash.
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
  // Equal and older versions count as no update: with 1.2.0 running, 1.2.0 and 1.1.9 are dropped
  // and 1.3.0 is offered.
  if (compare(*offered, *current) <= 0) return std::nullopt;
  return release;
}

// Key, signature text and folder are tested before the download, so a hopeless install fails
// early. Both temporary files are deleted on every early return.
std::expected<fs::path, std::string> Updater::install(const Release& release) const {
  auto key = parse_public_key(config_.public_key);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(release.signature);
  if (!signature) return std::unexpected(signature.error());
  auto program = installed_program(config_);
  if (!program) return std::unexpected(program.error());
  const fs::path dir = program->parent_path();
  if (!folder_writable(config_, dir))
    return std::unexpected("the program in " + dir.string() +
                           " belongs to a system package; update it with the package manager");

  auto archive = TempFile::create(dir, ".kestrim-update-");
  if (!archive) return std::unexpected(archive.error());
  HttpOptions options;
  options.timeout = config_.download_timeout;
  options.max_file = config_.max_download;
  options.low_speed_bytes = config_.low_speed_bytes;
  options.low_speed_time = config_.low_speed_time;
  options.ca_file = config_.ca_file;
  if (auto got = http_download(release.url, archive->path(), options); !got) return std::unexpected(got.error());

  // Nothing from the download is unpacked, let alone run, before this passes.
  auto trusted = verify_file(archive->path(), *signature, *key);
  if (!trusted) return std::unexpected(trusted.error());
  if (auto ok = check_signed_version(*trusted, release.version); !ok) return std::unexpected(ok.error());

  auto fresh = TempFile::create(dir, ".kestrim-new-");
  if (!fresh) return std::unexpected(fresh.error());
  if (auto ok = extract_member(archive->path(), kProgramMember, fresh->path(), config_.max_download); !ok)
    return std::unexpected(ok.error());
  struct stat installed{};
  // mkostemp creates files with mode 0600, so the installed program's permissions are carried
  // over, with owner read and execute added: 0644 becomes 0744. Bits above 0777, such as
  // set-user-ID, are dropped. This must precede the trial run, which executes the file.
  mode_t mode = ::stat(program->c_str(), &installed) == 0 ? (installed.st_mode & 0777) | 0500 : 0755;
  if (::chmod(fresh->path().c_str(), mode) != 0)
    return std::unexpected("cannot make " + fresh->path().string() + " executable: " + errno_text());
  // A signed archive can still carry something that is no program for this
  // machine; the installed one stays unless the new one starts.
  if (auto ok = check_program(fresh->path(), config_.program_check_timeout); !ok) return std::unexpected(ok.error());
  // Flushing before the rename keeps a crash from leaving the program's name on a file whose
  // contents never reached the disk.
  if (auto ok = sync_path(fresh->path(), O_RDONLY); !ok) return std::unexpected(ok.error());

  // The rename is atomic: the name refers to either the old program or the new one. The running
  // process keeps its old file.
  if (::rename(fresh->path().c_str(), program->c_str()) != 0)
    return std::unexpected("cannot replace " + program->string() + ": " + errno_text());
  fresh->release();
  // The rename is only durable once the folder is flushed; a failure here
  // leaves the new program in place, so it is not reported.
  (void)sync_path(dir, O_RDONLY | O_DIRECTORY);
  return *program;
}

// Returns only when exec fails, with the reason. The new program receives this process's
// arguments, except that the first becomes its own path.
std::string relaunch(const fs::path& program) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  // Arguments are NUL-terminated, and empty ones survive: "a\0\0b\0" splits into "a", "" and "b".
  for (std::size_t start = 0; start < cmdline.size();) {
    auto end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    args.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  if (args.empty()) args.emplace_back();
  args[0] = program.string();
  // These pointers lead into the strings of args, so they are gathered only once args is final;
  // growing it later could move them.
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
