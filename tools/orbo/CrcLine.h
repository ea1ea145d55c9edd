// One line of orbo crc's list: the combined value, its two CRCs and the
// input's name, with the name escaped as sha256sum escapes it so that any
// name (a newline in it, a carriage return at its end) reads back whole.
#ifndef ORBO_CRCLINE_H
#define ORBO_CRCLINE_H

#include <cstdint>
#include <string>

namespace orbo {

// "XXXXXXXX  crc16 XXXX  crc15 XXXX  NAME", without the line's end. A name
// holding a backslash, a newline or a carriage return is written with \\, \n
// and \r, and the line then starts with a backslash.
std::string FormatCrcLine(uint32_t crc, const std::string& name);

// The name as a check reports it ("NAME: OK"): escaped as in FormatCrcLine,
// with the leading backslash, where it needs to be.
std::string ReportedName(const std::string& name);

enum class CrcLineKind {
  kGood,       // a value and a name
  kDamaged,    // the shape of a line and a name, but digits that are no
               // hexadecimal or CRCs that disagree with the value
  kMalformed,  // no line of orbo crc at all
};

// Reads a line as FormatCrcLine writes it (its end already removed). For a
// good or a damaged line, name is the unescaped name; for a good one, crc
// the combined value.
CrcLineKind ParseCrcLine(const std::string& line, uint32_t& crc, std::string& name);

}  // namespace orbo

#endif
