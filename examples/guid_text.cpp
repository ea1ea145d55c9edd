// GUID text: written as 36 characters, read from a 42-character layout.
#include <OrboDaredi/OrboDaredi.h>

#include <cstring>

int main() {
  const GUID guid = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  QVWCHAR text[37];  // 36 characters and a zero
  QV_GUIDToA(guid, text);
  const bool written = std::memcmp(text, QV_T("00112233-4455-6677-8899-AABBCCDDEEFF"), sizeof text) == 0;

  // QV_AToGUID reads each byte of Data4 at its own position, three apart.
  GUID read;
  QV_AToGUID(read, QV_T("00112233-4455-6677-88-99-aa-bb-cc-dd-ee-ff"));
  return written && std::memcmp(&read, &guid, sizeof guid) == 0 ? 0 : 1;
}
