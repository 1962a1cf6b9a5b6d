// The server as a process: the "listening on" line, a clean stop on SIGTERM,
// and a sale retried after the server was killed between commit and answer.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/crypto.h"
#include "store/db.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::TempDir;

// Runs the real server binary as a child process and reads its standard output through a pipe. A
// test starts it on a data file in a temporary directory, waits for first_line(), talks to it over
// HTTP with call(), and ends it with signal() and wait_exit(). Starting a second process on the
// same directory shows what survived the first. The destructor kills and reaps a child that was
// not waited for, so a failed assertion leaves no server running.
class ServerProcess {
 public:
  ServerProcess(const TempDir& dir, std::vector<std::string> args, std::vector<std::string> env = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      // Only the settings this test gives count, not the ones of the calling shell.
      for (const char* name : {"KESTRIM_SERVER_LISTEN", "KESTRIM_SERVER_SEED_EXTRA", "KESTRIM_OUTBOX",
                               "KESTRIM_REPLY_DELAY_MS", "KESTRIM_AUTH_KEY", "KESTRIM_DEMO_EMAIL"})
        ::unsetenv(name);
      ::setenv("KESTRIM_SERVER_DATA", dir.file("server.sqlite3").c_str(), 1);
      ::setenv("KESTRIM_DEMO_PASSWORD", testing::kDemoPassword, 1);
      // Applied last, so a test can override the values set above, as the seed test does with an
      // empty password. putenv keeps the pointer itself; the strings live until execv replaces the
      // process.
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(KESTRIM_SERVER_BIN)};
      for (auto& a : args) argv.push_back(a.data());
      // execv finds the end of the arguments by this null pointer.
      argv.push_back(nullptr);
      ::execv(KESTRIM_SERVER_BIN, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its copy of the write end by now. Otherwise reading would never reach
    // end of file after the child exits, and first_line() would hang.
    out_ = ::fdopen(out[0], "r");
  }
  ~ServerProcess() {
    // Once reaped, the pid may be given to another process, so it must not be signalled again.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }

  // The first line the process prints (blocks until it does or exits).
  std::string first_line() {
    char buf[256] = {0};
    if (!out_ || !std::fgets(buf, sizeof buf, out_)) return "";
    std::string line(buf);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Takes what follows the last colon, as the address has an earlier one after "http". With no
  // number there, stoi throws and the test fails.
  int port_from(const std::string& line) { return std::stoi(line.substr(line.rfind(':') + 1)); }
  void signal(int sig) { ::kill(pid_, sig); }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    // A normal exit gives its code, zero or more; death by a signal gives the negated signal
    // number, so SIGKILL reads as -9 and cannot be mistaken for an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool reaped_ = false;
};

int run_seed(const TempDir& dir) {
  ServerProcess seed(dir, {"seed"});
  seed.first_line();
  return seed.wait_exit();
}

// Any method other than GET is sent as a POST with the JSON body. A status of 0 means that no HTTP
// answer arrived, and the result is then null; a body that is not JSON gives a discarded value
// instead of an exception.
Json call(int port, const std::string& method, const std::string& path, const std::string& token, const Json& body = nullptr,
          int* status = nullptr) {
  httplib::Client client("127.0.0.1", port);
  // Longer than the 5000 ms reply delay used below, so a delayed answer is not taken for a lost
  // one.
  client.set_read_timeout(10, 0);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto r = method == "GET" ? client.Get(path, headers) : client.Post(path, headers, body.dump(), "application/json");
  if (status) *status = r ? r->status : 0;
  return r ? Json::parse(r->body, nullptr, false) : Json(nullptr);
}

TEST(ServerProcess, PrintsItsAddressAndStopsCleanlyOnSigterm) {
  TempDir dir;
  // Port 0 lets the system pick a free port, so tests can run side by side. The real port is known
  // only from the printed line.
  ServerProcess p(dir, {"--listen", "127.0.0.1:0"});
  const std::string line = p.first_line();
  ASSERT_TRUE(line.starts_with("listening on http://127.0.0.1:")) << line;
  int status = 0;
  call(p.port_from(line), "GET", "/v1/meta/app-config", "", nullptr, &status);
  EXPECT_EQ(status, 200);
  p.signal(SIGTERM);
  // Exit code 0 shows that the server handled SIGTERM itself; dying from the signal would give
  // -15.
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(ServerProcess, SeedRefusesWithoutTheDemoPasswordAndRunsOnce) {
  TempDir dir;
  ServerProcess none(dir, {"seed"}, {"KESTRIM_DEMO_PASSWORD="});
  EXPECT_EQ(none.wait_exit(), 1);
  EXPECT_EQ(run_seed(dir), 0);
  // Seeding a data file that is already seeded succeeds and adds nothing, as the single company
  // below confirms.
  EXPECT_EQ(run_seed(dir), 0);
  auto db = Db::open(dir.file("server.sqlite3"));
  ASSERT_TRUE(db);
  EXPECT_EQ((*db)->scalar_int("SELECT COUNT(*) FROM companies"), 1);
}

TEST(ServerProcess, SaleRetriedAfterAKillBetweenCommitAndAnswerIsRecordedOnce) {
  TempDir dir;
  ASSERT_EQ(run_seed(dir), 0);
  Json sale;
  std::string token;
  {
    // The delay holds the answer back after the commit, which leaves a window in which to kill the
    // server.
    ServerProcess p(dir, {"--listen", "127.0.0.1:0"}, {"KESTRIM_REPLY_DELAY_MS=5000"});
    const int port = p.port_from(p.first_line());
    const Json session = call(port, "POST", "/auth/v1/token?grant_type=password", "",
                              Json{{"email", "demo@kestrim.local"}, {"password", testing::kDemoPassword}});
    token = session["access_token"];
    const std::string base = std::string("/v1/companies/") + testing::kDemoCompany + "/";
    const Json boot = call(port, "GET", base + "screens/pos-bootstrap", token);
    sale = {{"id", uuid_v4()},     {"session_id", boot["session"]["id"]},
            {"method", "cash"},    {"cash_received", 10},
            {"card_amount", 0},    {"cliq_amount", 0},
            {"lines", Json::array({Json{{"product_id", boot["products"][0]["id"]}, {"quantity", 1}}})}};
    // Starts at -1, so the 0 checked later proves that the call ran and ended without an answer.
    int status = -1;
    // Posted from a second thread, because the call blocks during the delay while this thread
    // watches the data file and sends the kill.
    std::thread request([&] { call(port, "POST", base + "pos/sales", token, sale, &status); });
    auto db = Db::open(dir.file("server.sqlite3"));
    ASSERT_TRUE(db);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A separate connection sees the row only once it is committed, so finding it marks the right
    // moment. The deadline keeps a sale that is never recorded from hanging the test.
    while (!(*db)->row("SELECT 1 FROM pos_transactions WHERE id = ?", {sale["id"].get<std::string>()}) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    p.signal(SIGKILL);  // committed, answer not yet sent
    // Must come before status is read, and before the variables the thread uses by reference go
    // out of scope.
    request.join();
    EXPECT_EQ(status, 0);  // the client never got an answer
  }
  // Same data file, no reply delay. The token issued by the killed process is used again, so it
  // has to remain valid across the restart.
  ServerProcess again(dir, {"--listen", "127.0.0.1:0"});
  const int port = again.port_from(again.first_line());
  int status = 0;
  const Json retried =
      call(port, "POST", std::string("/v1/companies/") + testing::kDemoCompany + "/pos/sales", token, sale, &status);
  EXPECT_EQ(status, 201);
  EXPECT_EQ(retried["id"], sale["id"]);
  auto db = Db::open(dir.file("server.sqlite3"));
  EXPECT_EQ((*db)->scalar_int("SELECT COUNT(*) FROM pos_transactions"), 1);
  // The items are counted too, since a retry could leave one sale but write its lines twice.
  EXPECT_EQ((*db)->scalar_int("SELECT COUNT(*) FROM pos_items"), 1);
}

TEST(ServerProcess, WritesAfterAnotherProcessUsedTheDataFileSurviveAKill) {
  // Another program opening the data file while the server runs (the
  // magiclink command, a backup, sqlite3) must not take the server's write-ahead
  // log away: a write acknowledged afterwards is still there after a kill.
  TempDir dir;
  ASSERT_EQ(run_seed(dir), 0);
  ServerProcess server(dir, {"serve", "--listen", "127.0.0.1:0"});
  const int port = server.port_from(server.first_line());
  int status = 0;
  const Json session = call(port, "POST", "/auth/v1/token?grant_type=password", "",
                            Json{{"email", "demo@kestrim.local"}, {"password", testing::kDemoPassword}}, &status);
  ASSERT_EQ(status, 200);
  ServerProcess other(dir, {"magiclink", "demo@kestrim.local"});
  other.first_line();
  // The other program must have closed the data file before the customer is posted, as its closing
  // is what could disturb the log.
  ASSERT_EQ(other.wait_exit(), 0);
  const std::string id = uuid_v4();
  call(port, "POST", testing::company_path(testing::kDemoCompany, "customers"), session["access_token"],
       Json{{"id", id}, {"name", "عميل بعد الأمر"}}, &status);
  ASSERT_EQ(status, 201);
  server.signal(SIGKILL);
  // Waits until the server is really gone, so the database opened next shows what was left on disk
  // and not the work of a live process.
  server.wait_exit();
  auto db = Db::open(dir.file("server.sqlite3"));
  ASSERT_TRUE(db);
  EXPECT_EQ((*db)->scalar_int("SELECT COUNT(*) FROM customers WHERE id = ?", {id}), 1);
}

}  // namespace
}  // namespace kestrim::server
