// Update install figures: Minisign verification of an archive in both
// signature forms and unpacking the program from it, for a program of SIZE
// MiB (random bytes, so gzip cannot shrink it). Needs minisign and tar.
// Prints figures; asserts nothing.
//   kestrim_update_bench [SIZE_MIB] [ROUNDS]

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "update/archive.h"
#include "update/minisign.h"
#include "update/tests/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kestrim::update;
using namespace kestrim::update::testing;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Times fn, which must return true on success. The first failure ends the measurement with a
// single line and no figures. mib is the amount of data one round handles and serves only for the
// rate.
template <typename Fn>
void measure(const char* what, int rounds, double mib, Fn fn) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    if (!fn()) {
      std::printf("%-28s failed\n", what);
      return;
    }
    samples.push_back(millis(Clock::now() - start));
  }
  std::sort(samples.begin(), samples.end());
  // Five rounds give index 2, the true middle. The rate follows from the median: 64 MiB in 500 ms
  // is 64 / 0.5 = 128 MiB/s.
  double median = samples[samples.size() / 2];
  std::printf("%-28s median %8.1f ms  %7.0f MiB/s  (min %.1f, max %.1f, %d rounds)\n", what, median,
              mib / (median / 1000.0), samples.front(), samples.back(), rounds);
}

}  // namespace

int main(int argc, char** argv) {
  int size_mib = argc > 1 ? std::atoi(argv[1]) : 64;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (!have_tool("minisign") || !have_tool("tar")) {
    std::fprintf(stderr, "minisign and tar are needed\n");
    return 1;
  }
  TempDir dir;
  // Shifting by 20 turns MiB into bytes, so the size is a multiple of 8 and the loop below fills
  // all of it.
  std::string program(static_cast<std::size_t>(size_mib) << 20, '\0');
  // The fixed seed gives the same program bytes on every run, which keeps runs comparable.
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= program.size(); i += 8) {
    auto value = random();
    std::memcpy(program.data() + i, &value, 8);
  }
  fs::path archive = dir / "kestrim.tar.gz";
  auto key = SigningKey::create(dir.path(), "bench");
  if (!key || !make_archive(archive, program)) return 1;
  auto pub = parse_public_key(key->setting());
  // The last argument picks the form: false signs prehashed, true legacy. The archive must already
  // be written, as both signatures cover its contents.
  auto prehashed = key->sign(archive, "version:1.0.0", false);
  auto legacy = key->sign(archive, "version:1.0.0", true);
  if (!pub || !prehashed || !legacy) return 1;
  auto sig_prehashed = parse_signature(*prehashed);
  auto sig_legacy = parse_signature(*legacy);
  double archive_mib = static_cast<double>(fs::file_size(archive)) / (1 << 20);
  std::printf("archive %.1f MiB (program %d MiB)\n", archive_mib, size_mib);

  measure("verify prehashed (ED)", rounds, archive_mib, [&] { return verify_file(archive, *sig_prehashed, *pub).has_value(); });
  measure("verify legacy (Ed)", rounds, archive_mib, [&] { return verify_file(archive, *sig_legacy, *pub).has_value(); });
  // Rated by the size of the unpacked program, where the two checks above use the archive size.
  // Every round writes to the same output path.
  measure("unpack program", rounds, size_mib, [&] { return extract_member(archive, kProgramMember, dir / "out").has_value(); });
  return 0;
}
