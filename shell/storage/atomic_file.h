#pragma once
// Whole-file reads and atomic replacement, shared by device.json and
// session.bin. A replaced file holds either its old or its new bytes, even
// after a crash or power cut mid-write: the bytes go to a temporary file
// beside it, are flushed to the disk, and only then take the final name.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/store_error.h"

namespace kestrim {

// The temporary name used while `name` is being replaced: ".<name>.<pid>.tmp",
// or ".<name>.<pid>-<serial>.tmp" where one process may write several at once.
std::string temporary_name_for(std::string_view name);
std::string temporary_name_for(std::string_view name, unsigned long serial);

// Removes the temporary files of `name` in `dir` left by writers that were
// killed mid-way (their process no longer exists).
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view name);

// Creates `dir` (and parents) if needed, removes stale temporaries of `name`, writes `bytes` to a 0600 temporary
// file there, flushes it and renames it over `name`, retrying a failed rename
// after 40, 80, 120, 160 and 200 ms. Errors are Io with the system's text.
std::expected<void, StoreError> write_file_atomic(const std::filesystem::path& dir, std::string_view name,
                                                  std::string_view bytes);

// Flushes the finished `temporary` (a file in `dir`, written by someone else,
// such as WebKit's download) and renames it over `name` with the same retries
// and folder flush as write_file_atomic. On failure the temporary is removed.
std::expected<void, StoreError> commit_temporary(const std::filesystem::path& temporary,
                                                 const std::filesystem::path& dir, std::string_view name);

// The whole file, or no value when it does not exist.
std::expected<std::optional<std::string>, StoreError> read_whole_file(const std::filesystem::path& path);

// Removes the file; a file that does not exist counts as removed.
std::expected<void, StoreError> remove_file(const std::filesystem::path& path);

}  // namespace kestrim
