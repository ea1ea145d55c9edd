// JSON strings of any bytes: a file name on Linux is bytes, not text.
#include "JsonText.h"

#include <cstdio>

#include "Utf16.h"

namespace orbo {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(text, i);
    char escaped[8];
    if (length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", 0xDC00u + c);
      out += escaped;
      // Only this byte is passed over, so that a valid sequence right after it is still found.
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(text, i, length);
    }
    // Steps over the whole sequence, since its later bytes would be no UTF-8 on their own.
    i += length;
  }
  return out + "\"";
}

}  // namespace orbo
