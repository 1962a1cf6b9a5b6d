/*
 * Runs HTTPS GET requests through libcurl, with the body going to memory or to a file. Both public
 * calls take a configured handle from prepare, add an error buffer and a write callback with its
 * sink, and then perform the transfer. The sink lives on the caller's stack and carries the size
 * cap. A callback that refuses data makes curl report a plain write error, so the overflow flag is
 * what identifies a body that was too large. http_get leaves judging the HTTP status to its
 * caller, while http_download accepts only 200.
 */
#include "update/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace kestrim::update {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

struct MemorySink {
  std::string* body;
  std::size_t max;
  bool overflow = false;
};

std::size_t write_memory(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<MemorySink*>(user);
  std::size_t n = size * count;
  // A body of exactly max bytes still passes. With max 10 and 8 bytes stored, a chunk of 3 is
  // dropped whole, and returning 0 instead of 3 makes curl abort the transfer.
  if (sink->body->size() + n > sink->max) {
    sink->overflow = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}

struct FileSink {
  std::FILE* file;
  unsigned long long max;  // 0: any size
  unsigned long long written = 0;
  bool overflow = false;
};

// Counts as well: a server that sends no length (or a false one) still stops at the cap.
std::size_t write_file(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  std::size_t n = size * count;
  if (sink->max && sink->written + n > sink->max) {
    sink->overflow = true;
    return 0;
  }
  sink->written += n;
  // A short count, as on a full disk, differs from n and so ends the transfer too.
  return std::fwrite(data, 1, n, sink->file);
}

// Handle with the settings every updater request shares.
std::expected<std::pair<CurlPtr, SlistPtr>, std::string> prepare(const std::string& url, const HttpOptions& options) {
  static std::once_flag once;
  // Global setup has to come before the first handle, and call_once keeps concurrent first
  // requests from running it twice.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlPtr curl(curl_easy_init());
  if (!curl) return std::unexpected("cannot create an HTTP client");
  SlistPtr headers;
  for (const auto& [name, value] : options.headers) {
    // curl would send a value with a line break as extra header lines.
    if (value.find_first_of("\r\n") != std::string::npos || name.find_first_of("\r\n:") != std::string::npos)
      return std::unexpected("invalid value for header " + name);
    std::string line = name + ": " + value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return std::unexpected("cannot add header " + name);
    // curl_slist_append returns the head of the list, the same pointer as before once the list has
    // an entry. Without the release, reset would free the list it is about to keep. On a null
    // result headers still owns the old list.
    headers.release();
    headers.reset(next);
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Kestrim-Updater");
  if (options.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  // Applies even when options.timeout is 0, so an unreachable server still ends the request after
  // 20 seconds.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // curl stores this pointer without copying the list, so the list is returned beside the handle
  // and must live until the transfer is over.
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  return std::pair{std::move(curl), std::move(headers)};
}

std::string curl_failure(CURLcode code, const char* buffer) {
  // The buffer holds curl's detailed message, or stays empty if curl wrote none; callers must zero
  // it before the transfer.
  std::string text = buffer[0] ? buffer : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(const std::string& url, const HttpOptions& options) {
  auto prepared = prepare(url, options);
  if (!prepared) return std::unexpected(prepared.error());
  CURL* c = prepared->first.get();
  HttpResponse response;
  MemorySink sink{&response.body, options.max_body};
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_memory);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  CURLcode code = curl_easy_perform(c);
  // Tested before code, which would only show a write error here.
  if (sink.overflow) return std::unexpected("response is larger than " + std::to_string(options.max_body) + " bytes");
  if (code != CURLE_OK) return std::unexpected(curl_failure(code, error));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

// options.timeout covers the whole download as well, so a long transfer needs more than the
// default 20 seconds, or 0. The output file is truncated before the request starts, and a failure
// can leave it empty or partial.
std::expected<void, std::string> http_download(const std::string& url, const std::filesystem::path& out,
                                               const HttpOptions& options) {
  auto prepared = prepare(url, options);
  if (!prepared) return std::unexpected(prepared.error());
  CURL* c = prepared->first.get();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
  if (!file) return std::unexpected("cannot write " + out.string());
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  FileSink sink{file.get(), options.max_file};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_file);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // Makes curl fail on a status of 400 or above instead of saving the error page as the file.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  if (options.max_file)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_file));
  // A stalled or trickling download gives up instead of hanging the install.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.low_speed_time.count()));
  CURLcode code = curl_easy_perform(c);
  if (sink.overflow || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected("download failed: the archive is larger than " + std::to_string(options.max_file) + " bytes");
  if (code != CURLE_OK) return std::unexpected("download failed: " + curl_failure(code, error));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // FAILONERROR lets other statuses below 400 through, such as 204, so the exact test is still
  // needed.
  if (status != 200) return std::unexpected("download failed: HTTP status " + std::to_string(status));
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return std::unexpected("cannot write " + out.string());
  return {};
}

}  // namespace kestrim::update
