// Printing without a scheduler or a display: the lpstat parsers, the tool
// runner, the drawer job (with stand-in lpstat/lp scripts), the paper rules,
// job ids, the print lock and the "mprint" request rules.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <optional>
#include <regex>
#include <thread>

#include "printing/drawer.h"
#include "printing/driver/paper.h"
#include "printing/driver/print_driver.h"
#include "printing/driver/print_jobs.h"
#include "printing/printer_discovery.h"
#include "printing/printing_commands.h"
#include "printing/text.h"
#include "printing/tool_runner.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using kestrim::Json;
using namespace kestrim::printing;
using namespace std::chrono_literals;

namespace {

// Feeds canned tool output through the four parsers and joins the results, so one Json comparison
// covers a whole case. The texts go in the order queue list, device URIs, default, descriptions;
// all four have the same type, so swapped arguments would still compile.
Json listed(std::string_view e, std::string_view v, std::string_view d, std::string_view l) {
  return to_json(combine_printers(parse_queue_list(e), parse_device_uris(v), parse_default(d), parse_descriptions(l)));
}

// Builds one expected entry with every key spelled out. Json equality compares whole objects, so a
// key added to or dropped from the real output fails the test; that includes "driver", which is
// expected to be empty.
Json record(const char* name, const char* display, const char* port, bool is_default) {
  return Json{{"name", name}, {"driver", ""}, {"display_name", display}, {"port", port}, {"is_default", is_default}};
}

// The queue list decides which printers appear and in what order, and the other three texts merely
// add to them. That is why queue Z, which has a device, a description and even the default mark,
// yields no entry when the list holds just A.
TEST(PrinterList, CombinesTheFourRuns) {
  struct Case {
    const char* what;
    const char* e;
    const char* v;
    const char* d;
    const char* l;
    Json expected;
  };
  // An empty description differs from a missing one. Receipt80 has a bare "Description:" line and
  // shows an empty display name, while Kitchen has no such line and falls back to its queue name.
  const Case kCases[] = {
      {"no queues", "", "", "no system default destination\n", "", Json::array()},
      {"default, empty description, no device line, missing from long listing",
       "Office_Laser\nReceipt80\nKitchen\n",
       "device for Office_Laser: ipp://10.0.0.5/ipp/print\ndevice for Receipt80: usb://EPSON/TM-T20\n",
       "system default destination: Office_Laser\n",
       "printer Office_Laser is idle.\n\tDescription: Laser on floor 2\nprinter Receipt80 is idle.\n\tDescription:\n",
       Json::array({record("Office_Laser", "Laser on floor 2", "ipp://10.0.0.5/ipp/print", true),
                    record("Receipt80", "", "usb://EPSON/TM-T20", false), record("Kitchen", "Kitchen", "", false)})},
      {"no default destination", "A\n", "", "lpstat: No destinations added.\n", "", Json::array({record("A", "A", "", false)})},
      {"queue order of run 1, names trimmed, blank lines skipped, duplicates kept", "  B \r\n\nA\nB\n", "", "", "",
       Json::array({record("B", "B", "", false), record("A", "A", "", false), record("B", "B", "", false)})},
      {"only the first description and device of a queue count; unlisted queues add nothing",
       "A\n",
       "device for A: socket://1\ndevice for A: socket://2\ndevice for Z: socket://3\n",
       "system default destination: Z\n",
       "printer Z is idle.\n\tDescription: zed\nprinter A now printing\n\tDescription: first\n\tDescription: second\n",
       Json::array({record("A", "first", "socket://1", false)})},
      {"device lines must start the line and have \": \"", "A\nB\n",
       " device for A: socket://x\ndevice for B:socket://y\nDevice for A: socket://z\n", "", "",
       Json::array({record("A", "A", "", false), record("B", "B", "", false)})},
      {"a \"printer \" line without a name ends the current queue", "A\n", "", "",
       "printer A is idle.\nprinter \n\tDescription: orphan\n", Json::array({record("A", "A", "", false)})},
      {"the default is all the text after the first \": \", trimmed", "x: y\nx\n", "", "dest: x: y \n", "",
       Json::array({record("x: y", "x: y", "", true), record("x", "x", "", false)})},
      {"the description text is trimmed of Unicode white space", "A\n", "", "",
       "printer A\n  Description:\u00a0Till \u3000\t\r\n", Json::array({record("A", "Till", "", false)})},
      {"description only under a named queue, case exact", "A\n", "", "",
       "\tDescription: before any\nPrinter A\n\tdescription: lower\n", Json::array({record("A", "A", "", false)})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listed(c.e, c.v, c.d, c.l), c.expected);
  }
}

// The phrase has to be looked up on the line of the queue in question. A search through the whole
// output would find the phrase on Closed's line and wrongly report Receipt80 and Closed2 as
// refusing jobs.
TEST(PrinterList, NotAcceptingIsReadFromTheQueuesOwnLine) {
  constexpr const char* kOut =
      "Closed not accepting requests since Thu Dec 31 06:10:17 2026 -\n\tRejecting Jobs\n"
      "Closed2 accepting requests since Thu Dec 31 06:10:17 2026\nReceipt80 accepting requests since Thu\n";
  EXPECT_TRUE(parse_not_accepting(kOut, "Closed"));
  EXPECT_FALSE(parse_not_accepting(kOut, "Receipt80"));
  EXPECT_FALSE(parse_not_accepting(kOut, "Closed2"));
  // Empty output counts as accepting, so a queue that is not mentioned is not reported as
  // refusing.
  EXPECT_FALSE(parse_not_accepting("", "Closed"));
}

TEST(Text, InvalidUtf8IsReplaced) {
  struct Case {
    const char* bytes;
    const char* expected;
  };
  // The number of replacements matters as much as their presence: a cut-off but well-begun
  // sequence gives one, while each byte that cannot begin or continue a sequence gives its own.
  // The literal after \xFF is split because b is a hex digit and would otherwise be read as part
  // of the escape.
  constexpr Case kCases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},           // a truncated sequence is one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong
      {"\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_lossy(c.bytes), c.expected);
  }
}

// A folder with stand-in tools written as shell scripts.
class FakeTools : public ::testing::Test {
 protected:
  // Writes an lpstat but no lp, so a test that expects a job to be submitted must write its own lp
  // first. Until then, starting lp fails with "No such file or directory".
  void SetUp() override {
    fs::create_directories(dir_ / "tmp");
    tools_.lpstat = (dir_ / "lpstat").string();
    tools_.lp = (dir_ / "lp").string();
    tools_.limit = 2000ms;
    // One queue "Receipt80"; every call is logged so tests can see what ran.
    script("lpstat", "echo \"lpstat $*\" >> '" + log() + "'\ncase \"$1\" in -e) echo Receipt80;; "
                     "-d) echo 'system default destination: Receipt80';; esac");
  }

  void script(const std::string& name, const std::string& body) {
    auto path = dir_ / name;
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // complete on disk before it gets its permissions and before any test runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Replaces the mode with read, write and execute for the owner; without the execute bit the
    // script could not be started as a tool.
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string log() const { return (dir_ / "calls.log").string(); }
  // Collects raw job files left in the folder handed to kick_drawer. Other files are ignored, and
  // the folder must exist because the iterator throws otherwise.
  std::vector<fs::path> raw_files() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp"))
      if (entry.path().filename().string().starts_with("kestrim-raw-")) files.push_back(entry.path());
    return files;
  }

  kestrim::testing::TempDir temp_{"kestrim-printing-unit"};
  // Has to stay below temp_: members are initialised in the order of declaration, and this one
  // reads the path from temp_.
  const fs::path dir_ = temp_.path();
  SpoolerTools tools_;
};

TEST_F(FakeTools, ToolRunsWithLangCEmptyInputAndCapturedOutput) {
  // The cat proves that standard input is empty: it ends at once, whereas an inherited terminal
  // could hold it until the limit. Exit status 3 still gives a result, with success false, so a
  // tool that ran and failed is told apart from one that could not run.
  auto run = run_tool("/bin/sh", {"-c", "echo \"$LANG\"; cat; echo oops >&2; exit 3"}, 2000ms);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, "C\n");
  EXPECT_EQ(run->err, "oops\n");
  EXPECT_FALSE(run->success);
}

// CUPS translates its output by LC_ALL over LANG (gettext also by LANGUAGE).
// The stand-in answers in German unless the C locale wins, as CUPS would.
TEST_F(FakeTools, ToolsSpeakEnglishUnderATranslatedLocale) {
  // An unset variable and an empty one are different states, so the value is optional and the
  // restore step can unset what was not there before.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"LC_ALL", "LANGUAGE", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // The text is copied because the pointer from getenv may become invalid once setenv changes
    // the same variable.
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  ::setenv("LANGUAGE", "de", 1);
  ::setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
  // English comes back when LC_ALL is C and both LANGUAGE and LC_MESSAGES are empty. Setting LANG
  // alone would not do, since the German LC_ALL from this process would be inherited and the
  // parsers would find neither "Description" nor "not accepting requests".
  script("lpstat",
         "if [ \"$LC_ALL\" = C ] && [ -z \"$LANGUAGE$LC_MESSAGES\" ]; then d=Description; n='not accepting requests'; "
         "else d=Beschreibung; n='nimmt keine Anfragen an'; fi\n"
         "case \"$1\" in -e) echo Receipt80;; -l) echo 'printer Receipt80 is idle.'; echo \"\t$d: Front till\";; "
         "-a) echo \"Receipt80 $n since Mon\";; esac");
  auto printers = discover_printers(tools_);
  auto refused = queue_refuses_jobs(tools_, "Receipt80");
  // The environment belongs to the whole process, so it is put back before the first ASSERT. A
  // failing ASSERT returns from the test at once and would leave later tests running under the
  // German settings.
  for (const auto& s : saved) s.value ? (void)::setenv(s.name, s.value->c_str(), 1) : (void)::unsetenv(s.name);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 1u);
  EXPECT_EQ((*printers)[0].display_name, "Front till");
  ASSERT_TRUE(refused);
  EXPECT_TRUE(*refused);
}

TEST_F(FakeTools, DiscoveryFailsOnlyWhenTheToolCannotRunOrHangs) {
  // Prints a usable queue name and then fails, to show that output is used even when the tool
  // reports an error.
  script("lpstat-failing", "echo Receipt80; echo broken >&2; exit 1");
  script("lpstat-hung", "sleep 30");
  struct Case {
    const char* tool;
    const char* error;  // empty: success
  };
  constexpr Case kCases[] = {
      {"lpstat-failing", ""},  // exit status and error output are ignored
      {"missing-lpstat", "spooler: No such file or directory"},
      {"lpstat-hung", "spooler: timeout"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tool);
    tools_.lpstat = (dir_ / c.tool).string();
    // With 300 ms against a sleep of 30 s, the 5 s check below can pass only if the wait is cut
    // short, with ample room for a slow machine.
    tools_.limit = 300ms;
    auto started = std::chrono::steady_clock::now();
    auto printers = discover_printers(tools_);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Looks at the first character: an empty string means the case expects printers.
    if (*c.error) {
      ASSERT_FALSE(printers);
      EXPECT_EQ(error_text(printers.error()), c.error);
    } else {
      ASSERT_TRUE(printers);
      EXPECT_EQ(printers->size(), 1u);
    }
  }
}

TEST_F(FakeTools, KickDrawerSubmitsARawJobAndRemovesItsFile) {
  // The stand-in lp records its arguments and the bytes of the file it got.
  script("lp", "for a in \"$@\"; do echo \"$a\"; done > '" + (dir_ / "lp.args").string() + "'\n"
               "eval last=\\${$#}\ncat \"$last\" > '" + (dir_ / "lp.data").string() + "'\n"
               "stat -c %a \"$last\" > '" + (dir_ / "lp.mode").string() + "'\necho 'request id is Receipt80-1'");
  struct Case {
    DrawerPin pin;
    const char* bytes;
  };
  // The two jobs differ in their fifth byte alone, 00 for Pin2 and 01 for Pin5.
  const Case kCases[] = {{DrawerPin::Pin2, "\x1B\x40\x1B\x70\x00\x19\xFA"}, {DrawerPin::Pin5, "\x1B\x40\x1B\x70\x01\x19\xFA"}};
  for (const auto& c : kCases) {
    auto kicked = kick_drawer(tools_, "Receipt80", c.pin, dir_ / "tmp");
    ASSERT_TRUE(kicked) << error_text(kicked.error());
    // The length is given because the Pin2 job contains a zero byte; built from the bare pointer,
    // the expected string would stop after four bytes.
    EXPECT_EQ(kestrim::testing::read_text(dir_ / "lp.data"), std::string(c.bytes, 7));
    EXPECT_EQ(kestrim::testing::read_text(dir_ / "lp.mode"), "600\n");
    std::string args = kestrim::testing::read_text(dir_ / "lp.args");
    std::regex expected("-d\nReceipt80\n-o\nraw\n-t\nKestrim drawer\n--\n.*/tmp/kestrim-raw-[0-9]+-[0-9]+-\\w{6}\\.bin\n");
    EXPECT_TRUE(std::regex_match(args, expected)) << args;
    // The file is gone as soon as kick_drawer returns, so lp must have finished with it by then.
    EXPECT_TRUE(raw_files().empty());
  }
}

TEST_F(FakeTools, KickDrawerErrors) {
  std::string long_error(300, 'e');
  struct Case {
    const char* what;
    std::string queue;
    std::string lp_body;  // empty: no lp at all
    std::string expected;
  };
  // The second case also fixes the order of trimming and cutting. Its text starts with two spaces
  // and a line break; cutting to 200 characters first and trimming afterwards would leave 197
  // letters instead of 200.
  const Case kCases[] = {
      {"refused without output", "Receipt80", "exit 1", "raw_refused: "},
      {"refusal text trimmed and cut to 200 characters", "Receipt80",
       "printf '  \\n" + long_error + "\\n' >&2; exit 2", "raw_refused: " + std::string(200, 'e')},
      {"refusal text cut by characters, not bytes", "Receipt80",
       "i=0; while [ $i -lt 250 ]; do printf '\\330\\250' >&2; i=$((i+1)); done; exit 1", [] {
         std::string s = "raw_refused: ";
         // Each character takes two bytes, so the expected text is 200 characters but 400 bytes
         // long. A cut at 200 bytes would keep half of them.
         for (int i = 0; i < 200; ++i) s += "\xD8\xA8";
         return s;
       }()},
      {"lp cannot be started", "Receipt80", "", "spooler: No such file or directory"},
      {"lp hangs", "Receipt80", "sleep 30", "spooler: timeout"},
      {"unknown queue", "Kitchen", "exit 0", "printer_not_found"},
      {"queue names are matched exactly", "receipt80", "exit 0", "printer_not_found"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Drops the script of the previous case, so that the case with an empty body really runs
    // without lp. Removing a file that does not exist is no error here.
    fs::remove(dir_ / "lp");
    if (!c.lp_body.empty()) script("lp", c.lp_body);
    tools_.limit = 500ms;
    auto kicked = kick_drawer(tools_, c.queue, DrawerPin::Pin2, dir_ / "tmp");
    ASSERT_FALSE(kicked);
    EXPECT_EQ(error_text(kicked.error()), c.expected);
    // Covers the failure paths too: no temporary file stays behind after a refusal, a timeout or a
    // failed start.
    EXPECT_TRUE(raw_files().empty());
  }
}

TEST_F(FakeTools, BadQueueNameStartsNoTool) {
  script("lp", "echo \"lp $*\" >> '" + log() + "'");
  // Covers both ends of the length rule and the kinds of characters that are refused: a leading
  // dash that would read as an option, a space, a slash, a non-ASCII letter and a semicolon. The
  // literal with the umlaut is split because the following c is a hex digit.
  const std::string kNames[] = {"", std::string(128, 'a'), "-d", "Receipt 80", "a/b", "K\xC3\xBC" "che", "a;b"};
  for (const auto& name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(raw_queue_name_allowed(name));
    auto kicked = kick_drawer(tools_, name, DrawerPin::Pin5, dir_ / "tmp");
    ASSERT_FALSE(kicked);
    EXPECT_EQ(error_text(kicked.error()), "printer_not_found");
  }
  // The answer "printer_not_found" alone would not tell whether lpstat had been asked; the missing
  // log shows that the name was refused beforehand.
  EXPECT_FALSE(fs::exists(log()));
  // 127 characters is the longest name accepted, one less than the refused name above. Underscore,
  // dash, dot and @ are allowed inside a name.
  for (const auto& name : {std::string(127, 'a'), std::string("Receipt_80-b.2@host")}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(raw_queue_name_allowed(name));
  }
}

TEST(RawJob, TitleFilterKeepsLettersDigitsSpacesAndDashes) {
  EXPECT_EQ(raw_job_title(kDrawerJobTitle), "Kestrim drawer");
  // Refused characters are dropped and not replaced: the semicolon, the line break, the dollar
  // sign and the parentheses vanish, while the dash and the space stay.
  EXPECT_EQ(raw_job_title("a;b\n-c $(d)"), "ab-c d");
  // Titles are cut at 60 characters.
  EXPECT_EQ(raw_job_title(std::string(70, 'x')), std::string(60, 'x'));
}

TEST(RawJob, TemporaryFilesAreFreshAndPrivate) {
  const kestrim::testing::TempDir temp("kestrim-raw-test");
  const fs::path& dir = temp.path();
  auto first = write_raw_temp_file(dir, "abc");
  // Same folder and same content as the first call, yet a new file is expected, so two jobs at the
  // same time cannot overwrite each other.
  auto second = write_raw_temp_file(dir, "abc");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  struct stat st {};
  // lstat does not follow symbolic links, so the checks below hold for the path itself and not for
  // something it points to.
  ASSERT_EQ(::lstat(first->c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A missing folder is reported and not created, and the error is the plain system text without a
  // prefix.
  auto missing = write_raw_temp_file(dir / "no-such-folder", "abc");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(Paper, BoundsAreInclusiveAndNanFails) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double width;
    std::optional<double> height;
    double margin;
    bool valid;
  };
  // Accepted are widths from 30 to 420, heights from 30 to 2000 or none, and margins from 0 to 30.
  // NaN needs its own rows because each ordered comparison with it is false: a check that rejects
  // values below the minimum or above the maximum would let it through.
  const Case kCases[] = {
      {30, std::nullopt, 0, true},   {420, std::nullopt, 30, true}, {80, 30, 0, true},
      {80, 2000, 0, true},           {29.99, std::nullopt, 0, false}, {420.01, std::nullopt, 0, false},
      {80, 2000.5, 0, false},        {80, 29.9, 0, false},           {80, std::nullopt, -0.1, false},
      {80, std::nullopt, 30.01, false}, {kNan, std::nullopt, 0, false}, {80, kNan, 0, false},
      {80, std::nullopt, kNan, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + (c.height ? std::to_string(*c.height) : "none") + " margin " +
                 std::to_string(c.margin));
    EXPECT_EQ(paper_valid(Paper{c.width, c.height, c.margin}), c.valid);
  }
}

TEST(Paper, Geometry) {
  // 80 mm at 96 pixels per inch is 80 / 25.4 * 96 = 302.36, and 58 mm gives 219.21; both come out
  // as whole pixels.
  EXPECT_EQ(page_width_px(Paper{80, std::nullopt, 0}), 302);
  EXPECT_EQ(page_width_px(Paper{58, std::nullopt, 0}), 219);
  // Without a height the page is 297 mm long: 297 / 25.4 * 72 gives the expected 841.89 points. A
  // given height is used as it is.
  EXPECT_DOUBLE_EQ(mm_to_points(page_height_mm(Paper{58, std::nullopt, 0})), 841.8897637795277);
  EXPECT_DOUBLE_EQ(page_height_mm(Paper{80, 150, 0}), 150);
}

TEST(Paper, DecodingFromTheBridge) {
  // A null height means the same as none, and a margin that is left out becomes 0.
  auto paper = paper_from_json(Json{{"width_mm", 80}, {"height_mm", nullptr}}, "print_html_driver");
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->width_mm, 80);
  EXPECT_FALSE(paper->height_mm);
  EXPECT_EQ(paper->margin_mm, 0);
  auto missing = paper_from_json(Json{{"height_mm", 100}}, "print_html_driver");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `paper` for command `print_html_driver`: missing field `width_mm`");
  // A number sent as a string is refused and not converted.
  EXPECT_FALSE(paper_from_json(Json{{"width_mm", "80"}}, "print_html_driver"));
}

TEST(PrintJobs, IdsAreTimeDashSequence) {
  auto first = next_job_id(), second = next_job_id();
  std::smatch a, b;
  std::regex shape("([0-9]+)-([0-9]+)");
  ASSERT_TRUE(std::regex_match(first, a, shape)) << first;
  ASSERT_TRUE(std::regex_match(second, b, shape)) << second;
  // Expects consecutive numbers, which holds as long as nothing else in the process asks for an id
  // between the two calls.
  EXPECT_EQ(std::stoull(b[2]), std::stoull(a[2]) + 1);
  EXPECT_GT(std::stoull(a[1]), 1'600'000'000'000'000'000ull);
  // The label and the address both carry the job id. The label's "print-" start and the "/job/"
  // path are the forms that the page lookup below accepts.
  EXPECT_EQ(job_label("1-0"), "print-1-0");
  EXPECT_EQ(job_address("1-0"), "mprint://localhost/job/1-0");
}

TEST(PrintJobs, PagesAreServedOnlyToPrintViewsForRegisteredJobs) {
  PrintJobRegistry registry;
  ASSERT_TRUE(registry.store("17-3", "<p>receipt</p>"));
  struct Case {
    const char* label;
    const char* path;
    bool served;
  };
  // The label must be that of a print view but need not match the job, while the path must name a
  // stored id exactly. No, one or two leading slashes are accepted; an extra segment, an
  // underscore in the id or a detour through ".." is not.
  constexpr Case kCases[] = {
      {"print-17-3", "/job/17-3", true},
      {"print-99-9", "job/17-3", true},  // any print view; the leading "/" is optional
      {"print-17-3", "//job/17-3", true},
      {"main", "/job/17-3", false},       // the main window cannot read print pages
      {"", "/job/17-3", false},
      {"print-17-3", "/job/17-4", false},  // never issued
      {"print-17-3", "/job/", false},
      {"print-17-3", "/jobs/17-3", false},
      {"print-17-3", "/job/17-3/x", false},
      {"print-17-3", "/job/17_3", false},
      {"print-17-3", "/job/../job/17-3", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.label) + " " + c.path);
    auto page = print_page_for(c.label, c.path, registry);
    EXPECT_EQ(page.has_value(), c.served);
    if (page) EXPECT_EQ(*page, "<p>receipt</p>");
  }
  // Ids may be up to 64 characters long and may contain letters. This checks the shape alone;
  // whether the job exists is up to the registry.
  EXPECT_TRUE(job_id_from_path("/job/" + std::string(64, 'a')));
  EXPECT_FALSE(job_id_from_path("/job/" + std::string(65, 'a')));
  EXPECT_TRUE(registry.remove("17-3"));
  // The same label and path were served above, so removing the job is what ends access to its
  // page.
  EXPECT_FALSE(print_page_for("print-17-3", "/job/17-3", registry));
}

TEST(PrintJobs, PrintViewsNavigateOnlyWithinTheirScheme) {
  struct Case {
    const char* url;
    bool allowed;
  };
  constexpr Case kCases[] = {
      {"mprint://localhost/job/1-0", true},   {"mprint://localhost", true},
      {"mprint://evil/job/1-0", false},       {"mprint://localhost.evil/job", false},
      {"mprint://user@localhost/job", false}, {"mprint://localhost:80/job", false},
      {"kestrim://localhost/", false},        {"https://example.com/", false},
      {"about:blank", false},                 {"javascript:alert(1)", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(print_navigation_allowed(c.url), c.allowed);
  }
}

TEST(PrintLock, OneJobAtATime) {
  PrintLock lock;
  auto first = lock.acquire();
  ASSERT_TRUE(first);
  // A real thread is needed, since acquire blocks while the first guard lives. The guard obtained
  // here is a temporary, so the lock is free again as soon as the lambda returns.
  auto second = std::async(std::launch::async, [&] { return lock.acquire().has_value(); });
  // Still waiting after 100 ms means the second caller is blocked and was not turned away.
  EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
  // Must come before get(), which would otherwise wait forever for a lock held by this same
  // thread.
  first.reset();
  EXPECT_TRUE(second.get());
}

TEST(PrintLock, OverdueHolderAnswersBusyUntilItEnds) {
  PrintLock lock;
  auto holder = lock.acquire();
  ASSERT_TRUE(holder);
  auto waiting = std::async(std::launch::async, [&] { return lock.acquire().has_value(); });
  // Gives the other thread time to block, so that an already waiting caller gets woken. If it
  // starts late it still gets no lock, because the holder is overdue by then, so the result does
  // not depend on timing.
  std::this_thread::sleep_for(50ms);
  holder->set_overdue();
  EXPECT_FALSE(waiting.get());
  // New callers are turned away at once while the overdue job is still running, instead of queuing
  // behind it.
  EXPECT_FALSE(lock.acquire());
  holder.reset();
  // Being overdue ends with the holder: once its guard is gone, the lock can be taken again.
  EXPECT_TRUE(lock.acquire());
}

TEST(PrintLock, AbnormalEndMarksIt) {
  PrintLock lock;
  try {
    auto held = lock.acquire();
    // The guard is destroyed while the exception unwinds the try block, before the handler runs.
    // Unlike the normal release in the tests above, this leaves the lock unusable, and the next
    // acquire returns nothing.
    throw std::runtime_error("job broke");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.acquire());
}

TEST(HtmlPrintErrors, AreCodedErrors) {
  // An empty detail leaves the "detail" key out altogether. The extra parentheses around the Json
  // value keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(to_json(HtmlPrintError{HtmlPrintCode::BadPaper, {}}), (Json{{"code", "bad_paper"}}));
  EXPECT_EQ(to_json(HtmlPrintError{HtmlPrintCode::Busy, {}}), (Json{{"code", "busy"}}));
  EXPECT_EQ(to_json(HtmlPrintError{HtmlPrintCode::PrintFailed, "timeout"}),
            (Json{{"code", "print_failed"}, {"detail", "timeout"}}));
}

TEST_F(FakeTools, CommandsDecodeTheirArgumentsAndCheckThePrinterFirst) {
  kestrim::CommandTable table;
  add_printing_commands(table, tools_, DriverTimings{});
  struct Case {
    const char* command;
    const char* args;
    Json error;
  };
  // Argument errors are plain strings that name the argument and the command. An unknown printer
  // is a plain string for kick_drawer but an object with a code for print_html_driver.
  const Case kCases[] = {
      {"kick_drawer", R"({"printer":"Receipt80","pin":"pin3"})",
       "invalid args `pin` for command `kick_drawer`: unknown variant `pin3`, expected `pin2` or `pin5`"},
      {"kick_drawer", R"({"printer":"Kitchen","pin":"pin2"})", "printer_not_found"},
      {"print_html_driver", R"({"html":"<p>x</p>","paper":{"height_mm":10},"printer":"Receipt80"})",
       "invalid args `paper` for command `print_html_driver`: missing field `width_mm`"},
      // An unknown printer is reported even when the paper is bad too.
      {"print_html_driver", R"({"html":"<p>x</p>","paper":{"width_mm":5},"printer":"receipt80"})",
       Json{{"code", "printer_not_found"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto result = table.find(c.command)->handler(Json::parse(c.args));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // After the printer: the paper (margin, width, height), then the size.
  struct JobCase {
    std::size_t html_bytes;
    Json paper;
    const char* code;
  };
  // The second row breaks two rules, size and width, and must report the paper, which fixes the
  // order of the checks. Each row fails before anything is printed, so no lp script is needed.
  const JobCase kJobCases[] = {
      {kHtmlMaxBytes + 1, Json{{"width_mm", 80}}, "too_large"},
      {kHtmlMaxBytes + 1, Json{{"width_mm", 29.99}}, "bad_paper"},
      {10, Json{{"width_mm", 80}, {"height_mm", 2000.5}}, "bad_paper"},
      {10, Json{{"width_mm", 80}, {"margin_mm", -1}}, "bad_paper"},
  };
  for (const auto& c : kJobCases) {
    SCOPED_TRACE(c.paper.dump() + " " + std::to_string(c.html_bytes));
    Json args{{"html", std::string(c.html_bytes, 'x')}, {"paper", c.paper}, {"printer", "Receipt80"}};
    auto result = table.find("print_html_driver")->handler(args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (Json{{"code", c.code}}));
  }

  tools_.lpstat = (dir_ / "missing").string();
  // Adding the commands again under the same names puts handlers in place that use the missing
  // lpstat; the two checks below rely on that.
  add_printing_commands(table, tools_, DriverTimings{});
  EXPECT_EQ(table.find("printer_list")->handler(Json::object()).error(), "spooler: No such file or directory");
  // The same tool failure looks different per command: printer_list passes the text on as it is,
  // while a print job wraps it as the detail of "print_failed".
  EXPECT_EQ(table.find("print_html_driver")->handler(Json::parse(R"({"html":"","paper":{"width_mm":80},"printer":"A"})")).error(),
            (Json{{"code", "print_failed"}, {"detail", "spooler: No such file or directory"}}));
}

}  // namespace

namespace {

TEST(PrintTarget, QueueNameFirstDisplayNameOnlyWhenUnique) {
  // The expected values below are positions in this list. Entry 0 is described as "Front" and
  // entry 1 is named "Front", which sets up the clash between the two kinds of name.
  const std::vector<ListedPrinter> kPrinters = {
      {"Receipt80", "Front"}, {"Front", "Kitchen printer"}, {"Office", "Shared"}, {"Office2", "Shared"}};
  struct Case {
    const char* what;
    const char* queue;
    const char* display;
    std::optional<std::size_t> expected;
  };
  // The queue name is tried first, and the display name counts only when no queue has that name.
  // "Shared" belongs to two queues, so nothing is chosen rather than the first match, which might
  // print on the wrong device.
  const Case kCases[] = {
      {"by queue name", "Receipt80", "Front", 0},
      // The queue "Front" exists: a job for it never goes to the queue described "Front".
      {"a name equal to another's description", "Front", "Kitchen printer", 1},
      {"display name when no queue has the name", "Receipt-80", "Front", 0},
      {"display name carried twice", "Gone", "Shared", std::nullopt},
      {"neither", "Gone", "Nowhere", std::nullopt},
      {"names are exact", "receipt80", "front", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(choose_printer(kPrinters, c.queue, c.display), c.expected);
  }
}

}  // namespace
