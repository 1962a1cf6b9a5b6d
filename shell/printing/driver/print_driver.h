#pragma once
// print_html_driver: one HTML document printed silently on a named queue.
// A worker drives the job; every GTK/WebKit call (the hidden print window,
// its page load, the print operation) runs on the main thread.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "commands/command_table.h"
#include "printing/driver/paper.h"
#include "printing/spooler.h"

namespace kestrim::printing {

enum class HtmlPrintCode { BadPaper, TooLarge, PrinterNotFound, LoadTimeout, PrintFailed, Busy };

struct HtmlPrintError {
  HtmlPrintCode code;
  std::string detail;  // PrintFailed only
};

Json to_json(const HtmlPrintError& error);

using HtmlPrintResult = std::expected<void, HtmlPrintError>;

struct DriverTimings {
  std::chrono::milliseconds load{15000};
  std::chrono::milliseconds settle{350};
  std::chrono::milliseconds result{60000};
  // Window creation and destruction are quick; this only guards against a
  // main loop that no longer runs.
  std::chrono::milliseconds main_call{10000};
};

// Registers the "mprint" scheme on the default web context (the one every
// shell web view uses). Main thread; once per process.
void register_print_scheme();

// The command body, on a worker: discovery, the printer check, then the job.
HtmlPrintResult print_html(std::string html, const Paper& paper, const std::string& printer,
                           const SpoolerTools& tools, const DriverTimings& timings);

// The queue a job prints on, as the printer check found it.
struct PrintTarget {
  std::string queue;
  std::string display_name;
};
using TargetCheck = std::function<std::expected<PrintTarget, HtmlPrintError>()>;

// The job itself, on a worker. check() gives the printer check's outcome and
// may wait for it: the job's page already loads meanwhile, yet a failed
// check still answers before any paper, size or busy error, as if it had run
// first. answer is called exactly once, possibly before the job returns: when
// the print operation outlives its result wait the caller hears "timeout"
// while the job keeps the print lock and the view until the operation has
// ended, so a late print can never overlap the next.
void run_print_job(std::string html, const Paper& paper, TargetCheck check, const DriverTimings& timings,
                   std::function<void(HtmlPrintResult)> answer);

// Print windows that exist now (the warmed spare is none of them). Main thread.
std::size_t print_window_count();

// Whether a print window with its web process started waits for the next
// job. One is made shortly after start-up and after every job. Main thread.
bool print_view_warm();

// Makes that window soon, if there is none yet: called once the main page
// has loaded, so the first receipt of the day finds it ready. Main thread.
void warm_print_view_soon();

}  // namespace kestrim::printing
