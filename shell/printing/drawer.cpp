/*
 * Opens a cash drawer by sending a fixed seven-byte command to a print queue. kick_drawer checks
 * the queue name, looks for it among the discovered printers and hands the bytes to submit_raw,
 * which writes them to a temporary file, runs lp on it and then deletes it. No state is kept
 * between calls, and failures come back as RawPrintError values.
 */
#include "printing/drawer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "printing/printer_discovery.h"
#include "printing/text.h"
#include "printing/tool_runner.h"

namespace kestrim::printing {
namespace {

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string wall_clock_ns() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(ns.count() < 0 ? 0 : ns.count());
}

// Loops because write may take only part of the bytes; an interrupted call is retried, and after a
// failed one errno is left for the caller to read.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::array<std::uint8_t, 7> drawer_bytes(DrawerPin pin) {
  // The two time bytes count in units of 2 ms: 0x19 is 25 * 2 = 50 ms and 0xFA is 250 * 2 = 500
  // ms.
  return {0x1B, 0x40, 0x1B, 0x70, static_cast<std::uint8_t>(pin == DrawerPin::Pin2 ? 0x00 : 0x01), 0x19, 0xFA};
}

bool raw_queue_name_allowed(std::string_view name) {
  if (name.empty() || name.size() > 127 || name.front() == '-') return false;
  for (char c : name) {
    if (!ascii_alnum(c) && c != '_' && c != '-' && c != '.' && c != '@') return false;
  }
  return true;
}

std::string raw_job_title(std::string_view title) {
  std::string kept;
  for (char c : title) {
    // The limit counts kept characters, so dropped ones use up none of the 60.
    if (kept.size() == 60) break;
    if (ascii_alnum(c) || c == ' ' || c == '-') kept += c;
  }
  return kept;
}

std::filesystem::path temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::expected<std::filesystem::path, std::string> write_raw_temp_file(const std::filesystem::path& dir,
                                                                      std::string_view bytes) {
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600: an existing name,
  // including a symbolic link, is never opened, and the random part keeps a
  // planted name from blocking the job.
  std::string name = (dir / ("kestrim-raw-" + std::to_string(::getpid()) + "-" + wall_clock_ns() + "-XXXXXX.bin")).string();
  // The 4 is the length of ".bin", which puts the X's just before it; they are replaced inside
  // name itself, so from here on name is the real path.
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  bool written = write_all(fd, bytes);
  // Taken before close, which may overwrite errno; a close error is reported only when the write
  // itself had succeeded.
  int saved = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    saved = errno;
  }
  if (!written) {
    ::unlink(name.c_str());
    return std::unexpected(std::string(std::strerror(saved)));
  }
  return std::filesystem::path(name);
}

std::expected<void, RawPrintError> submit_raw(const SpoolerTools& tools, const std::string& queue, std::string_view bytes,
                                              std::string_view title, const std::filesystem::path& dir) {
  auto file = write_raw_temp_file(dir, bytes);
  if (!file) return std::unexpected(Spooler{file.error()});
  auto run = run_tool(tools.lp, {"-d", queue, "-o", "raw", "-t", raw_job_title(title), "--", file->string()}, tools.limit);
  std::error_code ignored;
  // Done before the outcome is looked at, so the error returns below need no cleanup of their own;
  // a failed removal does not change the result.
  std::filesystem::remove(*file, ignored);
  if (!run) return std::unexpected(Spooler{run.error()});
  if (!run->success) {
    auto text = utf8_lossy(run->err);
    return std::unexpected(RawRefused{std::string(first_chars(trim(text), kRefusalTextMax))});
  }
  return {};
}

std::expected<void, RawPrintError> kick_drawer(const SpoolerTools& tools, const std::string& queue, DrawerPin pin,
                                               const std::filesystem::path& dir) {
  auto bytes = drawer_bytes(pin);
  // Tested before discovery, so a malformed name ends here, with the same error as an unknown
  // printer.
  if (!raw_queue_name_allowed(queue)) return std::unexpected(PrinterNotFound{});
  auto printers = discover_printers(tools);
  if (!printers) return std::unexpected(printers.error());
  bool known = false;
  for (const auto& printer : *printers) known = known || printer.name == queue;
  if (!known) return std::unexpected(PrinterNotFound{});
  return submit_raw(tools, queue, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    kDrawerJobTitle, dir);
}

}  // namespace kestrim::printing
