/*
 * Pulls one regular file out of a gzip-compressed tar in a single forward pass. Each round of the
 * loop in extract_member reads a 512-byte header, works out the entry's name and size, and then
 * reads, skips or copies its data. The stream position is shared state: a round must consume the
 * entry's data with its padding, or the next header read would land inside data. A name record is
 * carried over to the header after it. Success is returned only once the rest of the stream is
 * read and its trailer checked.
 */
#include "update/archive.h"

#include <zlib.h>

#include <array>
#include <utility>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace kestrim::update {
namespace {

constexpr std::size_t kBlock = 512;

struct GzCloser {
  void operator()(gzFile_s* f) const { gzclose(f); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Skips leading spaces and stops at the first character that is no octal digit, so "0000644" gives
// 6*64 + 4*8 + 4 = 420. The widest field read here has 12 characters, at most 36 bits, which
// cannot overflow value.
std::optional<unsigned long long> octal_field(const char* field, std::size_t size) {
  unsigned long long value = 0;
  std::size_t i = 0;
  while (i < size && field[i] == ' ') ++i;
  bool any = false;
  for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
    value = value * 8 + static_cast<unsigned>(field[i] - '0');
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

std::string text_field(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The checksum's own bytes, 148 to 155, count as spaces. The others are added unsigned, since a
// signed char would turn bytes above 127 negative.
bool checksum_ok(const std::array<char, kBlock>& block) {
  auto stored = octal_field(block.data() + 148, 8);
  if (!stored) return false;
  unsigned long long sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  return sum == *stored;
}

bool all_zero(const std::array<char, kBlock>& block) {
  for (char c : block)
    if (c != 0) return false;
  return true;
}

// Reads exactly n bytes (or fails).
bool read_exact(gzFile f, char* data, std::size_t n) {
  while (n > 0) {
    // gzread takes an unsigned length, returns an int and may deliver less than asked, hence the
    // cap and the loop.
    int got = gzread(f, data, static_cast<unsigned>(std::min<std::size_t>(n, 1 << 20)));
    if (got <= 0) return false;
    data += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool skip(gzFile f, unsigned long long n) {
  std::array<char, 8192> sink;
  while (n > 0) {
    auto step = std::min<unsigned long long>(n, sink.size());
    if (!read_exact(f, sink.data(), step)) return false;
    n -= step;
  }
  return true;
}

// Rounds up to whole blocks: 0 stays 0, 1 gives 512, 513 gives 1024.
unsigned long long padded(unsigned long long size) { return (size + kBlock - 1) / kBlock * kBlock; }

bool name_matches(std::string_view name, std::string_view member) {
  if (name.starts_with("./")) name.remove_prefix(2);
  return name == member;
}

// Reads to the end of the gzip stream, where zlib checks the trailer's CRC
// and length against the data.
bool trailer_ok(gzFile f) {
  std::array<char, 1 << 16> sink;
  int got = 0;
  while ((got = gzread(f, sink.data(), static_cast<unsigned>(sink.size()))) > 0) {
  }
  // gzread can also return 0 on a stream that was cut short; gzerror tells that apart from a
  // proper end.
  int err = Z_OK;
  gzerror(f, &err);
  return got == 0 && (err == Z_OK || err == Z_STREAM_END);
}

}  // namespace

std::expected<void, std::string> extract_member(const std::filesystem::path& archive, std::string_view member,
                                                const std::filesystem::path& out, unsigned long long max_bytes) {
  std::unique_ptr<gzFile_s, GzCloser> in(gzopen(archive.c_str(), "rb"));
  if (!in) return std::unexpected("cannot open archive " + archive.string());
  gzbuffer(in.get(), 1 << 16);

  std::optional<std::string> long_name;  // from a GNU 'L' or pax 'path' record
  std::array<char, kBlock> header;
  for (;;) {
    // The end of the data and a gzip error both stop the loop; the gzerror call after it tells
    // them apart.
    if (!read_exact(in.get(), header.data(), kBlock)) break;
    // Must precede checksum_ok, which fails a zero block because its checksum field has no digits.
    if (all_zero(header)) break;
    if (!checksum_ok(header)) return std::unexpected("archive is damaged (bad tar header)");
    auto size = octal_field(header.data() + 124, 12).value_or(0);
    char type = header[156];
    std::string name = text_field(header.data(), 100);
    std::string prefix = text_field(header.data() + 345, 155);
    if (!prefix.empty() && std::memcmp(header.data() + 257, "ustar", 5) == 0) name = prefix + "/" + name;
    // The exchange empties long_name, so it renames one header and no more.
    if (long_name) name = *std::exchange(long_name, std::nullopt);

    if (type == 'L' || type == 'x') {
      if (size > 65536) return std::unexpected("archive is damaged (oversized name record)");
      std::string record(padded(size), '\0');
      if (!read_exact(in.get(), record.data(), record.size())) return std::unexpected("archive is truncated");
      record.resize(size);
      if (type == 'L') {
        long_name = std::string(record.c_str());
        continue;
      }
      // pax records: "<len> key=value\n" ...
      for (std::size_t pos = 0; pos < record.size();) {
        auto space = record.find(' ', pos);
        if (space == std::string::npos) break;
        auto len = std::strtoull(record.c_str() + pos, nullptr, 10);
        if (len == 0 || pos + len > record.size()) break;
        // len counts its own digits and the closing newline: for "18 path=some/file" plus newline,
        // space is 2, so 14 characters from index 3 are taken, which leaves the newline out.
        std::string entry = record.substr(space + 1, pos + len - space - 2);
        if (entry.starts_with("path=")) long_name = entry.substr(5);
        pos += len;
      }
      continue;
    }
    bool regular = type == '0' || type == '\0' || type == '7';
    if (!regular || !name_matches(name, member)) {
      // Only regular files carry data worth skipping over; other kinds have size 0.
      if (!skip(in.get(), padded(size))) return std::unexpected("archive is truncated");
      continue;
    }

    if (size == 0 || size > max_bytes)
      return std::unexpected("the archive's `" + std::string(member) + "` is " + std::to_string(size) +
                             " bytes long, which is no program");
    // The size check comes first, so a refused member leaves out untouched; later errors can leave
    // a partial file.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
    if (!file) return std::unexpected("cannot write " + out.string());
    std::array<char, 1 << 16> buffer;
    for (unsigned long long left = size; left > 0;) {
      auto step = std::min<unsigned long long>(left, buffer.size());
      if (!read_exact(in.get(), buffer.data(), step)) return std::unexpected("archive is truncated");
      if (std::fwrite(buffer.data(), 1, step, file.get()) != step) return std::unexpected("cannot write " + out.string());
      left -= step;
    }
    // fwrite may only have buffered the bytes, and the closer drops fclose's result, so a late
    // write error has to be caught here.
    if (std::fflush(file.get()) != 0) return std::unexpected("cannot write " + out.string());
    if (!trailer_ok(in.get())) return std::unexpected("archive is damaged (bad gzip data)");
    return {};
  }
  int err = 0;
  gzerror(in.get(), &err);
  if (err != Z_OK && err != Z_STREAM_END) return std::unexpected("archive is damaged (bad gzip data)");
  return std::unexpected("archive has no `" + std::string(member) + "` program");
}

}  // namespace kestrim::update
