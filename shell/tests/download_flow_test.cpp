// Saving a page's download: which URLs become downloads, the offered name,
// the start folder, and the flow's transitions as a table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/download_flow.h"
#include "platform/nav_guard.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
namespace dl = kestrim::platform::download;
using kestrim::platform::navigation_allowed;
using kestrim::platform::navigation_downloads;
using kestrim::platform::offered_file_name;
using kestrim::platform::save_failed_text;
using kestrim::platform::save_start_folder;

struct UrlCase {
  std::string_view url;
  bool downloads;
};

// The scheme is matched without regard to case. A blob URL counts only when the origin inside it
// is exactly the app's: another host, an added port or no origin at all is turned down.
constexpr UrlCase kUrlCases[] = {
    {"blob:kestrim://localhost/3f1c8a52-6f43-4d7e-9d0b-1b2c3d4e5f60", true},
    {"data:application/pdf;base64,JVBERi0=", true},
    {"DATA:text/csv,a,b", true},
    {"blob:https://evil.example/3f1c8a52-6f43-4d7e-9d0b-1b2c3d4e5f60", false},
    {"blob:kestrim://localhost:8080/x", false},
    {"blob:", false},
    {"kestrim://localhost/reports", false},
    {"https://kestrim.jo/file.pdf", false},
    {"javascript:alert(1)", false},
};

TEST(Downloads, OnlyTheAppsObjectUrlsAndDataUrlsAreSaved) {
  // Each URL is put to two separate questions: whether it starts a download and whether the page
  // may navigate to it.
  for (const auto& c : kUrlCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(navigation_downloads(c.url), c.downloads);
    // Never shown in place of the app either way.
    if (c.url.starts_with("blob:") || c.url.starts_with("data:")) EXPECT_FALSE(navigation_allowed(c.url));
  }
}

struct NameCase {
  std::string suggested;
  std::string offered;
};

TEST(Downloads, OfferedNameIsOneSafeFileName) {
  // Only the part after the last slash or backslash stays; then leading dots and spaces, trailing
  // spaces and control characters go. If nothing is left, as with "..." or "dir/", a fixed name is
  // offered. The long name has 200 letters of 2 bytes, 400 bytes in all; 255 bytes hold 127 whole
  // letters (254 bytes), and a plain cut at 255 would split the next one.
  const NameCase kCases[] = {
      {"فاتورة INV-12.pdf", "فاتورة INV-12.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\report.xlsx", "report.xlsx"},
      {".bashrc", "bashrc"},
      {"  . hidden.csv  ", "hidden.csv"},
      {std::string("a\nb\x01\x7f.csv"), "ab.csv"},
      {"", "ملف"},
      {"...", "ملف"},
      {"dir/", "ملف"},
      // 200 two-byte letters: cut at 255 bytes, between two letters.
      {[] { std::string s; for (int i = 0; i < 200; ++i) s += "ب"; return s; }(),
       [] { std::string s; for (int i = 0; i < 127; ++i) s += "ب"; return s; }()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(offered_file_name(c.suggested), c.offered);
  }
}

TEST(Downloads, DialogStartsInDownloadsElseHome) {
  kestrim::testing::TempDir temp;
  fs::create_directory(temp / "Downloads");
  EXPECT_EQ(save_start_folder(temp / "Downloads", temp / "home"), temp / "Downloads");
  // The home folder is not created in this test, so it must be returned without a check that it
  // exists.
  EXPECT_EQ(save_start_folder(temp / "missing", temp / "home"), temp / "home");
  // No value stands for a system that names no downloads folder.
  EXPECT_EQ(save_start_folder(std::nullopt, temp / "home"), temp / "home");
}

// A predictable name without the process id, so the table can spell it out: "r.pdf" with serial 4
// gives ".r.pdf.T4".
std::string temporary(std::string_view name, unsigned long serial) {
  return "." + std::string(name) + ".T" + std::to_string(serial);
}

// The start folder, the naming function and the serial; the 4 is what ends each temporary name in
// the table as ".T4".
const dl::Context kContext{"/home/u/Downloads", &temporary, 4};

// Effects as short texts, so a row of the table reads as the flow does.
std::string describe(const dl::Effect& effect) {
  if (auto* e = std::get_if<dl::AskWhere>(&effect)) return "ask " + (e->folder / e->name).string();
  if (auto* e = std::get_if<dl::WriteTo>(&effect)) return "write " + e->temporary.string();
  if (std::holds_alternative<dl::Cancel>(effect)) return "cancel";
  if (auto* e = std::get_if<dl::Commit>(&effect)) return "commit " + e->temporary.string() + " -> " + e->target.string();
  if (auto* e = std::get_if<dl::RemoveTemporary>(&effect)) return "remove " + e->temporary.string();
  // The last kind is taken with std::get, which throws for any other, so a kind of effect not
  // handled here fails the test and is not passed off as an error message.
  auto& e = std::get<dl::ShowError>(effect);
  return "error " + e.message;
}

struct FlowCase {
  const char* label;
  std::vector<dl::Event> events;
  std::vector<std::string> effects;  // of all the events, in order
  dl::Stage end;
  bool failed;
};

TEST(Downloads, FlowTransitions) {
  // Built with the same function the flow's text is compared to: the table fixes when the error
  // appears and for which file, not its wording.
  const std::string failed_pdf = "error " + save_failed_text("r.pdf");
  // The temporary lies in the chosen file's folder, not in the start folder: picking
  // /mnt/usb/كشف.pdf writes /mnt/usb/.كشف.pdf.T4. That matters because a rename cannot cross file
  // systems. Failed is followed by Finished in several rows, and the second signal must add no
  // effect. After Declined, even Failed is silent, since the user ended the download.
  const FlowCase kCases[] = {
      {"saved",
       {dl::Suggested{"r.pdf"}, dl::Chosen{"/home/u/Downloads/r.pdf"}, dl::Finished{}, dl::Committed{true}},
       {"ask /home/u/Downloads/r.pdf", "write /home/u/Downloads/.r.pdf.T4",
        "commit /home/u/Downloads/.r.pdf.T4 -> /home/u/Downloads/r.pdf"},
       dl::Stage::Done, false},
      {"saved elsewhere under another name",
       {dl::Suggested{"r.pdf"}, dl::Chosen{"/mnt/usb/كشف.pdf"}, dl::Finished{}, dl::Committed{true}},
       {"ask /home/u/Downloads/r.pdf", "write /mnt/usb/.كشف.pdf.T4", "commit /mnt/usb/.كشف.pdf.T4 -> /mnt/usb/كشف.pdf"},
       dl::Stage::Done, false},
      {"declined: WebKit's cancel then ends the download quietly",
       {dl::Suggested{"r.pdf"}, dl::Declined{}, dl::Failed{}, dl::Finished{}},
       {"ask /home/u/Downloads/r.pdf", "cancel"},
       dl::Stage::Done, false},
      {"a dialog answer that is no file path counts as declined",
       {dl::Suggested{"r.pdf"}, dl::Chosen{"relative.pdf"}},
       {"ask /home/u/Downloads/r.pdf", "cancel"},
       dl::Stage::Done, false},
      {"failed while receiving: the partial file goes",
       {dl::Suggested{"r.pdf"}, dl::Chosen{"/d/r.pdf"}, dl::Failed{}, dl::Finished{}},
       {"ask /home/u/Downloads/r.pdf", "write /d/.r.pdf.T4", "remove /d/.r.pdf.T4", failed_pdf},
       dl::Stage::Done, true},
      {"the final name cannot be taken",
       {dl::Suggested{"r.pdf"}, dl::Chosen{"/d/r.pdf"}, dl::Finished{}, dl::Committed{false}},
       {"ask /home/u/Downloads/r.pdf", "write /d/.r.pdf.T4", "commit /d/.r.pdf.T4 -> /d/r.pdf", "remove /d/.r.pdf.T4",
        failed_pdf},
       dl::Stage::Done, true},
      {"failed before anything was asked",
       {dl::Failed{}, dl::Finished{}},
       {"error " + save_failed_text("")},
       dl::Stage::Done, true},
      {"failed while the dialog is open: its later answer changes nothing",
       {dl::Suggested{"r.pdf"}, dl::Failed{}, dl::Chosen{"/d/r.pdf"}, dl::Finished{}},
       {"ask /home/u/Downloads/r.pdf", failed_pdf},
       dl::Stage::Done, true},
      {"nothing is written before the dialog answers",
       {dl::Suggested{"r.pdf"}, dl::Finished{}, dl::Committed{true}},
       {"ask /home/u/Downloads/r.pdf"},
       dl::Stage::Choosing, false},
      {"a second suggestion is not asked again",
       {dl::Suggested{"r.pdf"}, dl::Suggested{"s.pdf"}},
       {"ask /home/u/Downloads/r.pdf"},
       dl::Stage::Choosing, false},
      {"committing: a late failure signal does not undo the file",
       {dl::Suggested{"r.pdf"}, dl::Chosen{"/d/r.pdf"}, dl::Finished{}, dl::Failed{}, dl::Committed{true}},
       {"ask /home/u/Downloads/r.pdf", "write /d/.r.pdf.T4", "commit /d/.r.pdf.T4 -> /d/r.pdf"},
       dl::Stage::Done, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Each row starts from a fresh state.
    dl::State state;
    std::vector<std::string> effects;
    for (const auto& event : c.events) {
      // The effects are only recorded, not carried out. What they would lead to is supplied by the
      // row's next event, such as Committed{false} for a rename that failed, so no file or dialog
      // is involved.
      auto step = dl::next(state, event, kContext);
      // The new state has to be carried into the next event, or each event would be judged as if
      // it were the first.
      state = step.state;
      for (const auto& effect : step.effects) effects.push_back(describe(effect));
    }
    // Compares the whole list, so an extra, missing or misplaced effect fails as well as a wrong
    // one.
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(state.stage, c.end);
    EXPECT_EQ(state.failed, c.failed);
  }
}

}  // namespace
