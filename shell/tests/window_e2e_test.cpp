// The real program in a real window under the test display: the timing line,
// app_info through the bridge the page sees, the CSP, stylesheets inserted by
// script loading from the app scheme, a second launch handing over, and a
// SIGTERM before the window shows. WebKit's own WebDriver drives the main web
// view; the program lets it only when started with --automation and
// KESTRIM_TEST_AUTOMATION=1. The StartUp cases need no display.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kDriver = "/usr/bin/WebKitWebDriver";

using kestrim::testing::read_text;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Every child of this test gets its own data, runtime and cache folders.
struct Sandbox {
  kestrim::testing::TempDir temp{"kestrim-window"};
  const fs::path root = temp.path();
  std::vector<std::string> env;

  Sandbox() {
    for (const char* dir : {"data", "runtime", "cache"}) fs::create_directories(root / dir);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::string overridden[] = {"XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "XDG_CACHE_HOME=", "KESTRIM_TIMING=",
                                      "KESTRIM_TEST_AUTOMATION="};
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      bool replaced = false;
      for (const auto& prefix : overridden) replaced = replaced || entry.starts_with(prefix);
      if (!replaced) env.emplace_back(entry);
    }
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env.push_back("KESTRIM_TIMING=");
    env.push_back("KESTRIM_TEST_AUTOMATION=1");
  }
  void set(const std::string& name, std::optional<std::string> value) {
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
    if (value) env.push_back(name + "=" + *value);
  }

  pid_t spawn(const std::vector<std::string>& args, const fs::path& log) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The shell processes started with this sandbox's runtime folder.
  std::vector<pid_t> shells() const {
    std::vector<pid_t> found;
    const std::string marker = "XDG_RUNTIME_DIR=" + (root / "runtime").string();
    const fs::path binary = fs::canonical(KESTRIM_TEST_SHELL_BINARY);
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code ec;
      auto exe = fs::read_symlink(entry.path() / "exe", ec);
      if (ec || exe != binary) continue;
      std::string environment = read_text(entry.path() / "environ");
      if (environment.find(marker + '\0') == std::string::npos) continue;
      found.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return found;
  }
};

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

TEST(RealWindow, TimingLineBridgeAppInfoAndSecondLaunch) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set; the real-window test runs under scripts/test.sh (Xvfb)";
  if (!fs::exists(kDriver)) GTEST_SKIP() << kDriver << " is missing (Debian package webkit2gtk-driver)";

  Sandbox sandbox;
  const fs::path log = sandbox.root / "shell.log";
  // Saved geometry from an earlier run; the window must come back there (and visible).
  fs::create_directories(sandbox.root / "data" / kestrim::build::kBundleId);
  std::ofstream(sandbox.root / "data" / kestrim::build::kBundleId / ".window-state.json")
      << R"({"main":{"width":1300,"height":700,"x":50,"y":60,"maximized":false,"fullscreen":false,"decorated":true}})";
  const int port = free_port();
  pid_t driver = sandbox.spawn({kDriver, "--port=" + std::to_string(port)}, log);
  ASSERT_GT(driver, 0);

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  std::string session;
  auto stop_all = [&] {
    if (!session.empty()) client.Delete("/session/" + session);
    ::kill(driver, SIGTERM);
    wait_exit(driver, 3s);
    for (pid_t pid : sandbox.shells()) ::kill(pid, SIGTERM);
  };
  struct Cleanup {
    std::function<void()> fn;
    ~Cleanup() { fn(); }
  } cleanup{stop_all};

  ASSERT_TRUE(eventually([&] { return static_cast<bool>(client.Get("/status")); }, 10s)) << read_text(log);

  // The driver starts the program itself, with --automation.
  Json capabilities = {{"capabilities",
                        {{"alwaysMatch",
                          {{"webkitgtk:browserOptions",
                            {{"binary", KESTRIM_TEST_SHELL_BINARY}, {"args", Json::array({"--automation"})}}}}}}}};
  auto created = client.Post("/session", capabilities.dump(), "application/json");
  ASSERT_TRUE(created) << "no answer from WebKitWebDriver\n" << read_text(log);
  ASSERT_EQ(created->status, 200) << created->body << "\n" << read_text(log);
  session = Json::parse(created->body)["value"]["sessionId"].get<std::string>();

  const std::regex timing(R"((^|\n)\[timing\] page_loaded_ms=[0-9]+\n)");
  ASSERT_TRUE(eventually([&] { return std::regex_search(read_text(log), timing); }, 15s)) << read_text(log);

  Json script = {{"script",
                  "const done = arguments[arguments.length - 1];"
                  "window.__KESTRIM_BRIDGE__.invoke('app_info').then(v => done({ok: v}), e => done({error: e}));"},
                 {"args", Json::array()}};
  auto answer = client.Post("/session/" + session + "/execute/async", script.dump(), "application/json");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  Json info = Json::parse(answer->body)["value"]["ok"];
  ASSERT_TRUE(info.is_object()) << answer->body;
  EXPECT_EQ(info.size(), 6u);
  EXPECT_EQ(info["shell_version"], kestrim::build::kVersion);
  EXPECT_TRUE(info["shell_level"].is_number_integer());
  EXPECT_EQ(info["shell_level"], 1);
  EXPECT_EQ(info["os"], "linux");
  EXPECT_EQ(info["arch"], kestrim::build::kArch);
  EXPECT_EQ(info["bundle"], "factory");
  EXPECT_TRUE(info["debug"].is_boolean());
  EXPECT_EQ(info["debug"], kestrim::build::kDebug);

  auto rect = client.Get("/session/" + session + "/window/rect");
  ASSERT_TRUE(rect);
  Json r = Json::parse(rect->body)["value"];
  EXPECT_EQ(r["width"], 1300) << rect->body;
  EXPECT_EQ(r["height"], 700) << rect->body;
  EXPECT_EQ(r["x"], 50) << rect->body;
  EXPECT_EQ(r["y"], 60) << rect->body;

  // An unknown command rejects the page's promise with a string.
  script["script"] =
      "const done = arguments[arguments.length - 1];"
      "window.__KESTRIM_BRIDGE__.invoke('App_Info').then(v => done({ok: v}), e => done({error: e}));";
  auto unknown = client.Post("/session/" + session + "/execute/async", script.dump(), "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(Json::parse(unknown->body)["value"]["error"].is_string()) << unknown->body;

  // The served page carries the content security policy: no eval.
  Json csp = {{"script", "try { new Function('return 1')(); return 'allowed'; } catch (e) { return 'blocked'; }"},
              {"args", Json::array()}};
  auto evaluated = client.Post("/session/" + session + "/execute/sync", csp.dump(), "application/json");
  ASSERT_TRUE(evaluated);
  EXPECT_EQ(Json::parse(evaluated->body)["value"], "blocked") << evaluated->body;

  // A stylesheet link inserted by script, in CORS mode as the build's lazy-chunk
  // preload inserts it, must fire "load" and apply; an "error" there rejects the
  // screen's import and blanks the page. The query makes each a fresh request
  // to the app scheme. A missing file must still fire "error".
  Json sheets = {{"script", R"(
      const done = arguments[arguments.length - 1];
      const probe = (href) => new Promise((resolve) => {
        const link = document.createElement('link');
        link.rel = 'stylesheet';
        link.crossOrigin = '';
        link.href = href;
        link.onload = () => resolve({href, event: 'load', rules: link.sheet.cssRules.length});
        link.onerror = () => resolve({href, event: 'error'});
        document.head.appendChild(link);
      });
      const fresh = [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => {
        const url = new URL(l.href);
        url.searchParams.set('probe', '1');
        return url.href;
      });
      Promise.all([...fresh.map(probe), probe('/assets/missing-stylesheet.css')]).then(done);)"},
                 {"args", Json::array()}};
  auto loaded = client.Post("/session/" + session + "/execute/async", sheets.dump(), "application/json");
  ASSERT_TRUE(loaded);
  Json probes = Json::parse(loaded->body)["value"];
  // The entry page links the font faces and the build's own stylesheet.
  ASSERT_TRUE(probes.is_array() && probes.size() >= 3) << loaded->body;
  for (std::size_t i = 0; i + 1 < probes.size(); ++i) {
    SCOPED_TRACE(probes[i].dump());
    EXPECT_EQ(probes[i].value("event", ""), "load");
    EXPECT_GT(probes[i].value("rules", 0), 0);
  }
  EXPECT_EQ(probes.back().value("event", ""), "error") << loaded->body;

  // A navigation away from the app is refused and logged by scheme only.
  Json away = {{"script", "window.location.href = 'https://example.com/private?token=secret'; return location.href;"},
               {"args", Json::array()}};
  ASSERT_TRUE(client.Post("/session/" + session + "/execute/sync", away.dump(), "application/json"));
  ASSERT_TRUE(eventually([&] { return read_text(log).find("[nav] blocked https\n") != std::string::npos; }, 5s))
      << read_text(log);
  EXPECT_EQ(read_text(log).find("secret"), std::string::npos);
  Json where = {{"script", "return location.href;"}, {"args", Json::array()}};
  auto after = client.Post("/session/" + session + "/execute/sync", where.dump(), "application/json");
  ASSERT_TRUE(after);
  // Still the app (its router may have moved between its own routes meanwhile).
  EXPECT_TRUE(Json::parse(after->body)["value"].get<std::string>().starts_with("kestrim://localhost/")) << after->body;

  ASSERT_EQ(sandbox.shells().size(), 1u);
  pid_t second = sandbox.spawn({KESTRIM_TEST_SHELL_BINARY}, sandbox.root / "second.log");
  ASSERT_GT(second, 0);
  auto status = wait_exit(second, 10s);
  ASSERT_TRUE(status.has_value()) << "the second launch did not end";
  EXPECT_EQ(*status, 0) << read_text(sandbox.root / "second.log");
  EXPECT_EQ(sandbox.shells().size(), 1u);
}

// WebKitWebDriver started in a sandbox, with one session on the real
// program; everything it started is ended when it goes.
struct DriverSession {
  Sandbox& sandbox;
  const fs::path log = sandbox.root / "shell.log";
  const int port = free_port();
  pid_t driver = -1;
  httplib::Client client{"127.0.0.1", port};
  std::string id;

  explicit DriverSession(Sandbox& s) : sandbox(s) { client.set_read_timeout(30, 0); }
  ~DriverSession() {
    if (!id.empty()) client.Delete("/session/" + id);
    if (driver > 0) ::kill(driver, SIGTERM), wait_exit(driver, 3s);
    for (pid_t pid : sandbox.shells()) ::kill(pid, SIGTERM);
  }
  // Empty on success, else what went wrong.
  std::string start() {
    driver = sandbox.spawn({kDriver, "--port=" + std::to_string(port)}, log);
    if (driver <= 0) return "cannot start " + std::string(kDriver);
    if (!eventually([&] { return static_cast<bool>(client.Get("/status")); }, 10s)) return "no driver\n" + read_text(log);
    Json capabilities = {{"capabilities",
                          {{"alwaysMatch",
                            {{"webkitgtk:browserOptions",
                              {{"binary", KESTRIM_TEST_SHELL_BINARY}, {"args", Json::array({"--automation"})}}}}}}}};
    auto created = client.Post("/session", capabilities.dump(), "application/json");
    if (!created || created->status != 200) return "no session\n" + (created ? created->body : "") + read_text(log);
    id = Json::parse(created->body)["value"]["sessionId"].get<std::string>();
    return "";
  }
  Json run(const std::string& body, Json args = Json::array()) {
    Json script = {{"script", body}, {"args", std::move(args)}};
    auto answer = client.Post("/session/" + id + "/execute/sync", script.dump(), "application/json");
    return answer ? Json::parse(answer->body)["value"] : Json();
  }
};

// The names of the top-level windows of the display (the program's dialogs).
std::string window_names() {
  FILE* pipe = ::popen("xwininfo -root -tree 2>/dev/null", "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// Downloads the page starts (object URLs as the PDF and spreadsheet exports
// make them, data URLs) reach the save dialog, which starts in the user's
// Downloads folder with the suggested name; the test answers it as a user
// pressing "حفظ" would. The file appears whole under its name, replaces an
// older one, and nothing else is left in the folder; a name that cannot be
// taken ends with the Arabic error dialog and no file at all.
TEST(RealWindow, DownloadsAreSavedWhereTheSaveDialogSays) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set; the real-window test runs under scripts/test.sh (Xvfb)";
  if (!fs::exists(kDriver)) GTEST_SKIP() << kDriver << " is missing (Debian package webkit2gtk-driver)";
  Sandbox sandbox;
  const fs::path downloads = sandbox.root / "تنزيلات";
  fs::create_directories(downloads);
  fs::create_directories(sandbox.root / "config");
  std::ofstream(sandbox.root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
  sandbox.set("XDG_CONFIG_HOME", (sandbox.root / "config").string());
  sandbox.set("KESTRIM_TEST_SAVE_AS", "accept");
  std::ofstream(downloads / "report.csv") << "old";
  fs::create_directory(downloads / "taken.pdf");

  DriverSession session(sandbox);
  ASSERT_EQ(session.start(), "");
  ASSERT_TRUE(eventually([&] { return session.run("return !!window.__KESTRIM_BRIDGE__") == true; }, 15s));

  // As the page's exports do: a temporary link with the download name, clicked and removed.
  const std::string download = R"(
      const [href, name] = arguments;
      const a = document.createElement('a');
      a.href = href; a.download = name; document.body.appendChild(a); a.click(); a.remove();
      return location.href;)";
  const std::string pdf = "%PDF-1.4\n% " + std::string(300000, 'x') + "\n%%EOF\n";
  Json blob_url = session.run("return URL.createObjectURL(new Blob([arguments[0]], {type: 'application/pdf'}));",
                              Json::array({pdf}));
  ASSERT_TRUE(blob_url.is_string()) << blob_url.dump();
  session.run(download, Json::array({blob_url, "فاتورة INV-12.pdf"}));
  const fs::path saved_pdf = downloads / "فاتورة INV-12.pdf";
  ASSERT_TRUE(eventually([&] { return read_text(saved_pdf) == pdf; }, 15s)) << read_text(session.log);

  session.run(download, Json::array({"data:text/csv;charset=utf-8,%D8%A7%D9%84%D8%A8%D9%86%D8%AF,1.500%0A", "report.csv"}));
  ASSERT_TRUE(eventually([&] { return read_text(downloads / "report.csv") == "البند,1.500\n"; }, 15s))
      << read_text(downloads / "report.csv");

  session.run(download, Json::array({"data:application/pdf;base64,JVBERi0=", "taken.pdf"}));
  ASSERT_TRUE(eventually([&] { return window_names().find("تعذّر حفظ الملف") != std::string::npos; }, 15s))
      << window_names();
  EXPECT_TRUE(fs::is_directory(downloads / "taken.pdf"));

  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(downloads)) entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"report.csv", "taken.pdf", "فاتورة INV-12.pdf"}));
  // The app itself never navigated away.
  EXPECT_TRUE(session.run("return location.href;").get<std::string>().starts_with("kestrim://localhost/"));
}

struct StartFailureCase {
  const char* label;
  const char* variable;
  const char* value;  // nullptr: unset
};

// Whether the process has a handler for `signal` (its SigCgt mask in /proc).
bool catches(pid_t pid, int signal) {
  std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  auto at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return mask & (1ull << (signal - 1));
}

// GTK ignores closing a window that was never shown: a SIGTERM before the
// first page has loaded must still end the program the normal way.
TEST(RealWindow, SigtermWhileTheWindowIsHiddenEndsNormally) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set; the real-window test runs under scripts/test.sh (Xvfb)";
  Sandbox sandbox;
  const fs::path log = sandbox.root / "shell.log";
  pid_t pid = sandbox.spawn({KESTRIM_TEST_SHELL_BINARY}, log);
  ASSERT_GT(pid, 0);
  // Sent as soon as the handler is in place, long before the first page load.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!catches(pid, SIGTERM) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(catches(pid, SIGTERM)) << read_text(log);
  ::kill(pid, SIGTERM);
  auto status = wait_exit(pid, 10s);
  if (!status) ::kill(pid, SIGKILL), wait_exit(pid, 5s);
  ASSERT_TRUE(status.has_value()) << "the program ignored SIGTERM";
  EXPECT_EQ(*status, 0) << read_text(log);
  // The window never showed: no page had finished loading.
  EXPECT_EQ(read_text(log).find("[timing]"), std::string::npos) << read_text(log);
  EXPECT_TRUE(fs::exists(sandbox.root / "data" / "com.norvex.kestrim.desktop" / ".window-state.json"));
}

// WebKit keeps the page's stored data (drafts, settings) under the program
// name: started through a link of another name, the program must still use
// the folder of its own name, or the user's drafts seem lost.
TEST(RealWindow, ALinkedProgramKeepsItsWebDataFolder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "DISPLAY is not set; the real-window test runs under scripts/test.sh (Xvfb)";
  Sandbox sandbox;
  const fs::path link = sandbox.root / "kasse-renamed";
  fs::create_symlink(KESTRIM_TEST_SHELL_BINARY, link);
  const fs::path log = sandbox.root / "shell.log";
  pid_t pid = sandbox.spawn({link.string()}, log);
  ASSERT_GT(pid, 0);
  const bool loaded = eventually([&] { return read_text(log).find("[timing]") != std::string::npos; }, 15s);
  const bool stored = loaded && eventually([&] { return fs::exists(sandbox.root / "data" / "kestrim"); }, 5s);
  ::kill(pid, SIGTERM);
  if (!wait_exit(pid, 10s)) ::kill(pid, SIGKILL), wait_exit(pid, 5s);
  ASSERT_TRUE(loaded) << read_text(log);
  EXPECT_TRUE(stored);
  EXPECT_FALSE(fs::exists(sandbox.root / "data" / "kasse-renamed"));
  EXPECT_FALSE(fs::exists(sandbox.root / "cache" / "kasse-renamed"));
}

// The updater runs a new program with --version before installing it: the
// answer needs no display and touches nothing.
TEST(StartUp, VersionAnswersWithoutADisplay) {
  Sandbox sandbox;
  sandbox.set("DISPLAY", std::nullopt);
  pid_t pid = sandbox.spawn({KESTRIM_TEST_SHELL_BINARY, "--version"}, sandbox.root / "shell.log");
  ASSERT_GT(pid, 0);
  auto status = wait_exit(pid, 10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(fs::is_empty(sandbox.root / "data"));
}

constexpr StartFailureCase kStartFailures[] = {
    {"data folder cannot be created", "XDG_DATA_HOME", "/dev/null/kestrim"},
    {"no display", "DISPLAY", nullptr},
};

// Needs no display: every case fails before a window could exist.
TEST(StartUp, FailureStopsWithTheMessageAndNoWindow) {
  for (const auto& c : kStartFailures) {
    SCOPED_TRACE(c.label);
    Sandbox sandbox;
    // With HOME unusable too, only the variable under test decides.
    sandbox.set("HOME", (sandbox.root / "home").string());
    sandbox.set(c.variable, c.value ? std::optional<std::string>(c.value) : std::nullopt);
    const fs::path log = sandbox.root / "shell.log";
    pid_t pid = sandbox.spawn({KESTRIM_TEST_SHELL_BINARY}, log);
    ASSERT_GT(pid, 0);
    auto status = wait_exit(pid, 10s);
    ASSERT_TRUE(status.has_value()) << "the program did not stop";
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(read_text(log).starts_with("error while building the Kestrim shell: ")) << read_text(log);
  }
}

}  // namespace
