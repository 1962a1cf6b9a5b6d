// Figures for printing, run by bench/printing.sh against a private scheduler:
//   kestrim_printing_bench list RUNS          median printer_list time
//   kestrim_printing_bench print RUNS QUEUE CAPTURE_DIR [GAP_MS]
//                                             median time from print_html_driver to
//                                             the job accepted by CUPS and to its file
//                                             reaching the queue's device
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/main_thread.h"
#include "printing/driver/print_driver.h"
#include "printing/printing_commands.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrim::Json;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the upper of the two middle values when the count is even: four samples give index 2, the
// third smallest. No samples give 0, so a run of zero rounds still prints a figure.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The error_code overload turns a directory that cannot be opened into an empty walk, so the count
// is then 0 with no exception. Each comparison adds 0 or 1.
std::size_t file_count(const std::filesystem::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    n += entry.path().filename().string().starts_with("job-");
  return n;
}

// Shaped like the till's receipt: Arabic text right to left in the system
// fonts the receipt names, bold, with Latin amounts isolated left to right.
const char* kReceipt =
    "<!doctype html><html lang=\"ar\"><head><meta charset=\"utf-8\"><style>"
    "@page{size:80mm auto;margin:0}html,body{margin:0;background:#fff}body{width:80mm}"
    ".rc{width:72mm;margin-left:4mm;direction:rtl;text-align:right;font-family:Tahoma,'Arial',sans-serif;"
    "font-size:12px;line-height:1.4;font-weight:600;color:#000}.c{text-align:center}.b{font-weight:800}"
    ".v{direction:ltr;unicode-bidi:isolate;text-align:left}table{width:100%;border-collapse:collapse}"
    "</style></head><body><div class=\"rc\"><p class=\"c b\">شركة كسترم التجريبية</p>"
    "<p class=\"c\">إيصال بيع <span class=\"v\">POS-2026-000123</span></p>"
    "<table><tr><td>قهوة عربية</td><td class=\"v\">2.500</td></tr><tr><td>كعك بالسمسم</td><td class=\"v\">1.750</td></tr>"
    "<tr><td class=\"b\">الإجمالي</td><td class=\"v b\">4.250 د.أ</td></tr></table>"
    "<p class=\"c\">شكراً لزيارتكم</p></div></body></html>";

// Runs either mode and returns the exit status of the process: 1 when a command fails, 2 when the
// print arguments are missing. For a listing, first holds the whole call; for printing it holds
// the time to acceptance, and second the time to the device file.
int bench(int argc, char** argv, const kestrim::CommandTable& table) {
  std::string mode = argv[1];
  int runs = std::atoi(argv[2]);
  int gap_ms = argc > 5 ? std::atoi(argv[5]) : 0;
  std::vector<double> first, second;
  for (int i = 0; i < runs; ++i) {
    if (mode == "list") {
      auto start = Clock::now();
      auto listed = table.find("printer_list")->handler(Json::object());
      if (!listed) return std::fprintf(stderr, "printer_list failed: %s\n", listed.error().dump().c_str()), 1;
      first.push_back(ms_since(start));
      continue;
    }
    if (argc < 5) return 2;
    std::filesystem::path capture = argv[4];
    // Counted before the job is sent, because the wait below ends as soon as the count differs
    // from this one.
    std::size_t before = file_count(capture);
    // 80 mm wide with no height, in line with the receipt's own page rule of 80mm auto.
    Json args = {{"html", kReceipt}, {"paper", {{"width_mm", 80}, {"height_mm", nullptr}, {"margin_mm", 0}}},
                 {"printer", argv[3]}};
    // A till prints receipts seconds apart; a gap lets the shell ready its next print view.
    if (gap_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    // Started after the gap, so the pause between receipts is in neither figure.
    auto start = Clock::now();
    auto printed = table.find("print_html_driver")->handler(args);
    if (!printed) return std::fprintf(stderr, "print failed: %s\n", printed.error().dump().c_str()), 1;
    first.push_back(ms_since(start));
    while (file_count(capture) == before && ms_since(start) < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Measured from the same start as the first figure, so it includes the time to acceptance.
    // Polling every 2 ms can make it read that much late, and a job with no file after 30 seconds
    // enters as about 30000 ms.
    second.push_back(ms_since(start));
  }
  if (mode == "list") {
    std::printf("printer_list median %.1f ms over %d runs\n", median(first), runs);
  } else {
    std::printf("print_html_driver 80 mm receipt, %d ms apart: accepted by CUPS median %.1f ms, file at the device median %.1f ms over %d runs\n",
                gap_ms, median(first), median(second), runs);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return std::fprintf(stderr, "usage: %s list RUNS | print RUNS QUEUE CAPTURE_DIR\n", argv[0]), 2;
  kestrim::CommandTable table;
  kestrim::printing::add_printing_commands(table, kestrim::printing::SpoolerTools{}, kestrim::printing::DriverTimings{});
  // A listing runs right here on the main thread, before the display check, so it needs neither a
  // display nor a main loop.
  if (std::string(argv[1]) == "list") return bench(argc, argv, table);
  if (!gtk_init_check(&argc, &argv)) return std::fprintf(stderr, "no display\n"), 1;
  kestrim::printing::register_print_scheme();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int status = 0;
  // bench blocks on its commands and sleeps between polls, so it gets its own thread and leaves
  // the main thread free to run the GTK loop. The scheme is registered first, ahead of any print
  // command.
  std::thread worker([&] {
    status = bench(argc, argv, table);
    // The quit is handed to the main thread because g_main_loop_quit has no effect on a loop that
    // has not started; a worker that fails at once could otherwise leave the loop running for
    // good.
    kestrim::dispatch_to_main([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  // status is written by the worker, so it may be read only after the join.
  worker.join();
  return status;
}
