/*
 * Turns a JSON manifest into a Release, or into an error text that names the offending field.
 * parse_manifest reads the descriptive fields from the top level, then points source at either the
 * document or one platform's entry and takes the download fields from there. Values are only
 * checked for presence and type, plus a non-empty version; whether the URL or signature is usable
 * is not decided here.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

namespace kestrim::update {
namespace {

using nlohmann::json;

// A null member counts as missing: an error if required, otherwise an empty string. where goes
// into the message as it is, so it must be empty or end in a space.
std::expected<std::string, std::string> member_string(const json& object, const char* name, bool required,
                                                      std::string_view where) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    if (required) return std::unexpected("manifest " + std::string(where) + "has no `" + name + "`");
    return std::string();
  }
  if (!it->is_string()) return std::unexpected("manifest " + std::string(where) + "`" + name + "` is not a string");
  return it->get<std::string>();
}

// A stray continuation byte or an impossible lead counts as 1, so the scan in cut_scalars always
// moves forward.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string cut_scalars(std::string_view text, std::size_t max_scalars) {
  // pos is a byte offset: in "a€b" with a limit of 2 it goes 0, 1, 4. It is clamped to the size
  // because a sequence cut off at the end would step past it.
  std::size_t pos = 0;
  for (std::size_t count = 0; count < max_scalars && pos < text.size(); ++count)
    pos = std::min(text.size(), pos + utf8_length(static_cast<unsigned char>(text[pos])));
  return std::string(text.substr(0, pos));
}

std::expected<Release, std::string> parse_manifest(std::string_view body, std::string_view platform_key) {
  // With exceptions turned off, bad input yields a discarded value.
  json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) return std::unexpected("manifest is not valid JSON");
  if (!doc.is_object()) return std::unexpected("manifest is not a JSON object");

  Release release;
  auto version = member_string(doc, "version", true, "");
  if (!version) return std::unexpected(version.error());
  if (version->empty()) return std::unexpected("manifest `version` is empty");
  release.version = *version;
  auto notes = member_string(doc, "notes", false, "");
  if (!notes) return std::unexpected(notes.error());
  release.notes = cut_scalars(*notes, kMaxNotes);
  auto pub_date = member_string(doc, "pub_date", false, "");
  if (!pub_date) return std::unexpected(pub_date.error());
  release.pub_date = *pub_date;

  const json* source = &doc;
  std::string where;
  if (auto platforms = doc.find("platforms"); platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return std::unexpected("manifest `platforms` is not an object");
    auto entry = platforms->find(std::string(platform_key));
    // Once platforms are listed, a missing key is an error; the top-level url is not a fallback.
    if (entry == platforms->end()) return std::unexpected("manifest offers no download for " + std::string(platform_key));
    if (!entry->is_object()) return std::unexpected("manifest platform " + std::string(platform_key) + " is not an object");
    source = &*entry;
    where = "platform " + std::string(platform_key) + " ";
  }
  auto url = member_string(*source, "url", true, where);
  if (!url) return std::unexpected(url.error());
  auto signature = member_string(*source, "signature", true, where);
  if (!signature) return std::unexpected(signature.error());
  release.url = *url;
  release.signature = *signature;
  return release;
}

}  // namespace kestrim::update
