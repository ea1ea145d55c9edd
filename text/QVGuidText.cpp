// GUID text: the 36-character writer and the fixed-position reader.
#include <OrboDaredi/QVGuidText.h>

#include <cstddef>

#include "platform/text16/Text16.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Writes value as exactly digits upper-case hexadecimal digits, most significant first.
void PutHex(QVWCHAR* pOut, uint32_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    pOut[i] = static_cast<QVWCHAR>(kHexDigits[value & 0xFu]);
    value >>= 4;
  }
}

// Where each of the eleven fields is read: Data1, Data2, Data3, Data4[0..7].
const std::size_t kFieldStart[11] = {0, 9, 14, 19, 22, 25, 28, 31, 34, 37, 40};

}  // namespace

void QV_GUIDToA(const GUID& guid, QVWCHAR* pText) {
  if (pText == nullptr) return;
  // The same text as "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
  // written directly: no format to interpret for 36 fixed characters.
  PutHex(pText, guid.Data1, 8);
  pText[8] = QVWCHAR('-');
  PutHex(pText + 9, guid.Data2, 4);
  pText[13] = QVWCHAR('-');
  PutHex(pText + 14, guid.Data3, 4);
  pText[18] = QVWCHAR('-');
  PutHex(pText + 19, guid.Data4[0], 2);
  PutHex(pText + 21, guid.Data4[1], 2);
  pText[23] = QVWCHAR('-');
  for (int i = 0; i < 6; ++i) PutHex(pText + 24 + 2 * i, guid.Data4[2 + i], 2);
  pText[36] = 0;
}

void QV_AToGUID(GUID& guid, QV_ELF_CONST QVWCHAR* pText) {
  uint32_t value[11];
  // Positions below `known` hold no zero. It grows only as far as the next
  // field's start, so the text is never read beyond its terminating zero; a
  // field that starts past the zero gets 0, as one that starts on it does.
  std::size_t known = 0;
  for (int i = 0; i < 11; ++i) {
    const std::size_t start = kFieldStart[i];
    if (pText != nullptr) {
      while (known < start && pText[known] != 0) ++known;
    }
    value[i] = (pText == nullptr || known < start) ? 0u : qvp::WideToUInt32(pText + start, nullptr, 16);
  }
  guid.Data1 = value[0];
  guid.Data2 = static_cast<uint16_t>(value[1]);
  guid.Data3 = static_cast<uint16_t>(value[2]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(value[3 + i]);
}
