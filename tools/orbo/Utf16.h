// Conversions between the UTF-8 of the command line and the terminal and the
// library's 16-bit text.
#ifndef ORBO_UTF16_H
#define ORBO_UTF16_H

#include <OrboDaredi/OrboDaredi.h>

#include <string>

namespace orbo {

using Text16 = std::basic_string<QVWCHAR>;

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0
// where none starts (a stray byte, an overlong form, a surrogate, a value
// beyond U+10FFFF, a sequence cut short).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at);

// Decodes UTF-8; a malformed sequence becomes U+FFFD.
Text16 FromUtf8(const std::string& utf8);

// Encodes 16-bit text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const QVWCHAR* text);

}  // namespace orbo

#endif
