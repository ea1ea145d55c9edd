// The two GUID text layouts of the library: the standard 36-character one
// that QV_GUIDToA writes and the 42-character one that QV_AToGUID reads.
#ifndef ORBO_GUIDLAYOUT_H
#define ORBO_GUIDLAYOUT_H

#include <OrboDaredi/OrboDaredi.h>

#include "Utf16.h"

namespace orbo {

// The text that QV_AToGUID reads for the GUID that QV_GUIDToA wrote as
// pWritten: XXXXXXXX-XXXX-XXXX-XX-XX-XX-XX-XX-XX-XX-XX.
Text16 ReadingLayout(const QVWCHAR* pWritten);

// True when every field of text has its digits where QV_AToGUID reads them:
// 8, 4 and 4 digits, then eight bytes of two digits, each field followed by
// a separator (the last one may be the end of the text).
bool InReadingLayout(const Text16& text);

// True for the standard 36-character layout, the one that QV_GUIDToA
// writes: XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, digits of either case.
bool InWrittenLayout(const Text16& text);

// A new version 4 (random) GUID.
GUID RandomGuid();

}  // namespace orbo

#endif
