/*
 * Decides what happens at each point of a download without touching WebKit, GTK or the disk, apart
 * from one check that a folder exists. next() copies the state, matches the event against the
 * current stage and returns the new state with the effects to carry out. The normal path runs
 * Started, Choosing, Receiving, Committing, Done. The helpers above it prepare the offered name,
 * the start folder and the error text.
 */
#include "platform/download_flow.h"

#include <system_error>

namespace kestrim::platform {
namespace {

constexpr std::size_t kMaxNameBytes = 255;  // a file name on every Linux file system
constexpr const char* kFallbackName = "ملف";

// UTF-8 continuation bytes have the form 10xxxxxx: of the pair D9 85, 0x85 matches and the lead
// byte 0xD9 does not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string offered_file_name(std::string_view suggested) {
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested)
    if (c >= 0x20 && c != 0x7F) name.push_back(static_cast<char>(c));
  // A leading dot would hide the file; leading spaces are never meant.
  auto first = name.find_first_not_of(". ");
  name = first == std::string::npos ? "" : name.substr(first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxNameBytes) {
    // name[cut] is the first byte dropped. If it continues a character, cut moves back to that
    // character's lead byte, so the whole character goes: 254 ASCII bytes plus one two-byte letter
    // are cut to 254, not 255.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && is_continuation(static_cast<unsigned char>(name[cut]))) --cut;
    name.resize(cut);
  }
  return name.empty() ? kFallbackName : name;
}

std::filesystem::path save_start_folder(const std::optional<std::filesystem::path>& downloads,
                                        const std::filesystem::path& home) {
  std::error_code ec;
  // With ec passed, a folder that cannot be examined gives false instead of throwing, and the home
  // folder is used.
  if (downloads && !downloads->empty() && std::filesystem::is_directory(*downloads, ec)) return *downloads;
  return home;
}

std::string save_failed_text(std::string_view file_name) {
  if (file_name.empty()) return "تعذّر تنزيل الملف. حاول مرة أخرى.";
  // The name is isolated so that a Latin or mixed name keeps its own order.
  return "تعذّر حفظ الملف «\u2068" + std::string(file_name) +
         "\u2069». تأكد من أن المجلد المختار موجود ويقبل الكتابة وأن في القرص مساحة كافية، ثم حاول مرة أخرى.";
}

namespace download {
namespace {

// Effects passed in stay ahead of the error, so the temporary is removed before the message shows.
// A failure before any name was offered leaves state.name empty and gets the general text.
Step fail(State state, std::vector<Effect> effects) {
  state.stage = Stage::Done;
  state.failed = true;
  effects.push_back(ShowError{kSaveFailedTitle, save_failed_text(state.name)});
  return {std::move(state), std::move(effects)};
}

}  // namespace

Step next(const State& state, const Event& event, const Context& context) {
  State s = state;
  // An event that does not fit the stage returns the state unchanged with no effects. That is how
  // the "finished" that follows a "failed" does nothing: the stage is already Done.
  switch (state.stage) {
    case Stage::Started:
      if (auto* suggested = std::get_if<Suggested>(&event)) {
        s.stage = Stage::Choosing;
        s.name = offered_file_name(suggested->name);
        return {s, {AskWhere{context.start_folder, s.name}}};
      }
      if (std::holds_alternative<Failed>(event)) return fail(s, {});
      break;
    case Stage::Choosing:
      if (auto* chosen = std::get_if<Chosen>(&event)) {
        // A dialog answers with a file path; anything else counts as no answer.
        std::string name = chosen->path.filename().string();
        if (!chosen->path.is_absolute() || name.empty() || name == "." || name == "..") {
          s.stage = Stage::Done;
          return {s, {Cancel{}}};
        }
        s.stage = Stage::Receiving;
        s.name = name;
        s.target = chosen->path;
        s.temporary = chosen->path.parent_path() / context.temporary_name(name, context.serial);
        return {s, {WriteTo{s.temporary}}};
      }
      if (std::holds_alternative<Declined>(event)) {
        s.stage = Stage::Done;
        return {s, {Cancel{}}};
      }
      if (std::holds_alternative<Failed>(event)) return fail(s, {});
      break;
    case Stage::Receiving:
      if (std::holds_alternative<Failed>(event)) return fail(s, {RemoveTemporary{s.temporary}});
      if (std::holds_alternative<Finished>(event)) {
        // WebKit is finished here, but the target is not yet replaced; only Committed leaves this
        // stage.
        s.stage = Stage::Committing;
        return {s, {Commit{s.temporary, s.target}}};
      }
      break;
    case Stage::Committing:
      if (auto* committed = std::get_if<Committed>(&event)) {
        if (!committed->ok) return fail(s, {RemoveTemporary{s.temporary}});
        s.stage = Stage::Done;
        return {s, {}};
      }
      break;
    case Stage::Done:
      break;
  }
  return {s, {}};
}

}  // namespace download
}  // namespace kestrim::platform
