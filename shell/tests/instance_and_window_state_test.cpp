// Single-instance guard (no D-Bus) and the saved window geometry.

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/single_instance.h"
#include "platform/window_state.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using kestrim::platform::WindowGeometry;

using kestrim::testing::TempDir;

void run_main_loop_until(const bool& flag) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!flag && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

TEST(SingleInstance, SecondClaimHandsOverAndTheFirstIsTold) {
  TempDir dir;
  auto first = kestrim::platform::claim_instance(dir.path(), "app");
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_NE(first->get(), nullptr);
  int launches = 0;
  bool told = false;
  (*first)->listen([&] {
    ++launches;
    told = true;
  });

  auto second = kestrim::platform::claim_instance(dir.path(), "app");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->get(), nullptr);
  run_main_loop_until(told);
  EXPECT_EQ(launches, 1);
}

TEST(SingleInstance, ALeftoverSocketOfADeadInstanceDoesNotBlockTheNextStart) {
  TempDir dir;
  std::ofstream(dir.path() / "app.sock") << "stale";
  auto first = kestrim::platform::claim_instance(dir.path(), "app");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_NE(first->get(), nullptr);
  first->reset();
  // The lock went with the guard: the next start is the primary again.
  auto again = kestrim::platform::claim_instance(dir.path(), "app");
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_NE(again->get(), nullptr);
}

// Socket paths are limited to 108 bytes; the guard must not depend on the
// folder's length, and guards of different folders never meet.
TEST(SingleInstance, ALongFolderPathWorksAndFoldersAreSeparate) {
  TempDir base;
  fs::path deep = base.path() / std::string(120, 'd') / std::string(120, 'e');
  fs::create_directories(deep);
  fs::path other = base.path() / "other";
  fs::create_directories(other);
  auto first = kestrim::platform::claim_instance(deep, "app");
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_NE(first->get(), nullptr);
  bool told = false;
  (*first)->listen([&] { told = true; });
  auto elsewhere = kestrim::platform::claim_instance(other, "app");
  ASSERT_TRUE(elsewhere.has_value()) << elsewhere.error();
  EXPECT_NE(elsewhere->get(), nullptr);
  auto second = kestrim::platform::claim_instance(deep, "app");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->get(), nullptr);
  run_main_loop_until(told);
  EXPECT_TRUE(told);
}

TEST(WindowState, SavesAndRestoresGeometryNeverVisibility) {
  TempDir dir;
  WindowGeometry geometry{1400, 900, 30, 40, true, false, true};
  ASSERT_TRUE(kestrim::platform::save_window_state(dir.path(), "main", geometry).has_value());
  auto loaded = kestrim::platform::load_window_state(dir.path(), "main");
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->width, 1400);
  EXPECT_EQ(loaded->height, 900);
  EXPECT_EQ(loaded->x, 30);
  EXPECT_EQ(loaded->y, 40);
  EXPECT_TRUE(loaded->maximized);
  EXPECT_FALSE(loaded->fullscreen);
  std::ifstream in(dir.path() / ".window-state.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("visible"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path().filename(), ".window-state.json");
}

struct ParseCase {
  const char* label;
  const char* text;
  bool present;
  int width;
  int height;
};

constexpr ParseCase kParseCases[] = {
    {"no file", "", false, 0, 0},
    {"garbage", "{not json", false, 0, 0},
    {"other window only", R"({"print":{"width":500,"height":500}})", false, 0, 0},
    {"sizes not numbers", R"({"main":{"width":"big","height":800}})", false, 0, 0},
    {"below the minimum is raised", R"({"main":{"width":200,"height":100}})", true, 1024, 640},
    {"plain", R"({"main":{"width":1300,"height":700,"x":1,"y":2}})", true, 1300, 700},
};

TEST(WindowState, BadOrForeignEntriesKeepTheDefaults) {
  for (const auto& c : kParseCases) {
    SCOPED_TRACE(c.label);
    auto parsed = kestrim::platform::parse_window_state(c.text, "main");
    ASSERT_EQ(parsed.has_value(), c.present);
    if (!parsed) continue;
    EXPECT_EQ(parsed->width, c.width);
    EXPECT_EQ(parsed->height, c.height);
  }
}

TEST(WindowState, SavingOneWindowKeepsTheOthers) {
  auto merged = kestrim::platform::merge_window_state(R"({"print":{"width":500,"height":600}})", "main", WindowGeometry{});
  EXPECT_NE(merged.find(R"("print": {)"), std::string::npos) << merged;
  EXPECT_NE(merged.find(R"("width": 500)"), std::string::npos) << merged;
  EXPECT_TRUE(kestrim::platform::parse_window_state(merged, "main").has_value());
}

}  // namespace
