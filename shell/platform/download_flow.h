#pragma once
// Saving a file the page downloads (a PDF, a spreadsheet, a CSV), as a pure
// state machine: events from WebKit's download and from the save dialog go
// in, the next state and the effects for the platform layer come out. The
// file is received under a temporary name beside the chosen one and takes
// that name only once it is complete, so the chosen path holds either its old
// content or the whole new file, never a part.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrim::platform {

// The name offered in the save dialog: the last path segment of WebKit's
// suggestion without control characters or leading dots and spaces, at most
// 255 bytes (never splitting a character); "ملف" when nothing is left.
std::string offered_file_name(std::string_view suggested);

// Where the save dialog starts: the user's Downloads folder when it exists,
// else the home folder.
std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& downloads,
                                        const std::filesystem::path& home);

// The dialog's message for a file that could not be saved.
inline constexpr const char* kSaveFailedTitle = "تعذّر حفظ الملف";
std::string save_failed_text(std::string_view file_name);

namespace download {

// Events.
struct Suggested { std::string name; };         // WebKit asks where to write
struct Chosen { std::filesystem::path path; };  // the dialog's answer
struct Declined {};                              // the dialog was cancelled
struct Failed {};                                // WebKit's "failed"
struct Finished {};                              // WebKit's "finished" (also after "failed")
struct Committed { bool ok; };                   // the temporary took the final name, or not
using Event = std::variant<Suggested, Chosen, Declined, Failed, Finished, Committed>;

// Effects, for the platform layer to carry out in order.
struct AskWhere { std::filesystem::path folder; std::string name; };
struct WriteTo { std::filesystem::path temporary; };  // WebKit's destination
struct Cancel {};
struct Commit { std::filesystem::path temporary; std::filesystem::path target; };
struct RemoveTemporary { std::filesystem::path temporary; };
struct ShowError { std::string title; std::string message; };
using Effect = std::variant<AskWhere, WriteTo, Cancel, Commit, RemoveTemporary, ShowError>;

enum class Stage { Started, Choosing, Receiving, Committing, Done };

struct State {
  Stage stage = Stage::Started;
  std::string name;                   // offered, then the chosen file's name
  std::filesystem::path target;       // the chosen path
  std::filesystem::path temporary;    // where WebKit writes
  bool failed = false;                // ended with the error shown
};

// What the flow needs from outside: the dialog's start folder and a fresh
// temporary name for a target name (see temporary_name_for).
struct Context {
  std::filesystem::path start_folder;
  std::string (*temporary_name)(std::string_view name, unsigned long serial) = nullptr;
  unsigned long serial = 0;
};

struct Step {
  State state;
  std::vector<Effect> effects;
};

Step next(const State& state, const Event& event, const Context& context);

}  // namespace download
}  // namespace kestrim::platform
