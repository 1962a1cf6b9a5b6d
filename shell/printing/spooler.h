#pragma once
// The CUPS command-line tools behind printer discovery and raw jobs, and the
// error every raw-printing operation reports.

#include <chrono>
#include <string>
#include <variant>

namespace kestrim::printing {

struct SpoolerTools {
  std::string lpstat = "/usr/bin/lpstat";
  std::string lp = "/usr/bin/lp";
  // A hung scheduler must not block printing for good: each tool run is bounded.
  std::chrono::milliseconds limit{30000};
};

struct PrinterNotFound {};
struct RawRefused {
  std::string text;
};
struct Spooler {
  std::string text;
};
using RawPrintError = std::variant<PrinterNotFound, RawRefused, Spooler>;

// "printer_not_found", "raw_refused: <text>" or "spooler: <text>".
std::string error_text(const RawPrintError& error);

}  // namespace kestrim::printing
