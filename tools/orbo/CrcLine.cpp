// The list's line: fixed columns, so that a damaged digit is told apart from
// text that never was such a line; the two short CRCs repeat bits of the
// value, so that most damage to the digits shows.
#include "CrcLine.h"

#include <cstdio>

namespace orbo {
namespace {

// Where the name starts: "XXXXXXXX  crc16 XXXX  crc15 XXXX  ".
constexpr std::size_t kNameAt = 8 + 2 + 10 + 2 + 10 + 2;

bool NeedsEscape(const std::string& name) { return name.find_first_of("\\\n\r") != std::string::npos; }

std::string Escaped(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// False for a backslash that is followed by anything but \, n or r.
bool Unescape(const std::string& text, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': name += '\\'; break;
      case 'n': name += '\n'; break;
      case 'r': name += '\r'; break;
      default: return false;
    }
  }
  return true;
}

// The value of digits hexadecimal digits at line[at], or false.
bool Hex(const std::string& line, std::size_t at, std::size_t digits, uint32_t& value) {
  value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = line[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

}  // namespace

std::string FormatCrcLine(uint32_t crc, const std::string& name) {
  char fields[kNameAt + 1];
  std::snprintf(fields, sizeof fields, "%08X  crc16 %04X  crc15 %04X  ", static_cast<unsigned>(crc),
                static_cast<unsigned>(crc & 0xFFFFu), static_cast<unsigned>(crc >> 17));
  return NeedsEscape(name) ? "\\" + std::string(fields) + Escaped(name) : fields + name;
}

std::string ReportedName(const std::string& name) { return NeedsEscape(name) ? "\\" + Escaped(name) : name; }

CrcLineKind ParseCrcLine(const std::string& text, uint32_t& crc, std::string& name) {
  const bool escaped = !text.empty() && text[0] == '\\';
  const std::string line = escaped ? text.substr(1) : text;
  if (line.size() <= kNameAt || line.compare(8, 8, "  crc16 ") != 0 || line.compare(20, 8, "  crc15 ") != 0 ||
      line.compare(32, 2, "  ") != 0) {
    return CrcLineKind::kMalformed;
  }
  const std::string written = line.substr(kNameAt);
  if (!escaped) {
    name = written;
  } else if (!Unescape(written, name)) {
    return CrcLineKind::kMalformed;
  }
  uint32_t crc16 = 0;
  uint32_t crc15 = 0;
  if (!Hex(line, 0, 8, crc) || !Hex(line, 16, 4, crc16) || !Hex(line, 28, 4, crc15)) return CrcLineKind::kDamaged;
  if (crc16 != (crc & 0xFFFFu) || crc15 != crc >> 17 || (crc & 0x10000u) != 0) return CrcLineKind::kDamaged;
  return CrcLineKind::kGood;
}

}  // namespace orbo
