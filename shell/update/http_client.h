#pragma once
// HTTPS requests of the updater (libcurl). Only https URLs are fetched, also
// after redirects: the manifest decides what gets installed.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrim::update {

struct HttpOptions {
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{20000};  // whole request; 0 = none
  std::string ca_file;                       // used instead of the system store when set
  std::size_t max_body = 1 << 20;            // for in-memory bodies
  // Downloads: the largest file taken (0 = any), and the slowest transfer
  // tolerated: below low_speed_bytes per second for low_speed_time ends it.
  unsigned long long max_file = 0;
  long low_speed_bytes = 1;
  std::chrono::seconds low_speed_time{60};
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

std::expected<HttpResponse, std::string> http_get(const std::string& url, const HttpOptions& options);

// Streams the body into `out` (created or truncated). Fails on any status
// but 200, past max_file bytes, below the speed limit and after timeout.
std::expected<void, std::string> http_download(const std::string& url, const std::filesystem::path& out,
                                               const HttpOptions& options);

}  // namespace kestrim::update
