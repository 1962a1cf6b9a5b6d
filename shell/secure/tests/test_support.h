/*
 * Gives tests repeatable keys and a way to drive the vault from another process. run_probe builds
 * the child's environment and arguments, sends its standard output into a pipe, reads that to the
 * end and then collects the exit status.
 */
#pragma once
// Test keys and child processes for the vault tests.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "secure/key_store.h"
#include "tests/support/files.h"

namespace kestrim::testing {

// Byte i is seed + 7 * i, so test_key(1) starts 1, 8, 15.
inline SecretBytes test_key(unsigned char seed) {
  SecretBytes key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(seed + i * 7);
  return key;
}

inline std::string to_hex(const SecretBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

struct ProcessResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
};

// Runs the vault probe with the arguments; `environment` replaces nothing but
// adds or overrides the given NAME=value entries.
inline ProcessResult run_probe(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
  std::vector<std::string> env_text(environment);
  for (char** entry = environ; *entry; ++entry) {
    const std::string item(*entry);
    // Keeps the '=', so an override of PATH does not also hide PATHEXT.
    const auto name = item.substr(0, item.find('=') + 1);
    bool overridden = false;
    for (const auto& added : environment) overridden |= added.rfind(name, 0) == 0;
    if (!overridden) env_text.push_back(item);
  }
  std::vector<std::string> argv_text{KESTRIM_VAULT_PROBE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These point into argv_text and env_text, which must not change before execve. Both lists end
  // in a null pointer, as execve requires.
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ProcessResult result;
  char buffer[4096];
  // Reads to the end before waiting; otherwise a child that fills the pipe would block and never
  // exit.
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, got);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kestrim::testing
