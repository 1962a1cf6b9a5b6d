// Test helper: a real program for update archives. "--version" answers as the
// shell does (or hangs when KESTRIM_FAKE_HANG is set); any other start writes
// "<pid> <arguments>" to the file named by KESTRIM_FAKE_MARKER.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    if (std::getenv("KESTRIM_FAKE_HANG")) pause();
    std::printf("kestrim 9.9.9\n");
    return 0;
  }
  const char* marker = std::getenv("KESTRIM_FAKE_MARKER");
  if (!marker) return 0;
  std::FILE* out = std::fopen(marker, "w");
  if (!out) return 1;
  std::fprintf(out, "%d", static_cast<int>(getpid()));
  for (int i = 1; i < argc; ++i) std::fprintf(out, " %s", argv[i]);
  std::fprintf(out, "\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
