#pragma once
// Text helpers for what the spooler tools print: their output is bytes that
// are usually, but not always, UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrim::printing {

// bytes as UTF-8, each invalid sequence (maximal ill-formed subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Unicode white space at either end removed; text must be valid UTF-8.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);

// The first white-space-delimited word of text, empty when there is none.
std::string_view first_word(std::string_view text);

// The first max_chars code points of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

}  // namespace kestrim::printing
