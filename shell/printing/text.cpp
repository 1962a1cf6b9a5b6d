/*
 * Turns raw bytes into valid UTF-8 and cuts such text by whole characters. utf8_lossy should come
 * first: the trimming and cutting functions step with decode, which trusts the lead byte and does
 * not check the sequence. Those functions return views into the caller's text, so that text must
 * outlive the result.
 */
#include "printing/text.h"

#include <cstdint>

namespace kestrim::printing {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at bytes[i], or 0 when ill-formed; on
// 0, consumed holds how many bytes one U+FFFD stands for.
std::size_t valid_sequence(std::string_view bytes, std::size_t i, std::size_t& consumed) {
  auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  std::uint8_t lead = at(i);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Narrower limits for the second byte keep out overlong forms (after E0 and F0), surrogates
  // (after ED) and values above U+10FFFF (after F4). Later bytes use the full range again.
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return 0;
    std::uint8_t next = at(i + k);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    // Counts accepted bytes only, so E2 82 followed by x consumes two bytes and x is read afresh.
    consumed = k + 1;
  }
  return length;
}

// Decodes one code point of valid UTF-8 at text[i], advancing i.
char32_t decode(std::string_view text, std::size_t& i) {
  auto b = static_cast<std::uint8_t>(text[i]);
  std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // Keeps the payload bits of the lead byte: for length 3 the mask is 0x7F >> 3 = 0x0F.
  char32_t cp = length == 1 ? b : b & (0x7F >> length);
  for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
    cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
  i += length;
  return cp;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    std::size_t length = valid_sequence(bytes, i, consumed);
    if (length == 0) {
      out += kReplacement;
      i += consumed;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (!is_space(decode(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  std::size_t end = text.size();
  while (end > 0) {
    // Steps back over continuation bytes to the start of the last character, so a multi-byte space
    // such as U+3000 is removed whole.
    std::size_t start = end - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    std::size_t probe = start;
    if (!is_space(decode(text, probe))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view first_word(std::string_view text) {
  text = trim_start(text);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (is_space(decode(text, next))) break;
    i = next;
  }
  return text.substr(0, i);
}

// Counts code points, not bytes, so no character is split; a shorter text comes back whole.
std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) decode(text, i);
  return text.substr(0, i);
}

}  // namespace kestrim::printing
