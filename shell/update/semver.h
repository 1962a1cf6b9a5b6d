#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::update {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  std::string build;             // ignored by comparisons
};

// Strict parse; no leading "v" and no whitespace.
std::optional<SemVer> parse_semver(std::string_view text);

// Removes every leading 'v' (release tags are often written "v1.2.3").
std::string_view strip_leading_v(std::string_view text);

// Precedence: <0, 0 or >0. Build metadata does not count.
int compare(const SemVer& a, const SemVer& b);

// Whether two version texts name the same release: equal as whole semantic
// versions (build metadata included) after leading "v"s are removed, else
// identical texts.
bool same_version(std::string_view a, std::string_view b);

}  // namespace kestrim::update
