// The vector dump: one channel call for the caption, one per element, one for the line end.
#include <OrboDaredi/QVDisplayVector.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include <OrboDaredi/OssirU.h>

namespace {

const QVWCHAR kBinary32[] = QV_T(" %d%d%d%d%d%d%d%d:%d%d%d%d%d%d%d%d:%d%d%d%d%d%d%d%d:%d%d%d%d%d%d%d%d");
const QVWCHAR kBinary16[] = QV_T(" %d%d%d%d%d%d%d%d:%d%d%d%d%d%d%d%d");
const QVWCHAR kBinary8[] = QV_T(" %d%d%d%d%d%d%d%d");

// One call with the value's low bits as 0 or 1 arguments, the most significant first.
template <std::size_t... Index>
void PrintBits(uint32_t ulUserId, uint32_t ulLevel, const QVWCHAR* pFormat, uint32_t value,
               std::index_sequence<Index...>) {
  constexpr std::size_t kBits = sizeof...(Index);
  wPrintf(ulUserId, ulLevel, pFormat, static_cast<int32_t>((value >> (kBits - 1 - Index)) & 1u)...);
}

// The element at index, read without alignment demands and widened with zeros.
uint32_t Element(const void* pData, uint32_t index, uint32_t ulSize) {
  const unsigned char* pBytes = static_cast<const unsigned char*>(pData);
  switch (ulSize) {
    case 1: {
      uint32_t v;
      std::memcpy(&v, pBytes + static_cast<std::size_t>(index) * 4, sizeof v);
      return v;
    }
    case 2: {
      uint16_t v;
      std::memcpy(&v, pBytes + static_cast<std::size_t>(index) * 2, sizeof v);
      return v;
    }
    default: return pBytes[index];
  }
}

void PrintElement(uint32_t ulUserId, uint32_t ulLevel, uint32_t value, uint32_t ulFormat, uint32_t ulSize) {
  switch (ulSize * 4 + ulFormat) {
    case 1 * 4 + 1: wPrintf(ulUserId, ulLevel, QV_T(" %08X"), value); break;
    case 1 * 4 + 2: wPrintf(ulUserId, ulLevel, QV_T(" %d"), static_cast<int32_t>(value)); break;
    case 1 * 4 + 3: PrintBits(ulUserId, ulLevel, kBinary32, value, std::make_index_sequence<32>()); break;
    case 2 * 4 + 1: wPrintf(ulUserId, ulLevel, QV_T(" %04X"), value); break;
    case 2 * 4 + 2: wPrintf(ulUserId, ulLevel, QV_T(" %05d"), static_cast<int32_t>(value)); break;
    case 2 * 4 + 3: PrintBits(ulUserId, ulLevel, kBinary16, value, std::make_index_sequence<16>()); break;
    case 3 * 4 + 1: wPrintf(ulUserId, ulLevel, QV_T(" %02X"), value); break;
    case 3 * 4 + 2: wPrintf(ulUserId, ulLevel, QV_T(" %03d"), static_cast<int32_t>(value)); break;
    default: PrintBits(ulUserId, ulLevel, kBinary8, value, std::make_index_sequence<8>()); break;
  }
}

}  // namespace

void QVDisplayVector(QV_ELF_CONST QVWCHAR* pCaption, QVULONG ulUserId, QVULONG ulLevel, const void* pData,
                     QVULONG ulCount, QVULONG ulFormat, QVULONG ulSize) {
  // The caption is data, never a format: a '%' in it prints as it stands.
  wPrintf(ulUserId, ulLevel, QV_T("%s"), pCaption);
  const bool bValid = ulFormat >= 1 && ulFormat <= 3 && ulSize >= 1 && ulSize <= 3;
  // A null array has no elements to read; the line keeps its caption and end.
  if (bValid && pData != nullptr) {
    for (uint32_t i = 0; i < ulCount; ++i) {
      PrintElement(ulUserId, ulLevel, Element(pData, i, ulSize), ulFormat, ulSize);
    }
  }
  wPrintf(ulUserId, ulLevel, QV_T("\r\n"));
}
