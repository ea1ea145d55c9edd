// Text for orbo's JSON output.
#ifndef ORBO_JSONTEXT_H
#define ORBO_JSONTEXT_H

#include <string>

namespace orbo {

// text as a JSON string, quotes included. Quotes, backslashes and control
// characters are escaped; bytes that are no UTF-8 (a file name may hold any)
// become the code units \udc80 to \udcff, one per byte, as Python's
// "surrogateescape" writes them, so that a name can be told back byte for
// byte.
std::string JsonString(const std::string& text);

}  // namespace orbo

#endif
