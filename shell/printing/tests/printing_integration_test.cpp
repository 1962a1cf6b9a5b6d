// Printing against a private CUPS scheduler (scripts/test-env/start-cupsd.sh)
// and, for HTML printing, a real GTK main loop under Xvfb. The main thread
// runs the GLib main loop; the tests run on a worker thread and call the real
// command handlers, as the bridge does.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "lib/main_thread.h"
#include "printing/driver/print_driver.h"
#include "printing/driver/print_jobs.h"
#include "printing/drawer.h"
#include "printing/printing_commands.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using kestrim::Json;

namespace {

bool g_display = false;

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Needs a fixture that has checked the variable, because env gives null for an unset one and no
// path can be built from that.
fs::path capture_dir(const std::string& queue) { return fs::path(env("KESTRIM_TEST_CUPS_CAPTURE")) / queue; }

// Tests take this set before they print and compare it with a later one, as older files may still
// be in the folder. With the error code, a queue folder that does not exist gives an empty set
// instead of an exception.
std::set<fs::path> captured(const std::string& queue) {
  std::set<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(capture_dir(queue), ec)) {
    if (entry.path().filename().string().starts_with("job-")) files.insert(entry.path());
  }
  return files;
}

// The job files that reached queue since before, waiting up to 20 s for count of them.
std::vector<fs::path> new_jobs(const std::string& queue, const std::set<fs::path>& before, std::size_t count) {
  std::vector<fs::path> found;
  // The list is rebuilt in each round, so it holds no file twice. A count of 0 ends the first
  // round, which makes the call a single look without waiting. After a timeout the caller gets
  // fewer files than it asked for.
  for (int i = 0; i < 400; ++i) {
    found.clear();
    for (const auto& file : captured(queue)) {
      if (!before.contains(file)) found.push_back(file);
    }
    if (found.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return found;
}

using kestrim::testing::read_text;

// The exit status is dropped, so callers add 2>&1 to get a missing tool's message into the text
// that a failed check prints.
std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

struct PdfFacts {
  int pages = 0;
  double width = 0, height = 0;
  std::string text;
};

PdfFacts pdf_facts(const fs::path& pdf) {
  PdfFacts facts;
  std::string info = shell_output("pdfinfo -box '" + pdf.string() + "' 2>&1");
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Pages:")) facts.pages = std::atoi(line.c_str() + 6);
    double x0, y0, x1, y1;
    // A blank in the format matches any run of blanks, so column padding does not matter. Width
    // and height are differences of corners, as a box need not begin at 0,0.
    if (std::sscanf(line.c_str(), "MediaBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1) == 4) {
      facts.width = x1 - x0;
      facts.height = y1 - y0;
    }
  }
  facts.text = shell_output("pdftotext '" + pdf.string() + "' - 2>&1");
  return facts;
}

kestrim::CommandTable commands(const kestrim::printing::DriverTimings& timings = {}) {
  kestrim::CommandTable table;
  kestrim::printing::add_printing_commands(table, kestrim::printing::SpoolerTools{}, timings);
  return table;
}

kestrim::CommandResult call(const kestrim::CommandTable& table, const std::string& name, const Json& args) {
  return table.find(name)->handler(args);
}

Json print_args(const std::string& html, double width, std::optional<double> height, const std::string& printer) {
  Json paper = {{"width_mm", width}, {"margin_mm", 0}};
  paper["height_mm"] = height ? Json(*height) : Json(nullptr);
  return Json{{"html", html}, {"paper", paper}, {"printer", printer}};
}

std::size_t windows_now() {
  return kestrim::run_on_main_and_wait([] { return kestrim::printing::print_window_count(); });
}

// Waits (up to 10 s) for the shell's next print view to be ready.
bool print_view_warmed() {
  for (int i = 0; i < 200; ++i) {
    if (kestrim::run_on_main_and_wait([] { return kestrim::printing::print_view_warm(); })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class PrintingWithCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env("CUPS_SERVER") || !env("KESTRIM_TEST_CUPS_CAPTURE"))
      GTEST_SKIP() << "no private CUPS scheduler: run inside scripts/test-env/run-suites.sh";
  }
};

class HtmlPrinting : public PrintingWithCups {
 protected:
  void SetUp() override {
    PrintingWithCups::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function only, so the skip has to be noticed
    // here.
    if (IsSkipped()) return;
    if (!g_display) GTEST_SKIP() << "no display for GTK: run inside scripts/test-env/run-suites.sh (Xvfb)";
  }
};

// Compares the whole answer, so the order counts too. Office_Laser shows that an empty description
// stays empty instead of falling back to the queue name.
TEST_F(PrintingWithCups, PrinterListReportsTheSchedulersQueues) {
  auto listed = call(commands(), "printer_list", Json::object());
  ASSERT_TRUE(listed) << listed.error().dump();
  const std::string capture = env("KESTRIM_TEST_CUPS_CAPTURE");
  Json expected = Json::parse(R"([
    {"name":"Closed","driver":"","display_name":"Not accepting jobs","port":"capture:CAP/Closed","is_default":false},
    {"name":"Kitchen","driver":"","display_name":"Kitchen printer","port":"capture:CAP/Kitchen","is_default":false},
    {"name":"Office_Laser","driver":"","display_name":"","port":"capture:CAP/Office_Laser","is_default":false},
    {"name":"Receipt80","driver":"","display_name":"Receipt 80mm","port":"capture:CAP/Receipt80","is_default":true}
  ])");
  for (auto& printer : expected) {
    // CAP is replaced by the capture folder, known only at run time: with /tmp/c,
    // "capture:CAP/Closed" becomes "capture:/tmp/c/Closed". The search is case-sensitive, so the
    // scheme's own "cap" is left alone.
    std::string port = printer["port"];
    printer["port"] = port.replace(port.find("CAP"), 3, capture);
  }
  EXPECT_EQ(*listed, expected);
}

TEST_F(PrintingWithCups, KickDrawerSendsExactlyTheSevenBytes) {
  auto before = captured("Kitchen");
  auto kicked = call(commands(), "kick_drawer", Json{{"printer", "Kitchen"}, {"pin", "pin5"}});
  ASSERT_TRUE(kicked) << kicked.error().dump();
  EXPECT_TRUE(kicked->is_null());
  auto jobs = new_jobs("Kitchen", before, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(read_text(jobs[0]), std::string("\x1B\x40\x1B\x70\x01\x19\xFA", 7));
  for (const auto& entry : fs::directory_iterator(kestrim::printing::temp_dir()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("kestrim-raw-")) << entry.path();
}

TEST_F(PrintingWithCups, KickDrawerErrors) {
  struct Case {
    const char* printer;
    const char* prefix;
  };
  constexpr Case kCases[] = {
      {"receipt80", "printer_not_found"},  // queue names are matched exactly
      {"Nowhere", "printer_not_found"},
      {"Closed", "raw_refused: "},  // lp itself refuses: the queue does not accept jobs
  };
  auto table = commands();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.printer);
    auto kicked = call(table, "kick_drawer", Json{{"printer", c.printer}, {"pin", "pin2"}});
    ASSERT_FALSE(kicked);
    std::string text = kicked.error().get<std::string>();
    EXPECT_TRUE(text.starts_with(c.prefix)) << text;
  }
}

// The paper, 5 mm by 9000 mm, is there to be refused, yet the answer must name the printer. The
// fixture asks for no display, so this also runs when main has started no main loop.
TEST_F(PrintingWithCups, UnknownPrinterIsReportedBeforeThePaperIsChecked) {
  auto table = commands();
  for (const char* printer : {"receipt80", "Nowhere"}) {
    SCOPED_TRACE(printer);
    auto printed = call(table, "print_html_driver", print_args("<p>x</p>", 5, 9000, printer));
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), (Json{{"code", "printer_not_found"}}));
  }
}

TEST_F(HtmlPrinting, PrintsAPdfOfThePaperSizeWithThePagesText) {
  struct Case {
    const char* printer;
    double width_mm;
    std::optional<double> height_mm;
    double width_pt, height_pt;
  };
  const Case kCases[] = {
      {"Receipt80", 80, std::nullopt, 226.77, 841.89},
      {"Office_Laser", 210, 297, 595.28, 841.89},
  };
  auto table = commands();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.printer);
    // Each job takes the warmed view, made for no particular width.
    ASSERT_TRUE(print_view_warmed());
    auto before = captured(c.printer);
    auto printed = call(table, "print_html_driver",
                        print_args("<html><body><h1>Kestrim receipt</h1><p>Total 12.500</p><p dir=\"rtl\">شكرا لزيارتكم</p></body></html>", c.width_mm,
                                   c.height_mm, c.printer));
    ASSERT_TRUE(printed) << printed.error().dump();
    auto jobs = new_jobs(c.printer, before, 1);
    ASSERT_EQ(jobs.size(), 1u);
    auto pdf = pdf_facts(jobs[0]);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_NEAR(pdf.width, c.width_pt, 0.6);
    EXPECT_NEAR(pdf.height, c.height_pt, 0.6);
    EXPECT_NE(pdf.text.find("Kestrim receipt"), std::string::npos) << pdf.text;
    EXPECT_NE(pdf.text.find("Total 12.500"), std::string::npos) << pdf.text;
    // The page is read as UTF-8: Arabic comes back as Arabic (partly as shaped
    // presentation forms), not as Latin-1 mojibake.
    EXPECT_NE(pdf.text.find("\u0627"), std::string::npos) << pdf.text;
    // The letter U+0627 is the bytes D8 A7 in UTF-8; read as Latin-1, the first of them would
    // appear as U+00D8.
    EXPECT_EQ(pdf.text.find("\u00D8"), std::string::npos) << pdf.text;
  }
  EXPECT_EQ(windows_now(), 0u);
  EXPECT_EQ(kestrim::printing::job_registry().size(), 0u);
}

TEST_F(HtmlPrinting, PageOfExactlyTheSizeLimitPrints) {
  std::string html = "<p>At the limit</p><!--";
  // The text so far has 23 bytes and the closing mark 3, so the filler is the limit less 26 and
  // the sum is exactly the limit. Inside an HTML comment the filler adds size but no printed text.
  html += std::string(kestrim::printing::kHtmlMaxBytes - html.size() - 3, 'x') + "-->";
  ASSERT_EQ(html.size(), kestrim::printing::kHtmlMaxBytes);
  auto before = captured("Receipt80");
  auto printed = call(commands(), "print_html_driver", print_args(html, 80, 100, "Receipt80"));
  ASSERT_TRUE(printed) << printed.error().dump();
  auto jobs = new_jobs("Receipt80", before, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_NE(pdf_facts(jobs[0]).text.find("At the limit"), std::string::npos);
}

// Counts connections to a local port, standing in for the network.
class ConnectionCounter {
 public:
  // The zeroed address has port 0, which lets the kernel choose a free port; getsockname then
  // reads it back. The socket listens before the constructor returns, so a page can connect at
  // once.
  ConnectionCounter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        ++count_;
        ::close(client);
      }
    });
  }
  // On Linux, shutdown makes the blocked accept fail, which ends the thread's loop; without it the
  // join could wait forever.
  ~ConnectionCounter() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int count() const { return count_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> count_{0};
  std::thread thread_;
};

// Each outside reference points at the local counter, so an attempt to fetch one would show up as
// a connection. The inline script would replace the page's text, so its absence from the PDF shows
// that it did not run. Blocked parts must not fail the job.
TEST_F(HtmlPrinting, PageGetsNoScriptsStylesheetsOrNetworkImages) {
  ConnectionCounter network;
  std::string origin = "http://127.0.0.1:" + std::to_string(network.port());
  std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + origin +
                     "/style.css\"></head><body><p>Printed anyway</p><img src=\"" + origin +
                     "/logo.png\"><script>document.body.textContent = 'script ran';</script>"
                     "<script src=\"" + origin + "/app.js\"></script></body></html>";
  auto before = captured("Receipt80");
  auto printed = call(commands(), "print_html_driver", print_args(html, 80, std::nullopt, "Receipt80"));
  ASSERT_TRUE(printed) << printed.error().dump();
  auto jobs = new_jobs("Receipt80", before, 1);
  ASSERT_EQ(jobs.size(), 1u);
  auto pdf = pdf_facts(jobs[0]);
  EXPECT_NE(pdf.text.find("Printed anyway"), std::string::npos) << pdf.text;
  EXPECT_EQ(pdf.text.find("script ran"), std::string::npos) << pdf.text;
  EXPECT_EQ(network.count(), 0);
}

// The caller hears "timeout" after 500 ms while the operation goes on. The next job is then
// answered "busy", the late document still arrives with all its pages, and once the window is gone
// a further job prints.
TEST_F(HtmlPrinting, OperationOutlivingItsResultWaitKeepsLockAndViewUntilItEnds) {
  // Thousands of pages keep the operation running well past a short result wait.
  constexpr int kPages = 3000;
  std::string html;
  for (int i = 0; i < kPages; ++i) html += "<div style=\"page-break-after: always\">Page " + std::to_string(i) + "</div>";
  kestrim::printing::DriverTimings quick;
  quick.result = std::chrono::milliseconds(500);
  auto before = captured("Kitchen");
  auto printed = call(commands(quick), "print_html_driver", print_args(html, 80, 100, "Kitchen"));
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), (Json{{"code", "print_failed"}, {"detail", "timeout"}}));
  // The operation still runs on the view: the view stays and no second job may start under it.
  EXPECT_EQ(windows_now(), 1u);
  // The answer comes from the overdue mark; without it this call would wait for the lock until the
  // long operation ended.
  auto next = call(commands(), "print_html_driver", print_args("<p>Next</p>", 80, 100, "Kitchen"));
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), (Json{{"code", "busy"}}));
  auto jobs = new_jobs("Kitchen", before, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_GE(pdf_facts(jobs[0]).pages, kPages);
  for (int i = 0; i < 200 && windows_now() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(windows_now(), 0u);
  // Taken anew, or the late document would pass for the one printed next.
  before = captured("Kitchen");
  auto after = call(commands(), "print_html_driver", print_args("<p>After</p>", 80, 100, "Kitchen"));
  EXPECT_TRUE(after) << after.error().dump();
  EXPECT_EQ(new_jobs("Kitchen", before, 1).size(), 1u);
}

// A result wait of 0 ms is over as soon as it begins, so the job is given up before its operation
// starts. The caller hears the same "timeout" as in the test before, but here nothing may reach
// the queue later.
TEST_F(HtmlPrinting, JobGivenUpBeforeItsOperationStartsNeverPrints) {
  kestrim::printing::DriverTimings quick;
  quick.result = std::chrono::milliseconds(0);
  auto before = captured("Kitchen");
  auto printed = call(commands(quick), "print_html_driver", print_args("<p>Given up</p>", 80, 100, "Kitchen"));
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), (Json{{"code", "print_failed"}, {"detail", "timeout"}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // A count of 0 looks once without waiting, so the pause above is what gives a late job time to
  // show up.
  EXPECT_TRUE(new_jobs("Kitchen", before, 0).empty());
  EXPECT_EQ(windows_now(), 0u);
}

// GTK's back end reports a job the scheduler refused as printed; it must not be.
// The job's page starts loading while the spooler is asked about the
// printer; a printer that fails the check leaves no window behind.
TEST_F(HtmlPrinting, QueueThatRefusesJobsOrIsMissingIsAFailure) {
  auto table = commands();
  auto printed = call(table, "print_html_driver", print_args("<p>Refused</p>", 80, 100, "Closed"));
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), (Json{{"code", "print_failed"}, {"detail", "not accepting jobs"}}));
  EXPECT_EQ(windows_now(), 0u);
  auto missing = call(table, "print_html_driver", print_args("<p>Nowhere</p>", 80, 100, "Nowhere"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (Json{{"code", "printer_not_found"}}));
  EXPECT_EQ(windows_now(), 0u);
}

// Both calls compete for the print lock. The second has to wait for the first and must not hear
// "busy", since the holder is not overdue.
TEST_F(HtmlPrinting, TwoPrintsAtOnceBothSucceed) {
  auto table = commands();
  auto before = captured("Kitchen");
  auto job = [&](const char* word) {
    // word is copied because the parameter is gone once job returns, while the task may still run.
    // The table can be shared by reference, as both tasks are waited for below.
    return std::async(std::launch::async, [&table, word] {
      return call(table, "print_html_driver", print_args(std::string("<p>") + word + "</p>", 80, 120, "Kitchen"));
    });
  };
  auto first = job("First copy");
  auto second = job("Second copy");
  auto a = first.get(), b = second.get();
  EXPECT_TRUE(a) << a.error().dump();
  EXPECT_TRUE(b) << b.error().dump();
  auto jobs = new_jobs("Kitchen", before, 2);
  ASSERT_EQ(jobs.size(), 2u);
  std::string texts = pdf_facts(jobs[0]).text + pdf_facts(jobs[1]).text;
  EXPECT_NE(texts.find("First copy"), std::string::npos);
  EXPECT_NE(texts.find("Second copy"), std::string::npos);
}

TEST_F(HtmlPrinting, LoadTimeoutLeavesNoWindowOrRegistryEntry) {
  kestrim::printing::DriverTimings quick;
  quick.load = std::chrono::milliseconds(1);
  // A page this large cannot finish loading within the limit.
  std::string html = "<p>" + std::string(4 << 20, 'x') + "</p>";
  auto printed = call(commands(quick), "print_html_driver", print_args(html, 80, std::nullopt, "Receipt80"));
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), (Json{{"code", "load_timeout"}}));
  EXPECT_EQ(windows_now(), 0u);
  EXPECT_EQ(kestrim::printing::job_registry().size(), 0u);
}

}  // namespace

// With a display, this thread runs the GLib loop that GTK needs and a second one runs the tests,
// whose handlers block until the loop has done their work. On one thread they would wait for a
// loop that never turns. Without a display the HTML tests skip themselves and the rest run right
// here.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Raw-job temporary files go to a folder of our own, so the test can see
  // that none is left behind.
  auto tmp = fs::temp_directory_path() / ("kestrim-printing-test-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  g_display = env("DISPLAY") && gtk_init_check(&argc, &argv);
  if (!g_display) return RUN_ALL_TESTS();
  kestrim::printing::register_print_scheme();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 0;
  std::thread tests([&] {
    status = RUN_ALL_TESTS();
    // Posted to the main thread, so the quit runs inside the loop. A direct call made before
    // g_main_loop_run had begun would be lost, and the loop would then never end.
    kestrim::dispatch_to_main([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  // The test thread writes status, so it may be read only after the join.
  tests.join();
  g_main_loop_unref(loop);
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
  return status;
}
