/*
 * Spawns a command-line tool, collects what it prints and turns its end into a ToolResult.
 * run_tool builds the pipes, argument list and environment, starts the child and hands the read
 * ends to drain, which fills both output strings until the pipes close; reap then fetches the exit
 * status. Both phases share one deadline. If either misses it, the tool's process group is killed,
 * the child is collected and the captured output is dropped in favour of the time-out text.
 */
#include "printing/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace kestrim::printing {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it once, on reset or destruction, so each early return in
// run_tool releases its pipe ends. Copying is barred because two owners would close the same
// number twice; -1 means nothing is held.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

// CUPS picks its message language from LC_ALL, then LC_MESSAGES, then LANG
// (and gettext also reads LANGUAGE): every one of them is replaced, or a
// translated "Description:" or "not accepting" line would no longer match.
std::vector<std::string> tool_environment(char** base) {
  // A null base yields just the two C entries. With PATH=/bin, LC_TIME=de_DE and LANGUAGE=de, the
  // result is PATH=/bin, LANG=C, LC_ALL=C.
  std::vector<std::string> env;
  for (char** e = base; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=") || entry.starts_with("LC_")) continue;
    env.emplace_back(entry);
  }
  env.emplace_back("LANG=C");
  env.emplace_back("LC_ALL=C");
  return env;
}

namespace {

// The pointers aim into the given strings, which must stay alive and unchanged while the array is
// in use. The closing null is how posix_spawn finds the end.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Rounds down to whole milliseconds and never goes negative, since poll would take a negative
// timeout as "wait forever".
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads both pipes until they close; false when the deadline came first.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, Clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[8192];
  while (open > 0) {
    int timeout = remaining_ms(deadline);
    if (timeout == 0) return false;
    int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0 ? false : true;
    for (int k = 0; k < 2; ++k) {
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and read then
      // returns 0, which closes this side below.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[k]->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      // poll skips negative descriptors, so the finished pipe stops waking the loop while the
      // other is still read. The descriptor itself stays open and belongs to the caller.
      fds[k].fd = -1;
      --open;
    }
  }
  return true;
}

// Waits for the child until the deadline; false when it is still running.
bool reap(pid_t pid, int& status, Clock::time_point deadline) {
  for (;;) {
    // WNOHANG keeps the wait from blocking past the deadline; the short sleep below spaces out the
    // polls.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

ToolResult run_tool(const std::string& path, const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but the duplicates made on 1 and 2 are not, so the tool
  // inherits just those.
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);

  // The tool gets default signal handling and its own process group, so a
  // time-out can end it together with anything it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  auto argv = c_strings(argv_strings);
  auto env_strings = tool_environment(environ);
  auto envp = c_strings(env_strings);

  pid_t pid = 0;
  int spawn_error = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawn_error != 0) return std::unexpected(std::string(std::strerror(spawn_error)));
  // Our write ends must go before draining: while any copy is open the pipes never report end of
  // file, and drain would run to the deadline.
  out_write.reset();
  err_write.reset();

  auto deadline = Clock::now() + limit;
  ToolRun run;
  int status = 0;
  bool in_time = drain(out_read.fd, err_read.fd, run.out, run.err, deadline) && reap(pid, status, deadline);
  if (!in_time) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(std::string(kToolTimeoutText));
  }
  // A non-zero exit or death by signal is still a returned ToolRun, with success false and the
  // output kept.
  run.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace kestrim::printing
