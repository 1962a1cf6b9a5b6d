// The embedded UI: every file of the UI build is in the table and comes back
// byte for byte; the app scheme's path resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/assets.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using kestrim::platform::EmbeddedAsset;

using kestrim::testing::read_text;

TEST(EmbeddedAssets, EveryFileOfTheUiBuildRoundTrips) {
  const fs::path dist = KESTRIM_TEST_UI_DIST;
  // Fails with the folder's path when the UI build is absent, before the walk below would throw.
  ASSERT_TRUE(fs::exists(dist / "index.html")) << dist;
  auto table = kestrim::platform::embedded_assets();
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // Table paths start with a slash and use forward slashes, so a file assets/a.js on disk is
    // looked up as "/assets/a.js".
    std::string path = "/" + fs::relative(entry.path(), dist).generic_string();
    on_disk.insert(path);
    SCOPED_TRACE(path);
    const EmbeddedAsset* asset = kestrim::platform::find_asset(table, path);
    ASSERT_NE(asset, nullptr);
    auto bytes = kestrim::platform::decompress_asset(*asset);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, read_text(entry.path()));
  }
  // The loop found each file on disk in the table; equal counts then rule out extra or repeated
  // entries.
  EXPECT_EQ(table.size(), on_disk.size());
  // is_sorted accepts equal neighbours, so repeated paths are caught by the count above and not
  // here.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; }));
}

TEST(EmbeddedAssets, EntryPageIsTheRealOneWithItsMimeType) {
  auto table = kestrim::platform::embedded_assets();
  const EmbeddedAsset* index = kestrim::platform::find_asset(table, "/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  auto html = kestrim::platform::decompress_asset(*index).value();
  // Looks for separate fragments, so the order of attributes in the page does not matter.
  for (const char* needle : {"lang=\"ar\"", "dir=\"rtl\"", "/theme-boot.js", "data-ui-fonts", "id=\"root\"", "type=\"module\""})
    EXPECT_NE(html.find(needle), std::string::npos) << needle;
  const EmbeddedAsset* boot = kestrim::platform::find_asset(table, "/theme-boot.js");
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->mime, "text/javascript; charset=utf-8");
}

// A hand-made table, so resolution is checked apart from what the UI build holds.
const unsigned char kNoBytes[] = {0};
// Kept in ascending path order, the same order the embedded table is checked for. The one-byte
// array is there because C++ has no empty arrays; its size is given as 0.
constexpr EmbeddedAsset kTable[] = {
    {"/assets/app-1.js", "text/javascript; charset=utf-8", kNoBytes, 0, 0},
    {"/index.html", "text/html; charset=utf-8", kNoBytes, 0, 0},
    {"/theme-boot.js", "text/javascript; charset=utf-8", kNoBytes, 0, 0},
};

struct ResolveCase {
  const char* path;
  const char* served;  // nullptr: not found
};

// A dot alone does not decide: "/pos" and "/assets/chunk" both lack one, yet the first gets the
// entry page and the second is a miss because it lies under /assets/. "/index.htm" has an
// extension, so it is a file name and not a route.
constexpr ResolveCase kResolveCases[] = {
    {"/", "/index.html"},
    {"", "/index.html"},
    {"/index.html", "/index.html"},
    {"/theme-boot.js", "/theme-boot.js"},
    {"/assets/app-1.js", "/assets/app-1.js"},
    // Routes of the single-page UI reload into the entry page.
    {"/invoices/12", "/index.html"},
    {"/pos", "/index.html"},
    // A missing file is missing, never the entry page under a script's name.
    {"/assets/app-2.js", nullptr},
    {"/assets/chunk", nullptr},
    {"/missing.css", nullptr},
    {"/index.htm", nullptr},
};

TEST(EmbeddedAssets, ResolvesFilesRoutesAndMisses) {
  for (const auto& c : kResolveCases) {
    SCOPED_TRACE(c.path);
    const EmbeddedAsset* asset = kestrim::platform::resolve_asset(kTable, c.path);
    if (!c.served) {
      EXPECT_EQ(asset, nullptr);
      // A miss has no entry whose path could be compared.
      continue;
    }
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, c.served);
  }
}

TEST(EmbeddedAssets, CorruptDataIsAnErrorNotGarbage) {
  const unsigned char junk[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
  // sizeof passes the true length of 5 bytes, so the error has to come from the content. It must
  // be a returned error: an exception would fail the test.
  EmbeddedAsset asset{"/x.js", "text/javascript", junk, sizeof junk, 10};
  EXPECT_FALSE(kestrim::platform::decompress_asset(asset).has_value());
}

}  // namespace
